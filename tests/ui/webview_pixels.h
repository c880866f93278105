#pragma once
// Web view tests that read a served page's pixels: the scales at which a
// page is drawn and the fractions it is scrolled by, the surface's pixels
// read once, and a fixture that draws the page at each and keeps some shots
// among the test artefacts.
//
//   TEST_F(WebPixelsTest, ...) {
//       load("/borders.html");
//       atEveryScale("web_borders", {1.5}, [](const PagePixels& px, double scale) { ... });
//   }

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "tests/ui/webview_fixture.h"

namespace kest {

// The scales a page is drawn at: most are not whole.
inline const double kBorderScales[] = {1.1, 1.25, 1.33, 1.5, 1.76, 2, 2.5, 3.3};
// Where the page is scrolled to, in points: what it draws falls on other
// fractions of a pixel at each.
inline const double kScrolls[] = {0, 0.3, 0.5};

// 0xRRGGBB as six hexadecimal digits, for messages.
inline std::string rgbHex(unsigned rgb) {
    char s[8];
    std::snprintf(s, sizeof s, "%06x", rgb);
    return s;
}

// The surface's pixels as 0xRRGGBB (the page is opaque), read once.
class PagePixels {
public:
    explicit PagePixels(const Renderer& r) : width_(r.pixelWidth()), height_(r.pixelHeight()) {
        cairo_surface_flush(r.surface());
        const unsigned char* data = cairo_image_surface_get_data(r.surface());
        const int stride = cairo_image_surface_get_stride(r.surface());
        pixels_.resize(std::size_t(width_) * height_);
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                pixels_[std::size_t(y) * width_ + x] =
                    *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4) & 0xFFFFFFu;
    }
    unsigned at(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }
    int width() const { return width_; }
    int height() const { return height_; }

    // The pixels of one colour: the smallest rectangle holding them all,
    // [x0, x1) x [y0, y1).
    struct Extent {
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        int count = 0;
    };
    std::map<unsigned, Extent> extents() const {
        // A row is read as runs of one colour: one lookup a run, not a pixel.
        std::map<unsigned, Extent> out;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_;) {
                const unsigned colour = at(x, y);
                int end = x + 1;
                while (end < width_ && at(end, y) == colour) ++end;
                Extent& e = out[colour];
                e.x0 = std::min(e.x0, x), e.y0 = std::min(e.y0, y);
                e.x1 = std::max(e.x1, end), e.y1 = std::max(e.y1, y + 1);
                e.count += end - x;
                x = end;
            }
        return out;
    }

private:
    int width_, height_;
    std::vector<unsigned> pixels_;
};

class WebPixelsTest : public WebWindowTest {
protected:
    // Draws the page at every scale, scrolled by each offset, and hands its
    // pixels to `check`; keeps the unscrolled shots at the `kept` scales as
    // NAME_<scale x 100>.png. The window is drawn `passes` times: a form
    // field takes the place that the page's pass gave its box for the next
    // frame, so a page with fields wants two.
    template <class Check>
    void atEveryScale(const std::string& name, std::initializer_list<double> kept, Check check, int passes = 2) {
        for (double scale : kBorderScales) {
            for (double scroll : kScrolls) {
                SCOPED_TRACE("scale " + std::to_string(scale) + ", scrolled " + std::to_string(scroll));
                view_->setContentOffset(Point{0, scroll});
                Renderer r(Size{320, 568}, scale);
                window_->layoutTree();
                for (int pass = 0; pass < passes; ++pass) r.render(*window_);
                if (scroll == 0 && std::find(kept.begin(), kept.end(), scale) != kept.end())
                    keepArtefact(r, name + "_" + std::to_string(int(std::lround(scale * 100))));
                check(PagePixels(r), scale);
            }
        }
    }
};

}  // namespace kest
