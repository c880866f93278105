#include "platform/ui/border_painter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/ui/pixel_clip.h"

namespace kest::borders {

using pixel_clip::addPixels;
using pixel_clip::addPolygon;
using pixel_clip::clipPixels;
using pixel_clip::common;
using pixel_clip::isEmpty;
using pixel_clip::kClipMargin;
using pixel_clip::widened;

namespace {

// How far a piece of a border reaches past the band it is laid on through,
// so that the band's edge is antialiased once.
constexpr int kPastBand = 2;

// The marks built on this thread (BorderPainter::marksBuilt).
thread_local std::int64_t marks = 0;

// How side `side` of a border is drawn, with its band `thickness` pixels
// thick: a double band too thin for two lines is one.
BorderStyle styleOf(const BorderSide& side, int thickness) {
    return side.style == BorderStyle::Double && doubleLines(thickness).gap == 0 ? BorderStyle::Solid : side.style;
}

// Solid and double sides are outlines filled even-odd; marks are apart.
cairo_fill_rule_t fillRuleOf(BorderStyle style) {
    return style == BorderStyle::Solid || style == BorderStyle::Double ? CAIRO_FILL_RULE_EVEN_ODD
                                                                       : CAIRO_FILL_RULE_WINDING;
}

// Calls `each(x, y)` with the top left pixel of the square of each of the
// dots `dots`, `w` pixels across, that meets `window` (touching counts), in
// order along the side: the dots' squares start on whole pixels.
template <class Each>
void forEachDot(const Dots& dots, int w, const PixelRect& window, Each each) {
    for (const auto& [first, last] : dots.runsAround(window)) {
        for (int i = first; i < last; ++i) {
            ++marks;
            const Point c = dots.centre(i);
            const int x = Graphics::pixelEdge(c.x - w / 2.0), y = Graphics::pixelEdge(c.y - w / 2.0);
            if (x + w < window[0].begin || x > window[0].end || y + w < window[1].begin || y > window[1].end) continue;
            each(x, y);
        }
    }
}

}  // namespace

bool isShown(const BorderSide& side) { return side.width > 0 && !side.color.isClear(); }

BorderPainter::BorderPainter(cairo_t* cr, double alpha, const PixelRect& outer, const PixelRect& inner,
                             const BoxBorder& border, const CornerRadii& radii)
    : cr_(cr),
      alpha_(alpha),
      outer_(outer),
      inner_(inner),
      sides_{&border.top, &border.right, &border.bottom, &border.left},
      t_(thicknessOf(outer, inner)),
      radii_(fitRadii(outer, radii)),
      visible_(common(outer, clipPixels(cr))) {}

BorderPainter::~BorderPainter() = default;

std::int64_t BorderPainter::marksBuilt() { return marks; }

void BorderPainter::paint() {
    if (isEmpty(visible_)) return;
    if (const BorderSide* colour = oneColour()) {
        // One fill of the band, whose curves are worked out only where the
        // clip reaches.
        cairo_new_path(cr_);
        addBand(visible_);
        setSource(colour->color);
        cairo_fill(cr_);
        return;
    }
    const BandPieces pieces = bandPieces(outer_, inner_, radii_);
    drawLayered(pieces.topRows);
    if (pieces.whole) return;
    drawLayered(pieces.bottomRows);
    drawStraight(1, pieces.right);
    drawStraight(3, pieces.left);
}

const BorderSide* BorderPainter::oneColour() const {
    const BorderSide* first = nullptr;
    for (int s = 0; s < 4; ++s) {
        if (t_[s] <= 0) continue;
        const BorderSide& side = *sides_[s];
        if (!isShown(side) || styleOf(side, t_[s]) != BorderStyle::Solid || (first && !(first->color == side.color)))
            return nullptr;
        first = &side;
    }
    return first;
}

void BorderPainter::setSource(const Color& c) { cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a * alpha_); }

bool BorderPainter::drawn(int side) const { return t_[side] > 0 && isShown(*sides_[side]); }

// The rounded rectangle `in` inside the box (fitted radii, less the insets),
// moved `by` pixels outward, clipped to `window`.
Polygon BorderPainter::outline(const Thickness& in, int by, const PixelRect& window) const {
    RoundedPixels r = inset(outer_, radii_, in);
    if (by != 0) {
        r.rect = widened(r.rect, by);
        for (CornerRadii::Corner* c : {&r.radii.topLeft, &r.radii.topRight, &r.radii.bottomRight, &r.radii.bottomLeft})
            if (c->x > 0 && c->y > 0) *c = {std::max(0.0, c->x + by), std::max(0.0, c->y + by)};
    }
    return roundedOutline(r.rect, r.radii, window);
}

// Side `side`'s band by place, and its dots, made once a border.
const SidePath& BorderPainter::pathOf(int side) const {
    if (!paths_[side]) paths_[side] = std::make_unique<SidePath>(outer_, inner_, radii_, side);
    return *paths_[side];
}

const Dots& BorderPainter::dotsOf(int side) const {
    if (!dots_[side]) dots_[side] = std::make_unique<Dots>(outer_, inner_, radii_, side);
    return *dots_[side];
}

// Adds the band, clipped to `window` and the margin, for an even-odd fill.
void BorderPainter::addBand(const PixelRect& window) {
    const PixelRect padded = widened(window, kClipMargin);
    addPolygon(cr_, roundedOutline(outer_, radii_, padded));
    const RoundedPixels in = inset(outer_, radii_, t_);
    addPolygon(cr_, roundedOutline(in.rect, in.radii, padded));
    cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
}

// What side `side` covers within `window`, before it is clipped to its region
// and to the band: the band for a solid side, its two lines for a double one
// (even-odd, both reaching past the band's edges), or those of its dashes or
// dots that meet the window.
std::vector<Polygon> BorderPainter::sideShapes(BorderStyle style, int side, const PixelRect& window) const {
    const PixelRect padded = widened(window, kClipMargin);
    // The marks drawn: those whose pieces may reach a pixel of the window,
    // past the band too.
    const PixelRect reach = widened(padded, kPastBand + 1);
    const int w = t_[side];
    std::vector<Polygon> shapes;
    switch (style) {
        case BorderStyle::Solid:
            // The band, reaching past both its edges (even-odd).
            shapes.push_back(outline({}, kPastBand, padded));
            shapes.push_back(outline(t_, -kPastBand, padded));
            break;
        case BorderStyle::Double: {
            // Each side's lines are a third of its own band, so that the
            // lines of two double sides run on round their corner.
            Thickness outerLine{}, innerLine{};
            for (int s = 0; s < 4; ++s) {
                const DoubleLines lines = doubleLines(t_[s]);
                outerLine[s] = lines.outer;
                innerLine[s] = t_[s] - lines.inner;
            }
            // The outer line reaching past the band's outer edge, and the
            // inner one past its inner edge.
            shapes.push_back(outline({}, kPastBand, padded));
            shapes.push_back(outline(outerLine, 0, padded));
            shapes.push_back(outline(innerLine, 0, padded));
            shapes.push_back(outline(t_, -kPastBand, padded));
            break;
        }
        case BorderStyle::Dashed: {
            const SidePath& path = pathOf(side);
            const Dashes dashes = dashesOf(path);
            const PixelSpan along = outer_[path.axis()];
            // The runs come in order: a dash two of them hold is built once.
            int done = 0;
            for (const auto& [from, to] : path.placesMeeting(reach)) {
                const auto [first, last] = dashes.runAround(from - along.begin, to - along.begin);
                for (int i = std::max(first, done); i < last; ++i) {
                    // The end dashes reach round their corners to the sides
                    // beside, where the regions clip them.
                    ++marks;
                    const PixelSpan dash = dashes.at(i);
                    const double begin = i == 0 ? path.first() : along.begin + dash.begin;
                    const double end = i + 1 == dashes.count() ? path.last() : along.begin + dash.end;
                    shapes.push_back(clipTo(path.piece(begin, end, kPastBand, padded), padded));
                }
                done = std::max(done, last);
            }
            break;
        }
        case BorderStyle::Dotted:
            // Round dots whose squares start on whole pixels, so that dots
            // on a straight side are alike; little ones are those squares.
            forEachDot(dotsOf(side), w, reach, [&](int x, int y) {
                const PixelRect square{PixelSpan{x, x + w}, PixelSpan{y, y + w}};
                const CornerRadii::Corner round{w / 2.0, w / 2.0};
                shapes.push_back(
                    roundedOutline(square, w < 3 ? CornerRadii{} : CornerRadii{round, round, round, round}, padded));
            });
            break;
    }
    return shapes;
}

// A dashed side's dashes, three widths long with gaps of two. At a curve
// with room for half a dash and a gap the end dash is half a dash past the
// diagonal, so the two sides' halves make one dash there; a square corner,
// or a curve too small, the end dash covers.
Dashes BorderPainter::dashesOf(const SidePath& path) const {
    const int side = path.side(), w = t_[side], dash = 3 * w, gap = 2 * w;
    const PixelSpan along = outer_[path.axis()];
    const auto corners = radii_.corners();
    // The first dash's length from the side's start (end 0), or the last's
    // to its end (end 1), in pixels along the axis.
    auto cover = [&](int end) {
        if (path.curveLength(end) >= dash / 2.0 + gap)
            return int(std::lround(end == 0 ? path.start() + dash / 2.0 - along.begin
                                            : along.end - (path.end() - dash / 2.0)));
        const CornerRadii::Corner& corner = corners[std::size_t(path.corner(end))];
        const double r = path.axis() == 0 ? corner.x : corner.y;
        return std::max(
            {dash, t_[path.neighbour(end)], int(std::ceil(std::min(r, double(Graphics::kPixelLimit)) - 1e-6))});
    };
    return Dashes(along.length(), cover(0), cover(1), dash, gap);
}

// Fills, within `window`, the sides alike with side `side` (one colour and
// style), each clipped to its region, so that where their regions meet no
// edge is drawn; marks them `done`.
void BorderPainter::fillAlike(int side, std::array<bool, 4>& done, const PixelRect& window) {
    const BorderStyle style = styleOf(*sides_[side], t_[side]);
    cairo_new_path(cr_);
    for (int alike = side; alike < 4; ++alike) {
        if (!drawn(alike) || !(sides_[alike]->color == sides_[side]->color) ||
            styleOf(*sides_[alike], t_[alike]) != style)
            continue;
        done[alike] = true;
        const Polygon region = sideRegion(outer_, t_, alike);
        for (const Polygon& shape : sideShapes(style, alike, window))
            addPolygon(cr_, convexIntersection(shape, region));
    }
    cairo_set_fill_rule(cr_, fillRuleOf(style));
    setSource(sides_[side]->color);
    cairo_fill(cr_);
}

// Draws the band within `piece` where the clip reaches it, every side in its
// style, in a layer. Where two regions meet on a diagonal their edge pixels
// are each partly covered; added up in the layer, each taking no more than
// what the ones before left, the two coverages make one whole pixel, so no
// seam shows. Round dots are drawn in a layer too, so that their soft edges
// are the same wherever they lie. The layer reaches a few rows past the piece
// and is laid on the piece only, through a clip to the band unless the piece
// lies `inBand`: a shape whose corner lies on the piece's edge is clipped
// only then, and no clip but rectangles crosses an edge, so each pixel is
// what it is when the whole border is drawn.
void BorderPainter::drawLayered(const PixelRect& piece, bool inBand) {
    const PixelRect window = common(piece, visible_);
    if (isEmpty(window)) return;
    constexpr int kRows = 2;
    const PixelRect layer =
        common(PixelRect{window[0], PixelSpan{window[1].begin - kRows, window[1].end + kRows}}, visible_);
    // The layer holds the pieces whole, clipped only by the margin past its
    // own window: cairo clips a piece to the layer's edge more coarsely.
    cairo_save(cr_);
    cairo_reset_clip(cr_);
    cairo_new_path(cr_);
    addPixels(cr_, widened(layer, kClipMargin + 1));
    cairo_clip(cr_);
    cairo_push_group(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SATURATE);
    std::array<bool, 4> done{};
    for (int s = 0; s < 4; ++s)
        if (!done[s] && drawn(s)) fillAlike(s, done, layer);
    cairo_pattern_t* pattern = cairo_pop_group(cr_);
    cairo_restore(cr_);
    cairo_save(cr_);
    cairo_new_path(cr_);
    addPixels(cr_, window);
    cairo_clip(cr_);
    // The band is laid on as a clip of the layer's paint, not of the fills
    // inside it: cairo may let a fill of a piece that ends on the band's
    // edge through a clip path set inside a group.
    if (!inBand) {
        cairo_new_path(cr_);
        addBand(layer);
        cairo_clip(cr_);
    }
    cairo_set_source(cr_, pattern);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_pattern_destroy(pattern);
}

// Draws side `side`'s straight stretch where the clip reaches it. The side's
// region holds the whole stretch, and what it draws there lies on whole
// pixels: no clip to the region, no layer. Little dots, squares of whole
// pixels, are set in a mask of the stretch, which is laid on once.
void BorderPainter::drawStraight(int side, const PixelRect& stretch) {
    const PixelRect window = common(stretch, visible_);
    if (isEmpty(window) || !drawn(side)) return;
    const BorderStyle style = styleOf(*sides_[side], t_[side]);
    if (style == BorderStyle::Dotted && t_[side] >= 3) {
        drawLayered(stretch, true);
        return;
    }
    cairo_save(cr_);
    setSource(sides_[side]->color);
    if (style == BorderStyle::Dotted) {
        maskDots(side, window);
    } else {
        cairo_new_path(cr_);
        addPixels(cr_, window);
        cairo_clip(cr_);
        cairo_new_path(cr_);
        for (const Polygon& shape : sideShapes(style, side, window)) addPolygon(cr_, shape);
        cairo_set_fill_rule(cr_, fillRuleOf(style));
        cairo_fill(cr_);
    }
    cairo_restore(cr_);
}

// Fills side `side`'s little dots (squares of whole pixels, under three
// pixels across) that meet `window` with the current source: the dots are
// set in an A8 mask of the window, which is laid on once.
void BorderPainter::maskDots(int side, const PixelRect& window) {
    const int w = t_[side];
    const int width = window[0].length(), height = window[1].length();
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_surface_flush(mask);
    unsigned char* to = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    if (!to) {
        cairo_surface_destroy(mask);
        return;
    }
    forEachDot(dotsOf(side), w, window, [&](int x, int y) {
        x -= window[0].begin, y -= window[1].begin;
        const int x0 = std::max(0, x), x1 = std::min(width, x + w);
        for (int row = std::max(0, y); row < std::min(height, y + w); ++row)
            if (x0 < x1) std::fill(to + row * stride + x0, to + row * stride + x1, 255);
    });
    cairo_surface_mark_dirty(mask);
    cairo_mask_surface(cr_, mask, window[0].begin, window[1].begin);
    cairo_surface_destroy(mask);
}

}  // namespace kest::borders
