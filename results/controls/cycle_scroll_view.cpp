/*
 * Pages horizontally through numberOfCount_ pages while reusing a small set of page views from
 * list_. Each view is tagged with its page plus one and positioned at that page's offset. The
 * scroll callback moves a single view by one page when the user steps to a neighbouring page, and
 * placeAround rebuilds the window around a page after larger jumps. baseSetting and a tap on the
 * indicator start an animated scroll towards a target held in settlingTo_; while it is set, page
 * changes seen in the scroll callback move no views. The delegate hears pageAtIndex whenever a
 * view is placed and currentPage on every page change.
 */
#include "results/controls/cycle_scroll_view.h"

#include <algorithm>
#include <cmath>

namespace kest {

CycleScrollView::CycleScrollView(Rect frame, int numberOfPages, std::string viewClassString,
                                 CycleScrollViewDelegate* delegate)
    : View(frame) {
    // On any of these inputs the view stays empty: no scroll view or indicator is created, and
    // baseSetting returns at once.
    if (!delegate || numberOfPages <= 0 || viewClassString.empty()) return;
    delegate_ = delegate;
    numberOfCount_ = numberOfPages;
    viewClassString_ = std::move(viewClassString);
    setBackgroundColor(Color::white());
    // A null view from the delegate is skipped, so list_ may hold fewer views than kReusableViews.
    for (int i = 0; i < kReusableViews; ++i)
        if (ViewPtr v = delegate_->baseViewOnSinglePage()) list_.push_back(std::move(v));

    const double w = frame.width();
    listPageControl_ = std::make_shared<PageControl>(
        Rect{w / 2 - kIndicatorSize / 2, kIndicatorCentreY - kIndicatorSize / 2, kIndicatorSize, kIndicatorSize});
    listPageControl_->setCornerRadius(kIndicatorSize / 2);
    listPageControl_->setBackgroundColor(Color::grey(0, 0.2));
    listPageControl_->setHidesForSinglePage(numberOfPages == 1);
    // The indicator reports a tap as a change of its page.
    listPageControl_->addTarget([this] { changePage(); }, ControlEvent::ValueChanged);

    listScrollView_ = std::make_shared<ScrollView>(Rect{0, 0, w, frame.height()});
    listScrollView_->setDelegate(this);
    listScrollView_->setContentSize(Size{w * numberOfPages, frame.height()});
    listScrollView_->setShowsHorizontalScrollIndicator(false);
    listScrollView_->setPagingEnabled(true);
    addSubview(listScrollView_);
    addSubview(listPageControl_);
}

CycleScrollView::~CycleScrollView() {
    if (listScrollView_) listScrollView_->setDelegate(nullptr);
}

double CycleScrollView::pageWidth() const { return listScrollView_ ? listScrollView_->bounds().width() : 0; }

bool CycleScrollView::isPageView(const View* v) const {
    return std::any_of(list_.begin(), list_.end(), [v](const ViewPtr& p) { return p.get() == v; });
}

int CycleScrollView::pageOfOffset() const {
    const double w = pageWidth();
    if (w <= 0) return 0;
    // Rounds the offset to the nearest page, with halves going up. Example with width 320: x 159
    // gives floor(-1/320) + 1 = 0, x 160 gives 1, and x 480 gives 2.
    const int page = int(std::floor((listScrollView_->contentOffset().x - w / 2) / w)) + 1;
    return std::clamp(page, 0, numberOfCount_ - 1);
}

std::vector<int> CycleScrollView::pagesAround(int page) const {
    std::vector<int> pages;
    const int n = numberOfCount_;
    for (int i = 0; i < kReusableViews && i < n; ++i) {
        int k = i + page - 1;
        // The window normally starts one page before page. At the first page it starts at 0 and at
        // the last page at page - 2, so it stays inside the pages; with 5 pages, page 2 starts at
        // 1 and page 4 at 2. With 2 pages, page 1 starts at 0 because page - 2 would be -1.
        if (page == 0 || (n == 2 && page == 1))
            k = i;
        else if (page == n - 1)
            k = i + page - 2;
        pages.push_back(k);
    }
    return pages;
}

void CycleScrollView::showPage(View& view, int page) {
    // The tag is page + 1, so page 0 is tagged 1; getBaseViewWithIndex and updateContentWithIndex
    // find views by this tag.
    view.setTag(page + 1);
    Rect f = view.frame();
    f.origin.x = pageWidth() * page;
    view.setFrame(f);
    listScrollView_->addSubview(view.shared());
    if (delegate_) delegate_->pageAtIndex(page);
}

void CycleScrollView::baseSetting(int page) {
    if (!listScrollView_) return;
    page = std::clamp(page, 0, numberOfCount_ - 1);
    // Until the scroll reaches `page` no view moves: they are placed around it below.
    settlingTo_ = page;
    // From the second page; the scroll callback reports it.
    listScrollView_->setContentOffset(Point{pageWidth(), 0});
    refreshSizes();
    listPageControl_->setCurrentPage(page);
    const std::vector<int> pages = pagesAround(page);
    for (std::size_t i = 0; i < pages.size() && i < list_.size(); ++i) showPage(*list_[i], pages[i]);
    // Set again because the scroll callback from setContentOffset may have cleared it when that
    // offset already landed on page.
    settlingTo_ = page;
    changePage();
    // If the offset is already on page, no later scroll callback would clear the target, so it is
    // cleared here. Otherwise scrollViewDidScroll clears it on arrival, or a drag does.
    if (pageOfOffset() == page) settlingTo_.reset();
}

ViewPtr CycleScrollView::getBaseViewWithIndex(int page) const {
    // Page views are found only among the scroll view's subviews and only if they belong to list_,
    // so a reusable view not yet added counts as missing.
    if (page < 0 || viewClassString_.empty() || !listScrollView_) return nullptr;
    for (const ViewPtr& v : listScrollView_->subviews())
        if (isPageView(v.get()) && v->tag() == page + 1) return v;
    return nullptr;
}

bool CycleScrollView::surrounds(int page) const {
    for (int k : pagesAround(page))
        if (!getBaseViewWithIndex(k)) return false;
    return true;
}

void CycleScrollView::placeAround(int page) {
    const std::vector<int> wanted = pagesAround(page);
    std::vector<int> missing;
    for (int k : wanted)
        if (!getBaseViewWithIndex(k)) missing.push_back(k);
    const std::size_t used = std::min(list_.size(), wanted.size());
    for (std::size_t i = 0; i < used && !missing.empty(); ++i) {
        View& v = *list_[i];
        const bool placed = v.superview() == listScrollView_.get();
        // A view already showing a wanted page is kept. A view not yet in the scroll view, or one
        // showing a page outside the window, moves to the next missing page. Only the first used
        // views are considered.
        if (placed && std::find(wanted.begin(), wanted.end(), v.tag() - 1) != wanted.end()) continue;
        const int k = missing.front();
        missing.erase(missing.begin());
        showPage(v, k);
    }
}

void CycleScrollView::updateContentWithIndex(int page) {
    if (!listScrollView_) return;
    // The first and last pages share their window with their neighbour; pages 0 and 1 both start
    // at 0. Stepping onto them therefore moves nothing.
    if (delegate_ && page > 0 && page < numberOfCount_ - 1) {
        const std::vector<ViewPtr> views = listScrollView_->subviews();
        for (const ViewPtr& v : views) {
            if (!isPageView(v.get())) continue;
            // Stepping forward, the view showing page - 2 (tag page - 1) moves to page + 1;
            // stepping back, the view showing page + 2 (tag page + 3) moves to page - 1. Example:
            // going from page 1 to page 2 moves the view on page 0 to page 3.
            if (v->tag() == page - 1) {
                showPage(*v, page + 1);
                break;
            }
            if (v->tag() == page + 3) {
                showPage(*v, page - 1);
                break;
            }
        }
    }
    refreshSizes();
}

void CycleScrollView::refreshSizes() {
    const double w = pageWidth();
    const int n = numberOfCount_;
    listScrollView_->setContentSize(Size{w * n, listScrollView_->bounds().height()});
    listPageControl_->setNumberOfPages(n);
    // The indicator is kIndicatorSize wide per page and is recentred horizontally in this view.
    const double width = kIndicatorSize * n;
    listPageControl_->setFrame(
        Rect{bounds().width() / 2 - width / 2, kIndicatorCentreY - kIndicatorSize / 2, width, kIndicatorSize});
}

void CycleScrollView::changePage() {
    if (!listScrollView_) return;
    const int page = listPageControl_->currentPage();
    // The indicator may have moved by itself (a tap on it).
    if (!settlingTo_ && !surrounds(page)) placeAround(page);
    const Rect b = listScrollView_->bounds();
    // Scrolls with animation. The resulting scroll callbacks update the indicator only when the
    // offset's page differs from it.
    listScrollView_->scrollRectToVisible(Rect{pageWidth() * page, 0, b.width(), b.height()}, true);
    reportCurrentPage();
}

void CycleScrollView::reportCurrentPage() {
    if (delegate_) delegate_->currentPage(listPageControl_->currentPage());
}

void CycleScrollView::scrollViewDidScroll(ScrollView&) {
    const int page = pageOfOffset();
    // Only a change of page is handled; movement within one page returns here.
    if (page == listPageControl_->currentPage()) return;
    if (settlingTo_) {
        // During a placing scroll, intermediate pages only update the indicator and sizes, and the
        // target is cleared on arrival.
        if (page == *settlingTo_) settlingTo_.reset();
        refreshSizes();
    } else {
        updateContentWithIndex(page);
        // More than one page in one step: the single move is not enough.
        if (!surrounds(page)) placeAround(page);
    }
    listPageControl_->setCurrentPage(page);
    reportCurrentPage();
}

void CycleScrollView::scrollViewWillBeginDragging(ScrollView&) {
    // A drag ends the placing scroll where it is.
    if (!settlingTo_) return;
    settlingTo_.reset();
    const int page = listPageControl_->currentPage();
    // Views were not moved during the placing scroll, so the window around the indicator's page is
    // completed now.
    if (!surrounds(page)) placeAround(page);
}

}  // namespace kest
