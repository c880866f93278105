/*
 * Tests the view model through the UiModelTest fixture's window and makeView. Each test builds a
 * small view tree under the window (or leaves it detached) and drives it through window-level
 * calls such as hitTest, tap, drag and touchDown. It then checks the resulting view, order, frame,
 * event log or state. The behaviours covered are hit testing, subview ordering, point conversion,
 * autoresizing, touch and gesture delivery, responder-chain actions, button state lookup, dirty
 * tracking and on-screen visibility.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_fixture.h"
#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/label.h"
#include "platform/ui/view_controller.h"

namespace kest::test {

namespace {
// Records the touches it gets.
class TouchView : public View {
public:
    using View::View;
    // Holds touch callbacks in arrival order, so tests can compare the whole sequence, for example
    // a plain tap gives began then ended.
    std::vector<std::string> log;
    void touchesBegan(const Touch&) override { log.push_back("began"); }
    void touchesMoved(const Touch&) override { log.push_back("moved"); }
    void touchesEnded(const Touch&) override { log.push_back("ended"); }
    void touchesCancelled(const Touch&) override { log.push_back("cancelled"); }
};
}  // namespace

using ViewModel = UiModelTest;

TEST_F(ViewModel, HitTestPicksTopmostVisibleInteractiveView) {
    auto root = makeView<View>(Rect{0, 0, 320, 568});
    window->addSubview(root);
    auto a = makeView<View>(Rect{10, 10, 100, 100});
    auto b = makeView<View>(Rect{50, 50, 100, 100});
    auto inner = makeView<View>(Rect{10, 10, 20, 20});  // in b at 60..80
    root->addSubview(a);
    root->addSubview(b);
    b->addSubview(inner);

    struct Case {
        Point p;
        View* expected;
    };
    // The point (300, 500) lies inside root's 320 x 568 frame but in no subview, so root itself is
    // hit.
    std::vector<Case> cases = {
        {{20, 20}, a.get()},                             // only a
        {{55, 55}, b.get()},                             // overlap: later subview wins
        {{65, 65}, inner.get()},                         // deepest
        {{300, 500}, root.get()}, {{400, 10}, nullptr},  // outside the window
    };
    for (auto& c : cases) EXPECT_EQ(window->hitTest(c.p), c.expected) << c.p.x << "," << c.p.y;

    // Moving a after b makes a win the overlap at (55, 55); sending it back restores b as the
    // later, winning subview.
    root->bringSubviewToFront(a.get());
    EXPECT_EQ(window->hitTest({55, 55}), a.get());
    root->sendSubviewToBack(a.get());
    EXPECT_EQ(window->hitTest({55, 55}), b.get());

    // Hiding b, disabling its interaction or setting its alpha to 0 each removes b and its subview
    // inner from hit testing, so (65, 65) falls through to a, which spans 10..110. Each property
    // is restored before the next one is tried, so only one excludes b at a time.
    b->setHidden(true);
    EXPECT_EQ(window->hitTest({65, 65}), a.get());
    b->setHidden(false);
    b->setUserInteractionEnabled(false);
    EXPECT_EQ(window->hitTest({65, 65}), a.get());
    b->setUserInteractionEnabled(true);
    b->setAlpha(0);
    EXPECT_EQ(window->hitTest({65, 65}), a.get());
}

TEST_F(ViewModel, SubviewsOutsideTheirSuperviewAreNotHit) {
    auto parent = makeView<View>(Rect{0, 0, 50, 50});
    auto child = makeView<View>(Rect{60, 0, 20, 20});
    window->addSubview(parent);
    parent->addSubview(child);
    // The child's frame, 60..80, lies outside parent's 0..50 frame, so the search never descends
    // into it and the window itself is returned.
    EXPECT_EQ(window->hitTest({70, 10}), window.get());
}

TEST_F(ViewModel, SubviewOrderOperations) {
    auto p = makeView<View>();
    std::vector<ViewPtr> v;
    for (int i = 0; i < 4; ++i) {
        v.push_back(makeView<View>());
        v.back()->setTag(i + 1);
    }
    p->addSubview(v[0]);
    p->addSubview(v[1]);
    p->insertSubview(v[2], 0);
    // Order so far: 1 and 2 appended, then 3 inserted at index 0, giving [3, 1, 2]. Inserting 4
    // directly above 3 then gives [3, 4, 1, 2].
    p->insertSubviewAbove(v[3], v[2].get());
    auto tags = [&] {
        std::vector<int> t;
        for (auto& s : p->subviews()) t.push_back(s->tag());
        return t;
    };
    EXPECT_EQ(tags(), (std::vector<int>{3, 4, 1, 2}));
    p->bringSubviewToFront(v[2].get());
    EXPECT_EQ(tags(), (std::vector<int>{4, 1, 2, 3}));
    p->sendSubviewToBack(v[1].get());
    EXPECT_EQ(tags(), (std::vector<int>{2, 4, 1, 3}));
    p->insertSubviewBelow(v[2], v[1].get());  // move 3 below 2
    EXPECT_EQ(tags(), (std::vector<int>{3, 2, 4, 1}));
    // Adding to another superview moves the view.
    auto q = makeView<View>();
    q->addSubview(v[3]);
    EXPECT_EQ(tags(), (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(v[3]->superview(), q.get());
    v[0]->removeFromSuperview();
    EXPECT_EQ(tags(), (std::vector<int>{3, 2}));
    EXPECT_EQ(v[0]->superview(), nullptr);
    EXPECT_EQ(p->viewWithTag(2), v[1].get());
    EXPECT_EQ(p->viewWithTag(9), nullptr);
    // A view cannot become its own ancestor's subview.
    v[1]->addSubview(v[2]);
    v[2]->addSubview(p);
    EXPECT_EQ(p->superview(), nullptr);
}

TEST_F(ViewModel, ConvertsPointsThroughFramesAndScrollOffsets) {
    auto a = makeView<View>(Rect{10, 20, 200, 200});
    auto b = makeView<View>(Rect{5, 5, 50, 50});
    window->addSubview(a);
    a->addSubview(b);
    // With nullptr as the target, the point is offset by every frame origin up the chain: x = 1 +
    // 5 + 10 = 16, y = 1 + 5 + 20 = 26.
    EXPECT_EQ(b->convertPointTo({1, 1}, nullptr), (Point{16, 26}));
    EXPECT_EQ(b->convertPointFrom({16, 26}, nullptr), (Point{1, 1}));
    // The bounds origin shifts a's content: y = 20 + (5 + 1) - 100 = -74. In the other direction,
    // a's point (0, 100) minus b's origin (5, 5) gives (-5, 95).
    a->setBounds(Rect{0, 100, 200, 200});  // scrolled down 100
    EXPECT_EQ(b->convertPointTo({1, 1}, nullptr), (Point{16, -74}));
    EXPECT_EQ(a->convertPointTo({0, 100}, b.get()), (Point{-5, 95}));
}

TEST_F(ViewModel, AutoresizingFlexibleTopMarginKeepsBottomDistance) {
    auto p = makeView<View>(Rect{0, 0, 320, 480});
    auto bottomBar = makeView<View>(Rect{0, 430, 320, 50});
    bottomBar->setAutoresizingMask(Autoresize::FlexibleTopMargin | Autoresize::FlexibleWidth);
    auto fixed = makeView<View>(Rect{10, 10, 30, 30});
    auto stretch = makeView<View>(Rect{0, 44, 320, 386});
    stretch->setAutoresizingMask(Autoresize::FlexibleHeight);
    p->addSubview(bottomBar);
    p->addSubview(fixed);
    p->addSubview(stretch);
    // The parent grows 88 px taller, from 480 to 568. The bottom bar's flexible top margin takes
    // all 88 (430 becomes 518), keeping it at the bottom. stretch's flexible height takes them
    // instead (386 becomes 474). fixed has no mask and does not move.
    p->setFrame(Rect{0, 0, 320, 568});
    EXPECT_EQ(bottomBar->frame(), (Rect{0, 518, 320, 50}));
    EXPECT_EQ(fixed->frame(), (Rect{10, 10, 30, 30}));
    EXPECT_EQ(stretch->frame(), (Rect{0, 44, 320, 474}));
}

TEST_F(ViewModel, TouchesGoToTheHitViewAndGesturesCancelThem) {
    auto v = makeView<TouchView>(Rect{0, 0, 100, 100});
    window->addSubview(v);
    window->tap({50, 50});
    EXPECT_EQ(v->log, (std::vector<std::string>{"began", "ended"}));

    v->log.clear();
    int taps = 0;
    // Once the tap recognizer fires, the view's touch is cancelled rather than ended.
    v->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; }));
    window->tap({50, 50});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(v->log, (std::vector<std::string>{"began", "cancelled"}));

    // A drag is not a tap.
    v->log.clear();
    window->drag({10, 10}, {80, 10});
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(v->log.back(), "ended");

    int swipes = 0;
    // The swipe needs leftward travel: 90 to 20 counts despite 5 px of vertical drift, while the
    // rightward drag of the same length does not.
    v->addGestureRecognizer(std::make_shared<SwipeGestureRecognizer>([&](GestureRecognizer&) { ++swipes; }, SwipeLeft));
    window->drag({90, 50}, {20, 55});
    EXPECT_EQ(swipes, 1);
    window->drag({20, 50}, {90, 55});  // wrong direction
    EXPECT_EQ(swipes, 1);
}

TEST_F(ViewModel, NamedActionsTravelUpTheResponderChain) {
    auto vc = std::make_shared<ViewController>();
    window->setRootViewController(vc);
    auto holder = makeView<View>(Rect{0, 0, 320, 100});
    vc->view()->addSubview(holder);
    auto button = Button::withType(ButtonType::Custom, Rect{0, 0, 100, 40});
    button->setTitle("返回");
    holder->addSubview(button);
    // On TouchUpInside the button sends the action "back:" up the chain from itself through
    // holder, the controller's view and the controller. The first responder with a matching
    // handler answers.
    button->addAction("back:", ControlEvent::TouchUpInside);

    std::vector<std::string> got;
    vc->setActionHandler("back:", [&](View* sender) { got.push_back("vc:" + sender->visibleText()); });
    tapView(button.get());
    EXPECT_EQ(got, (std::vector<std::string>{"vc:返回"}));

    // A nearer responder answers first.
    holder->setActionHandler("back:", [&](View*) { got.push_back("holder"); });
    tapView(button.get());
    EXPECT_EQ(got.back(), "holder");

    // Nobody answers: nothing happens, and the send reports it.
    EXPECT_FALSE(button->sendAction("unknown:", button.get()));
    Application::shared().setActionHandler("unknown:", [&](View*) { got.push_back("app"); });
    EXPECT_TRUE(button->sendAction("unknown:", button.get()));
    EXPECT_EQ(got.back(), "app");
}

TEST_F(ViewModel, ButtonStatesFallBackToNormal) {
    auto b = Button::withType(ButtonType::Custom, Rect{0, 0, 80, 40});
    b->setTitle("在线");
    b->setTitle("离线", ControlState::Selected);
    b->setImage(ImageRef::named("btn_on_line.png"));
    b->setImage(ImageRef::named("btn_off_line.png"), ControlState::Selected);
    // Highlighted has no title of its own, so the normal title is shown. Selected has one, which
    // also drives the image and titleLabel.
    EXPECT_EQ(b->currentTitle(), "在线");
    b->setHighlighted(true);
    EXPECT_EQ(b->currentTitle(), "在线");
    b->setHighlighted(false);
    b->setSelected(true);
    EXPECT_EQ(b->currentTitle(), "离线");
    EXPECT_EQ(b->currentImage().name, "btn_off_line.png");
    EXPECT_EQ(b->titleLabel()->text(), "离线");
    b->setEnabled(false);
    // The state is a bit set. Selected | Disabled still shows the Selected title, even though no
    // title was set for that combination.
    EXPECT_EQ(b->state(), ControlState::Selected | ControlState::Disabled);
    EXPECT_EQ(b->currentTitle(), "离线");
}

TEST_F(ViewModel, ButtonFiresTouchUpInsideOnlyWhenReleasedInside) {
    auto b = Button::withType(ButtonType::Custom, Rect{100, 100, 60, 40});
    window->addSubview(b);
    std::vector<std::string> events;
    b->addTarget([&] { events.push_back("down"); }, ControlEvent::TouchDown);
    b->addTarget([&] { events.push_back("up-in"); }, ControlEvent::TouchUpInside);
    b->addTarget([&] { events.push_back("up-out"); }, ControlEvent::TouchUpOutside);
    window->tap({120, 120});
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up-in"}));
    events.clear();
    // Split into down, move and up so the highlight can be checked midway. Dragging outside the
    // frame clears it, and a release there reports up-out instead of up-in.
    window->touchDown({120, 120});
    EXPECT_TRUE(b->isHighlighted());
    window->touchMove({300, 500});
    EXPECT_FALSE(b->isHighlighted());
    window->touchUp({300, 500});
    EXPECT_EQ(events, (std::vector<std::string>{"down", "up-out"}));
    // Disabled buttons take no touches.
    events.clear();
    b->setEnabled(false);
    window->tap({120, 120});
    EXPECT_TRUE(events.empty());
}

TEST_F(ViewModel, DirtyTrackingFollowsVisibleChanges) {
    auto v = makeView<Label>(Rect{0, 0, 100, 20});
    window->addSubview(v);
    // Clears the flag so only the next change is measured.
    window->clearNeedsDisplay();
    v->setText("北京");
    EXPECT_TRUE(window->needsDisplay());
    window->clearNeedsDisplay();
    // Setting the same text marks nothing dirty. A label outside the window never marks the window
    // either.
    v->setText("北京");  // same text
    EXPECT_FALSE(window->needsDisplay());
    auto detached = makeView<Label>();
    detached->setText("x");
    EXPECT_FALSE(window->needsDisplay());
}

TEST_F(ViewModel, VisibleOnScreenNeedsTheWindowAndNoHiddenAncestor) {
    auto p = makeView<View>(Rect{0, 0, 10, 10});
    auto c = makeView<View>(Rect{0, 0, 5, 5});
    p->addSubview(c);
    // c needs both a path to the window and no hidden ancestor. It fails before p is added and
    // again once p is hidden.
    EXPECT_FALSE(c->isVisibleOnScreen());
    window->addSubview(p);
    EXPECT_TRUE(c->isVisibleOnScreen());
    p->setHidden(true);
    EXPECT_FALSE(c->isVisibleOnScreen());
}

}  // namespace kest::test
