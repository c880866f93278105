// The paged scroll view on its own: which pages its three views show after
// placing and after page changes, what it asks its delegate and reports,
// and where a view goes when a swipe moves it. Time runs on the manual clock
// (the placing scroll is animated).

#include "results/controls/cycle_scroll_view.h"

#include "platform/ui/animation.h"
#include "platform/ui/table_view.h"
#include "tests/support/manual_main_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace kest::testing {
namespace cycle_scroll_view_test {

// Drives the cycling pager with a recording delegate and checks the window of three reused views
// it keeps around the current page. open() builds a kW by kH pager, calls baseSetting with the
// start page, then advances the manual clock one second so the animated placing scroll ends.
// swipeTo does the same for a user scroll. shownPages reads each view's page from its tag minus
// one, checks that the view stands at that page's x, and checks that getBaseViewWithIndex returns
// it. The delegate makes the views, is asked to fill pages and hears each current-page report, in
// order.
constexpr double kW = 320;
constexpr double kH = 460;

// Makes table views and writes down what it is asked and told.
class RecordingDelegate : public CycleScrollViewDelegate {
public:
    // Counts creations; the pager must build three views whatever the page count.
    ViewPtr baseViewOnSinglePage() override {
        ++made;
        return std::make_shared<TableView>(Rect{0, 0, kW, kH});
    }
    // Pages are recorded in call order, so tests can see which pages were filled and in what
    // sequence.
    void pageAtIndex(int page) override { filled.push_back(page); }
    void currentPage(int page) override { reported.push_back(page); }

    int made = 0;
    std::vector<int> filled;
    std::vector<int> reported;
};

class CycleScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override { Animation::setEnabled(true); }

    std::shared_ptr<CycleScrollView> open(int pages, int page) {
        // The class-name string picks the view kind; an empty one leaves the pager bare, as the
        // last test shows.
        auto pager = CycleScrollView::initWithFrame(Rect{0, 0, kW, kH}, pages, "UITableView", &delegate);
        pager->baseSetting(page);
        loop.advance(1);  // the placing scroll
        return pager;
    }

    // The pages the views show, from their tags, and that each stands at its page's x.
    static std::set<int> shownPages(const CycleScrollView& pager) {
        std::set<int> pages;
        for (const ViewPtr& v : pager.listScrollView()->subviews()) {
            // Tags are one-based: tag 5 means page 4.
            const int page = v->tag() - 1;
            // Page p stands at x = 320·p, so page 3 stands at 960.
            EXPECT_DOUBLE_EQ(v->frame().minX(), kW * page) << "page " << page;
            EXPECT_EQ(pager.getBaseViewWithIndex(page), v);
            pages.insert(page);
        }
        return pages;
    }

    // A swipe that settles on `page`, as the paging scroll view ends one.
    void swipeTo(CycleScrollView& pager, int page) {
        // Animated, so after the one-second advance below it ends the way a finished swipe does.
        pager.listScrollView()->setContentOffset(Point{kW * page, 0}, true);
        loop.advance(1);
    }

    ManualMainLoop loop;
    RecordingDelegate delegate;
};

struct PlacingCase {
    const char* name;
    int pages;
    int page;
    std::set<int> shown;
    std::vector<int> filled;  // in order
};

TEST_F(CycleScrollViewTest, PlacingShowsThePagesAroundTheOneAskedForAndReportsItLast) {
    // The window is clamped at the ends rather than centred: page 4 of 5 shows 2 to 4, and page 0
    // of 7 shows 0 to 2. With two pages only two distinct pages show, and with one page only page
    // 0, yet three views are made each time.
    const PlacingCase cases[] = {
        {"five pages opened at 4", 5, 4, {2, 3, 4}, {2, 3, 4}},
        {"five pages opened at 2", 5, 2, {1, 2, 3}, {1, 2, 3}},
        {"two pages opened at 1", 2, 1, {0, 1}, {0, 1}},
        {"one page", 1, 0, {0}, {0}},
        {"seven pages opened at 0", 7, 0, {0, 1, 2}, {0, 1, 2}},
        {"seven pages opened at 4: the scroll there moves no view", 7, 4, {3, 4, 5}, {3, 4, 5}},
        {"seven pages opened at 5", 7, 5, {4, 5, 6}, {4, 5, 6}},
    };
    for (const PlacingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder so each case counts from zero.
        delegate = RecordingDelegate{};
        auto pager = open(c.pages, c.page);
        EXPECT_EQ(delegate.made, 3) << "three views whatever the page count";
        EXPECT_EQ(shownPages(*pager), c.shown);
        EXPECT_EQ(delegate.filled, c.filled);
        ASSERT_FALSE(delegate.reported.empty());
        EXPECT_EQ(delegate.reported.back(), c.page);
        if (c.pages > 1) {
            EXPECT_EQ(delegate.reported.front(), 1) << "the second page is reported before placing";
        }
        EXPECT_EQ(pager->listPageControl()->currentPage(), c.page);
        EXPECT_EQ(pager->listPageControl()->numberOfPages(), c.pages);
        EXPECT_EQ(pager->listPageControl()->isHidden(), c.pages == 1);
        // The page control is 16 points wide per page, so 112 for seven pages. Its vertical middle
        // sits at 15, and it is hidden when there is a single page.
        EXPECT_DOUBLE_EQ(pager->listPageControl()->frame().width(), 16.0 * c.pages);
        EXPECT_DOUBLE_EQ(pager->listPageControl()->frame().midY(), 15.0);
        // Content spans every page, 320·7 = 2240 for seven, and the offset rests on the requested
        // page.
        EXPECT_DOUBLE_EQ(pager->listScrollView()->contentSize().width, kW * c.pages);
        EXPECT_DOUBLE_EQ(pager->listScrollView()->contentOffset().x, kW * c.page);
        // A negative index yields no view.
        EXPECT_EQ(pager->getBaseViewWithIndex(-1), nullptr);
    }
}

TEST_F(CycleScrollViewTest, ASwipeMovesTheViewThatFellTwoPagesBehindAndNoneAtTheEnds) {
    auto pager = open(7, 2);
    // Page 1's view is kept so the test can follow it as the window slides.
    const ViewPtr pageOne = pager->getBaseViewWithIndex(1);
    ASSERT_TRUE(pageOne);
    delegate.filled.clear();
    // Moving from 2 to 3 shifts the window to 2 through 4. The view for page 1, now two pages
    // behind, is retagged 5 and moved to page 4, and only page 4 is filled.
    swipeTo(*pager, 3);
    EXPECT_EQ(shownPages(*pager), (std::set<int>{2, 3, 4}));
    EXPECT_EQ(pager->getBaseViewWithIndex(4), pageOne) << "page 1's view went to page 4";
    EXPECT_EQ(pageOne->tag(), 5);
    EXPECT_EQ(delegate.filled, std::vector<int>{4});
    EXPECT_EQ(delegate.reported.back(), 3);

    // Swiping back reverses the move: the same view returns to page 1 and page 1 is refilled.
    swipeTo(*pager, 2);
    EXPECT_EQ(shownPages(*pager), (std::set<int>{1, 2, 3}));
    EXPECT_EQ(pager->getBaseViewWithIndex(1), pageOne) << "and back";
    EXPECT_EQ(delegate.filled, (std::vector<int>{4, 1}));

    // At the first and the last page nothing moves.
    auto first = open(5, 1);
    delegate.filled.clear();
    // From page 1 of 5 the window is already 0 through 2, so reaching page 0 moves and fills
    // nothing.
    swipeTo(*first, 0);
    EXPECT_EQ(shownPages(*first), (std::set<int>{0, 1, 2}));
    EXPECT_TRUE(delegate.filled.empty());
    auto last = open(5, 3);
    delegate.filled.clear();
    // Likewise the window is already 2 through 4 when going from page 3 to page 4.
    swipeTo(*last, 4);
    EXPECT_EQ(shownPages(*last), (std::set<int>{2, 3, 4}));
    EXPECT_TRUE(delegate.filled.empty());
}

TEST_F(CycleScrollViewTest, AFlingOverSeveralPagesPlacesTheViewsAroundWhereItStops) {
    auto pager = open(7, 1);
    delegate.filled.clear();
    // One scroll step from page 1 to page 5.
    pager->listScrollView()->setContentOffset(Point{kW * 5, 0});
    // A four-page jump is wider than the window, so all three views are replaced. Each of 4, 5 and
    // 6 is filled once, in an order the test does not fix, hence the sort.
    EXPECT_EQ(shownPages(*pager), (std::set<int>{4, 5, 6}));
    EXPECT_EQ(delegate.reported.back(), 5);
    std::vector<int> filled = delegate.filled;
    std::sort(filled.begin(), filled.end());
    EXPECT_EQ(filled, (std::vector<int>{4, 5, 6}));
}

TEST_F(CycleScrollViewTest, AnOffsetPastHalfAPageMakesTheNextPageCurrent) {
    auto pager = open(4, 0);
    // An offset of 0.4 of a page (128) keeps page 0 current; 0.6 of a page (192) makes page 1
    // current and reports it.
    pager->listScrollView()->setContentOffset(Point{kW * 0.4, 0});
    EXPECT_EQ(pager->listPageControl()->currentPage(), 0);
    pager->listScrollView()->setContentOffset(Point{kW * 0.6, 0});
    EXPECT_EQ(pager->listPageControl()->currentPage(), 1);
    EXPECT_EQ(delegate.reported.back(), 1);
    // Page 1 of 4 keeps the window at 0 through 2, so no view moves.
    EXPECT_EQ(shownPages(*pager), (std::set<int>{0, 1, 2}));
}

TEST_F(CycleScrollViewTest, WithoutDelegatePagesOrClassNameThePagerStaysBare) {
    struct Bare {
        const char* name;
        CycleScrollViewDelegate* delegate;
        int pages;
        const char* cls;
    };
    // Each case misses one requirement: a delegate, a page count of at least one, or a class name.
    const Bare cases[] = {{"no delegate", nullptr, 3, "UITableView"},
                          {"no page", &delegate, 0, "UITableView"},
                          {"negative pages", &delegate, -2, "UITableView"},
                          {"no class name", &delegate, 3, ""}};
    for (const Bare& c : cases) {
        SCOPED_TRACE(c.name);
        // Neither the scroll view nor the page control is built, and the calls after the checks
        // must run without them.
        auto pager = CycleScrollView::initWithFrame(Rect{0, 0, kW, kH}, c.pages, c.cls, c.delegate);
        EXPECT_FALSE(pager->listScrollView());
        EXPECT_FALSE(pager->listPageControl());
        EXPECT_TRUE(pager->subviews().empty());
        pager->baseSetting(0);
        pager->changePage();
        pager->updateContentWithIndex(1);
        EXPECT_EQ(pager->getBaseViewWithIndex(0), nullptr);
    }
    // No case ever asked the delegate for a view.
    EXPECT_EQ(delegate.made, 0);
}

}  // namespace cycle_scroll_view_test
}  // namespace kest::testing
