/*
 * Keeps a page count and a current page that is always clamped into range, hides the control when
 * hidesForSinglePage is on and there is at most one page, turns a tap on the left or right half
 * into a one-page step that reports ValueChanged only when the page really changed, and draws a
 * row of dots centred in the bounds.
 */
#include "platform/ui/page_control.h"

#include <algorithm>

#include "platform/ui/graphics.h"

namespace kest {

PageControl::PageControl(Rect frame) : Control(frame) {}

void PageControl::setNumberOfPages(int n) {
    pages_ = std::max(0, n);
    // With zero pages the range is 0..0, so current_ becomes 0; going from 5 pages to 3 while on
    // page 4 clamps it to 2.
    current_ = std::clamp(current_, 0, std::max(0, pages_ - 1));
    setHidden(hidesSingle_ && pages_ <= 1);
    setNeedsDisplay();
}

void PageControl::setCurrentPage(int p) {
    current_ = std::clamp(p, 0, std::max(0, pages_ - 1));
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool h) {
    hidesSingle_ = h;
    setHidden(h && pages_ <= 1);
}

void PageControl::touchesEnded(const Touch& t) {
    bool inside = touchInside(t.locationIn(this));
    Control::touchesEnded(t);
    if (!inside || pages_ == 0) return;
    int before = current_;
    // setCurrentPage clamps the step, so a left-half tap on page 0 leaves it at 0 and no event is
    // sent.
    setCurrentPage(current_ + (t.locationIn(this).x < bounds().midX() ? -1 : 1));
    if (current_ != before) sendActionsForControlEvents(ControlEvent::ValueChanged);
}

void PageControl::draw(Graphics& g, Rect b) {
    const double dot = 7, gap = 9;
    // Dots are 7 wide with 9 between, e.g. 3 pages span 3*7 + 2*9 = 39, so the first dot starts
    // 19.5 left of centre.
    double total = pages_ * dot + std::max(0, pages_ - 1) * gap;
    double x = b.midX() - total / 2;
    for (int i = 0; i < pages_; ++i, x += dot + gap)
        g.fillEllipse(Rect{x, b.midY() - dot / 2, dot, dot}, i == current_ ? currentTint_ : tint_);
}

}  // namespace kest
