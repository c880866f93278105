// The desktop window host, on SDL's off-screen video and audio drivers:
// mouse presses become taps, input-method composition becomes marked text,
// minimising and restoring move the application to the background and back,
// the window is drawn only when something changed and drawn again (never
// stretched) when resized, and the desktop services (clipboard, URL opener)
// are connected while the window is open.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cairo.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "render_support.h"
#include "platform/services/audio_player.h"
#include "platform/services/local_notifications.h"
#include "platform/services/pasteboard.h"
#include "platform/services/url_opener.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/label.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window_host.h"
#include "tests/support/fake_desktop_notifier.h"

namespace kest::test {

namespace {

void pushMouse(Uint32 type, double x, double y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = int(x * 2);
    e.button.y = int(y * 2);
    SDL_PushEvent(&e);
}

void pushText(Uint32 type, const char* text) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTEDITING)
        std::strncpy(e.edit.text, text, sizeof(e.edit.text) - 1);
    else
        std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
    SDL_PushEvent(&e);
}

void pushKey(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

void pushCtrlKey(SDL_Keycode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.keysym.mod = KMOD_LCTRL;
    SDL_PushEvent(&e);
}

// A wheel turn (notches, fractions from a touchpad) with the pointer at a
// window point.
void pushWheel(double x, double y, float dx, float dy, bool flipped = false) {
    pushMouse(SDL_MOUSEMOTION, x, y);  // SDL before 2.26 only knows the pointer from motion
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.x = int(dx);
    e.wheel.y = int(dy);
    e.wheel.preciseX = dx;
    e.wheel.preciseY = dy;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = int(x * 2);
    e.wheel.mouseY = int(y * 2);
    SDL_PushEvent(&e);
}

// A long list of numbered rows, like the city chooser's.
class LongList : public TableViewDataSource, public TableViewDelegate {
public:
    int numberOfSections(TableView&) override { return 1; }
    int numberOfRows(TableView&, int) override { return 100; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override {
        auto cell = tv.dequeueReusableCell("row");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "row");
        cell->textLabel()->setText("城市 " + std::to_string(ip.row));
        return cell;
    }
};

// One wheel of station names.
class Wheel : public PickerViewDataSource, public PickerViewDelegate {
public:
    int numberOfComponents(PickerView&) override { return 1; }
    int numberOfRows(PickerView&, int) override { return 10; }
    std::optional<std::string> titleForRow(PickerView&, int row, int) override { return "站 " + std::to_string(row); }
    void didSelectRow(PickerView&, int row, int) override { selected.push_back(row); }
    std::vector<int> selected;
};

// A press or release of the left button at a pixel of the window.
void pushPixelMouse(Uint32 type, double x, double y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = int(x);
    e.button.y = int(y);
    SDL_PushEvent(&e);
}

void clickPixel(double x, double y) {
    pushPixelMouse(SDL_MOUSEBUTTONDOWN, x, y);
    pushPixelMouse(SDL_MOUSEBUTTONUP, x, y);
}

// The pixels of a PNG the window wrote (0xAARRGGBB).
struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

WindowPicture readWindowPicture(const std::filesystem::path& png) {
    WindowPicture picture;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS &&
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_INVALID) {
        cairo_surface_flush(surface);
        picture.width = cairo_image_surface_get_width(surface);
        picture.height = cairo_image_surface_get_height(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < picture.height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
            picture.pixels.insert(picture.pixels.end(), row, row + picture.width);
        }
    }
    cairo_surface_destroy(surface);
    return picture;
}

// Pixels of `part` that differ from `whole` at (dx, dy) from it.
int differingPixels(const WindowPicture& whole, const WindowPicture& part, int dx, int dy) {
    int differ = 0;
    for (int y = 0; y < part.height; ++y)
        for (int x = 0; x < part.width; ++x)
            if (whole.at(x + dx, y + dy) != part.at(x, y)) ++differ;
    return differ;
}

void pushWindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    SDL_PushEvent(&e);
}

}  // namespace

class WindowHostTest : public UiModelTest {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        UiModelTest::SetUp();
        Application::shared().launch();
        host = std::make_unique<WindowHost>(window, 2);
        if (!host->open("Kest test")) {
            host.reset();
            GTEST_SKIP() << "SDL's off-screen driver is not available";
        }
        host->serveOnce();  // the first frame, and whatever the driver queued on opening
    }
    void TearDown() override {
        host.reset();
        UrlOpener::reset();
        UiModelTest::TearDown();
    }
    // A table or picker in the window, answered by `rows`.
    template <class V, class Rows>
    std::shared_ptr<V> addListOf(Rows& rows, Rect frame) {
        auto view = makeView<V>(frame);
        view->setDataSource(&rows);
        view->setDelegate(&rows);
        window->addSubview(view);
        return view;
    }

    // Closes the window and opens another at `scale`.
    void reopen(double scale) {
        host.reset();
        host = std::make_unique<WindowHost>(window, scale);
        ASSERT_TRUE(host->open("Kest test"));
        host->serveOnce();
    }
    // Writes what the window shows among the test artefacts and reads it back.
    WindowPicture keepWindow(const std::string& name) {
        const auto png = artefactDir() / ("window_host_" + name + ".png");
        EXPECT_TRUE(host->saveScreenshot(png.string())) << png;
        return readWindowPicture(png);
    }

    std::unique_ptr<WindowHost> host;
};

TEST_F(WindowHostTest, MouseTapsAndRedrawsOnlyOnChange) {
    auto label = makeView<Label>(Rect{20, 40, 200, 30});
    label->setText("0");
    auto button = Button::withType(ButtonType::Custom, Rect{20, 100, 120, 40});
    button->setTitle("查询");
    int taps = 0;
    button->addTarget(
        [&] {
            ++taps;
            label->setText(std::to_string(taps));
        },
        ControlEvent::TouchUpInside);
    window->addSubview(label);
    window->addSubview(button);
    host->serveOnce();
    long frames = host->framesDrawn();
    EXPECT_GE(frames, 1);

    // Nothing changed: nothing drawn.
    pushMouse(SDL_MOUSEMOTION, 300, 500);
    host->serveOnce();
    host->serveOnce();
    EXPECT_EQ(host->framesDrawn(), frames);

    // A press and release over the button (in window pixels at 2x) is a tap.
    pushMouse(SDL_MOUSEBUTTONDOWN, 80, 120);
    pushMouse(SDL_MOUSEBUTTONUP, 80, 120);
    host->serveOnce();
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(label->text(), "1");
    EXPECT_EQ(host->framesDrawn(), frames + 1);
    // Released elsewhere: no tap.
    pushMouse(SDL_MOUSEBUTTONDOWN, 80, 120);
    pushMouse(SDL_MOUSEBUTTONUP, 300, 400);
    host->serveOnce();
    EXPECT_EQ(taps, 1);
}

TEST_F(WindowHostTest, KeyboardAndInputMethodReachTheFocusedField) {
    auto field = makeView<TextField>(Rect{10, 100, 300, 32});
    window->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    host->serveOnce();
    EXPECT_TRUE(SDL_IsTextInputActive());

    pushText(SDL_TEXTINPUT, "2");
    pushText(SDL_TEXTEDITING, "lu");
    host->serveOnce();
    EXPECT_EQ(field->markedText(), "lu");
    // Keys go to the input method while it composes.
    pushKey(SDLK_BACKSPACE);
    pushText(SDL_TEXTEDITING, "l");
    host->serveOnce();
    EXPECT_EQ(field->markedText(), "l");
    EXPECT_EQ(field->text().substr(0, 1), "2");
    pushText(SDL_TEXTINPUT, "路");
    host->serveOnce();
    EXPECT_EQ(field->markedText(), "");
    EXPECT_EQ(field->text(), "2路");
    pushKey(SDLK_BACKSPACE);
    host->serveOnce();
    EXPECT_EQ(field->text(), "2");
    // Ctrl+V pastes the clipboard.
    Pasteboard::general().setString("号线");
    SDL_Event paste{};
    paste.type = SDL_KEYDOWN;
    paste.key.keysym.sym = SDLK_v;
    paste.key.keysym.mod = KMOD_LCTRL;
    SDL_PushEvent(&paste);
    host->serveOnce();
    EXPECT_EQ(field->text(), "2号线");
    // Ctrl+A selects the text, Ctrl+C copies it, and typing replaces it.
    Pasteboard::general().setString("旧");
    pushCtrlKey(SDLK_a);
    pushCtrlKey(SDLK_c);
    host->serveOnce();
    EXPECT_TRUE(field->hasSelectedText());
    EXPECT_EQ(field->text(), "2号线");
    EXPECT_EQ(Pasteboard::general().string(), "2号线");
    pushText(SDL_TEXTINPUT, "9");
    host->serveOnce();
    EXPECT_EQ(field->text(), "9");

    field->resignFirstResponder();
    host->serveOnce();
    EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_F(WindowHostTest, MinimiseAndRestoreAreBackgroundAndForeground) {
    EXPECT_EQ(Application::shared().state(), ApplicationState::Active);
    pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    host->serveOnce();
    EXPECT_EQ(Application::shared().state(), ApplicationState::Background);
    pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    host->serveOnce();
    EXPECT_EQ(Application::shared().state(), ApplicationState::Active);
}

TEST_F(WindowHostTest, WebAddressesGoToTheDesktopWhileTheWindowIsOpen) {
    std::vector<std::vector<std::string>> launched;
    UrlOpener::setLauncher([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    EXPECT_TRUE(Application::shared().openURL("https://example.com/help"));
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].back(), "https://example.com/help");
}

TEST_F(WindowHostTest, FiredNotificationsShowAsABannerForFourSeconds) {
    window->setBackgroundColor(Color::white());
    host->serveOnce();
    long frames = host->framesDrawn();
    LocalNotification n;
    n.alertBody = "即将到达人民广场";
    LocalNotifications::shared().presentNow(n);
    host->serveOnce();
    EXPECT_EQ(host->framesDrawn(), frames + 1);
    advance(3.9);
    host->serveOnce();
    EXPECT_EQ(host->framesDrawn(), frames + 1);  // still the same picture
    advance(0.2);
    host->serveOnce();
    EXPECT_EQ(host->framesDrawn(), frames + 2);  // the banner went away
    host->serveOnce();
    EXPECT_EQ(host->framesDrawn(), frames + 2);
    LocalNotifications::shared().clearDelivered();
}

// A hidden window is the app in the background too: a notification fired
// then goes to the desktop (a fake service here) and draws no banner; with
// no service the banner is drawn after all; shown again, the app is back.
TEST_F(WindowHostTest, HiddenTheDesktopTakesNotificationsAndWithoutAServiceTheBannerShows) {
    auto desktop = std::make_shared<FakeDesktopNotifier>();
    LocalNotifications::shared().setDesktopNotifier(
        desktop, [] { return Application::shared().state() == ApplicationState::Background; });
    window->setBackgroundColor(Color::white());
    host->serveOnce();
    const long frames = host->framesDrawn();
    pushWindowEvent(SDL_WINDOWEVENT_HIDDEN);
    host->serveOnce();
    EXPECT_EQ(Application::shared().state(), ApplicationState::Background);

    LocalNotification n;
    n.alertBody = "距离420米即将到达“人民广场”\n";
    n.alertAction = "好的";
    LocalNotifications::shared().presentNow(n);
    host->serveOnce();
    ASSERT_EQ(desktop->notices.size(), 1u);
    EXPECT_EQ(desktop->notices[0].body, n.alertBody);
    EXPECT_EQ(host->framesDrawn(), frames) << "no banner";

    desktop->available = false;
    LocalNotifications::shared().presentNow(n);
    host->serveOnce();
    EXPECT_EQ(desktop->notices.size(), 2u);
    EXPECT_EQ(host->framesDrawn(), frames + 1) << "the banner";

    // Minimised as well as hidden: back only when neither holds.
    pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    pushWindowEvent(SDL_WINDOWEVENT_SHOWN);
    host->serveOnce();
    EXPECT_EQ(Application::shared().state(), ApplicationState::Background);
    pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    host->serveOnce();
    EXPECT_EQ(Application::shared().state(), ApplicationState::Active);
    desktop->available = true;
    LocalNotifications::shared().presentNow(n);
    host->serveOnce();
    EXPECT_EQ(desktop->notices.size(), 2u) << "in the foreground the banner stays";

    LocalNotifications::shared().setDesktopNotifier(nullptr, nullptr);
    LocalNotifications::shared().clearDelivered();
}

TEST_F(WindowHostTest, SoundsGoToTheAudioDeviceWhileTheWindowIsOpen) {
    auto output = AudioPlayer::output();
    ASSERT_NE(output, nullptr);
    AudioClip clip;
    clip.sampleRate = 22050;
    clip.channels = 1;
    clip.samples.assign(2205, 1000);  // a tenth of a second
    int handle = output->start(clip);
    EXPECT_GT(handle, 0);
    output->stop(handle);
    int again = output->start(clip);
    EXPECT_GT(again, handle);
    output.reset();
    host.reset();
    EXPECT_EQ(AudioPlayer::output(), nullptr);  // headless again: playing is simulated
}

TEST_F(WindowHostTest, QuitEndsTheRunWithTermination) {
    struct Ends : ApplicationDelegate {
        bool terminated = false;
        void willTerminate(Application&) override { terminated = true; }
    } delegate;
    Application::shared().setDelegate(&delegate);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(host->run(), 0);
    EXPECT_TRUE(delegate.terminated);
    Application::shared().setDelegate(nullptr);
}

TEST_F(WindowHostTest, TheWheelScrollsTheListUnderThePointerClampedAtItsEnds) {
    LongList rows;
    auto table = addListOf<TableView>(rows, Rect{0, 0, 320, 400});
    auto footer = makeView<Label>(Rect{0, 400, 320, 168});
    footer->setText("不滚动");
    window->addSubview(footer);
    table->reloadData();
    host->serveOnce();
    const double bottom = 100 * TableView::kDefaultRowHeight - 400;
    ASSERT_DOUBLE_EQ(table->maxContentOffset().y, bottom);

    struct Turn {
        const char* what;
        double x, y;
        float dx, dy;
        bool flipped;
        double offsetAfter;
    } turns[] = {
        {"three notches toward the user", 160, 200, 0, -3, false, 3 * WheelScrollable::kWheelLine},
        {"a touchpad's half notch away", 160, 200, 0, 0.5f, false, 2.5 * WheelScrollable::kWheelLine},
        {"natural scrolling arrives flipped", 160, 200, 0, 1, true, 3.5 * WheelScrollable::kWheelLine},
        {"sideways does not move a list", 160, 200, 4, 0, false, 3.5 * WheelScrollable::kWheelLine},
        {"over the label nothing moves", 160, 480, 0, -3, false, 3.5 * WheelScrollable::kWheelLine},
        {"far up stops at the top", 160, 200, 0, 50, false, 0},
        {"far down stops at the bottom", 10, 390, 0, -500, false, bottom},
        {"further down stays there", 160, 10, 0, -2, false, bottom},
    };
    for (const Turn& t : turns) {
        pushWheel(t.x, t.y, t.dx, t.dy, t.flipped);
        host->serveOnce();
        EXPECT_DOUBLE_EQ(table->contentOffset().y, t.offsetAfter) << t.what;
        EXPECT_DOUBLE_EQ(table->contentOffset().x, 0) << t.what;
    }
    // The rows at the bottom are laid out and drawn.
    host->serveOnce();
    EXPECT_NE(HeadlessDriver::findViewShowingText(*window, "城市 99"), nullptr);
}

TEST_F(WindowHostTest, TheWheelTurnsAPickerOneRowPerNotch) {
    Wheel stations;
    auto picker = addListOf<PickerView>(stations, Rect{0, 300, 320, 216});
    host->serveOnce();
    struct Turn {
        float dy;
        int rowAfter;
    } turns[] = {{-2, 2}, {0.5f, 2}, {0.5f, 1}, {-20, 9}, {3, 6}, {20, 0}, {1, 0}};
    for (const Turn& t : turns) {
        pushWheel(160, 400, 0, t.dy);
        host->serveOnce();
        EXPECT_EQ(picker->selectedRow(0), t.rowAfter) << "after " << t.dy;
    }
    EXPECT_EQ(stations.selected, (std::vector<int>{2, 1, 9, 6, 0}));
}

// A resized window is drawn again at the largest scale at which the screen
// fits it, centred on a plain background, never stretched: made at 1 and
// resized to 480 x 852, it shows exactly what a window made at 1.5 shows;
// clicks land on the point under them, and a click on the background on none.
TEST_F(WindowHostTest, AResizedWindowIsDrawnAgainAtTheScaleThatFitsNeverStretched) {
    window->setBackgroundColor(Color::white());
    auto label = makeView<Label>(Rect{20, 40, 280, 30});
    label->setText("南湖村广场 → 人民大街总站");
    auto button = Button::withType(ButtonType::Custom, Rect{20, 100, 120, 40});
    button->setTitle("查询");
    button->setTitleColor(Color::white(), ControlState::Normal);
    button->setBackgroundColor(Color::rgb255(0, 122, 255));
    int taps = 0;
    button->addTarget([&] { ++taps; }, ControlEvent::TouchUpInside);
    window->addSubview(label);
    window->addSubview(button);

    reopen(1.5);
    const WindowPicture made = keepWindow("made_at_1_5");
    ASSERT_EQ(made.width, 480);
    ASSERT_EQ(made.height, 852);

    reopen(1);
    const WindowPicture small = keepWindow("made_at_1");
    ASSERT_EQ(small.width, 320);
    EXPECT_EQ(small.at(0, 0), made.at(0, 0)) << "the screen is drawn on opening";
    host->resize(480, 852);
    host->serveOnce();
    EXPECT_DOUBLE_EQ(host->scale(), 1.5);
    const WindowPicture resized = keepWindow("made_at_1_resized_to_480x852");
    ASSERT_EQ(resized.width, 480);
    ASSERT_EQ(resized.height, 852);
    EXPECT_EQ(differingPixels(resized, made, 0, 0), 0) << "drawn again, not stretched";
    clickPixel(80 * 1.5, 120 * 1.5);
    host->serveOnce();
    EXPECT_EQ(taps, 1);

    // Wider than the screen: the same picture in the middle, the background beside it.
    host->resize(580, 852);
    host->serveOnce();
    EXPECT_DOUBLE_EQ(host->scale(), 1.5);
    const WindowPicture wide = keepWindow("resized_to_580x852");
    ASSERT_EQ(wide.width, 580);
    ASSERT_EQ(differingPixels(wide, made, 50, 0), 0);
    const std::uint32_t background = wide.at(0, 0);
    EXPECT_NE(background, made.at(0, 0));
    for (const int x : {0, 49, 530, 579})
        for (const int y : {0, 400, 851}) EXPECT_EQ(wide.at(x, y), background) << x << ", " << y;
    clickPixel(50 + 80 * 1.5, 120 * 1.5);
    host->serveOnce();
    EXPECT_EQ(taps, 2) << "the click maps through the offset";
    clickPixel(10, 120 * 1.5);
    clickPixel(50 + 10, 120 * 1.5);
    host->serveOnce();
    EXPECT_EQ(taps, 2) << "the background and the space beside the button are not the button";

    // Maximised: a larger screen, drawn at its own scale.
    host->resize(1280, 1024);
    host->serveOnce();
    const double scale = 1024.0 / 568;
    EXPECT_DOUBLE_EQ(host->scale(), scale);
    const WindowPicture large = keepWindow("resized_to_1280x1024");
    ASSERT_EQ(large.width, 1280);
    ASSERT_EQ(large.height, 1024);
    EXPECT_EQ(large.at(350, 500), background);
    EXPECT_EQ(large.at(351 + 577, 500), background);
    EXPECT_EQ(large.at(352, 500), made.at(1, 500 * 852 / 1024)) << "the white of the screen";
    clickPixel(351 + 130 * scale, 135 * scale);
    host->serveOnce();
    EXPECT_EQ(taps, 3);
}

// Return on an alert presses its default button as a click does, the
// alert being modal over a field focused beneath it; the same key reaches
// the field once the alert is gone.
TEST_F(WindowHostTest, ReturnPressesTheAlertsDefaultButtonNotTheFieldBeneath) {
    auto field = makeView<TextField>(Rect{10, 100, 300, 32});
    window->addSubview(field);
    auto alert =
        AlertView::make("", "此功能需要联网使用，请先在系统设置打开网络", nullptr, std::string("取消"), {"好的"});
    std::vector<int> clicked;
    alert->onClick = [&clicked](int index) { clicked.push_back(index); };
    alert->show();
    host->serveOnce();
    ASSERT_TRUE(field->becomeFirstResponder());
    int returns = 0;
    field->addTarget([&] { ++returns; }, ControlEvent::EditingDidEndOnExit);

    pushKey(SDLK_RETURN);
    host->serveOnce();
    EXPECT_EQ(clicked, (std::vector<int>{1}));
    EXPECT_EQ(alert->buttonTitleAtIndex(1), "好的");
    EXPECT_EQ(returns, 0);
    advance(0.5);
    host->serveOnce();
    EXPECT_EQ(alert->superview(), nullptr);

    pushKey(SDLK_KP_ENTER);
    host->serveOnce();
    EXPECT_EQ(clicked.size(), 1u);
    EXPECT_EQ(returns, 1) << "no alert up: the field's return";
}

}  // namespace kest::test
