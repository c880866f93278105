#pragma once

#include <memory>

#include "platform/ui/view.h"

namespace kest {

class ScrollView;
class PanGestureRecognizer;
class Timer;

// Told about scrolling and zooming; every operation has a default body.
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& /*sv*/) {}
    virtual void scrollViewWillBeginDragging(ScrollView& /*sv*/) {}
    virtual void scrollViewDidEndDragging(ScrollView& /*sv*/, bool /*willDecelerate*/) {}
    virtual void scrollViewDidEndDecelerating(ScrollView& /*sv*/) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& /*sv*/) {}
    // The view that zooms; null (the default) means no zooming.
    virtual View* viewForZooming(ScrollView& /*sv*/) { return nullptr; }
    virtual void scrollViewDidZoom(ScrollView& /*sv*/) {}
};

// A view that the mouse wheel or a touchpad's two-finger scroll moves. The
// window host hands a wheel turn to the views under the pointer, innermost
// first, until one moves (scrollWheel).
class WheelScrollable {
public:
    // Points of content one wheel notch moves (a touchpad sends fractions).
    static constexpr double kWheelLine = 40;

    virtual ~WheelScrollable() = default;

    // Moves by `delta` points: positive y brings what lies further down into
    // view, positive x what lies further right. `at` is the pointer in the
    // view's own coordinates. Returns false when the view cannot move that
    // way (not scrollable, or already at that end), so an outer view may.
    virtual bool scrollByWheel(Point delta, Point at) = 0;

    // Hands a wheel turn at `windowPoint` (in `root`'s coordinates) to the
    // views under it, innermost first; true when one moved.
    static bool scrollWheel(View& root, Point windowPoint, Point delta);
};

// A view whose content is larger than itself: the bounds origin is the
// content offset. Dragging scrolls (a pan recognised after 10 points cancels
// the touch in the content); paging snaps to multiples of the bounds size;
// zooming scales the delegate's zoom view between the minimum and maximum scale.
// The mouse wheel scrolls it too, clamped at the ends like a drag; a paging
// view turns one page per wheel turn.
class ScrollView : public View, public WheelScrollable {
public:
    static constexpr double kScrollAnimationDuration = 0.3;

    explicit ScrollView(Rect frame = {});
    ~ScrollView() override;

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size s);
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point p, bool animated = false);
    EdgeInsets contentInset() const { return inset_; }
    void setContentInset(EdgeInsets e);
    // The largest offset the content allows (never below the smallest).
    Point maxContentOffset() const;
    Point minContentOffset() const { return Point{-inset_.left, -inset_.top}; }
    // Scrolls the least needed so that `r` (content coordinates) is visible.
    void scrollRectToVisible(Rect r, bool animated);

    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool p) { paging_ = p; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool e) { scrollEnabled_ = e; }
    bool bounces() const { return bounces_; }
    void setBounces(bool b) { bounces_ = b; }
    bool alwaysBounceVertical() const { return alwaysV_; }
    void setAlwaysBounceVertical(bool b) { alwaysV_ = b; }
    bool alwaysBounceHorizontal() const { return alwaysH_; }
    void setAlwaysBounceHorizontal(bool b) { alwaysH_ = b; }
    bool showsHorizontalScrollIndicator() const { return showsH_; }
    void setShowsHorizontalScrollIndicator(bool s) { showsH_ = s; }
    bool showsVerticalScrollIndicator() const { return showsV_; }
    void setShowsVerticalScrollIndicator(bool s) { showsV_ = s; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool s) { scrollsToTop_ = s; }

    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    ScrollViewDelegate* delegate() const { return delegate_; }
    void setDelegate(ScrollViewDelegate* d) { delegate_ = d; }

    // --- zoom ---
    double zoomScale() const { return zoom_; }
    void setZoomScale(double s, bool animated = false);
    double minimumZoomScale() const { return minZoom_; }
    void setMinimumZoomScale(double s) { minZoom_ = s; }
    double maximumZoomScale() const { return maxZoom_; }
    void setMaximumZoomScale(double s) { maxZoom_ = s; }
    // Zooms so that `r` (in the zoom view's own coordinates) fills the bounds, and shows it.
    void zoomToRect(Rect r, bool animated);

    void draw(Graphics& g, Rect bounds) override;

    bool scrollByWheel(Point delta, Point at) override;

protected:
    // Called whenever the offset changed (after the delegate is told).
    virtual void didScroll() {}
    // The current offset clamped into the allowed range.
    Point clampOffset(Point p) const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

private:
    void applyOffset(Point p);
    void pan(PanGestureRecognizer& g);
    void stopScrollAnimation();

    Size contentSize_;
    EdgeInsets inset_;
    bool paging_ = false;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool alwaysV_ = false, alwaysH_ = false;
    bool showsH_ = true, showsV_ = true;
    bool scrollsToTop_ = true;
    bool dragging_ = false;
    bool decelerating_ = false;
    ScrollViewDelegate* delegate_ = nullptr;
    Point dragStart_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<Timer> scrollTimer_;
    double zoom_ = 1, minZoom_ = 1, maxZoom_ = 1;
    Size zoomBaseSize_;
};

}  // namespace kest
