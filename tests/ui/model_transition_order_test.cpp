// Screen transitions taken in order: whichever transition of the screen layer
// (push, pop, present, dismiss, the side menu's open, close and switch)
// starts while another one still moves, and whatever touch lands then, the
// screens end whole: the one on top in the window, in its content frame,
// nothing of the screens it replaced left over it or removed from under it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_fixture.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/side_menu_container.h"
#include "platform/ui/view_controller.h"

namespace kest::test {
namespace transition_order {

enum class Move { Push, Pop, Present, Dismiss, Open, Close, Switch };

const std::vector<Move> kMoves = {Move::Push, Move::Pop,   Move::Present, Move::Dismiss,
                                  Move::Open, Move::Close, Move::Switch};

std::string moveName(Move m) {
    switch (m) {
        case Move::Push: return "Push";
        case Move::Pop: return "Pop";
        case Move::Present: return "Present";
        case Move::Dismiss: return "Dismiss";
        case Move::Open: return "Open";
        case Move::Close: return "Close";
        case Move::Switch: return "Switch";
    }
    return "?";
}

// What the screens should be: which centre shows, how deep its stack is,
// whether a screen is presented over everything and whether the menu is open.
struct Model {
    int center = 0;  // 0 or 1
    int depth = 1;   // of the centre shown
    bool presented = false;
    bool menuOpen = false;

    // Whether `m` is a call a program could make now (a pop needs a screen
    // to pop, a dismiss a presented screen, a close an open menu).
    bool allows(Move m) const {
        switch (m) {
            case Move::Pop: return depth > 1;
            case Move::Present: return !presented;
            case Move::Dismiss: return presented;
            case Move::Open: return !menuOpen;
            case Move::Close: return menuOpen;
            default: return true;
        }
    }
    Model after(Move m) const {
        Model next = *this;
        switch (m) {
            case Move::Push: ++next.depth; break;
            case Move::Pop: --next.depth; break;
            case Move::Present: next.presented = true; break;
            case Move::Dismiss: next.presented = false; break;
            case Move::Open: next.menuOpen = true; break;
            case Move::Close: next.menuOpen = false; break;
            case Move::Switch:
                next.center = 1 - center;
                next.depth = 1;
                next.menuOpen = false;
                break;
        }
        return next;
    }
};

class TransitionOrder : public UiModelTest, public ::testing::WithParamInterface<Move> {
protected:
    void SetUp() override {
        UiModelTest::SetUp();
        for (int i = 0; i < 2; ++i) {
            roots[i] = screen("root" + std::to_string(i));
            navs[i] = std::make_shared<NavigationController>(roots[i]);
        }
        menu = screen("menu");
        deck = std::make_shared<SideMenuContainer>(navs[0], menu);
        window->setRootViewController(deck);
        window->layoutTree();
    }

    ViewControllerPtr screen(const std::string& title) {
        auto vc = std::make_shared<ViewController>();
        vc->setTitle(title);
        return vc;
    }

    // Puts the screens into `m` at once (no animation).
    void arrange(const Model& m) {
        if (m.center != model.center) {
            deck->setCenterController(navs[m.center]);
            navs[m.center]->popToRootViewController(false);
            model.center = m.center;
            model.depth = 1;
        }
        while (model.depth < m.depth) apply(Move::Push, false);
        while (model.depth > m.depth) apply(Move::Pop, false);
        if (m.presented != model.presented) apply(m.presented ? Move::Present : Move::Dismiss, false);
        if (m.menuOpen != model.menuOpen) apply(m.menuOpen ? Move::Open : Move::Close, false);
        advance(1);
    }

    void apply(Move m, bool animated) {
        NavigationController& nav = *navs[model.center];
        switch (m) {
            case Move::Push: nav.pushViewController(screen("pushed" + std::to_string(++made)), animated); break;
            case Move::Pop: nav.popViewController(animated); break;
            case Move::Present:
                modal = screen("modal");
                nav.topViewController()->presentViewController(modal, animated);
                break;
            case Move::Dismiss: modal->dismissViewController(animated); break;
            case Move::Open: deck->openLeftView(animated); break;
            case Move::Close: deck->closeLeftView(animated); break;
            case Move::Switch:
                // A menu row: the other centre, from its first screen, then the menu closes.
                navs[1 - model.center]->popToRootViewController(false);
                deck->setCenterController(navs[1 - model.center]);
                deck->closeLeftView(animated);
                break;
        }
        model = model.after(m);
    }

    // The screens are as `model` says, whole and at rest.
    void expectWhole() {
        window->layoutTree();
        NavigationController& nav = *navs[model.center];
        EXPECT_EQ(deck->centerController().get(), &nav);
        ASSERT_EQ(int(nav.viewControllers().size()), model.depth);
        ViewController* top = nav.topViewController();
        ASSERT_TRUE(top->isViewLoaded());
        const View& topView = *top->view();
        EXPECT_EQ(topView.superview(), nav.view().get()) << top->title() << " is not in its navigation's view";
        EXPECT_TRUE(nav.view()->isDescendantOf(window.get())) << "the centre is not in the window";
        EXPECT_EQ(topView.frame(), nav.contentFrame()) << top->title();
        EXPECT_EQ(topView.displayFrame(), nav.contentFrame()) << top->title() << " is still moving";
        EXPECT_FALSE(topView.isHidden());
        // Nothing of another screen is left in the navigation's view.
        for (const auto& sub : nav.view()->subviews())
            if (sub.get() != &topView && sub.get() != nav.navigationBar())
                ADD_FAILURE() << "a view of another screen ("
                              << (sub->viewController() ? sub->viewController()->title() : "?") << ") is left over "
                              << top->title();
        EXPECT_EQ(nav.navigationBar()->titleLabel()->text(), top->title());

        const Rect centre = nav.view()->convertRectTo(nav.view()->bounds(), nullptr);
        const bool menuShown = menu->isViewLoaded() && menu->view()->isDescendantOf(window.get());
        if (model.menuOpen) {
            EXPECT_TRUE(deck->isLeftOpen());
            EXPECT_GT(centre.x(), 200) << "the menu is not open";
            EXPECT_TRUE(menuShown);
        } else {
            EXPECT_TRUE(deck->isSideClosed());
            EXPECT_EQ(centre.x(), 0) << "the centre is not back in place";
            EXPECT_FALSE(menuShown) << "the closed menu is still in the window";
        }
        if (model.presented) {
            ASSERT_TRUE(modal && modal->isViewLoaded());
            EXPECT_EQ(window->subviews().back(), modal->view()) << "the presented screen is not on top";
            EXPECT_EQ(modal->view()->displayFrame(), Application::shared().applicationFrame());
            EXPECT_EQ(window->hitTest(Point{160, 300})->viewController(), modal.get());
        } else {
            if (modal && modal->isViewLoaded()) {
                EXPECT_EQ(modal->view()->superview(), nullptr);
            }
            EXPECT_EQ(deck->presentedViewController(), nullptr);
        }
        EXPECT_EQ(Animation::transitionsInFlight(), 0);
    }

    // A state in which `first` and then `second` can be called.
    static std::optional<Model> startFor(Move first, Move second) {
        for (int depth : {2, 1, 3})
            for (bool presented : {false, true})
                for (bool open : {false, true}) {
                    const Model m{0, depth, presented, open};
                    if (m.allows(first) && m.after(first).allows(second)) return m;
                }
        return std::nullopt;
    }

    std::shared_ptr<NavigationController> navs[2];
    ViewControllerPtr roots[2];
    ViewControllerPtr menu;
    ViewControllerPtr modal;
    std::shared_ptr<SideMenuContainer> deck;
    Model model;
    int made = 0;
};

// Each kind of transition, a tenth of a second in, meets each other kind,
// animated or at once; the screens end whole.
TEST_P(TransitionOrder, EndsWholeWhicheverTransitionInterruptsIt) {
    const Move first = GetParam();
    for (Move second : kMoves)
        for (bool animated : {true, false}) {
            const auto start = startFor(first, second);
            if (!start) continue;
            SCOPED_TRACE(moveName(first) + " then " + moveName(second) + (animated ? " animated" : " at once"));
            arrange(*start);
            apply(first, true);
            advance(0.1);
            apply(second, animated);
            advance(1);
            expectWhole();
            // The screens take the next moves as before.
            arrange(Model{});
            expectWhole();
        }
}

// A touch that lands while a transition moves reaches the screen the
// transition leaves on top, and whatever it starts ends whole.
TEST_P(TransitionOrder, ATouchDuringTheTransitionLandsOnTheSettledScreen) {
    const Move first = GetParam();
    const auto start = startFor(first, Move::Push);
    ASSERT_TRUE(start);
    arrange(*start);
    apply(first, true);
    advance(0.05);
    // The back arrow of a pushed screen, else the middle of the window.
    window->tap(Point{30, 42});
    window->tap(Point{300, 300});
    advance(1);
    window->layoutTree();
    // Whatever the touches did, the screens are whole: the model follows
    // what the window now holds.
    model.center = deck->centerController() == navs[1] ? 1 : 0;
    model.depth = int(navs[model.center]->viewControllers().size());
    model.presented = deck->presentedViewController() != nullptr;
    model.menuOpen = deck->isLeftOpen();
    expectWhole();
    EXPECT_EQ(model.menuOpen, false) << "a tap on the uncovered centre closes an open menu";
}

INSTANTIATE_TEST_SUITE_P(Moves, TransitionOrder, ::testing::ValuesIn(kMoves),
                         [](const ::testing::TestParamInfo<Move>& info) { return moveName(info.param); });

}  // namespace transition_order
}  // namespace kest::test
