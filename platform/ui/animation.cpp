/*
 * Animates view frames, alpha and transforms by recording changes and replaying them as display
 * overrides on the main run loop. animate opens a recording; record* calls made while its block
 * runs add tracks that start from the value shown now and end at the new value. start takes each
 * (view, property) pair away from older animations and applies eased values every tick. After
 * delay plus duration it drops the overrides and calls the completion. All of this shares one
 * process-wide State.
 */
#include "platform/ui/animation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/ui/view.h"

namespace kest {

namespace {

constexpr double kTick = 1.0 / 60;

enum class Prop { Frame, Alpha, Xform };

// One animated property of one view. The weak pointer keeps a dead view from being touched, and
// the raw pointer identifies the view for matching even after it is gone. Only the value pair for
// prop is used.
struct Track {
    std::weak_ptr<View> view;
    View* raw = nullptr;
    Prop prop = Prop::Frame;
    Rect f0, f1;
    double a0 = 0, a1 = 0;
    Transform t0, t1;
};

struct Running {
    double start = 0;  // clock time the movement starts (after the delay)
    double duration = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    std::vector<Track> tracks;
    Animation::Completion completion;
    std::shared_ptr<Timer> tick;
    bool screen = false;     // a screen transition (Animation::animateTransition)
    bool takenOver = false;  // lost its last track to a later animation
    bool done = false;
};

// running owns the animations; timers and posted tasks hold only weak pointers, so dropping an
// animation from this list ends it. recording is set only while a changes block runs.
struct State {
    std::vector<std::shared_ptr<Running>> running;
    Running* recording = nullptr;
    bool enabled = true;
};

State& state() {
    static State s;
    return s;
}

double lerp(double a, double b, double t) { return a + (b - a) * t; }

Rect lerp(const Rect& a, const Rect& b, double t) {
    return Rect{lerp(a.x(), b.x(), t), lerp(a.y(), b.y(), t), lerp(a.width(), b.width(), t),
                lerp(a.height(), b.height(), t)};
}

// Interpolates the six matrix entries one by one; halfway from scale 0.6 to identity gives scale
// 0.8.
Transform lerp(const Transform& a, const Transform& b, double t) {
    return Transform{lerp(a.a, b.a, t), lerp(a.b, b.b, t),   lerp(a.c, b.c, t),
                     lerp(a.d, b.d, t), lerp(a.tx, b.tx, t), lerp(a.ty, b.ty, t)};
}

void apply(const Track& tr, double e) {
    auto v = tr.view.lock();
    if (!v) return;
    switch (tr.prop) {
        case Prop::Frame: v->setDisplayFrame(lerp(tr.f0, tr.f1, e)); break;
        case Prop::Alpha: v->setDisplayAlpha(lerp(tr.a0, tr.a1, e)); break;
        case Prop::Xform: v->setDisplayTransform(lerp(tr.t0, tr.t1, e)); break;
    }
}

void release(const Track& tr) {
    auto v = tr.view.lock();
    if (!v) return;
    switch (tr.prop) {
        case Prop::Frame: v->setDisplayFrame(std::nullopt); break;
        case Prop::Alpha: v->setDisplayAlpha(std::nullopt); break;
        case Prop::Xform: v->setDisplayTransform(std::nullopt); break;
    }
}

void update(Running& r, double now) {
    // Before the delay ends, now < start clamps t to 0. E.g. duration 0.2 and now 0.05 after start
    // give t = 0.25, and ease-in-out gives e = 0.0625 × 2.5 = 0.15625. A zero duration jumps to
    // the end.
    double t = r.duration > 0 ? std::clamp((now - r.start) / r.duration, 0.0, 1.0) : 1.0;
    double e = Animation::ease(r.curve, t);
    for (auto& tr : r.tracks) apply(tr, e);
}

// Ends `r`: end values shown (display overrides dropped), completion called.
void finish(const std::shared_ptr<Running>& r, bool finished) {
    // finish can be reached from the posted end, a takeover, finishTransitions and finishAll; done
    // makes the completion run once.
    if (r->done) return;
    r->done = true;
    if (r->tick) r->tick->invalidate();
    for (auto& tr : r->tracks) release(tr);
    r->tracks.clear();
    auto& all = state().running;
    all.erase(std::remove(all.begin(), all.end(), r), all.end());
    if (r->completion) {
        // Moved out and called after r has left the running list, so the completion may start new
        // animations and sees the list without this one.
        auto c = std::move(r->completion);
        c(finished);
    }
}

// Removes the tracks of (view, prop) from the animations in flight; an
// animation left without tracks completes as not finished.
void takeOver(View* v, Prop p) {
    auto all = state().running;
    for (auto& r : all) {
        auto& ts = r->tracks;
        auto n = ts.size();
        ts.erase(std::remove_if(ts.begin(), ts.end(), [&](const Track& t) { return t.raw == v && t.prop == p; }),
                 ts.end());
        // An animation that never had tracks is left alone. The finish is posted, so its
        // completion runs after the caller's start returns. The tick stops at once.
        if (n != 0 && ts.empty()) {
            r->takenOver = true;
            std::weak_ptr<Running> w = r;
            RunLoop::main().post([w] {
                if (auto s = w.lock()) finish(s, false);
            });
            if (r->tick) r->tick->invalidate();
        }
    }
}

Track* findTrack(Running& r, View* v, Prop p) {
    for (auto& t : r.tracks)
        if (t.raw == v && t.prop == p) return &t;
    return nullptr;
}

void postCompletion(Animation::Completion c) {
    // Even an immediate completion is posted, never called before the animating call returns.
    if (c) RunLoop::main().post([c = std::move(c)] { c(true); });
}

// Starts a prepared animation: shows its start values and schedules ticks and the end.
void start(std::shared_ptr<Running> r, double delay) {
    // With nothing to move, no duration or animations disabled, the end values show at once and an
    // ordinary completion is posted with true.
    if (r->tracks.empty() || r->duration <= 0 || !state().enabled) {
        for (auto& tr : r->tracks) release(tr);
        r->tracks.clear();
        if (!r->screen) {
            postCompletion(std::move(r->completion));
            return;
        }
        // A screen transition stays in flight until its completion has run,
        // so that input and the next transition wait for it.
        state().running.push_back(r);
        std::weak_ptr<Running> w = r;
        RunLoop::main().post([w] {
            if (auto s = w.lock()) finish(s, true);
        });
        return;
    }
    // Runs before r joins the running list, so r keeps its own tracks while older animations lose
    // theirs.
    for (auto& tr : r->tracks) takeOver(tr.raw, tr.prop);
    RunLoop& loop = RunLoop::main();
    r->start = loop.now() + delay;
    // Shows the start values at once rather than after the first tick.
    update(*r, loop.now());
    state().running.push_back(r);
    std::weak_ptr<Running> w = r;
    // Repeats every tick until the animation is gone or done.
    r->tick = loop.addTimer(kTick, true, [w](Timer& t) {
        auto s = w.lock();
        if (!s || s->done) {
            t.invalidate();
            return;
        }
        update(*s, RunLoop::main().now());
    });
    // The end is not a last tick: finish drops the overrides, so the views show their own values.
    loop.postAfter(delay + r->duration, [w] {
        if (auto s = w.lock()) finish(s, true);
    });
}

}  // namespace

double Animation::ease(AnimationCurve curve, double t) {
    // At t = 0.5, Linear gives 0.5, EaseIn 0.25, EaseOut 0.75 and EaseInOut 0.5.
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
        case AnimationCurve::Linear: return t;
        case AnimationCurve::EaseIn: return t * t;
        case AnimationCurve::EaseOut: return 1 - (1 - t) * (1 - t);
        case AnimationCurve::EaseInOut: return t * t * (3 - 2 * t);
    }
    return t;
}

bool Animation::isRecording() { return state().recording != nullptr; }

namespace {
// The recording animation's track of (v, p): the existing one, or a new one
// starting from what the screen shows now; null when nothing records or `v`
// is not held by a shared pointer.
Track* recordingTrack(View* v, Prop p, bool& isNew) {
    Running* r = state().recording;
    isNew = false;
    // A view not owned by a shared pointer cannot be tracked weakly, so its change is not
    // animated.
    if (!r || v->weak_from_this().expired()) return nullptr;
    // A property set twice in one block keeps one track: it starts from the first change and ends
    // at the last.
    if (Track* t = findTrack(*r, v, p)) return t;
    Track t;
    t.view = v->weak_from_this();
    t.raw = v;
    t.prop = p;
    r->tracks.push_back(t);
    isNew = true;
    return &r->tracks.back();
}
}  // namespace

void Animation::recordFrame(View* v, const Rect& /*from*/, const Rect& to) {
    bool isNew = false;
    Track* t = recordingTrack(v, Prop::Frame, isNew);
    if (!t) return;
    if (isNew) t->f0 = v->displayFrame();  // the in-flight value if another animation moves it
    t->f1 = to;
}

void Animation::recordAlpha(View* v, double /*from*/, double to) {
    bool isNew = false;
    Track* t = recordingTrack(v, Prop::Alpha, isNew);
    if (!t) return;
    if (isNew) t->a0 = v->displayAlpha();
    t->a1 = to;
}

void Animation::recordTransform(View* v, const Transform& /*from*/, const Transform& to) {
    bool isNew = false;
    Track* t = recordingTrack(v, Prop::Xform, isNew);
    if (!t) return;
    if (isNew) t->t0 = v->displayTransform();
    t->t1 = to;
}

namespace {
void record(double duration, const std::function<void()>& changes, Animation::Completion completion,
            AnimationCurve curve, double delay, bool screen) {
    auto r = std::make_shared<Running>();
    r->duration = duration;
    r->curve = curve;
    r->completion = std::move(completion);
    r->screen = screen;
    // Saves the outer recording so a nested animate records only into its own animation, then
    // restores it.
    Running* outer = state().recording;
    state().recording = r.get();
    if (changes) changes();
    state().recording = outer;
    start(r, std::max(0.0, delay));
}
}  // namespace

void Animation::animate(double duration, const std::function<void()>& changes, Completion completion,
                        AnimationCurve curve, double delay) {
    record(duration, changes, std::move(completion), curve, delay, false);
}

void Animation::animateTransition(double duration, const std::function<void()>& changes, Completion completion,
                                  AnimationCurve curve) {
    record(duration, changes, std::move(completion), curve, 0, true);
}

void Animation::finishTransitions() {
    // A completion may start the next transition: it ends too.
    for (int guard = 0; guard < 100; ++guard) {
        // Collects screen transitions first because finish removes them from the running list; it
        // gives up after 100 rounds.
        std::vector<std::shared_ptr<Running>> screens;
        for (const auto& r : state().running)
            if (r->screen) screens.push_back(r);
        if (screens.empty()) return;
        // A transition that lost its tracks to a later animation reports not finished.
        for (const auto& r : screens) finish(r, !r->takenOver);
    }
}

int Animation::transitionsInFlight() {
    return int(std::count_if(state().running.begin(), state().running.end(),
                             [](const std::shared_ptr<Running>& r) { return r->screen; }));
}

void Animation::transition(View* view, TransitionType type, TransitionSubtype subtype, double duration,
                           const std::function<void()>& changes, Completion completion, AnimationCurve curve) {
    finishTransitions();
    std::vector<View*> before;
    if (view)
        for (auto& s : view->subviews()) before.push_back(s.get());
    Running* outer = state().recording;
    // With recording off, the changes apply at once even inside an enclosing animate.
    state().recording = nullptr;
    if (changes) changes();
    state().recording = outer;

    auto r = std::make_shared<Running>();
    r->duration = duration;
    r->curve = curve;
    r->completion = std::move(completion);
    r->screen = true;
    if (view) {
        std::vector<View*> targets;
        // Subviews absent before, compared by address, are the ones brought in.
        for (auto& s : view->subviews())
            if (std::find(before.begin(), before.end(), s.get()) == before.end()) targets.push_back(s.get());
        if (targets.empty()) targets.push_back(view);
        Size sz = view->bounds().size;
        double dx = 0, dy = 0;
        // E.g. a 320-wide view with FromRight starts its targets shifted by 320 and moves them to
        // their current transform.
        switch (subtype) {
            case TransitionSubtype::FromRight: dx = sz.width; break;
            case TransitionSubtype::FromLeft: dx = -sz.width; break;
            case TransitionSubtype::FromTop: dy = -sz.height; break;
            case TransitionSubtype::FromBottom: dy = sz.height; break;
        }
        for (View* t : targets) {
            if (t->weak_from_this().expired()) continue;
            Track tr;
            tr.view = t->weak_from_this();
            tr.raw = t;
            // Fade and Reveal go from alpha 0 to the view's alpha; the other types slide in.
            if (type == TransitionType::Fade || type == TransitionType::Reveal) {
                tr.prop = Prop::Alpha;
                tr.a0 = 0;
                tr.a1 = t->alpha();
            } else {
                tr.prop = Prop::Xform;
                tr.t0 = t->transform().concat(Transform::translation(dx, dy));
                tr.t1 = t->transform();
            }
            r->tracks.push_back(tr);
        }
    }
    // With no view there are no tracks, yet as a screen transition it stays in flight until its
    // posted finish.
    start(r, 0);
}

void Animation::flip(const std::shared_ptr<View>& from, const std::shared_ptr<View>& to, double duration,
                     bool /*fromLeft*/, Completion completion) {
    // Puts to at from's index and removes from: subviews a, from, c become a, to, c. Does nothing
    // if from has no superview or to is null.
    auto swap = [from, to] {
        View* sup = from ? from->superview() : nullptr;
        if (!sup || !to) return;
        const auto& subs = sup->subviews();
        auto it = std::find(subs.begin(), subs.end(), from);
        std::size_t index = std::size_t(it - subs.begin());
        sup->insertSubview(to, index);
        from->removeFromSuperview();
    };
    // Without animation the views swap at once and the completion is posted with true.
    if (duration <= 0 || !state().enabled || !from || !to) {
        swap();
        postCompletion(std::move(completion));
        return;
    }
    const Transform edgeOn = Transform::scale(0.001, 1);
    // One half of the flip: the view's transform turning from t0 to t1.
    auto half = [duration](const std::shared_ptr<View>& v, Transform t0, Transform t1, AnimationCurve curve,
                           Completion done) {
        auto r = std::make_shared<Running>();
        r->duration = duration / 2;
        r->curve = curve;
        Track t;
        t.view = v;
        t.raw = v.get();
        t.prop = Prop::Xform;
        t.t0 = t0;
        t.t1 = t1;
        r->tracks.push_back(t);
        r->completion = std::move(done);
        start(r, 0);
    };
    // Each half takes duration / 2. The first squashes from with ease-in. Its completion ignores
    // its flag, swaps the views and unfolds to with ease-out, and the caller's completion receives
    // that second half's flag.
    half(from, from->transform(), from->transform().concat(edgeOn), AnimationCurve::EaseIn,
         [half, swap, to, edgeOn, completion](bool) {
             swap();
             half(to, to->transform().concat(edgeOn), to->transform(), AnimationCurve::EaseOut, completion);
         });
}

// Checked only when an animation starts; running ones continue.
void Animation::setEnabled(bool enabled) { state().enabled = enabled; }
bool Animation::isEnabled() { return state().enabled; }

int Animation::runningCount() { return int(state().running.size()); }

// Only animations in flight with a track on v count.
bool Animation::isAnimating(const View* v) {
    for (auto& r : state().running)
        for (auto& t : r->tracks)
            if (t.raw == v) return true;
    return false;
}

void Animation::finishAll() {
    // Each round finishes a copy of the list as finished. Animations started by completions are
    // finished in the next round, for at most 100 rounds.
    for (int guard = 0; guard < 100 && !state().running.empty(); ++guard) {
        auto all = state().running;
        for (auto& r : all) finish(r, true);
    }
}

}  // namespace kest
