// The desktop window host, on SDL's off-screen video and audio drivers:
// mouse presses become taps, input-method composition becomes marked text,
// minimising and restoring move the application to the background and back,
// the window is drawn only when something changed, and the desktop services
// (clipboard, URL opener) are connected while the window is open.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "model_fixture.h"
#include "platform/services/audio_player.h"
#include "platform/services/local_notifications.h"
#include "platform/services/pasteboard.h"
#include "platform/services/url_opener.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window_host.h"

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

}  // namespace kest::test
