// The long-press recognizer on the main loop's clock, and the driver's
// drag, long-press and added commands.

#include "platform/ui/gesture_recognizer.h"

#include "platform/ui/button.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/window.h"
#include "tests/support/manual_main_loop.h"
#include "tests/support/test_driver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kest {
namespace long_press_test {

// The fixture is a 320 x 568 window holding a button at (50, 50), 200 x 200, that counts taps on
// touch-up-inside. A long-press recognizer on the button records each state it reports and where
// the touch lies in the button's own coordinates. Time moves only when the manual main loop is
// advanced.
class LongPressTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<Window>(Rect{0, 0, 320, 568});
        button = Button::withType(ButtonType::Custom, Rect{50, 50, 200, 200});
        button->addTarget([this] { ++taps; }, ControlEvent::TouchUpInside);
        window->addSubview(button);
        // The recognizer calls this on every state change, so states and where grow together, one
        // entry per report.
        press = std::make_shared<LongPressGestureRecognizer>([this](GestureRecognizer& g) {
            states.push_back(g.state());
            where.push_back(g.locationIn(button.get()));
        });
        button->addGestureRecognizer(press);
    }

public:
    ManualMainLoop loop;
    std::shared_ptr<Window> window;
    std::shared_ptr<Button> button;
    std::shared_ptr<LongPressGestureRecognizer> press;
    std::vector<GestureState> states;
    std::vector<Point> where;
    int taps = 0;
};

TEST_F(LongPressTest, HeldHalfASecondItBeginsAndTheTapIsCancelled) {
    struct Case {
        const char* what;
        std::function<void(LongPressTest&)> act;
        std::vector<GestureState> states;
        int taps;
    };
    using S = GestureState;
    const Case cases[] = {
        {"held 0.5 s, lifted",
         [](LongPressTest& t) {
             t.window->touchDown({100, 100});
             // At 0.49 s nothing has been reported. The next 0.02 s passes half a second, so Began
             // arrives before the lift, and the lift then ends the press without a tap.
             t.loop.advance(0.49);
             EXPECT_TRUE(t.states.empty());
             t.loop.advance(0.02);
             t.window->touchUp({100, 100});
         },
         {S::Began, S::Ended},
         0},
        {"lifted early: a tap",
         [](LongPressTest& t) {
             t.window->touchDown({100, 100});
             t.loop.advance(0.3);
             t.window->touchUp({100, 100});
             t.loop.advance(1);
         },
         {},
         1},
        {"moved away before the time",
         [](LongPressTest& t) {
             t.window->touchDown({100, 100});
             // Moving 15 points before the time is up stops the press. Even a full second later
             // nothing begins, and the lift still counts as a tap.
             t.window->touchMove({115, 100});
             t.loop.advance(1);
             t.window->touchUp({115, 100});
         },
         {},
         1},
        {"moved after it began",
         [](LongPressTest& t) {
             t.window->touchDown({100, 100});
             t.loop.advance(0.6);
             // Once the press has begun, a move is reported as Changed rather than ending it.
             t.window->touchMove({140, 100});
             t.window->touchUp({140, 100});
         },
         {S::Began, S::Changed, S::Ended},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        states.clear();
        taps = 0;
        // Each case starts a second later on the loop's clock, so nothing timed by the case before
        // can fire during this one.
        loop.advance(1);
        c.act(*this);
        EXPECT_EQ(states, c.states);
        EXPECT_EQ(taps, c.taps);
    }
    ASSERT_FALSE(where.empty());
    // The first location recorded is a touch at (100, 100) in the window. In the button, whose
    // origin is (50, 50), that is (100 - 50, 100 - 50) = (50, 50).
    EXPECT_EQ(where.front(), (Point{50, 50}));
}

TEST_F(LongPressTest, TheDriverDragsLongPressesAndRunsAddedCommands) {
    TestDriver driver(window);
    // The driver's long-press command holds long enough for the recognizer to go from Began to
    // Ended, and no tap is counted.
    ASSERT_EQ(driver.run("long-press 150 150"), HeadlessDriver::kOk);
    EXPECT_EQ(states, (std::vector<GestureState>{GestureState::Began, GestureState::Ended}));
    EXPECT_EQ(taps, 0);

    auto pan = std::make_shared<PanGestureRecognizer>([&](GestureRecognizer& g) {
        if (g.state() == GestureState::Ended) states.push_back(g.state());
    });
    button->addGestureRecognizer(pan);
    states.clear();
    // A drag from (60, 60) to (200, 120) ends the pan added just above, and it is not taken as a
    // tap on the button.
    ASSERT_EQ(driver.run("drag 60 60 200 120"), HeadlessDriver::kOk);
    EXPECT_EQ(states, std::vector<GestureState>{GestureState::Ended});
    EXPECT_EQ(taps, 0) << "a drag is no tap";

    // Too few arguments, arguments that are not numbers, and an extra argument to tap all fail as
    // bad commands.
    for (const char* bad : {"drag 1 2 3", "long-press 1", "drag a b c d", "tap 1 2 3"})
        EXPECT_EQ(driver.run(bad), HeadlessDriver::kCommandFailed) << bad;

    // The command stays added for the tests after this one: it keeps what
    // it heard alive itself.
    auto heard = std::make_shared<std::vector<std::string>>();
    // The command stays registered beyond this test, so its closure holds the heard list through a
    // shared_ptr rather than pointing at a local.
    HeadlessDriver::addCommand("echo-test", [heard](std::string_view arg, std::string& error) {
        heard->emplace_back(arg);
        if (arg == "no") {
            error = "refused";
            return int(HeadlessDriver::kExpectationFailed);
        }
        return int(HeadlessDriver::kOk);
    });
    // The argument reaches the command with the spaces around it trimmed, so "  hello there " is
    // heard as "hello there".
    EXPECT_EQ(driver.run("echo-test  hello there "), HeadlessDriver::kOk);
    EXPECT_EQ(driver.run("echo-test no"), HeadlessDriver::kExpectationFailed);
    // The command's own error text comes back with the command's name and a colon in front.
    EXPECT_EQ(driver.lastError(), "echo-test: refused");
    EXPECT_EQ(*heard, (std::vector<std::string>{"hello there", "no"}));
    // The built-in commands stay the driver's own.
    HeadlessDriver::addCommand("tap",
                               [&](std::string_view, std::string&) { return int(HeadlessDriver::kCommandFailed); });
    // Adding a command under a built-in name does not replace it, so tap still succeeds.
    EXPECT_EQ(driver.run("tap 100 100"), HeadlessDriver::kOk);
}

}  // namespace long_press_test
}  // namespace kest
