#pragma once
// A horizontal pager over any number of pages that keeps three page views
// and moves them along as the user swipes. The delegate makes the three
// views (baseViewOnSinglePage, at creation), fills a view each time it is
// given a page (pageAtIndex) and hears which page is current (currentPage).
// A page view's tag is its page + 1 (page 0 has tag 1). A 16-point page
// indicator (16 x pages wide) sits centred 15 points below the top.
//
// Placing (baseSetting) puts the views around a page, then scrolls there
// with an animation from the second page; every page crossed on the way is
// reported (the last report is the page asked for) and moves no view. Later
// a page change moves the one view that fell two pages behind to the page
// ahead; a change of more than one page in one step (a fling) or a tap on
// the indicator gives the views that show none of the pages around the new
// page the missing ones, so no page shown lacks its view.
//
// The pager does not own its delegate. Main thread only; frames in points.

#include "platform/ui/page_control.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kest {

class CycleScrollViewDelegate {
public:
    virtual ~CycleScrollViewDelegate() = default;
    // A new page view; asked three times at creation.
    virtual ViewPtr baseViewOnSinglePage() = 0;
    // The view of `page` was (re)placed (getBaseViewWithIndex gives it): fill it.
    virtual void pageAtIndex(int page) = 0;
    // `page` is now the current page.
    virtual void currentPage(int /*page*/) {}
};

class CycleScrollView : public View, private ScrollViewDelegate {
public:
    static constexpr int kReusableViews = 3;
    static constexpr double kIndicatorSize = 16;
    static constexpr double kIndicatorCentreY = 15;

    // Without a delegate, with no page or without a class name the view
    // stays bare: no scroll view, no indicator, no page views.
    CycleScrollView(Rect frame, int numberOfPages, std::string viewClassString, CycleScrollViewDelegate* delegate);
    static std::shared_ptr<CycleScrollView> initWithFrame(Rect frame, int numberOfPages, std::string viewClassString,
                                                          CycleScrollViewDelegate* delegate) {
        return std::make_shared<CycleScrollView>(frame, numberOfPages, std::move(viewClassString), delegate);
    }
    ~CycleScrollView() override;

    // Places the page views around `page` and scrolls there (animated).
    void baseSetting(int page);
    // The page view showing `page`; null for a negative page, on a bare
    // pager, or when no view shows it.
    ViewPtr getBaseViewWithIndex(int page) const;
    // After a change to `page`: moves the view two pages behind to the page
    // ahead (none at the first and last page), then sets the content size
    // and the indicator's page count.
    void updateContentWithIndex(int page);
    // Scrolls (animated) to the indicator's page and reports it.
    void changePage();

    CycleScrollViewDelegate* delegate() const { return delegate_; }
    void setDelegate(CycleScrollViewDelegate* d) { delegate_ = d; }
    int numberOfCount() const { return numberOfCount_; }
    const std::shared_ptr<ScrollView>& listScrollView() const { return listScrollView_; }
    const std::shared_ptr<PageControl>& listPageControl() const { return listPageControl_; }
    // The class name the page views were made of (kept as given).
    const std::string& viewClassString() const { return viewClassString_; }
    // The three page views in the order the delegate made them.
    const std::vector<ViewPtr>& list() const { return list_; }

private:
    void scrollViewDidScroll(ScrollView& sv) override;
    void scrollViewWillBeginDragging(ScrollView& sv) override;
    // The page the offset is closest to, within 0 .. pages - 1.
    int pageOfOffset() const;
    // The pages the views show around `page`, in view order.
    std::vector<int> pagesAround(int page) const;
    void showPage(View& view, int page);
    // A jump of more than one page: the views that show none of the pages
    // around `page` are given the missing ones.
    void placeAround(int page);
    // Whether every page around `page` has its view.
    bool surrounds(int page) const;
    // The content size and the indicator's page count and width.
    void refreshSizes();
    void reportCurrentPage();
    double pageWidth() const;
    bool isPageView(const View* v) const;

    CycleScrollViewDelegate* delegate_ = nullptr;
    int numberOfCount_ = 0;
    std::string viewClassString_;
    std::vector<ViewPtr> list_;
    std::shared_ptr<ScrollView> listScrollView_;
    std::shared_ptr<PageControl> listPageControl_;
    // While baseSetting's scroll runs to this page, crossings move no view.
    std::optional<int> settlingTo_;
};

}  // namespace kest
