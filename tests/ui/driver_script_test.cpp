/*
 * Tests the headless driver, which runs scripts of text commands (tap, type, key, wait,
 * expect-text, shot and others) against a window of views. The fixture builds one tree with a
 * title label, a counting button, a hidden label, a label clipped out of its box and a focusable
 * Field, and hands it to a TestDriver that records lifecycle calls and writes shots to a temporary
 * directory. Each test runs single lines with run() or whole scripts with runScript(), then checks
 * the status code, lastError(), the views and the manual loop's clock, which the assertions take
 * to read 1000 when a test starts. The later tests check that wait lets work on other threads and
 * its main-queue hops settle before the clock moves on.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/http_client.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/desktop_keys.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "tests/support/city_db_builder.h"
#include "tests/support/fake_bus_service.h"
#include "tests/support/manual_main_loop.h"
#include "tests/support/test_driver.h"

namespace kest {
namespace {

// A focusable text box: a touch focuses it; typed text is appended.
class Field : public View {
public:
    using View::View;
    bool canBecomeFirstResponder() const override { return true; }
    void touchesEnded(const Touch&) override { becomeFirstResponder(); }
    // A lone line feed counts as a Return instead of being stored, so "key return" shows up in
    // `returns` and not in `text`.
    void insertText(const std::string& t) override {
        if (t == "\n")
            returns++;
        else
            text += t;
    }
    void deleteBackward() override {
        // Remove one UTF-8 character.
        while (!text.empty()) {
            // Trailing UTF-8 continuation bytes (10xxxxxx) are popped until a lead byte goes too.
            // For a three-byte character, two continuation bytes are popped and then the lead byte
            // ends the loop. On empty text the loop does nothing.
            unsigned char c = static_cast<unsigned char>(text.back());
            text.pop_back();
            if ((c & 0xC0) != 0x80) break;
        }
    }
    // What the field reports as its visible text is exactly what was typed into it.
    std::string visibleText() const override { return text; }
    std::string text;
    int returns = 0;
};

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_shared<Window>(Rect{0, 0, 320, 568});
        window_->setBackgroundColor(Color::white());
        title_ = makeView<Label>(Rect{10, 30, 300, 30});
        title_->setText("线路查询");
        window_->addSubview(title_);
        // The button spans 10..110 by 80..124, so "tap 60 102" lands on its middle and each
        // TouchUpInside adds one to pressed_.
        button_ = makeView<Button>(ButtonType::Custom, Rect{10, 80, 100, 44});
        button_->setTitle("查询");
        button_->addTarget([this] { ++pressed_; }, ControlEvent::TouchUpInside);
        window_->addSubview(button_);
        auto hidden = makeView<Label>(Rect{10, 140, 100, 20});
        hidden->setText("隐藏");
        hidden->setHidden(true);
        window_->addSubview(hidden);
        // A clipping box whose label lies outside it: not visible.
        auto box = makeView<View>(Rect{200, 140, 50, 50});
        box->setClipsToBounds(true);
        auto outside = makeView<Label>(Rect{60, 0, 80, 20});
        outside->setText("裁掉");
        box->addSubview(outside);
        window_->addSubview(box);
        // The field spans 10..310 by 200..240, so "tap 100 220" lands in it and focuses it.
        field_ = makeView<Field>(Rect{10, 200, 300, 40});
        window_->addSubview(field_);
        driver_ = std::make_unique<TestDriver>(window_);
        driver_->setLifecycleHandlers([this] { life_.push_back("background"); },
                                      [this] { life_.push_back("foreground"); });
        // The process id keeps concurrent test processes apart. The directory is cleared first, so
        // a file left from an earlier run cannot pass an exists() check.
        shots_ = std::filesystem::temp_directory_path() / ("kest-shots-" + std::to_string(::getpid()));
        std::filesystem::remove_all(shots_);
        driver_->setShotsDirectory(shots_);
    }
    void TearDown() override {
        field_->resignFirstResponder();
        std::filesystem::remove_all(shots_);
    }

    // Declared first, the loop is built before the window and driver and destroyed after them.
    ManualMainLoop loop_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<Label> title_;
    std::shared_ptr<Button> button_;
    std::shared_ptr<Field> field_;
    // The TestDriver is held through its HeadlessDriver base.
    std::unique_ptr<HeadlessDriver> driver_;
    std::filesystem::path shots_;
    std::vector<std::string> life_;
    int pressed_ = 0;
};

TEST_F(DriverTest, TapsTypesWaitsAndExpects) {
    // The title changes only once the waits add up to 2 seconds. The check after "wait 1.5" shows
    // it does not fire early.
    MainQueue::afterDelay(2.0, [this] { title_->setText("两秒后"); });
    const char* script = R"(# a comment
tap-text 查询
tap 60 102

tap 100 220
type 人民广场
key backspace
type "路 "
key return
expect-text 线路查询
wait 1.5
expect-text 线路查询
wait 0.5
expect-text "两秒后"
background
foreground
)";
    // Taps by text and by point each press the button once. After "type 人民广场", backspace removes
    // 场, then the quoted argument keeps its trailing space. That gives "人民广路 " and one Return.
    // Blank and comment lines are skipped.
    EXPECT_EQ(driver_->runScript(script), HeadlessDriver::kOk) << driver_->lastError();
    EXPECT_EQ(pressed_, 2);
    EXPECT_EQ(field_->text, "人民广路 ");
    EXPECT_EQ(field_->returns, 1);
    EXPECT_EQ(life_, (std::vector<std::string>{"background", "foreground"}));
    // Only the waits move the clock, 1.5 + 0.5 = 2 seconds. Taps and typing leave it where it was.
    EXPECT_DOUBLE_EQ(loop_.now(), 1000.0 + 2.0);
}

// Tab walks the text inputs in drawing order and wraps round; Escape taps
// the way back a screen marked, the topmost one a finger could reach.
TEST_F(DriverTest, TabMovesToTheNextFieldAndEscapeTapsTheWayBack) {
    auto second = makeView<Field>(Rect{10, 260, 300, 40});
    window_->addSubview(second);
    auto hiddenField = makeView<Field>(Rect{10, 320, 300, 40});
    hiddenField->setHidden(true);
    window_->addSubview(hiddenField);
    EXPECT_EQ(driver_->run("key escape"), HeadlessDriver::kCommandFailed) << "nothing to go back to yet";

    // Tab moves from field_ to second in drawing order. The next tab passes over the hidden field
    // and wraps back to field_, so 路 lands after 人民.
    EXPECT_EQ(driver_->runScript("tap 100 220\ntype 人民\nkey tab\ntype 广场\nkey tab\ntype 路\n"), HeadlessDriver::kOk)
        << driver_->lastError();
    EXPECT_EQ(field_->text, "人民路");
    EXPECT_EQ(second->text, "广场");
    EXPECT_TRUE(hiddenField->text.empty());

    int backs = 0;
    // The back button is placed at the top-left corner. Escape succeeds only once it is marked and
    // a finger could reach it.
    auto back = makeView<Button>(ButtonType::Custom, Rect{0, 0, 48, 43});
    back->addTarget([&] { ++backs; }, ControlEvent::TouchUpInside);
    window_->addSubview(back);
    DesktopKeys::markBackControl(back);
    EXPECT_EQ(driver_->run("key escape"), HeadlessDriver::kOk) << driver_->lastError();
    EXPECT_EQ(backs, 1);
    // Covered by another view, the way back cannot be reached: nothing happens.
    auto cover = makeView<Button>(ButtonType::Custom, Rect{0, 0, 320, 100});
    window_->addSubview(cover);
    EXPECT_EQ(driver_->run("key escape"), HeadlessDriver::kCommandFailed);
    EXPECT_EQ(backs, 1);
    cover->removeFromSuperview();
    back->removeFromSuperview();
    // With the button out of the tree and its last shared_ptr gone, the mark no longer leads to a
    // control.
    back.reset();
    EXPECT_EQ(driver_->run("key escape"), HeadlessDriver::kCommandFailed) << "a control gone drops out";
    second->resignFirstResponder();
}

// Return with no field focused presses the default button of a sheet up,
// and with nothing to answer it stops the script, naming why.
TEST_F(DriverTest, ReturnPressesTheDefaultButtonOfASheetAndFailsWithNothingToAnswerIt) {
    EXPECT_EQ(driver_->run("key return"), HeadlessDriver::kCommandFailed);
    EXPECT_NE(driver_->lastError().find("no field is focused, and no alert or sheet"), std::string::npos)
        << driver_->lastError();
    // Sheets show in the application's window.
    const std::shared_ptr<Window>& appWindow = Application::shared().window();
    // Sheets are shown in the application's window, so this script needs a driver on that window
    // instead of the fixture's.
    TestDriver appDriver(appWindow);
    auto sheet = ActionSheet::make("", nullptr, std::string("取消"), std::nullopt, {"保存图片"});
    std::vector<int> clicked;
    sheet->onClick = [&clicked](int index) { clicked.push_back(index); };
    sheet->showInView(appWindow.get());
    // The first wait lets the sheet come up before Return. The second lets it leave, which the
    // superview check at the end relies on.
    EXPECT_EQ(appDriver.runScript("wait 0.5\nkey return\nwait 0.5\n"), HeadlessDriver::kOk) << appDriver.lastError();
    ASSERT_EQ(clicked.size(), 1u);
    // Return chose the one other button and not the cancel button 取消.
    EXPECT_EQ(sheet->buttonTitleAtIndex(clicked[0]), "保存图片");
    EXPECT_EQ(sheet->superview(), nullptr);
}

// Every command the driver lists is one it knows (a bad argument, not an
// unknown command), and so is every key.
TEST_F(DriverTest, TheListedCommandsAndKeysAreTheOnesItAccepts) {
    // The command is added to the driver's shared table, so commandNames() lists it next to the
    // built-in ones.
    HeadlessDriver::addCommand("listed-test", [](std::string_view, std::string&) { return HeadlessDriver::kOk; });
    const std::vector<std::string> names = HeadlessDriver::commandNames();
    for (const char* builtIn : {"tap", "drag", "long-press", "tap-text", "type", "key", "wait", "background",
                                "foreground", "expect-text", "shot"})
        EXPECT_NE(std::find(names.begin(), names.end(), builtIn), names.end()) << builtIn;
    EXPECT_NE(std::find(names.begin(), names.end(), "listed-test"), names.end());
    for (const std::string& name : names) {
        // A quoted argument with a space, then one more argument. Most commands reject these, and
        // the status is ignored. Only "unknown command" would mean the listing and the parser
        // disagree.
        driver_->run(name + " \"x x\" x");
        EXPECT_EQ(driver_->lastError().find("unknown command"), std::string::npos) << name;
    }
    EXPECT_EQ(driver_->run("flap 1 2"), HeadlessDriver::kCommandFailed);
    EXPECT_NE(driver_->lastError().find("unknown command"), std::string::npos);
    for (const std::string& key : HeadlessDriver::keyNames()) {
        driver_->run("key " + key);
        EXPECT_EQ(driver_->lastError().find("key must be"), std::string::npos) << key;
    }
}

// The usage comes from the same table as the parser: it names exactly the
// commands the driver accepts, in their order, each with its arguments, an
// added command with what it was added with.
TEST_F(DriverTest, TheUsageNamesEveryCommandTheDriverAccepts) {
    // The second field holds a two-line description, which lets the test check how continuation
    // lines are laid out.
    HeadlessDriver::addCommand("usage-test", [](std::string_view, std::string&) { return HeadlessDriver::kOk; },
                               {"A B", "does nothing\nat all"});
    const std::string usage = HeadlessDriver::scriptUsage(2);
    std::vector<std::string> named;
    for (std::size_t pos = 0; pos < usage.size();) {
        const std::size_t end = usage.find('\n', pos);
        ASSERT_NE(end, std::string::npos) << "every line ends in a line feed";
        const std::string line = usage.substr(pos, end - pos);
        pos = end + 1;
        // Every line of scriptUsage(2) starts with the two-space indent.
        ASSERT_EQ(line.rfind("  ", 0), 0u) << line;
        // Lines indented further continue a description. A line whose third character is not a
        // space starts with a command name, which runs to the next space.
        if (line[2] != ' ') named.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
    EXPECT_EQ(named, HeadlessDriver::commandNames());
    // The text starts in one column; a long synopsis stands on its own line.
    const std::string column(21, ' ');
    EXPECT_NE(usage.find("\n  usage-test A B" + std::string(7, ' ') + "does nothing\n  " + column + "at all\n"),
              std::string::npos)
        << usage;
    EXPECT_NE(usage.find("  tap X Y" + std::string(14, ' ') + "touch down"), std::string::npos) << usage;
    std::string keys;
    for (const std::string& key : HeadlessDriver::keyNames()) keys += (keys.empty() ? "" : "|") + key;
    // The key synopsis joins every key name with "|". It is too long to fit before column 23, so
    // its description starts on the next line at that column.
    EXPECT_NE(usage.find("  key " + keys + "\n  " + column), std::string::npos) << usage;
    for (const std::string& name : named) {
        driver_->run(name + " \"x x\" x");
        EXPECT_EQ(driver_->lastError().find("unknown command"), std::string::npos) << name;
    }
}

TEST_F(DriverTest, ExpectationsFailWithStatusOneAndStopTheScript) {
    struct Case {
        const char* line;
        int status;
    } cases[] = {
        {"expect-text 线路查询", HeadlessDriver::kOk},
        {"expect-text 线路", HeadlessDriver::kOk},  // part of a shown text
        {"expect-text 隐藏", HeadlessDriver::kExpectationFailed},
        {"expect-text 裁掉", HeadlessDriver::kExpectationFailed},
        {"expect-text 没有", HeadlessDriver::kExpectationFailed},
        {"tap-text 没有", HeadlessDriver::kExpectationFailed},
        {"tap 1", HeadlessDriver::kCommandFailed},
        {"tap x y", HeadlessDriver::kCommandFailed},
        {"wait -1", HeadlessDriver::kCommandFailed},
        {"key enter", HeadlessDriver::kCommandFailed},
        {"type abc", HeadlessDriver::kCommandFailed},  // nothing focused
        {"shot ../escape", HeadlessDriver::kCommandFailed},
        {"fly away", HeadlessDriver::kCommandFailed},
    };
    // Failing to find or show something gives kExpectationFailed. Bad arguments, an unknown key
    // such as "enter", typing with no focus, a shot path leaving the directory and unknown
    // commands give kCommandFailed.
    for (const auto& c : cases) EXPECT_EQ(driver_->run(c.line), c.status) << c.line;
    EXPECT_EQ(driver_->runScript("tap-text 查询\nexpect-text 没有\ntap-text 查询\n"),
              HeadlessDriver::kExpectationFailed);
    // The third line never ran: the script stops at the first failure.
    EXPECT_EQ(pressed_, 1);  // stopped at the failure
    EXPECT_NE(driver_->lastError().find("没有"), std::string::npos);
}

// A failing command's error line says where it stood: the script's name
// and the line (blank and comment lines counted), or "headless" for a
// command run outside a named script; the lines run until the failure
// each have their turn after them (a window draws there).
TEST_F(DriverTest, AFailingCommandsErrorLineNamesTheScriptAndItsLine) {
    std::vector<std::string> logged;
    Log::setSink([&](std::string_view line) {
        if (line.rfind("ERROR: ", 0) == 0) logged.emplace_back(line);
    });
    // Declared after `logged`, the reset is destroyed first, so the sink never holds a reference
    // to a vector that is already gone.
    struct LogReset {
        ~LogReset() { Log::setSink({}); }
    } logReset;
    struct Case {
        const char* script;
        const char* name;
        int status;
        int linesRun;
        const char* error;
    } cases[] = {
        {"tap-text 查询\n# a comment\n\nexpect-text 不在\ntap-text 查询\n", "journeys/look.txt",
         HeadlessDriver::kExpectationFailed, 4, "ERROR: journeys/look.txt:4: no visible view shows \"不在\""},
        {"wait 0\nfly away\n", "/tmp/fly.txt", HeadlessDriver::kCommandFailed, 2,
         "ERROR: /tmp/fly.txt:2: unknown command: fly"},
        {"fly away", "", HeadlessDriver::kCommandFailed, 1, "ERROR: headless: unknown command: fly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        logged.clear();
        int linesRun = 0;
        EXPECT_EQ(driver_->runScript(c.script, c.name, [&] { ++linesRun; }), c.status);
        EXPECT_EQ(linesRun, c.linesRun);
        EXPECT_EQ(logged, std::vector<std::string>{c.error});
        // A command after the script stands in none.
        logged.clear();
        // A run() after a script does not carry that script's name. It reports as "headless".
        EXPECT_EQ(driver_->run("fly away"), HeadlessDriver::kCommandFailed);
        EXPECT_EQ(logged, std::vector<std::string>{"ERROR: headless: unknown command: fly"});
    }
}

TEST_F(DriverTest, TapTextHitsTheTopmostView) {
    // The cover is added after the button and shows the same title, so it lies on top where the
    // two texts compete.
    auto cover = makeView<Button>(ButtonType::Custom, Rect{0, 300, 320, 100});
    cover->setTitle("查询");
    int coverPressed = 0;
    cover->addTarget([&] { ++coverPressed; }, ControlEvent::TouchUpInside);
    window_->addSubview(cover);
    EXPECT_EQ(driver_->run("tap-text 查询"), HeadlessDriver::kOk);
    EXPECT_EQ(coverPressed, 1);
    EXPECT_EQ(pressed_, 0);
    cover->setHidden(true);
    // With the cover hidden, the only visible 查询 is the fixture's button.
    EXPECT_EQ(driver_->run("tap-text 查询"), HeadlessDriver::kOk);
    EXPECT_EQ(pressed_, 1);
}

TEST_F(DriverTest, TapTextPassesOverTextThatAnotherViewCoversForTheOneAFingerReaches) {
    // As with an open side menu: the menu lies beneath, the page slid aside
    // above it with a shield that takes every touch on the page.
    auto menu = makeView<View>(Rect{0, 300, 320, 100});
    auto menuButton = makeView<Button>(ButtonType::Custom, Rect{0, 0, 200, 44});
    menuButton->setTitle("设置");
    int menuPressed = 0;
    menuButton->addTarget([&] { ++menuPressed; }, ControlEvent::TouchUpInside);
    menu->addSubview(menuButton);
    window_->addSubview(menu);
    // The page starts at x 260 in a 320-wide window. Its button fills 260..320, while the menu's
    // button ends at 200, out from under the page.
    auto page = makeView<View>(Rect{260, 300, 320, 100});
    auto pageButton = makeView<Button>(ButtonType::Custom, Rect{0, 0, 60, 44});
    pageButton->setTitle("设置");
    int pagePressed = 0;
    pageButton->addTarget([&] { ++pagePressed; }, ControlEvent::TouchUpInside);
    page->addSubview(pageButton);
    // Added after pageButton and as large as the page, the shield covers that button completely.
    auto shield = makeView<View>(page->bounds());
    int shieldTouched = 0;
    auto tapShield = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++shieldTouched; });
    shield->addGestureRecognizer(tapShield);
    page->addSubview(shield);
    window_->addSubview(page);

    EXPECT_EQ(driver_->run("tap-text 设置"), HeadlessDriver::kOk);
    EXPECT_EQ(menuPressed, 1);
    // The page lies on top, but its text is covered by the shield. The menu's text is reachable,
    // so it is the one tapped.
    EXPECT_EQ(pagePressed + shieldTouched, 0);

    // With the menu's text gone, the covered text is tapped where it lies and
    // the cover takes the touch, as it would a finger's.
    menuButton->setHidden(true);
    EXPECT_EQ(driver_->run("tap-text 设置"), HeadlessDriver::kOk);
    EXPECT_EQ(shieldTouched, 1);
    EXPECT_EQ(pagePressed, 0);
}

TEST_F(DriverTest, ShotWritesThePngAtTwiceTheSize) {
    ASSERT_EQ(driver_->run("shot home"), HeadlessDriver::kOk) << driver_->lastError();
    auto file = shots_ / "home.png";
    ASSERT_TRUE(std::filesystem::exists(file));
    cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    // The 320 x 568 window is written at twice its size, 640 x 1136.
    EXPECT_EQ(cairo_image_surface_get_width(png), 640);
    EXPECT_EQ(cairo_image_surface_get_height(png), 1136);
    cairo_surface_destroy(png);
}

TEST_F(DriverTest, RunHeadlessReadsTheScriptFile) {
    // The loop's clock is cleared so runHeadless can install its own manual one.
    RunLoop::main().setClock(nullptr);  // runHeadless puts its own manual clock in place
    auto script = shots_.string() + "-script.txt";
    std::ofstream(script) << "expect-text 线路查询\nwait 3\nshot s1\nexpect-text 不在\n";
    HeadlessOptions options;
    options.script = script;
    options.shotsDir = shots_;
    bool launched = false;
    options.launch = [&] { launched = true; };
    // The application's window is driven; give it our tree.
    auto saved = window_;
    Application::shared().setWindow(window_);
    int status = runHeadless(options);
    EXPECT_TRUE(launched);
    EXPECT_EQ(status, HeadlessDriver::kExpectationFailed);
    EXPECT_TRUE(std::filesystem::exists(shots_ / "s1.png"));
    EXPECT_TRUE(RunLoop::main().clock()->isManual());
    // A script file that does not exist makes runHeadless return kCommandFailed.
    options.script = shots_ / "none.txt";
    EXPECT_EQ(runHeadless(options), HeadlessDriver::kCommandFailed);
    // Resetting lets go of the window given to the application just above.
    Application::shared().reset();
    std::filesystem::remove(script);
}

// ---------------------------------------------------------------- wait and background work

TEST_F(DriverTest, WaitLetsWorkStartedInTheBackgroundFinishBeforeTheShot) {
    // Like the bar's mode switch: a tap starts work on a thread of its own
    // that asks the main thread twice, then reports; the report shows a
    // notice for two seconds.
    auto notice = makeView<Label>(Rect{10, 300, 300, 30});
    notice->setHidden(true);
    window_->addSubview(notice);
    double reportedAt = -1;
    button_->addTarget(
        [&] {
            BackgroundWork::detach("mode switch", [&] {
                std::string before;
                // These main-thread hops happen while the work thread is still running. The wait
                // has to serve them for the thread to reach its report.
                MainQueue::sync([&] { before = title_->text(); });
                MainQueue::sync([&] {
                    notice->setText("正在加载数据库...");
                    notice->setHidden(false);
                });
                // `before` is captured by copy because it lives on the work thread's stack, which
                // may be gone before this block runs.
                MainQueue::async([&, before] {
                    title_->setText(before == "线路查询" ? "在线" : "?");
                    notice->setText("成功切换到在线模式");
                    reportedAt = loop_.now();
                    // Hidden at 1000 + 2 = 1002, which is inside the 3-second wait that ends at
                    // 1004.
                    MainQueue::afterDelay(2, [&] { notice->setHidden(true); });
                });
            });
        },
        ControlEvent::TouchUpInside);
    const char* script = R"(tap-text 查询
wait 1
expect-text 成功切换到在线模式
wait 3
expect-text 在线
shot switched
)";
    ASSERT_EQ(driver_->runScript(script), HeadlessDriver::kOk) << driver_->lastError();
    // The report came at 1000, so the first wait settled the work before moving the clock.
    EXPECT_DOUBLE_EQ(reportedAt, 1000.0);  // finished before the clock moved
    EXPECT_EQ(title_->text(), "在线");
    EXPECT_TRUE(notice->isHidden());
    EXPECT_EQ(BackgroundWork::inFlight(), 0u);
    EXPECT_TRUE(std::filesystem::exists(shots_ / "switched.png"));
}

TEST_F(DriverTest, WorkStartedWhenSomethingFallsDueSettlesAtThatTime) {
    std::vector<double> reports;
    // The timer falls due at 1001, in the middle of "wait 3". Work it starts must settle then,
    // before the clock moves past it.
    MainQueue::afterDelay(1, [&] {
        BackgroundWork::detach("refresh", [&] {
            MainQueue::async([&] {
                reports.push_back(loop_.now());
                title_->setText("已刷新");
                MainQueue::afterDelay(0.5, [&] { reports.push_back(loop_.now()); });
            });
        });
    });
    ASSERT_EQ(driver_->runScript("wait 3\nexpect-text 已刷新\n"), HeadlessDriver::kOk) << driver_->lastError();
    // The report lands at 1001, and its 0.5-second timer at 1001.5. Both come before the wait ends
    // at 1003.
    EXPECT_EQ(reports, (std::vector<double>{1001, 1001.5}));
    EXPECT_DOUBLE_EQ(loop_.now(), 1003.0);
}

TEST_F(DriverTest, TheEndOfAScriptLetsBackgroundWorkFinish) {
    button_->addTarget(
        [this] {
            BackgroundWork::detach("late report",
                                   [this] { MainQueue::async([this] { title_->setText("报告到了"); }); });
        },
        ControlEvent::TouchUpInside);
    // The script has no wait, yet its end still lets the detached work and its main-queue hop
    // finish, without moving the clock.
    ASSERT_EQ(driver_->runScript("tap-text 查询\n"), HeadlessDriver::kOk) << driver_->lastError();
    EXPECT_EQ(title_->text(), "报告到了");
    EXPECT_DOUBLE_EQ(loop_.now(), 1000.0);
}

TEST_F(DriverTest, ARequestTheFakeHoldsDoesNotHoldUpWait) {
    CityTestDir dir;
    CityDbBuilder city;
    city.station(1, "人民广场", "RENMINGUANGCHANG").station(2, "南站", "NANZHAN");
    city.category(1, "公交线路").line(1, "1路", 1).stop(1, 1, 1).stop(2, 1, 2);
    FakeBusService bus(city.write(dir / "ceshi"), "ceshi");
    // In Hang mode the fake server holds each request without answering until releaseAll().
    bus.setMode(FakeBusService::Mode::Hang);
    button_->addTarget(
        [&] {
            HttpClient::sendAsync(
                HttpRequest::postForm(bus.url("/bus_api_new.php"), {{"action", "all_lines2"}}),
                [this](HttpResponse response) { title_->setText(response.ok() ? "已答复" : "失败"); });
        },
        ControlEvent::TouchUpInside);

    ASSERT_EQ(driver_->runScript("tap-text 查询\nwait 2\nexpect-text 线路查询\n"), HeadlessDriver::kOk)
        << driver_->lastError();
    // The held request is counted as held as well as in flight. "wait 2" still finished on time,
    // and the title did not change.
    EXPECT_EQ(BackgroundWork::held(), 1u);
    EXPECT_EQ(BackgroundWork::inFlight(), 1u);

    bus.releaseAll();
    // "wait 0" is enough to deliver the released answer and settle the work.
    ASSERT_EQ(driver_->run("wait 0"), HeadlessDriver::kOk) << driver_->lastError();
    EXPECT_EQ(title_->text(), "已答复");
    EXPECT_EQ(BackgroundWork::inFlight(), 0u);
    EXPECT_EQ(bus.busRequests().size(), 1u);
}

TEST_F(DriverTest, WorkStillRunningAtTheSettleLimitFailsTheWaitByName) {
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // The copied shared_future keeps the gate's state alive in the work until set_value() opens
    // it.
    BackgroundWork::detach("stuck import", [opened] { opened.wait(); });
    // With a 0.05 settle limit, work that is still blocked makes the wait fail, and the error
    // names the work.
    driver_->setSettleLimit(0.05);
    EXPECT_EQ(driver_->runScript("wait 1\nexpect-text 线路查询\n"), HeadlessDriver::kCommandFailed);
    EXPECT_NE(driver_->lastError().find("wait: background work still running"), std::string::npos)
        << driver_->lastError();
    EXPECT_NE(driver_->lastError().find("stuck import"), std::string::npos) << driver_->lastError();
    gate.set_value();
    // Opening the gate and restoring the limit lets the stuck work finish, so nothing is left
    // running for the tests that follow.
    driver_->setSettleLimit(kHangGuardSeconds);
    EXPECT_EQ(driver_->run("wait 0"), HeadlessDriver::kOk) << driver_->lastError();
}

}  // namespace
}  // namespace kest
