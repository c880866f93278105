// Text that reaches millions of pixels past the view is drawn where it is:
// a line running from the middle of a small surface out past each edge, along
// the axes and tilted, shows there what the same line shows when it ends a
// little past that edge, for a layout drawn as it is kept and for a text in
// a box; its glyphs far along are not wrapped back onto the view. Cairo holds
// coordinates only to about 2^23 pixels and wraps past that, and Pango adds
// up a line's widths in an int of 1/1024 pixel, which wraps past about two
// million pixels.
#include <gtest/gtest.h>

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/graphics.h"
#include "platform/ui/text_metrics.h"
#include "tests/ui/render_support.h"

namespace kest::far_text {
namespace {

constexpr int kWidth = 240, kHeight = 180;
const double kScales[] = {1.1, 1.5, 2, 3.3};
const double kReaches[] = {1e7, 1e8, double(1 << 28)};
// Which way the line runs from the middle of the view, in degrees
// clockwise from rightwards: along each axis to each edge, and tilted.
const double kTurns[] = {0, 90, 180, 270, 30, 120, 210, 300};
// The glyphs' size on the device, in pixels.
constexpr double kGlyphPixels = 26;
const Color kInk = Color::rgb255(0x20, 0x40, 0xc0);

// A white surface the size of a small view with `draw` on it, kept as
// NAME.png among the artefacts when named.
std::unique_ptr<Renderer> drawn(const std::function<void(Graphics&)>& draw, const std::string& keep = {}) {
    auto r = std::make_unique<Renderer>(Size{kWidth, kHeight}, 1);
    cairo_t* cr = cairo_create(r->surface());
    {
        Graphics g(cr);
        g.fillRect(Rect{0, 0, kWidth, kHeight}, Color::white());
        draw(g);
    }
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
    cairo_destroy(cr);
    if (!keep.empty()) keepArtefact(*r, keep);
    return r;
}

int inkPixels(const Renderer& r) {
    int n = 0;
    for (int y = 0; y < r.pixelHeight(); ++y)
        for (int x = 0; x < r.pixelWidth(); ++x) n += (r.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu;
    return n;
}

// Pixels of `a` and `b` whose channels differ by more than `levels`.
int differingBy(const Renderer& a, const Renderer& b, int levels) {
    int n = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            for (int shift : {0, 8, 16})
                if (std::abs(int((a.pixel(x, y) >> shift) & 0xff) - int((b.pixel(x, y) >> shift) & 0xff)) > levels) {
                    ++n;
                    break;
                }
    return n;
}

// How far, in device pixels, a line from the middle of the view running
// `turn` degrees clockwise goes before it leaves the view.
double toTheEdge(double turn) {
    const double c = std::fabs(std::cos(turn * M_PI / 180)), s = std::fabs(std::sin(turn * M_PI / 180));
    return std::min(c > 1e-9 ? kWidth / 2.0 / c : HUGE_VAL, s > 1e-9 ? kHeight / 2.0 / s : HUGE_VAL);
}

// User space with its origin in the middle of the view, turned `turn`
// degrees clockwise and scaled by `scale`.
void turned(Graphics& g, double turn, double scale) {
    g.translate(kWidth / 2.0, kHeight / 2.0);
    g.concat(Transform::rotation(turn * M_PI / 180));
    g.scale(scale, scale);
}

// A line of "Wg中" that ends `past` device pixels past the edge at `scale`;
// beyond that, with `reach`, glyphs spaced out (letter spacing) up to
// `reach` pixels past it. The caller owns the layout.
PangoLayout* lineReaching(double turn, double scale, double reach) {
    const Font font = Font::systemFont(kGlyphPixels / scale);
    const double headEnd = (toTheEdge(turn) + 100) / scale;
    std::string head;
    while (TextMetrics::width(head, font) < headEnd) head += "Wg中";
    std::string text = head;
    constexpr int kSpaced = 512;
    if (reach > 0) text += std::string(kSpaced, 'W');
    PangoLayout* layout = TextMetrics::makeLayout(text, font, 0, 0, LineBreakMode::Clip);
    if (reach > 0) {
        PangoAttrList* list = pango_attr_list_new();
        PangoAttribute* spacing = pango_attr_letter_spacing_new(int(std::ceil(reach / scale / kSpaced * PANGO_SCALE)));
        spacing->start_index = guint(head.size());
        spacing->end_index = guint(text.size());
        pango_attr_list_insert(list, spacing);
        pango_layout_set_attributes(layout, list);
        pango_attr_list_unref(list);
    }
    return layout;
}

std::string caseName(const char* kind, double turn, double scale, double reach) {
    return std::string(kind) + " turned " + std::to_string(int(turn)) + " at " + std::to_string(scale) + " reaching " +
           std::to_string(reach);
}

// The line starts left of the middle, its baseline through it.
Point lineOrigin(double scale) { return Point{-20 / scale, -kGlyphPixels * 1.1 / scale}; }

TEST(FarShapesTest, ALaidOutLineReachingFarShowsWhatItShowsReachingNear) {
    for (double scale : kScales) {
        for (double turn : kTurns) {
            PangoLayout* nearLine = lineReaching(turn, scale, 0);
            const auto near = drawn([&](Graphics& g) {
                turned(g, turn, scale);
                g.drawLayout(nearLine, lineOrigin(scale), kInk);
            });
            g_object_unref(nearLine);
            EXPECT_GT(inkPixels(*near), 100) << caseName("layout", turn, scale, 0);
            for (double reach : kReaches) {
                SCOPED_TRACE(caseName("layout", turn, scale, reach));
                PangoLayout* farLine = lineReaching(turn, scale, reach);
                const auto far = drawn(
                    [&](Graphics& g) {
                        turned(g, turn, scale);
                        g.drawLayout(farLine, lineOrigin(scale), kInk);
                    },
                    scale == 2 && turn == 0 && reach == kReaches[2] ? "far_text_layout" : "");
                g_object_unref(farLine);
                EXPECT_EQ(countDifferentPixels(*far, *near), 0);
            }
        }
    }
}

// A text in a box: the box reaches past the edge, the text in its corner.
// Turned, the box's edges, cut far off, may take a level more or less in a
// soft pixel here and there.
TEST(FarShapesTest, ATextInABoxReachingFarShowsWhatItShowsReachingNear) {
    for (double scale : kScales) {
        for (double turn : kTurns) {
            auto inBox = [&](double reach) {
                return drawn([&](Graphics& g) {
                    turned(g, turn, scale);
                    TextStyle style;
                    style.font = Font::systemFont(kGlyphPixels / scale);
                    style.color = kInk;
                    style.verticallyCentred = false;
                    style.shadowColor = Color::rgb255(0xff, 0xa0, 0x30);
                    style.shadowOffset = Size{1, 1};
                    const Point o = lineOrigin(scale);
                    const double length = (toTheEdge(turn) + 20 + (reach > 0 ? reach : 100)) / scale;
                    g.drawText("Wg中 Wg中", Rect{o.x, o.y, length, 40 / scale}, style);
                });
            };
            const auto near = inBox(0);
            EXPECT_GT(inkPixels(*near), 100) << caseName("text box", turn, scale, 0);
            for (double reach : kReaches) {
                SCOPED_TRACE(caseName("text box", turn, scale, reach));
                const auto far = inBox(reach);
                EXPECT_EQ(std::fmod(turn, 90) == 0 ? countDifferentPixels(*far, *near) : differingBy(*far, *near, 1),
                          0);
            }
        }
    }
}

// A line wholly off the view, however far, draws nothing, as a layout and
// in a box: it starts a whole number of times 2^24 pixels from the middle of
// the view, where cairo's fixed point would bring it back onto the middle.
TEST(FarShapesTest, TextLyingFarOffTheViewIsNotDrawn) {
    constexpr double kWrap = 1 << 24;
    for (double scale : kScales) {
        for (double turn : kTurns) {
            PangoLayout* line = lineReaching(turn, scale, 0);
            for (double reach : kReaches) {
                SCOPED_TRACE(caseName("off the view", turn, scale, reach));
                const auto off = drawn([&](Graphics& g) {
                    turned(g, turn, scale);
                    const Point o{std::ceil(reach / kWrap) * kWrap / scale, lineOrigin(scale).y};
                    g.drawLayout(line, o, kInk);
                    g.drawText("Wg中 Wg中", Rect{o.x, o.y, 200 / scale, 40 / scale},
                               Font::systemFont(kGlyphPixels / scale), kInk);
                });
                EXPECT_EQ(inkPixels(*off), 0);
            }
            g_object_unref(line);
        }
    }
}

}  // namespace
}  // namespace kest::far_text
