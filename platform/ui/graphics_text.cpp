// Graphics' text: layouts drawn glyph by glyph, only what shows reaching
// cairo (graphics.h).
#include "platform/ui/graphics.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace kest {

namespace {

// How far from the origin cairo holds a device coordinate, with room to
// spare: it keeps them in 24.8 fixed point, to about 2^23, and wraps past.
constexpr double kCairoReach = 1 << 22;

// How far past the clip, in device pixels, a glyph is still looked at: the
// soft edges cairo draws there.
constexpr double kSoftEdge = 2;

// The most a matrix stretches a length: its largest singular value.
double stretchOf(const cairo_matrix_t& m) {
    const double sum = m.xx * m.xx + m.xy * m.xy + m.yx * m.yx + m.yy * m.yy;
    const double det = m.xx * m.yy - m.xy * m.yx;
    return std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2);
}

// The most the current transform stretches a length onto the pixels of the
// surface drawn on, its device scale included.
double largestStretch(cairo_t* cr) {
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_group_target(cr), &sx, &sy);
    return stretchOf(m) * std::max(std::fabs(sx), std::fabs(sy));
}

// An upright box: [x0, x1) x [y0, y1).
struct Bounds {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return !(x1 > x0 && y1 > y0); }
    bool meets(const Bounds& b) const { return b.x1 > x0 && b.x0 < x1 && b.y1 > y0 && b.y0 < y1; }
};

// The clip's bounds on the device, within what cairo holds.
Bounds clipOnDevice(cairo_t* cr) {
    Bounds b;
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_clip_extents(cr, &b.x0, &b.y0, &b.x1, &b.y1);
    cairo_restore(cr);
    for (double* v : {&b.x0, &b.y0, &b.x1, &b.y1}) *v = std::clamp(*v, -kCairoReach, kCairoReach);
    return b;
}

// The bounds of `r`'s corners carried by `carry` (a point transform).
template <class Carry>
Bounds carried(const Bounds& r, Carry carry) {
    Bounds out{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (double x : {r.x0, r.x1}) {
        for (double y : {r.y0, r.y1}) {
            double cx = x, cy = y;
            carry(&cx, &cy);
            out.x0 = std::min(out.x0, cx), out.x1 = std::max(out.x1, cx);
            out.y0 = std::min(out.y0, cy), out.y1 = std::max(out.y1, cy);
        }
    }
    return out;
}

// What of user space shows: the bounds, in user units, of the clip on the
// device widened by `margin` device pixels (its soft edges). Empty where the
// transform cannot be undone.
Bounds userWindow(cairo_t* cr, double margin = kSoftEdge) {
    Bounds device = clipOnDevice(cr);
    if (device.empty()) return {};
    device = Bounds{device.x0 - margin, device.y0 - margin, device.x1 + margin, device.y1 + margin};
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return {};
    const Bounds user = carried(device, [&](double* x, double* y) { cairo_device_to_user(cr, x, y); });
    return std::isfinite(user.x0 + user.x1 + user.y0 + user.y1) ? user : Bounds{};
}

// How far past the clip, in device pixels, a text's box may reach and be
// handed to cairo as it is. One reaching further is cut there: its edges
// near the clip stay as they are, and so do the soft pixels along them
// but, where the box is turned, a level of one here and there.
constexpr double kBoxReach = 1 << 16;

// Clips to `r` as given, its edges where they fall (a label's box), cut
// first where it reaches far, so that cairo gets no far coordinate.
void clipToBox(cairo_t* cr, const Rect& r) {
    const Bounds window = userWindow(cr, kBoxReach);
    cairo_new_path(cr);
    if (r.minX() >= window.x0 && r.maxX() <= window.x1 && r.minY() >= window.y0 && r.maxY() <= window.y1) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
    } else {
        const double x0 = std::max(r.minX(), window.x0), x1 = std::max(x0, std::min(r.maxX(), window.x1));
        const double y0 = std::max(r.minY(), window.y0), y1 = std::max(y0, std::min(r.maxY(), window.y1));
        if (std::isfinite(x0 + x1 + y0 + y1)) cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    }
    cairo_clip(cr);
}

cairo_scaled_font_t* scaledFontOf(PangoFont* font) {
    return font && PANGO_IS_CAIRO_FONT(font) ? pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(font)) : nullptr;
}

// A font's size in user units: how far its em stretches most.
double emOf(cairo_scaled_font_t* font) {
    cairo_matrix_t m;
    cairo_scaled_font_get_font_matrix(font, &m);
    return stretchOf(m);
}

// A line of a layout, placed: where Pango's pen stands (user units, as
// cairo holds it) and where the line starts from it, in Pango units.
struct PlacedLine {
    PangoLayoutLine* line = nullptr;
    Point pen;
    long long x = 0, y = 0;
};

// Draws lines of a layout as Pango's cairo renderer draws them, glyph by
// glyph at the places it gives them, handing cairo only the glyphs that
// show.
class GlyphPainter {
public:
    explicit GlyphPainter(cairo_t* cr) : cr_(cr), window_(userWindow(cr)), stretch_(largestStretch(cr)) {}

    bool nothingShows() const { return window_.empty(); }
    // Whether user rows from `top` to `bottom` meet what shows.
    bool showsRows(double top, double bottom) const { return bottom > window_.y0 && top < window_.y1; }
    double windowBottom() const { return window_.y1; }

    // Where the pen moved to `p` stands as cairo holds it: on its grid of
    // 1/256 device pixel, read back in user units. Pango places a text
    // from there. Past cairo's reach the same grid is worked out here.
    std::optional<Point> pen(Point p) const {
        double x = p.x, y = p.y;
        cairo_user_to_device(cr_, &x, &y);
        if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
        if (std::fabs(x) < kCairoReach && std::fabs(y) < kCairoReach) {
            cairo_new_path(cr_);
            cairo_move_to(cr_, p.x, p.y);
            cairo_get_current_point(cr_, &x, &y);
            cairo_new_path(cr_);
            return Point{x, y};
        }
        x = std::nearbyint(x * 256) / 256;
        y = std::nearbyint(y * 256) / 256;
        cairo_device_to_user(cr_, &x, &y);
        return Point{x, y};
    }

    // What drawing the lines would leave out: a font that failed or one too
    // large for the font engine leaves out the whole text.
    TextDrawn check(const std::vector<PlacedLine>& lines) const {
        for (const PlacedLine& placed : lines) {
            for (GSList* r = placed.line->runs; r; r = r->next) {
                cairo_scaled_font_t* font = scaledFontOf(static_cast<PangoGlyphItem*>(r->data)->item->analysis.font);
                if (!font) return TextDrawn{TextDrawn::LeftOut::FailedFont, "no font"};
                if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS)
                    return TextDrawn{TextDrawn::LeftOut::FailedFont,
                                     cairo_status_to_string(cairo_scaled_font_status(font))};
                if (!(emOf(font) * stretch_ < Graphics::kFontEngineLimit))
                    return TextDrawn{TextDrawn::LeftOut::TooLarge, nullptr};
            }
        }
        return {};
    }

    // Draws a line in the current source. Pango's renderer puts run after
    // run, each at the sum of the widths before it, and a glyph at the sum
    // of the glyph widths before it in its run; those sums are taken in 64
    // bits here, where Pango's would wrap, and otherwise the same.
    void show(const PlacedLine& placed) {
        long long along = 0;
        for (GSList* r = placed.line->runs; r; r = r->next) {
            const auto* run = static_cast<const PangoGlyphItem*>(r->data);
            const PangoGlyphString* glyphs = run->glyphs;
            long long width = 0;
            for (int i = 0; i < glyphs->num_glyphs; ++i) width += glyphs->glyphs[i].geometry.width;
            along += run->start_x_offset;
            const double baseX = placed.pen.x + double(placed.x + along) / PANGO_SCALE;
            const double baseY = placed.pen.y + double(placed.y - run->y_offset) / PANGO_SCALE;
            showRun(run->item->analysis.font, glyphs, baseX, baseY);
            along += width + run->end_x_offset;
        }
    }

private:
    void showRun(PangoFont* font, const PangoGlyphString* glyphs, double baseX, double baseY) {
        cairo_scaled_font_t* scaled = scaledFontOf(font);
        if (!scaled) return;
        // A glyph's ink lies within its font's size of its box, the box
        // no wider than a few ems whatever its advance (letter spacing).
        const double em = emOf(scaled);
        if (!showsRows(baseY - 2 * em, baseY + 2 * em)) return;
        kept_.clear();
        long long position = 0;
        for (int i = 0; i < glyphs->num_glyphs; ++i) {
            const PangoGlyphInfo& glyph = glyphs->glyphs[i];
            const long long at = position;
            position += glyph.geometry.width;
            if (glyph.glyph == PANGO_GLYPH_EMPTY) continue;
            const double x = baseX + double(at + glyph.geometry.x_offset) / PANGO_SCALE;
            const double y =
                glyph.geometry.y_offset == 0 ? baseY : baseY + double(glyph.geometry.y_offset) / PANGO_SCALE;
            const double advance = std::clamp(double(glyph.geometry.width) / PANGO_SCALE, 0.0, 4 * em);
            if (!window_.meets(Bounds{x - em, y - 2 * em, x + advance + em, y + 2 * em})) continue;
            if (glyph.glyph & PANGO_GLYPH_UNKNOWN_FLAG) {
                // Pango draws a box for a character no font has, none for a
                // space.
                if (glyph.glyph != (0x20 | PANGO_GLYPH_UNKNOWN_FLAG)) showUnknown(font, glyph, x, y);
                continue;
            }
            kept_.push_back(cairo_glyph_t{glyph.glyph, x, y});
        }
        if (kept_.empty()) return;
        cairo_save(cr_);
        cairo_set_scaled_font(cr_, scaled);
        cairo_show_glyphs(cr_, kept_.data(), int(kept_.size()));
        cairo_restore(cr_);
    }

    void showUnknown(PangoFont* font, const PangoGlyphInfo& glyph, double x, double y) {
        PangoGlyphInfo one = glyph;
        one.geometry.x_offset = 0;
        one.geometry.y_offset = 0;
        int cluster = 0;
        PangoGlyphString string{1, &one, &cluster, 1};
        cairo_new_path(cr_);
        cairo_move_to(cr_, x, y);
        pango_cairo_show_glyph_string(cr_, font, &string);
        cairo_new_path(cr_);
    }

    cairo_t* cr_;
    Bounds window_;
    double stretch_;
    std::vector<cairo_glyph_t> kept_;
};

// The lines of `layout` that show, its top-left corner at `origin`: the
// pen at the corner and each line from it as pango_cairo_show_layout
// places them, or (`penEachLine`) the pen at each line's start on its
// baseline, as pango_cairo_show_layout_line places a line drawn there.
std::vector<PlacedLine> linesShown(PangoLayout* layout, const GlyphPainter& painter, Point origin, bool penEachLine) {
    std::vector<PlacedLine> lines;
    std::optional<Point> layoutPen;
    if (!penEachLine && !(layoutPen = painter.pen(origin))) return lines;
    PangoLayoutIter* line = pango_layout_get_iter(layout);
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(line, nullptr, &logical);
        const double top = origin.y + double(logical.y) / PANGO_SCALE;
        if (top >= painter.windowBottom()) break;
        // Ink may reach past a line's logical box (accents, descenders):
        // a line's height of room on either side covers it.
        const double height = double(logical.height) / PANGO_SCALE;
        if (!painter.showsRows(top - height, top + 2 * height)) continue;
        const int baseline = pango_layout_iter_get_baseline(line);
        PangoLayoutLine* shown = pango_layout_iter_get_line_readonly(line);
        if (!penEachLine) {
            lines.push_back(PlacedLine{shown, *layoutPen, logical.x, baseline});
        } else if (const auto pen = painter.pen(
                       Point{origin.x + double(logical.x) / PANGO_SCALE, origin.y + double(baseline) / PANGO_SCALE})) {
            lines.push_back(PlacedLine{shown, *pen, 0, 0});
        }
    } while (pango_layout_iter_next_line(line));
    pango_layout_iter_free(line);
    return lines;
}

}  // namespace

TextSize Graphics::drawText(std::string_view text, const Rect& box, const TextStyle& style) {
    if (text.empty() || box.width() <= 0) return {};
    int maxLines = style.numberOfLines;
    PangoLayout* layout =
        TextMetrics::makeLayout(text, style.font, box.width(), maxLines, style.lineBreak, style.alignment);
    bool truncates = style.lineBreak == LineBreakMode::TruncateHead || style.lineBreak == LineBreakMode::TruncateTail ||
                     style.lineBreak == LineBreakMode::TruncateMiddle;
    if (maxLines == 0 && truncates && box.height() > 0) {
        // As many lines as fit in the box, the last one truncated.
        pango_layout_set_ellipsize(layout, style.lineBreak == LineBreakMode::TruncateHead     ? PANGO_ELLIPSIZE_START
                                           : style.lineBreak == LineBreakMode::TruncateMiddle ? PANGO_ELLIPSIZE_MIDDLE
                                                                                              : PANGO_ELLIPSIZE_END);
        pango_layout_set_height(layout, int(std::lround(std::min(box.height(), TextMetrics::kLongest) * PANGO_SCALE)));
    }
    TextSize size = TextMetrics::layoutSize(layout, maxLines);
    double y = box.y();
    if (style.verticallyCentred) y += (box.height() - size.height) / 2;

    cairo_save(cr_);
    if (size.lines <= 1 && size.height > box.height()) {
        // A box lower than its one line still shows the whole line (centred
        // on the box); only the width limits it.
        double top = std::min(box.y(), y);
        clipToBox(cr_, Rect{box.x(), top, box.width(), std::max(box.maxY(), y + size.height) - top});
    } else {
        clipToBox(cr_, box);
    }
    if (maxLines > 0 && pango_layout_get_line_count(layout) > maxLines) {
        // Lines past the limit (wrapping without truncation) are cut off.
        clipToBox(cr_, Rect{box.x(), y, box.width(), size.height});
    }
    GlyphPainter painter(cr_);
    auto show = [&](Point origin, const Color& color) {
        const std::vector<PlacedLine> lines = linesShown(layout, painter, origin, false);
        if (painter.check(lines).leftOut != TextDrawn::LeftOut::Nothing) return;
        setSource(color);
        for (const PlacedLine& line : lines) painter.show(line);
    };
    if (!painter.nothingShows()) {
        if (!style.shadowColor.isClear())
            show(Point{box.x() + style.shadowOffset.width, y + style.shadowOffset.height}, style.shadowColor);
        show(Point{box.x(), y}, style.color);
    }
    cairo_restore(cr_);
    g_object_unref(layout);
    return size;
}

TextDrawn Graphics::drawLayout(PangoLayout* layout, Point origin, const Color& color) {
    if (!layout || color.isClear()) return {};
    GlyphPainter painter(cr_);
    if (painter.nothingShows()) return {};
    // Line by line, only those that meet the clip: a frame of a long text
    // shapes nothing it does not show.
    const std::vector<PlacedLine> lines = linesShown(layout, painter, origin, true);
    const TextDrawn drawn = painter.check(lines);
    if (drawn.leftOut != TextDrawn::LeftOut::Nothing) return drawn;
    cairo_save(cr_);
    setSource(color);
    for (const PlacedLine& line : lines) painter.show(line);
    cairo_restore(cr_);
    return drawn;
}

bool Graphics::reachesClip(const Rect& r) const {
    const Bounds box = carried(Bounds{r.minX(), r.minY(), r.maxX(), r.maxY()},
                               [&](double* x, double* y) { cairo_user_to_device(cr_, x, y); });
    return clipOnDevice(cr_).meets(box);
}

TextSize Graphics::drawText(std::string_view text, const Rect& box, const Font& font, const Color& color,
                            TextAlignment alignment) {
    TextStyle style;
    style.font = font;
    style.color = color;
    style.alignment = alignment;
    return drawText(text, box, style);
}

}  // namespace kest
