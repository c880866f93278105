#pragma once

#include <functional>
#include <memory>

#include "platform/ui/geometry.h"

namespace kest {

class View;

enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear };

enum class TransitionType { Push, MoveIn, Reveal, Fade };
enum class TransitionSubtype { FromRight, FromLeft, FromTop, FromBottom };

// Animations of views' frame, alpha and transform, driven by the main run
// loop's clock (so tests advance them with a manual clock).
//
// animate() runs `changes` at once: the views take their new values (frame(),
// alpha() read back the end values). What the screen shows moves from the old
// values to the new ones over `duration` seconds (View::displayFrame() etc.),
// starting after `delay`. The completion runs on the main loop when the
// animation ends: finished = true, or false when a later animation of the
// same property of the same view took over. Main thread only.
class Animation {
public:
    using Completion = std::function<void(bool finished)>;

    static void animate(double duration, const std::function<void()>& changes, Completion completion = {},
                        AnimationCurve curve = AnimationCurve::EaseInOut, double delay = 0);

    // A transition of a view's content, as a screen transition (it ends those
    // in flight first): `changes` runs at once, then the view's new subviews
    // (or the view itself if it gained none) slide in from the given side
    // (Push, MoveIn) or fade in (Fade, Reveal).
    static void transition(View* view, TransitionType type, TransitionSubtype subtype, double duration,
                           const std::function<void()>& changes, Completion completion = {},
                           AnimationCurve curve = AnimationCurve::EaseInOut);

    // A screen transition: a push, pop, present, dismiss or move of the side
    // menu. Screens take input in order: a transition that begins while
    // another runs first ends the earlier one (finishTransitions()), and the
    // window does the same before it delivers a touch or a key (so does the
    // headless driver before a command), so no tap lands on a half-moved
    // screen and no transition's end undoes the one after it. Otherwise as
    // animate(); with animations off, or nothing to move, the transition
    // still counts as in flight until its completion has run.
    static void animateTransition(double duration, const std::function<void()>& changes, Completion completion = {},
                                  AnimationCurve curve = AnimationCurve::EaseInOut);
    // Ends every screen transition in flight now, with its end values and its
    // completion (and any a completion starts). Main thread only.
    static void finishTransitions();
    static int transitionsInFlight();

    // Flips from one view to another: `from` turns edge-on over the first half
    // of `duration`, then `to` takes its place in the same superview (and index)
    // and turns face-on over the second half. With zero duration the views are
    // swapped at once. The completion runs when the flip ends.
    static void flip(const std::shared_ptr<View>& from, const std::shared_ptr<View>& to, double duration, bool fromLeft,
                     Completion completion = {});

    // Whether animations play; when off, animate() applies its changes and
    // completes on the next turn of the main loop.
    static void setEnabled(bool enabled);
    static bool isEnabled();

    // Number of animations in flight, and whether `v` is being animated.
    static int runningCount();
    static bool isAnimating(const View* v);
    // Ends every animation now, with its end values and its completion (tests, shutdown).
    static void finishAll();

    // Curve value at time fraction t in [0, 1].
    static double ease(AnimationCurve curve, double t);

    // Called by View's setters while a changes block runs.
    static bool isRecording();
    static void recordFrame(View* v, const Rect& from, const Rect& to);
    static void recordAlpha(View* v, double from, double to);
    static void recordTransform(View* v, const Transform& from, const Transform& to);
};

}  // namespace kest
