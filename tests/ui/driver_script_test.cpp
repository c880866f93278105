#include <gtest/gtest.h>

#include <cairo.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/button.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/label.h"
#include "platform/ui/window.h"
#include "tests/support/manual_main_loop.h"

namespace kest {
namespace {

// A focusable text box: a touch focuses it; typed text is appended.
class Field : public View {
public:
    using View::View;
    bool canBecomeFirstResponder() const override { return true; }
    void touchesEnded(const Touch&) override { becomeFirstResponder(); }
    void insertText(const std::string& t) override {
        if (t == "\n")
            returns++;
        else
            text += t;
    }
    void deleteBackward() override {
        // Remove one UTF-8 character.
        while (!text.empty()) {
            unsigned char c = static_cast<unsigned char>(text.back());
            text.pop_back();
            if ((c & 0xC0) != 0x80) break;
        }
    }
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
        field_ = makeView<Field>(Rect{10, 200, 300, 40});
        window_->addSubview(field_);
        driver_ = std::make_unique<HeadlessDriver>(window_);
        driver_->setLifecycleHandlers([this] { life_.push_back("background"); },
                                      [this] { life_.push_back("foreground"); });
        shots_ = std::filesystem::temp_directory_path() / ("kest-shots-" + std::to_string(::getpid()));
        std::filesystem::remove_all(shots_);
        driver_->setShotsDirectory(shots_);
    }
    void TearDown() override {
        field_->resignFirstResponder();
        std::filesystem::remove_all(shots_);
    }

    ManualMainLoop loop_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<Label> title_;
    std::shared_ptr<Button> button_;
    std::shared_ptr<Field> field_;
    std::unique_ptr<HeadlessDriver> driver_;
    std::filesystem::path shots_;
    std::vector<std::string> life_;
    int pressed_ = 0;
};

TEST_F(DriverTest, TapsTypesWaitsAndExpects) {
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
    EXPECT_EQ(driver_->runScript(script), HeadlessDriver::kOk) << driver_->lastError();
    EXPECT_EQ(pressed_, 2);
    EXPECT_EQ(field_->text, "人民广路 ");
    EXPECT_EQ(field_->returns, 1);
    EXPECT_EQ(life_, (std::vector<std::string>{"background", "foreground"}));
    EXPECT_DOUBLE_EQ(loop_.now(), 1000.0 + 2.0);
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
    for (const auto& c : cases) EXPECT_EQ(driver_->run(c.line), c.status) << c.line;
    EXPECT_EQ(driver_->runScript("tap-text 查询\nexpect-text 没有\ntap-text 查询\n"), HeadlessDriver::kExpectationFailed);
    EXPECT_EQ(pressed_, 1);  // stopped at the failure
    EXPECT_NE(driver_->lastError().find("没有"), std::string::npos);
}

TEST_F(DriverTest, TapTextHitsTheTopmostView) {
    auto cover = makeView<Button>(ButtonType::Custom, Rect{0, 300, 320, 100});
    cover->setTitle("查询");
    int coverPressed = 0;
    cover->addTarget([&] { ++coverPressed; }, ControlEvent::TouchUpInside);
    window_->addSubview(cover);
    EXPECT_EQ(driver_->run("tap-text 查询"), HeadlessDriver::kOk);
    EXPECT_EQ(coverPressed, 1);
    EXPECT_EQ(pressed_, 0);
    cover->setHidden(true);
    EXPECT_EQ(driver_->run("tap-text 查询"), HeadlessDriver::kOk);
    EXPECT_EQ(pressed_, 1);
}

TEST_F(DriverTest, ShotWritesThePngAtTwiceTheSize) {
    ASSERT_EQ(driver_->run("shot home"), HeadlessDriver::kOk) << driver_->lastError();
    auto file = shots_ / "home.png";
    ASSERT_TRUE(std::filesystem::exists(file));
    cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 640);
    EXPECT_EQ(cairo_image_surface_get_height(png), 1136);
    cairo_surface_destroy(png);
}

TEST_F(DriverTest, RunHeadlessReadsTheScriptFile) {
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
    options.script = shots_ / "none.txt";
    EXPECT_EQ(runHeadless(options), HeadlessDriver::kCommandFailed);
    Application::shared().reset();
    std::filesystem::remove(script);
}

}  // namespace
}  // namespace kest
