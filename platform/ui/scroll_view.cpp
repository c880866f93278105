/*
 * Scrolls content larger than the view by moving the bounds origin, driven by a pan recognizer,
 * wheel turns, animated offset changes and zooming. Offset changes made in this file go through
 * applyOffset, which moves the bounds, asks for layout, tells the delegate and then calls
 * didScroll. Animated moves run on a 60 Hz main run loop timer held in scrollTimer_. Drags,
 * non-paging wheel moves and setContentOffset stop that timer first, so an older animation cannot
 * fight the new offset. Paging, wheel and zoom targets are clamped between minContentOffset and
 * maxContentOffset before they are applied.
 */
#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/run_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/graphics.h"

namespace kest {

ScrollView::ScrollView(Rect frame) : View(frame) {
    setClipsToBounds(true);
    pan_ = std::make_shared<PanGestureRecognizer>(
        [this](GestureRecognizer& g) { pan(static_cast<PanGestureRecognizer&>(g)); });
    // The pan refuses touches when scrolling is disabled or neither axis has room to move, unless
    // an always-bounce flag forces that axis.
    pan_->shouldReceiveTouch = [this](const Touch&) {
        return scrollEnabled_ && (canScrollHorizontally() || canScrollVertically());
    };
    addGestureRecognizer(pan_);
}

// The timer callback captures this, so the timer is invalidated before the view goes away.
ScrollView::~ScrollView() { stopScrollAnimation(); }

void ScrollView::setContentSize(Size s) {
    contentSize_ = s;
    setNeedsDisplay();
}

void ScrollView::setContentInset(EdgeInsets e) {
    inset_ = e;
    setNeedsDisplay();
}

// Content plus the trailing inset, minus the visible size, floored at the leading inset. Example:
// content height 1000, bottom inset 20, bounds height 400 gives 620; content height 100 gives
// -top.
Point ScrollView::maxContentOffset() const {
    Size b = bounds().size;
    return Point{std::max(-inset_.left, contentSize_.width + inset_.right - b.width),
                 std::max(-inset_.top, contentSize_.height + inset_.bottom - b.height)};
}

bool ScrollView::canScrollHorizontally() const { return alwaysH_ || maxContentOffset().x > minContentOffset().x; }
bool ScrollView::canScrollVertically() const { return alwaysV_ || maxContentOffset().y > minContentOffset().y; }

Point ScrollView::clampOffset(Point p) const {
    Point lo = minContentOffset(), hi = maxContentOffset();
    // hi is never below lo, which std::clamp requires.
    return Point{std::clamp(p.x, lo.x, hi.x), std::clamp(p.y, lo.y, hi.y)};
}

void ScrollView::applyOffset(Point p) {
    // An unchanged offset triggers no layout or delegate calls, for example when a drag keeps
    // pushing past an end.
    if (p == contentOffset()) return;
    setBounds(Rect{p, bounds().size});
    setNeedsLayout();
    if (delegate_) delegate_->scrollViewDidScroll(*this);
    didScroll();
}

void ScrollView::stopScrollAnimation() {
    if (scrollTimer_) scrollTimer_->invalidate();
    scrollTimer_.reset();
}

void ScrollView::setContentOffset(Point p, bool animated) {
    stopScrollAnimation();
    // Jumps at once when no animation is wanted or possible; any older animation was already
    // stopped above.
    if (!animated || !Animation::isEnabled() || p == contentOffset()) {
        applyOffset(p);
        return;
    }
    RunLoop& loop = RunLoop::main();
    Point from = contentOffset();
    double start = loop.now();
    std::weak_ptr<View> weak = weak_from_this();
    scrollTimer_ = loop.addTimer(1.0 / 60, true, [this, weak, from, p, start](Timer& t) {
        // The weak lock lets the callback stop itself instead of touching a destroyed view.
        auto keep = weak.lock();
        if (!keep) {
            t.invalidate();
            return;
        }
        // Eased progress over kScrollAnimationDuration, always measured from the offset at the
        // start, not the previous step.
        double k =
            Animation::ease(AnimationCurve::EaseInOut, (RunLoop::main().now() - start) / kScrollAnimationDuration);
        applyOffset(Point{from.x + (p.x - from.x) * k, from.y + (p.y - from.y) * k});
        if (k >= 1) {
            t.invalidate();
            // Paging snaps set decelerating_, so their end is reported as didEndDecelerating;
            // other animated moves report didEndScrollingAnimation.
            bool wasDecelerating = decelerating_;
            decelerating_ = false;
            if (!delegate_) return;
            if (wasDecelerating)
                delegate_->scrollViewDidEndDecelerating(*this);
            else
                delegate_->scrollViewDidEndScrollingAnimation(*this);
        }
    });
}

// Per axis, aligns the near edge when r starts before the view, otherwise the far edge when it
// ends past it. Example: offset y 0, height 400, r spanning 500 to 600 gives y 200.
void ScrollView::scrollRectToVisible(Rect r, bool animated) {
    Point o = contentOffset();
    Size b = bounds().size;
    if (r.minX() < o.x)
        o.x = r.minX();
    else if (r.maxX() > o.x + b.width)
        o.x = r.maxX() - b.width;
    if (r.minY() < o.y)
        o.y = r.minY();
    else if (r.maxY() > o.y + b.height)
        o.y = r.maxY() - b.height;
    setContentOffset(clampOffset(o), animated);
}

void ScrollView::pan(PanGestureRecognizer& g) {
    switch (g.state()) {
        case GestureState::Began:
            stopScrollAnimation();
            dragging_ = true;
            decelerating_ = false;
            dragStart_ = contentOffset();
            if (delegate_) delegate_->scrollViewWillBeginDragging(*this);
            // Began also applies its translation, sharing the Changed path.
            [[fallthrough]];
        case GestureState::Changed: {
            // The offset is the drag start minus the total translation, so dragging content down
            // lowers the offset. An axis that cannot scroll keeps its start value.
            Point t = g.translationIn(nullptr);
            Point o{canScrollHorizontally() ? dragStart_.x - t.x : dragStart_.x,
                    canScrollVertically() ? dragStart_.y - t.y : dragStart_.y};
            applyOffset(clampOffset(o));
            break;
        }
        case GestureState::Ended:
        case GestureState::Cancelled: {
            dragging_ = false;
            if (!paging_) {
                if (delegate_) delegate_->scrollViewDidEndDragging(*this, false);
                break;
            }
            // Snap to a page: the next one when dragged a fifth of a page.
            Size page = bounds().size;
            Point o = contentOffset();
            // Rounds the start to the nearest page, then moves one page if the drag passed a fifth
            // of it. Example: width 300, start 290 gives base 300; now 370 moves 70, over 60, so
            // the target is 600.
            auto snap = [](double start, double now, double size) {
                if (size <= 0) return now;
                double base = std::round(start / size) * size;
                double moved = now - base;
                if (moved > size * 0.2) return base + size;
                if (moved < -size * 0.2) return base - size;
                return base;
            };
            Point target =
                clampOffset(Point{snap(dragStart_.x, o.x, page.width), snap(dragStart_.y, o.y, page.height)});
            // Decelerating only when the snap actually moves. Otherwise the drag's end also ends
            // deceleration.
            decelerating_ = target != o;
            if (delegate_) delegate_->scrollViewDidEndDragging(*this, decelerating_);
            if (decelerating_)
                setContentOffset(target, true);
            else if (delegate_)
                delegate_->scrollViewDidEndDecelerating(*this);
            break;
        }
        default: break;
    }
}

bool ScrollView::scrollByWheel(Point delta, Point /*at: the whole view scrolls alike*/) {
    if (!scrollEnabled_) return false;
    Point from = contentOffset();
    Point to{canScrollHorizontally() ? from.x + delta.x : from.x, canScrollVertically() ? from.y + delta.y : from.y};
    if (paging_) {
        // One page per turn, from the page the view rests on.
        auto turn = [](double offset, double moved, double size) {
            // Example: page height 400, offset 790, scrolling down gives round(1.975)+1 = 3 pages,
            // 1200.
            if (size <= 0 || moved == 0) return offset;
            return (std::round(offset / size) + (moved > 0 ? 1 : -1)) * size;
        };
        Size page = bounds().size;
        to = Point{turn(from.x, to.x - from.x, page.width), turn(from.y, to.y - from.y, page.height)};
    }
    to = clampOffset(to);
    // Returning false at an end lets an outer view take the turn.
    if (to == from) return false;
    if (paging_) {
        setContentOffset(to, true);
    } else {
        stopScrollAnimation();
        applyOffset(to);
    }
    return true;
}

bool WheelScrollable::scrollWheel(View& root, Point windowPoint, Point delta) {
    if (delta == Point{}) return false;
    // Walks from the innermost hit view up to root, skipping views that are not WheelScrollable.
    for (View* v = root.hitTest(windowPoint); v; v = v->superview()) {
        auto* scrollable = dynamic_cast<WheelScrollable*>(v);
        if (scrollable && scrollable->scrollByWheel(delta, v->convertPointFrom(windowPoint, &root))) return true;
        if (v == &root) break;
    }
    return false;
}

void ScrollView::setZoomScale(double s, bool animated) {
    View* zv = delegate_ ? delegate_->viewForZooming(*this) : nullptr;
    // Using max of the two bounds keeps clamp valid when the maximum was set below the minimum.
    s = std::clamp(s, minZoom_, std::max(minZoom_, maxZoom_));
    if (!zv) {
        zoom_ = s;
        return;
    }
    // The zoom view's frame is read once, so later scales stay relative to its unscaled size.
    if (zoomBaseSize_.isEmpty()) zoomBaseSize_ = zv->frame().size;
    Point centre = contentOffset() + Point{bounds().width() / 2, bounds().height() / 2};
    // Uses the old zoom_, so it must be read before zoom_ is overwritten.
    double ratio = s / zoom_;
    zoom_ = s;
    Size base = zoomBaseSize_;
    auto apply = [&] {
        zv->setTransform(Transform::scale(s, s));
        zv->setCenter(Point{base.width * s / 2, base.height * s / 2});
    };
    if (animated)
        Animation::animate(kScrollAnimationDuration, apply);
    else
        apply();
    setContentSize(Size{base.width * s, base.height * s});
    // Keep the point at the centre of the bounds where it was.
    Point o{centre.x * ratio - bounds().width() / 2, centre.y * ratio - bounds().height() / 2};
    applyOffset(clampOffset(o));
    if (delegate_) delegate_->scrollViewDidZoom(*this);
}

void ScrollView::zoomToRect(Rect r, bool animated) {
    if (r.isEmpty()) return;
    // The smaller ratio makes the whole rect fit on both axes.
    double s = std::min(bounds().width() / r.width(), bounds().height() / r.height());
    setZoomScale(s, animated);
    // Uses zoom_ after setZoomScale clamped it, not the requested s.
    Point o{r.midX() * zoom_ - bounds().width() / 2, r.midY() * zoom_ - bounds().height() / 2};
    setContentOffset(clampOffset(o), animated);
}

void ScrollView::draw(Graphics& g, Rect b) {
    // Indicators while dragging.
    if (!dragging_) return;
    if (showsV_ && contentSize_.height > b.height()) {
        // Indicator length is the visible share of the content, at least 20 points.
        double h = std::max(20.0, b.height() * b.height() / contentSize_.height);
        // Position follows offset over max offset; max with 1 avoids dividing by zero.
        double y = b.minY() + (b.height() - h) * (contentOffset().y / std::max(1.0, maxContentOffset().y));
        g.fillRoundedRect(Rect{b.maxX() - 5, y, 3, h}, 1.5, Color::grey(0, 0.5));
    }
    if (showsH_ && contentSize_.width > b.width()) {
        double w = std::max(20.0, b.width() * b.width() / contentSize_.width);
        double x = b.minX() + (b.width() - w) * (contentOffset().x / std::max(1.0, maxContentOffset().x));
        g.fillRoundedRect(Rect{x, b.maxY() - 5, w, 3}, 1.5, Color::grey(0, 0.5));
    }
}

}  // namespace kest
