/*
 * Tests the order and timing of view-controller life-cycle calls under a navigation controller, a
 * modal presentation and an animated bar hide, using the fixture's window and its clock (advance).
 * LoggingScreen appends "name.event" strings to a log that each test owns, and the tests compare
 * whole sequences, so the order of entries is what is checked. Animated transitions split the
 * calls: the will-calls come at once, and the did-calls come only after advance has passed the
 * transition's duration. Tests clear the log between phases so each expectation covers one step.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_fixture.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/view_controller.h"

namespace kest::test {

namespace {
// A screen that writes its life-cycle calls into a shared log.
class LoggingScreen : public ViewController {
public:
    // The log is not owned; each test declares its Log before its screens, so the log outlives
    // every screen that writes to it.
    LoggingScreen(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {
        setTitle(name_);
    }
    void viewDidLoad() override { log_->push_back(name_ + ".load"); }
    void viewWillAppear(bool) override { log_->push_back(name_ + ".willAppear"); }
    void viewDidAppear(bool) override { log_->push_back(name_ + ".didAppear"); }
    void viewWillDisappear(bool) override { log_->push_back(name_ + ".willDisappear"); }
    void viewDidDisappear(bool) override { log_->push_back(name_ + ".didDisappear"); }

private:
    std::string name_;
    std::vector<std::string>* log_;
};

using Log = std::vector<std::string>;
}  // namespace

using LifeCycle = UiModelTest;

// view() loads on the first call only, so calling it twice must still leave exactly one "A.load"
// in the log.
TEST_F(LifeCycle, ViewLoadsLazilyOnce) {
    Log log;
    auto a = std::make_shared<LoggingScreen>("A", &log);
    EXPECT_FALSE(a->isViewLoaded());
    EXPECT_TRUE(log.empty());
    auto v = a->view();
    a->view();
    EXPECT_EQ(log, (Log{"A.load"}));
    EXPECT_EQ(v->viewController(), a.get());
}

TEST_F(LifeCycle, PushAndPopAnimatedCallInOrderAtTheRightTimes) {
    Log log;
    auto a = std::make_shared<LoggingScreen>("A", &log);
    auto b = std::make_shared<LoggingScreen>("B", &log);
    auto nav = std::make_shared<NavigationController>(a);
    window->setRootViewController(nav);
    // Making the navigation controller the window's root loads and shows its one screen at once,
    // with nothing waiting on the clock.
    EXPECT_EQ(log, (Log{"A.load", "A.willAppear", "A.didAppear"}));
    log.clear();

    nav->pushViewController(b, true);
    // An animated push loads B first, then sends A.willDisappear before B.willAppear; the
    // did-calls wait for the clock.
    EXPECT_EQ(log, (Log{"B.load", "A.willDisappear", "B.willAppear"}));
    EXPECT_EQ(nav->topViewController(), b.get());
    EXPECT_EQ(b->navigationController(), nav.get());
    // Half the push duration leaves B's displayed x strictly between the two ends of the slide,
    // with no new log entries.
    advance(NavigationController::kPushDuration / 2);
    // Mid-slide: B is on its way in from the right.
    double x = b->view()->displayFrame().x();
    EXPECT_GT(x, 0);
    EXPECT_LT(x, 320);
    EXPECT_EQ(log.size(), 3u);
    // The remaining half plus 0.01 passes the end of the animation, so both did-calls arrive, A's
    // first.
    advance(NavigationController::kPushDuration / 2 + 0.01);
    EXPECT_EQ(log, (Log{"B.load", "A.willDisappear", "B.willAppear", "A.didDisappear", "B.didAppear"}));
    EXPECT_EQ(a->view()->superview(), nullptr);  // off screen after the push
    EXPECT_EQ(b->view()->displayFrame(), nav->contentFrame());
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "B");
    ASSERT_NE(nav->navigationBar()->backButton(), nullptr);
    EXPECT_EQ(nav->navigationBar()->backButton()->currentTitle(), "A");
    log.clear();

    // Pop hands back the removed controller itself, so it compares equal to b.
    auto popped = nav->popViewController(true);
    EXPECT_EQ(popped, b);
    EXPECT_EQ(log, (Log{"B.willDisappear", "A.willAppear"}));
    advance(NavigationController::kPushDuration + 0.01);
    EXPECT_EQ(log, (Log{"B.willDisappear", "A.willAppear", "B.didDisappear", "A.didAppear"}));
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
}

TEST_F(LifeCycle, BackButtonPopsAndPopToRootSkipsMiddleScreens) {
    Log log;
    auto a = std::make_shared<LoggingScreen>("A", &log);
    auto b = std::make_shared<LoggingScreen>("B", &log);
    auto c = std::make_shared<LoggingScreen>("C", &log);
    auto nav = std::make_shared<NavigationController>(a);
    window->setRootViewController(nav);
    nav->pushViewController(b, false);
    nav->pushViewController(c, false);
    log.clear();
    tapView(nav->navigationBar()->backButton());
    advance(1);
    EXPECT_EQ(nav->topViewController(), b.get());
    EXPECT_EQ(log, (Log{"C.willDisappear", "B.willAppear", "C.didDisappear", "B.didAppear"}));

    // C is pushed again after the back tap removed it; popToRoot then returns both screens above
    // the root, bottom first. B sat in the middle and never showed, so only C and A are logged.
    nav->pushViewController(c, false);
    log.clear();
    auto popped = nav->popToRootViewController(false);
    ASSERT_EQ(popped.size(), 2u);
    EXPECT_EQ(popped[0], b);
    EXPECT_EQ(log, (Log{"C.willDisappear", "A.willAppear", "C.didDisappear", "A.didAppear"}));
    // A root screen has no back button.
    EXPECT_EQ(nav->navigationBar()->backButton() ? nav->navigationBar()->backButton()->superview() : nullptr, nullptr);
}

// The controller set as presenting is the navigation controller that holds A, not A itself. Unlike
// a push, M.willAppear comes before A.willDisappear, and the completion runs only after the modal
// duration has passed.
TEST_F(LifeCycle, ModalPresentAndDismiss) {
    Log log;
    auto a = std::make_shared<LoggingScreen>("A", &log);
    auto nav = std::make_shared<NavigationController>(a);
    window->setRootViewController(nav);
    log.clear();
    auto m = std::make_shared<LoggingScreen>("M", &log);
    bool presented = false;
    a->presentViewController(m, true, [&] { presented = true; });
    EXPECT_EQ(log, (Log{"M.load", "M.willAppear", "A.willDisappear"}));
    EXPECT_EQ(m->presentingViewController(), nav.get());
    EXPECT_EQ(nav->presentedViewController(), m);
    EXPECT_FALSE(presented);
    advance(ViewController::kModalDuration + 0.01);
    EXPECT_TRUE(presented);
    EXPECT_EQ(log, (Log{"M.load", "M.willAppear", "A.willDisappear", "A.didDisappear", "M.didAppear"}));
    // The modal view is the window's last subview, so a hit test at a point inside it finds it
    // first.
    EXPECT_EQ(window->subviews().back(), m->view());
    EXPECT_EQ(window->hitTest({100, 300}), m->view().get());
    log.clear();

    bool dismissed = false;
    m->dismissViewController(true, [&] { dismissed = true; });
    EXPECT_EQ(log, (Log{"M.willDisappear", "A.willAppear"}));
    advance(ViewController::kModalDuration + 0.01);
    EXPECT_TRUE(dismissed);
    EXPECT_EQ(log, (Log{"M.willDisappear", "A.willAppear", "M.didDisappear", "A.didAppear"}));
    EXPECT_EQ(m->view()->superview(), nullptr);
    EXPECT_EQ(nav->presentedViewController(), nullptr);
}

// A navigation controller outside any window loads nothing on push; when it is attached, only the
// top screen B loads and appears, and A never loads.
TEST_F(LifeCycle, ScreensOfAnUnshownNavigationGetNoAppearanceCalls) {
    Log log;
    auto a = std::make_shared<LoggingScreen>("A", &log);
    auto b = std::make_shared<LoggingScreen>("B", &log);
    auto nav = std::make_shared<NavigationController>(a);
    nav->pushViewController(b, true);
    EXPECT_TRUE(log.empty());
    window->setRootViewController(nav);
    EXPECT_EQ(log, (Log{"B.load", "B.willAppear", "B.didAppear"}));
}

// With the bar shown, content starts 44 points down. An animated hide gives the content the full
// bounds at once but keeps the bar unhidden until the 0.3-second slide ends; an unanimated show
// restores both at once.
TEST_F(LifeCycle, NavigationBarHidesAnimatedAndContentGrows) {
    auto a = std::make_shared<ViewController>();
    auto nav = std::make_shared<NavigationController>(a);
    window->setRootViewController(nav);
    EXPECT_EQ(a->view()->frame().y(), 44);
    nav->setNavigationBarHidden(true, true);
    EXPECT_EQ(a->view()->frame(), nav->view()->bounds());
    EXPECT_FALSE(nav->navigationBar()->isHidden());
    advance(0.3);
    EXPECT_TRUE(nav->navigationBar()->isHidden());
    nav->setNavigationBarHidden(false, false);
    EXPECT_EQ(a->view()->frame().y(), 44);
    EXPECT_FALSE(nav->navigationBar()->isHidden());
}

}  // namespace kest::test
