// What a border costs and what it stands: a dotted box and a dashed one
// round a block ten million pixels tall, scrolled to their middle, are drawn
// with little memory and show their dots and dashes there; a box whose
// corners are rounded a pixel across and two million down builds, each
// frame, the dashes and dots that meet the screen and a few more; borders,
// radii, margins and widths near the int limit draw what they can, with
// nothing overflowing (the sanitizer build stops at any overflow).
//
// The program counts the bytes its operator new hands out, so that a test
// can read the most held at once while it draws.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/ui/border_painter.h"
#include "tests/ui/webview_pixels.h"

namespace {

std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

void noteBytes(void* p, bool added) {
    const long long n = (long long)malloc_usable_size(p);
    const long long now = liveBytes.fetch_add(added ? n : -n, std::memory_order_relaxed) + (added ? n : -n);
    long long peak = peakBytes.load(std::memory_order_relaxed);
    while (added && now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {}
}

void* allocate(std::size_t n, std::size_t alignment = 0) {
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (std::max<std::size_t>(n, 1) + alignment - 1) / alignment * alignment)
                  : std::malloc(std::max<std::size_t>(n, 1));
    if (p) noteBytes(p, true);
    return p;
}

void release(void* p) {
    if (!p) return;
    noteBytes(p, false);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = allocate(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new(std::size_t n, std::align_val_t a) {
    if (void* p = allocate(n, std::size_t(a))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) {
    if (void* p = allocate(n, std::size_t(a))) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }

namespace kest {
namespace {

// The most bytes held by operator new at once while `work` runs, above what
// was held when it started.
template <class Work>
long long peakWhile(Work work) {
    const long long before = liveBytes.load();
    peakBytes.store(before);
    work();
    return peakBytes.load() - before;
}

// The runs of pixels for which `in(y)` holds down column `x`.
template <class In>
std::vector<int> runLengthsDown(const PagePixels& px, int x, In in) {
    std::vector<int> runs;
    bool inside = false;
    for (int y = 0; y < px.height(); ++y) {
        const bool hit = in(px.at(x, y));
        if (hit && !inside) runs.push_back(0);
        if (hit) ++runs.back();
        inside = hit;
    }
    return runs;
}

class WebBorderCostTest : public WebPixelsTest {};

TEST_F(WebBorderCostTest, HugeDottedAndDashedBoxesAreDrawnWhereTheyShowInLittleMemory) {
    load("/huge-boxes.html");
    constexpr unsigned kDotted = 0xa00010, kDashed = 0x1000a0;
    for (double scale : {1.1, 2.0, 3.3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        view_->setContentOffset(Point{0, 5000000.3});
        Renderer r(Size{320, 568}, scale);
        window_->layoutTree();
        const long long peak = peakWhile([&] { r.render(*window_); });
        // What the frame holds at once is the screen's worth, not the box's.
        EXPECT_LT(peak, 4 << 20) << "bytes held at once while drawing";
        const PagePixels px(r);
        // The left sides: the dotted one's column of dots, a dot a side's
        // width high, and the dashed one's dashes, three widths long.
        const auto extents = px.extents();
        ASSERT_TRUE(extents.count(kDotted) && extents.count(kDashed));
        const auto& dotted = extents.at(kDotted);
        const auto& dashed = extents.at(kDashed);
        EXPECT_LT(dotted.x0, dashed.x0);
        const int dot = std::max(1, int(std::lround(scale)));
        const auto dots = runLengthsDown(px, dotted.x0, [](unsigned p) { return p == kDotted; });
        EXPECT_GT(int(dots.size()), px.height() / (4 * dot));
        for (int length : dots) EXPECT_LE(length, dot + 1);
        const auto dashes = runLengthsDown(px, dashed.x0, [](unsigned p) { return p == kDashed; });
        const int dash = 3 * int(std::floor(2 * scale));
        EXPECT_GT(int(dashes.size()), px.height() / (2 * dash));
        for (std::size_t i = 1; i + 1 < dashes.size(); ++i) EXPECT_NEAR(dashes[i], dash, 1);
        if (scale == 2.0) keepArtefact(r, "web_huge_boxes_middle");
    }
}

// A box 100 x 4,000,000 px with a 1-px border rounded 1px / 2000000px: its
// inner curve is square across (the radius less the width is 0 or under a
// pixel), and the curves run down the whole box. Scrolled anywhere, a frame
// builds the marks that meet the screen, a few more at each end of each
// side: not the curve's two million pixels' worth.
TEST_F(WebBorderCostTest, ACornerSquareOnOneAxisBuildsTheMarksTheScreenShows) {
    for (const char* style : {"dashed", "dotted"}) {
        load(std::string("/square-corner-") + style + ".html");
        const bool dashed = std::string(style) == "dashed";
        for (double scale : {1.1, 1.5, 2.0, 3.3}) {
            for (double scroll : {0.0, 1000000.3, 1999700.5, 3000000.7, 3999600.0}) {
                SCOPED_TRACE(std::string(style) + " at " + std::to_string(scale) + ", scrolled " +
                             std::to_string(scroll));
                view_->setContentOffset(Point{0, scroll});
                Renderer r(Size{320, 568}, scale);
                window_->layoutTree();
                const std::int64_t before = borders::BorderPainter::marksBuilt();
                r.render(*window_);
                const std::int64_t built = borders::BorderPainter::marksBuilt() - before;
                const PagePixels px(r);
                // Marks lie at least a pitch apart along a side's middle:
                // dashes 3 widths and gaps of at least one, dots 2 widths.
                const int w = std::max(1, int(std::floor(scale + 1e-7)));
                const int pitch = dashed ? 4 * w : 2 * w;
                // What meets the screen: the long sides down its height,
                // the short ones (100 px and the corners) across the box.
                const int box = int(std::ceil(100 * scale)) + 2 * w;
                const std::int64_t meeting = (2 * px.height() + 2 * box) / pitch;
                EXPECT_LE(built, meeting + 24) << "marks built for a frame";
                // The marks shown down the left side's column: each is
                // among those built. Near the box's top and bottom the
                // band is a sliver (the outer curve runs within a pixel of
                // the inner edge there), so it is read in the middle half.
                if (scroll < 500000 || scroll > 3500000) continue;
                auto tinted = [](unsigned p) { return int(p & 0xff) > int(p >> 16) + 0x30; };
                int column = 0, most = -1;
                for (int x = 0; x < px.width() / 2; ++x) {
                    int count = 0;
                    for (int y = 0; y < px.height(); ++y) count += tinted(px.at(x, y));
                    if (count > most) most = count, column = x;
                }
                const int shown = int(runLengthsDown(px, column, tinted).size());
                EXPECT_GE(shown, 20) << "marks shown down column " << column;
                EXPECT_GE(built, shown);
                if (scroll == 1999700.5 && scale == 2.0) keepArtefact(r, std::string("web_square_corner_") + style);
            }
        }
    }
}

TEST_F(WebBorderCostTest, SizesNearTheIntLimitAreDrawnWithoutOverflow) {
    load("/border-limits.html");
    for (bool fit : {true, false}) {
        view_->setScalesPageToFit(fit);
        atEveryScale(
            fit ? "web_border_limits_fit" : "web_border_limits", {2},
            [&](const PagePixels& px, double) {
                // The page is drawn: the first box's red band from its
                // margin on, or the whole page shrunk to fit.
                const auto extents = px.extents();
                EXPECT_GT(extents.size(), 1u) << "nothing drawn";
                if (!fit) {
                    EXPECT_TRUE(extents.count(0xff0000)) << "the red band is not drawn";
                }
            },
            1);
    }
}

}  // namespace
}  // namespace kest
