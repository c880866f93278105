// Scroll views: dragging with its delegate calls, offsets kept in range,
// animated offsets, paging, zooming between the minimum and maximum scale
// (and to a rectangle), indicators while dragging.
#include <gtest/gtest.h>

#include "model_fixture.h"
#include "platform/ui/renderer.h"
#include "platform/ui/scroll_view.h"

namespace kest::test {

namespace {

// Counts every delegate call so a test can check how often each one fired. viewForZooming hands
// back zoomView, which is nullptr until a test sets it, so a zoom test must set it first.
class Watcher : public ScrollViewDelegate {
public:
    int willBegin = 0, didScroll = 0, endDragging = 0, endDecelerating = 0, endAnimation = 0, zooms = 0;
    View* zoomView = nullptr;
    void scrollViewDidScroll(ScrollView&) override { ++didScroll; }
    void scrollViewWillBeginDragging(ScrollView&) override { ++willBegin; }
    void scrollViewDidEndDragging(ScrollView&, bool) override { ++endDragging; }
    void scrollViewDidEndDecelerating(ScrollView&) override { ++endDecelerating; }
    void scrollViewDidEndScrollingAnimation(ScrollView&) override { ++endAnimation; }
    View* viewForZooming(ScrollView&) override { return zoomView; }
    void scrollViewDidZoom(ScrollView&) override { ++zooms; }
};

}  // namespace

// The scroll view is 320 × 400 at y = 20, and its content is 320 × 1000. The furthest vertical
// offset is therefore 1000 − 400 = 600, and there is nothing to scroll sideways.
class ScrollModel : public UiModelTest {
protected:
    void SetUp() override {
        UiModelTest::SetUp();
        scroll = makeView<ScrollView>(Rect{0, 20, 320, 400});
        scroll->setBackgroundColor(Color::white());
        scroll->setContentSize(Size{320, 1000});
        scroll->setDelegate(&watcher);
        window->addSubview(scroll);
    }
    Watcher watcher;
    std::shared_ptr<ScrollView> scroll;
};

TEST_F(ScrollModel, DraggingScrollsAndTellsTheDelegate) {
    // A 150-point upward drag, given in 10 steps, moves the offset about 150. It brings several
    // didScroll calls but only one begin and one end of dragging.
    window->drag({160, 400}, {160, 250}, 10);
    EXPECT_EQ(watcher.willBegin, 1);
    EXPECT_GE(watcher.didScroll, 2);
    EXPECT_EQ(watcher.endDragging, 1);
    EXPECT_NEAR(scroll->contentOffset().y, 150, 1);
    EXPECT_EQ(scroll->contentOffset().x, 0);  // no horizontal content
    // Never past the content's end.
    window->drag({160, 400}, {160, 30}, 10);
    window->drag({160, 400}, {160, 30}, 10);
    window->drag({160, 400}, {160, 30}, 10);
    EXPECT_EQ(scroll->contentOffset().y, 600);
    EXPECT_EQ(scroll->maxContentOffset(), (Point{0, 600}));
    // Not scrollable: no drag is taken.
    scroll->setScrollEnabled(false);
    window->drag({160, 100}, {160, 300}, 10);
    EXPECT_EQ(scroll->contentOffset().y, 600);
    // Four begins: the first drag and the three drags above. The drag with scrolling turned off
    // adds none.
    EXPECT_EQ(watcher.willBegin, 4);
}

TEST_F(ScrollModel, AnimatedOffsetsRunOnTheClock) {
    // The animated call leaves the offset at 0 for now; it moves only as advance() moves the test
    // clock.
    scroll->setContentOffset({0, 300}, true);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    advance(ScrollView::kScrollAnimationDuration / 2);
    // The wide range at half time accepts any easing curve that has moved well off both ends.
    EXPECT_GT(scroll->contentOffset().y, 50);
    EXPECT_LT(scroll->contentOffset().y, 250);
    // One and a half durations in all lands past the end, so the offset sits exactly at 300 and
    // the end-of-animation call has come once.
    advance(ScrollView::kScrollAnimationDuration);
    EXPECT_EQ(scroll->contentOffset().y, 300);
    EXPECT_EQ(watcher.endAnimation, 1);
    // Rectangles are brought into view with the least scrolling.
    scroll->scrollRectToVisible(Rect{0, 800, 320, 100}, false);
    EXPECT_EQ(scroll->contentOffset().y, 500);
    // The span 600–650 already lies inside 500–900, so nothing moves.
    scroll->scrollRectToVisible(Rect{0, 600, 320, 50}, false);
    EXPECT_EQ(scroll->contentOffset().y, 500);
    // The top at 100 lies above the visible 500, so the offset goes up to exactly 100.
    scroll->scrollRectToVisible(Rect{0, 100, 320, 50}, false);
    EXPECT_EQ(scroll->contentOffset().y, 100);
}

TEST_F(ScrollModel, PagingSnapsToWholePages) {
    // Content three pages wide (3 × 320) and as tall as the frame, so only sideways paging can
    // happen.
    scroll->setContentSize(Size{960, 400});
    scroll->setPagingEnabled(true);
    // A fifth of a page or more turns the page.
    window->drag({300, 200}, {200, 200}, 10);
    EXPECT_TRUE(scroll->isDecelerating());
    advance(0.5);
    EXPECT_EQ(scroll->contentOffset().x, 320);
    EXPECT_EQ(watcher.endDecelerating, 1);
    // Less falls back.
    window->drag({300, 200}, {260, 200}, 10);
    advance(0.5);
    EXPECT_EQ(scroll->contentOffset().x, 320);
    // A 150-point drag to the right turns back one page, from 320 to 0.
    window->drag({100, 200}, {250, 200}, 10);
    advance(0.5);
    EXPECT_EQ(scroll->contentOffset().x, 0);
}

TEST_F(ScrollModel, ZoomStaysBetweenOneAndFiveAndZoomsToARect) {
    auto map = makeView<View>(Rect{0, 0, 320, 400});
    scroll->setContentSize(Size{320, 400});
    scroll->addSubview(map);
    watcher.zoomView = map.get();
    scroll->setMinimumZoomScale(1);
    scroll->setMaximumZoomScale(5);
    // A scale of 8 is held at the maximum 5, and the content grows from its 320 × 400 base to 1600
    // × 2000.
    scroll->setZoomScale(8);
    EXPECT_EQ(scroll->zoomScale(), 5);
    EXPECT_EQ(scroll->contentSize(), (Size{1600, 2000}));
    scroll->setZoomScale(0.5);
    EXPECT_EQ(scroll->zoomScale(), 1);
    EXPECT_EQ(scroll->contentSize(), (Size{320, 400}));
    scroll->setZoomScale(2);
    EXPECT_EQ(scroll->contentSize(), (Size{640, 800}));
    // The view from viewForZooming is drawn with the zoom scale as its transform.
    EXPECT_EQ(map->displayTransform(), Transform::scale(2, 2));
    EXPECT_GE(watcher.zooms, 3);

    // 64 x 80 points fill the 320 x 400 bounds at scale 5, centred on the rect.
    scroll->zoomToRect(Rect{100, 100, 64, 80}, false);
    EXPECT_EQ(scroll->zoomScale(), 5);
    // The rect's centre (132, 140) times 5 is (660, 700). Taking away half the bounds (160, 200)
    // centres it, giving (500, 500).
    EXPECT_EQ(scroll->contentOffset(), (Point{132 * 5 - 160, 140 * 5 - 200}));
    // Animated: the scale and offset arrive after the animation.
    scroll->zoomToRect(Rect{0, 0, 320, 400}, true);
    EXPECT_EQ(scroll->zoomScale(), 1);
    advance(0.5);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
    EXPECT_EQ(map->displayTransform(), Transform::identity());
}

TEST_F(ScrollModel, IndicatorShowsOnlyWhileDragging) {
    // Renders at scale 2 and counts the pixels in a 4-point strip at x 314–318, over the scroll
    // view's span y 20–420, whose low byte is under 200. The background is white, so only the
    // indicator can make that count above zero.
    auto darkAtRightEdge = [&] {
        window->layoutTree();
        Renderer r(window->frame().size, 2);
        r.render(*window);
        int dark = 0;
        for (int y = 2 * 20; y < 2 * 420; ++y)
            for (int x = 2 * 314; x < 2 * 318; ++x)
                if ((r.pixel(x, y) & 0xff) < 200) ++dark;
        return dark;
    };
    EXPECT_EQ(darkAtRightEdge(), 0);
    window->touchDown({160, 400});
    // Five moves of 20 points keep the touch down, so the view is still dragging when it is
    // rendered.
    for (int i = 1; i <= 5; ++i) window->touchMove({160, 400 - 20.0 * i});
    EXPECT_TRUE(scroll->isDragging());
    EXPECT_GT(darkAtRightEdge(), 40);
    // Lifting the touch is expected to hide the indicator with no clock advance.
    window->touchUp({160, 300});
    EXPECT_EQ(darkAtRightEdge(), 0);
    scroll->setShowsVerticalScrollIndicator(false);
    window->touchDown({160, 400});
    for (int i = 1; i <= 5; ++i) window->touchMove({160, 400 - 20.0 * i});
    EXPECT_EQ(darkAtRightEdge(), 0);
    window->touchUp({160, 300});
}

}  // namespace kest::test
