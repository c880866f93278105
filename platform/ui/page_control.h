#pragma once

#include "platform/ui/control.h"

namespace kest {

// Dots for the pages of a paged scroll view; a tap on the left or right half
// moves one page and reports ValueChanged.
class PageControl : public Control {
public:
    explicit PageControl(Rect frame = {});
    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int n);
    int currentPage() const { return current_; }
    void setCurrentPage(int p);
    bool hidesForSinglePage() const { return hidesSingle_; }
    void setHidesForSinglePage(bool h);
    const Color& pageIndicatorTintColor() const { return tint_; }
    void setPageIndicatorTintColor(const Color& c) { tint_ = c; }
    const Color& currentPageIndicatorTintColor() const { return currentTint_; }
    void setCurrentPageIndicatorTintColor(const Color& c) { currentTint_ = c; }

    void touchesEnded(const Touch& t) override;
    void draw(Graphics& g, Rect bounds) override;

private:
    int pages_ = 0, current_ = 0;
    bool hidesSingle_ = false;
    Color tint_ = Color::grey(1, 0.3), currentTint_ = Color::white();
};

}  // namespace kest
