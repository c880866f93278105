/*
 * These tests check Animation against the clock of the UiModelTest fixture, which supplies window,
 * now() and advance(). animate gives the model its end values at once, while the display values
 * move toward them over time. Completion callbacks receive a flag that is true if the animation
 * ran to its end. The tests cover delays, an animation overtaken by a later one, zero duration and
 * disabled animation, a push transition and a flip.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model_fixture.h"
#include "platform/ui/animation.h"

namespace kest::test {

using Animations = UiModelTest;

// The animation is linear over 0.5 s. At 0.25 s the display is halfway: x moves from 0 to 200, so
// it sits near 100, and alpha from 1 to 0, so near 0.5. Advancing a further 0.3 s runs the
// completion at exactly t0 + 0.5.
TEST_F(Animations, FrameAndAlphaReachEndValuesWithCompletionAtTheEnd) {
    auto v = makeView<View>(Rect{0, 0, 100, 100});
    window->addSubview(v);
    double completedAt = -1;
    bool finishedFlag = false;
    double t0 = now();
    Animation::animate(
        0.5,
        [&] {
            v->setFrame(Rect{200, 0, 100, 100});
            v->setAlpha(0);
        },
        [&](bool finished) {
            completedAt = now();
            finishedFlag = finished;
        },
        AnimationCurve::Linear);
    // The model takes the end values at once; the screen starts from the old ones.
    EXPECT_EQ(v->frame().x(), 200);
    EXPECT_EQ(v->alpha(), 0);
    EXPECT_EQ(v->displayFrame().x(), 0);
    EXPECT_EQ(v->displayAlpha(), 1);
    advance(0.25);
    EXPECT_NEAR(v->displayFrame().x(), 100, 4);
    EXPECT_NEAR(v->displayAlpha(), 0.5, 0.04);
    EXPECT_LT(completedAt, 0);
    advance(0.3);
    EXPECT_NEAR(completedAt - t0, 0.5, 1e-9);
    EXPECT_TRUE(finishedFlag);
    EXPECT_EQ(v->displayFrame().x(), 200);
    EXPECT_EQ(v->displayAlpha(), 0);
    EXPECT_EQ(Animation::runningCount(), 0);
}

TEST_F(Animations, DelayHoldsTheStartValue) {
    auto v = makeView<View>(Rect{0, 0, 10, 10});
    window->addSubview(v);
    double completedAt = -1;
    double t0 = now();
    // With a 0.3 s delay before a 0.2 s ease, alpha still shows 1 at 0.25 s, and the animation
    // completes at 0.3 + 0.2 = 0.5 s.
    Animation::animate(
        0.2, [&] { v->setAlpha(0.2); }, [&](bool) { completedAt = now(); }, AnimationCurve::EaseInOut, 0.3);
    advance(0.25);
    EXPECT_EQ(v->displayAlpha(), 1);
    advance(0.3);
    EXPECT_NEAR(completedAt - t0, 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(v->displayAlpha(), 0.2);
}

// A second animation on the same view starts from the displayed x, about 50 halfway through the
// first. Within one short step the first completes with false. The second then finishes with true
// at x 0.
TEST_F(Animations, LaterAnimationTakesOverAndEarlierCompletesUnfinished) {
    auto v = makeView<View>(Rect{0, 0, 10, 10});
    window->addSubview(v);
    std::vector<bool> results;
    Animation::animate(
        1.0,
        [&] {
            v->setOrigin({100, 0});
        },
        [&](bool f) { results.push_back(f); }, AnimationCurve::Linear);
    advance(0.5);
    double mid = v->displayFrame().x();
    EXPECT_NEAR(mid, 50, 2);
    Animation::animate(
        1.0,
        [&] {
            v->setOrigin({0, 0});
        },
        [&](bool f) { results.push_back(f); }, AnimationCurve::Linear);
    EXPECT_NEAR(v->displayFrame().x(), mid, 1e-9);  // continues from where it was
    advance(0.01);
    EXPECT_EQ(results, (std::vector<bool>{false}));
    advance(1.0);
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
    EXPECT_EQ(v->displayFrame().x(), 0);
}

TEST_F(Animations, ZeroDurationAndDisabledCompleteOnTheNextTurn) {
    auto v = makeView<View>(Rect{0, 0, 10, 10});
    window->addSubview(v);
    int done = 0;
    // With zero duration the display takes the new alpha at once, but the completion waits for the
    // main run loop's pending work. Each completion is passed true, since done rises by 1 and not
    // by 100.
    Animation::animate(
        0, [&] { v->setAlpha(0.5); }, [&](bool f) { done += f ? 1 : 100; });
    EXPECT_EQ(done, 0);
    EXPECT_EQ(v->displayAlpha(), 0.5);
    RunLoop::main().runPending();
    EXPECT_EQ(done, 1);
    Animation::setEnabled(false);
    // With animation disabled, a 5 s animation likewise shows its end value at once and completes
    // on the next run of pending work.
    Animation::animate(
        5, [&] { v->setAlpha(1); }, [&](bool f) { done += f ? 1 : 100; });
    EXPECT_EQ(v->displayAlpha(), 1);
    RunLoop::main().runPending();
    EXPECT_EQ(done, 2);
}

TEST_F(Animations, PushTransitionFromTopSlidesTheNewSubviewIn) {
    auto container = makeView<View>(Rect{0, 0, 320, 568});
    window->addSubview(container);
    auto added = makeView<View>(Rect{0, 0, 320, 568});
    bool done = false;
    // A push from the top adds the subview at once but starts it one container height above, at ty
    // -568. It slides toward 0 and rests at the identity transform after 0.4 s.
    Animation::transition(
        container.get(), TransitionType::Push, TransitionSubtype::FromTop, 0.4, [&] { container->addSubview(added); },
        [&](bool) { done = true; });
    EXPECT_EQ(added->superview(), container.get());
    EXPECT_DOUBLE_EQ(added->displayTransform().ty, -568);
    advance(0.2);
    EXPECT_GT(added->displayTransform().ty, -568);
    EXPECT_LT(added->displayTransform().ty, 0);
    advance(0.21);
    EXPECT_TRUE(done);
    EXPECT_TRUE(added->displayTransform().isIdentity());
}

TEST_F(Animations, FlipSwapsViewsAtHalfTime) {
    auto panel = makeView<View>(Rect{0, 0, 300, 300});
    window->addSubview(panel);
    auto a = makeView<View>(Rect{0, 0, 300, 300});
    auto b = makeView<View>(Rect{0, 0, 300, 300});
    auto top = makeView<View>(Rect{0, 0, 10, 10});
    panel->addSubview(a);
    panel->addSubview(top);
    bool done = false;
    // In a half-second flip, a is squeezed (a < 1) but still in place at 0.2 s. By 0.3 s, past
    // half time, it has been replaced by b at the same place in the subview order. The completion
    // runs only after the full duration.
    Animation::flip(a, b, 0.5, true, [&](bool) { done = true; });
    advance(0.2);
    EXPECT_EQ(a->superview(), panel.get());
    EXPECT_LT(a->displayTransform().a, 1);
    advance(0.1);
    EXPECT_EQ(a->superview(), nullptr);
    EXPECT_EQ(panel->subviews().front(), b);  // same place in the order
    EXPECT_FALSE(done);
    advance(0.25);
    EXPECT_TRUE(done);
    EXPECT_TRUE(b->displayTransform().isIdentity());
}

}  // namespace kest::test
