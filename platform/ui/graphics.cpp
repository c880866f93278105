#include "platform/ui/graphics.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/ui/image_loader.h"
#include "platform/ui/raster_image.h"

namespace kest {

namespace {

// How the current transform maps user space onto device pixels.
struct DeviceMapping {
    cairo_matrix_t m;

    // Rectangles stay upright, unmirrored rectangles: their edges can be put
    // on whole device pixels.
    bool upright() const { return std::fabs(m.xy) < 1e-12 && std::fabs(m.yx) < 1e-12 && m.xx > 0 && m.yy > 0; }
    // Device pixels per user unit along the user's x and y axes.
    double perUnitX() const { return std::hypot(m.xx, m.yx); }
    double perUnitY() const { return std::hypot(m.xy, m.yy); }
};

DeviceMapping deviceMapping(cairo_t* cr) {
    DeviceMapping d;
    cairo_get_matrix(cr, &d.m);
    return d;
}

// Whole device pixels along one axis: [begin, end).
struct PixelRun {
    int begin = 0;
    int end = 0;
    int length() const { return end - begin; }
};

// The pixel edge nearest a device coordinate, halves going up. Every piece
// rounds its edges this one way, so two that meet in points meet in pixels.
int pixelEdge(double device) { return int(std::floor(std::clamp(device, -1e8, 1e8) + 0.5 + 1e-7)); }

// The pixels between two device coordinates once both are on pixel edges:
// at least one, so nothing with a size rounds away.
PixelRun pixelRun(double from, double to) {
    PixelRun run{pixelEdge(std::min(from, to)), pixelEdge(std::max(from, to))};
    run.end = std::max(run.end, run.begin + 1);
    return run;
}

// `r` in whole device pixels under an upright mapping.
std::array<PixelRun, 2> pixelRect(const DeviceMapping& d, const Rect& r) {
    return {pixelRun(d.m.xx * r.minX() + d.m.x0, d.m.xx * r.maxX() + d.m.x0),
            pixelRun(d.m.yy * r.minY() + d.m.y0, d.m.yy * r.maxY() + d.m.y0)};
}

// Adds `r` to the path, on whole device pixels where the mapping is upright.
void addPixelRect(cairo_t* cr, const Rect& r) {
    const DeviceMapping d = deviceMapping(cr);
    if (!d.upright()) {
        cairo_rectangle(cr, r.x(), r.y(), r.width(), r.height());
        return;
    }
    const auto [across, down] = pixelRect(d, r);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, across.begin, down.begin, across.length(), down.length());
    cairo_restore(cr);
}

}  // namespace

Graphics::Graphics(cairo_t* cr) : cr_(cr) {}

Graphics::~Graphics() = default;

void Graphics::save() {
    cairo_save(cr_);
    savedAlpha_.push_back(alpha_);
}

void Graphics::restore() {
    if (savedAlpha_.empty()) return;  // unbalanced restore: ignore
    cairo_restore(cr_);
    alpha_ = savedAlpha_.back();
    savedAlpha_.pop_back();
}

void Graphics::translate(double dx, double dy) { cairo_translate(cr_, dx, dy); }

void Graphics::scale(double sx, double sy) {
    if (sx != 0 && sy != 0) cairo_scale(cr_, sx, sy);
}

void Graphics::clipToRect(const Rect& r) { clipToRoundedRect(r, 0); }

void Graphics::clipToRoundedRect(const Rect& r, double radius) {
    roundedRectPath(r, radius, Edges::OnPixels);
    cairo_clip(cr_);
}

void Graphics::setAlpha(double alpha) { alpha_ *= std::clamp(alpha, 0.0, 1.0); }

double Graphics::alpha() const { return alpha_; }

void Graphics::beginLayer(double alpha) {
    layerAlpha_.push_back(alpha_ * std::clamp(alpha, 0.0, 1.0));
    save();
    alpha_ = 1;
    cairo_push_group(cr_);
}

void Graphics::endLayer() {
    if (layerAlpha_.empty()) return;
    double alpha = layerAlpha_.back();
    layerAlpha_.pop_back();
    cairo_pattern_t* group = cairo_pop_group(cr_);
    restore();
    cairo_set_source(cr_, group);
    cairo_paint_with_alpha(cr_, alpha);
    cairo_pattern_destroy(group);
}

void Graphics::concat(const Transform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr_, &m);
}

void Graphics::setSource(const Color& c) { cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a * alpha_); }

void Graphics::roundedRectPath(const Rect& r, double radius, Edges edges) {
    double w = std::max(0.0, r.width()), h = std::max(0.0, r.height());
    radius = std::clamp(radius, 0.0, std::min(w, h) / 2);
    cairo_new_path(cr_);
    if (radius <= 0) {
        if (edges == Edges::OnPixels && w > 0 && h > 0)
            addPixelRect(cr_, r);
        else
            cairo_rectangle(cr_, r.x(), r.y(), w, h);
        return;
    }
    double x0 = r.x(), y0 = r.y(), x1 = r.x() + w, y1 = r.y() + h;
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr_, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
    cairo_arc(cr_, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr_, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
}

void Graphics::fillRect(const Rect& r, const Color& c) { fillRoundedRect(r, 0, c); }

void Graphics::fillBottomPixelRow(const Rect& r, const Color& c) {
    if (r.isEmpty() || c.isClear()) return;
    const DeviceMapping d = deviceMapping(cr_);
    if (d.upright()) {
        const PixelRun across = pixelRun(d.m.xx * r.minX() + d.m.x0, d.m.xx * r.maxX() + d.m.x0);
        const int bottom = pixelEdge(d.m.yy * r.maxY() + d.m.y0);
        cairo_save(cr_);
        cairo_identity_matrix(cr_);
        cairo_rectangle(cr_, across.begin, bottom - 1, across.length(), 1);
        cairo_restore(cr_);
    } else {
        const double h = std::min(r.height(), 1 / std::max(d.perUnitY(), 1e-6));
        cairo_rectangle(cr_, r.minX(), r.maxY() - h, r.width(), h);
    }
    setSource(c);
    cairo_fill(cr_);
}

void Graphics::strokeRect(const Rect& r, const Color& c, double lineWidth) { strokeRoundedRect(r, 0, c, lineWidth); }

void Graphics::fillRoundedRect(const Rect& r, double radius, const Color& c) {
    if (r.isEmpty()) return;
    if (c.isPattern()) {
        save();
        clipToRoundedRect(r, radius);
        fillPattern(c.patternImage, r);
        restore();
        return;
    }
    if (c.isClear()) return;
    roundedRectPath(r, radius, Edges::OnPixels);
    setSource(c);
    cairo_fill(cr_);
}

void Graphics::strokeRoundedRect(const Rect& r, double radius, const Color& c, double lineWidth) {
    if (r.isEmpty() || c.isClear() || lineWidth <= 0) return;
    // Stroke inside the rectangle so that a 1-point border stays within the box.
    Rect inner = r.insetBy(lineWidth / 2, lineWidth / 2);
    roundedRectPath(inner, std::max(0.0, radius - lineWidth / 2), Edges::Exact);
    setSource(c);
    cairo_set_line_width(cr_, lineWidth);
    cairo_stroke(cr_);
}

void Graphics::fillEllipse(const Rect& r, const Color& c) {
    if (r.isEmpty() || c.isClear()) return;
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_translate(cr_, r.midX(), r.midY());
    cairo_scale(cr_, r.width() / 2, r.height() / 2);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_restore(cr_);
    setSource(c);
    cairo_fill(cr_);
}

void Graphics::drawLine(Point from, Point to, const Color& c, double lineWidth) {
    if (c.isClear() || lineWidth <= 0) return;
    cairo_new_path(cr_);
    cairo_move_to(cr_, from.x, from.y);
    cairo_line_to(cr_, to.x, to.y);
    setSource(c);
    cairo_set_line_width(cr_, lineWidth);
    cairo_stroke(cr_);
}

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
        pango_layout_set_height(layout, int(std::lround(box.height() * PANGO_SCALE)));
    }
    TextSize size = TextMetrics::layoutSize(layout, maxLines);
    double y = box.y();
    if (style.verticallyCentred) y += (box.height() - size.height) / 2;

    cairo_save(cr_);
    if (size.lines <= 1 && size.height > box.height()) {
        // A box lower than its one line still shows the whole line (centred
        // on the box); only the width limits it.
        double top = std::min(box.y(), y);
        cairo_rectangle(cr_, box.x(), top, box.width(), std::max(box.maxY(), y + size.height) - top);
    } else {
        cairo_rectangle(cr_, box.x(), box.y(), box.width(), box.height());
    }
    cairo_clip(cr_);
    if (maxLines > 0 && pango_layout_get_line_count(layout) > maxLines) {
        // Lines past the limit (wrapping without truncation) are cut off.
        cairo_rectangle(cr_, box.x(), y, box.width(), size.height);
        cairo_clip(cr_);
    }
    if (!style.shadowColor.isClear()) {
        cairo_move_to(cr_, box.x() + style.shadowOffset.width, y + style.shadowOffset.height);
        setSource(style.shadowColor);
        pango_cairo_show_layout(cr_, layout);
    }
    cairo_move_to(cr_, box.x(), y);
    setSource(style.color);
    pango_cairo_show_layout(cr_, layout);
    cairo_restore(cr_);
    g_object_unref(layout);
    return size;
}

TextSize Graphics::drawText(std::string_view text, const Rect& box, const Font& font, const Color& color,
                            TextAlignment alignment) {
    TextStyle style;
    style.font = font;
    style.color = color;
    style.alignment = alignment;
    return drawText(text, box, style);
}

namespace {

// Device pixels covered by a user-space extent, rounded up.
int devicePixels(cairo_t* cr, double w, double h, int* outH) {
    double dx = w, dy = h;
    cairo_user_to_device_distance(cr, &dx, &dy);
    *outH = std::max(1, int(std::ceil(std::fabs(dy) - 1e-6)));
    return std::max(1, int(std::ceil(std::fabs(dx) - 1e-6)));
}

// One axis of an image drawn in three parts, start cap, middle and end cap:
// the length of the raster of the whole image, and the parts' edges in that
// raster and in the destination's pixels (counted from its start).
struct AxisParts {
    int rasterLength = 1;
    std::array<int, 4> source{};
    std::array<int, 4> destination{};
};

// The whole image stretched over `length` pixels, drawn at that size.
AxisParts wholeAxis(int length) { return AxisParts{length, {0, 0, length, length}, {0, 0, length, length}}; }

// Lays out one axis of an image `imageLength` points long with caps of
// `startCap` and `endCap` points, drawn at `pixelsPerPoint` into `length`
// pixels. The caps are copied pixel for pixel from a raster of the whole
// image at about that scale and the middle takes the rest, so the corners
// keep their shape. Every part with a source keeps at least a pixel; when
// the caps would leave the middle none, they shrink in proportion (the
// raster is drawn smaller). With no caps, or no middle between them, the
// whole image stretches.
AxisParts layoutAxis(double imageLength, double startCap, double endCap, double pixelsPerPoint, int length) {
    startCap = std::clamp(startCap, 0.0, imageLength);
    endCap = std::clamp(endCap, 0.0, imageLength - startCap);
    const double middle = imageLength - startCap - endCap;
    if ((startCap == 0 && endCap == 0) || middle <= 0) return wholeAxis(length);
    auto edgesAt = [&](int raster) {
        return std::array<int, 4>{0, int(std::lround(startCap * raster / imageLength)),
                                  int(std::lround((imageLength - endCap) * raster / imageLength)), raster};
    };
    auto capsOf = [](const std::array<int, 4>& e) { return e[1] + e[3] - e[2]; };
    auto complete = [&](int raster) {
        const auto e = edgesAt(raster);
        return (startCap == 0 || e[1] > 0) && e[2] > e[1] && (endCap == 0 || e[3] > e[2]);
    };
    auto fits = [&](int raster) { return complete(raster) && capsOf(edgesAt(raster)) < length; };

    const int natural = std::max(1, int(std::lround(imageLength * pixelsPerPoint)));
    int raster = natural;
    while (!complete(raster) && raster < 4 * natural + 8) ++raster;
    if (!fits(raster)) {
        const int larger = raster;
        raster = std::clamp(int(raster * double(length - 1) / std::max(1, capsOf(edgesAt(raster)))), 1, larger);
        while (raster > 1 && !fits(raster)) --raster;
        while (raster + 1 < larger && fits(raster + 1)) ++raster;
        if (!fits(raster)) return wholeAxis(length);  // too short for three parts
    }
    const auto e = edgesAt(raster);
    return AxisParts{raster, e, {0, e[1], length - (e[3] - e[2]), length}};
}

// One axis laid out as layoutAxis does, over a grid of `grid` pixels that
// stands for the destination's `length`: the destination itself, or a
// shorter grid when the raster, or with `gridLimit` the grid, would be longer
// than its limit. The shorter grid is laid out as for a smaller scale, the
// caps keeping their share, and stretched back over the destination.
struct AxisPlan {
    AxisParts parts;
    int grid = 1;
};

AxisPlan planAxis(double imageLength, double startCap, double endCap, double pixelsPerPoint, int length,
                  int rasterLimit, int gridLimit) {
    AxisPlan plan{layoutAxis(imageLength, startCap, endCap, pixelsPerPoint, length), length};
    double factor = 1;
    // Each turn shrinks the factor by at least the raster's excess; a few
    // are enough for the rounding of the caps to settle.
    for (int turn = 0; turn < 8 && (plan.parts.rasterLength > rasterLimit || plan.grid > gridLimit); ++turn) {
        factor *= std::min(double(rasterLimit) / std::max(rasterLimit, plan.parts.rasterLength),
                           double(gridLimit) / std::max(gridLimit, plan.grid));
        if (turn > 0) factor *= 0.99;
        plan.grid = std::clamp(int(length * factor), 1, gridLimit);
        plan.parts = layoutAxis(imageLength, startCap, endCap, pixelsPerPoint * factor, plan.grid);
    }
    if (plan.parts.rasterLength > rasterLimit) {
        plan.grid = std::min({length, rasterLimit, gridLimit});
        plan.parts = wholeAxis(plan.grid);
    }
    return plan;
}

// The plan's parts with their destination edges stretched from its grid
// over `length` pixels.
AxisParts stretchedOver(const AxisPlan& plan, int length) {
    AxisParts parts = plan.parts;
    if (plan.grid == length) return parts;
    for (int& edge : parts.destination) edge = int(std::lround(double(edge) * length / plan.grid));
    parts.destination[3] = length;
    return parts;
}

// Paints the nine parts of `raster` laid out by `across` and `down`, the
// destination's top-left corner at device pixel (x, y). The context's matrix
// is the identity: each part fills whole pixels with no soft edge, and two
// parts share the edge between them.
void paintParts(cairo_t* cr, cairo_surface_t* raster, const AxisParts& across, const AxisParts& down, int x, int y,
                double alpha) {
    for (int row = 0; row < 3; ++row) {
        const int sy = down.source[row], sh = down.source[row + 1] - sy;
        const int dy = y + down.destination[row], dh = down.destination[row + 1] - down.destination[row];
        if (sh <= 0 || dh <= 0) continue;
        for (int col = 0; col < 3; ++col) {
            const int sx = across.source[col], sw = across.source[col + 1] - sx;
            const int dx = x + across.destination[col], dw = across.destination[col + 1] - across.destination[col];
            if (sw <= 0 || dw <= 0) continue;
            // Sample only inside the part, so that it does not blend with
            // its neighbours in the raster where it is stretched.
            cairo_surface_t* part = cairo_surface_create_for_rectangle(raster, sx, sy, sw, sh);
            cairo_pattern_t* pattern = cairo_pattern_create_for_surface(part);
            cairo_matrix_t m;
            cairo_matrix_init_scale(&m, double(sw) / dw, double(sh) / dh);
            cairo_matrix_translate(&m, -dx, -dy);
            cairo_pattern_set_matrix(pattern, &m);
            cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
            if (sw == dw && sh == dh) cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
            cairo_save(cr);
            cairo_rectangle(cr, dx, dy, dw, dh);
            cairo_clip(cr);
            cairo_set_source(cr, pattern);
            cairo_paint_with_alpha(cr, alpha);
            cairo_restore(cr);
            cairo_pattern_destroy(pattern);
            cairo_surface_destroy(part);
        }
    }
}

// Paints the whole of `surface` stretched over `dst` in user space.
void paintSurface(cairo_t* cr, cairo_surface_t* surface, const Rect& dst, double alpha) {
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    if (dst.width() <= 0 || dst.height() <= 0 || w <= 0 || h <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, dst.x(), dst.y(), dst.width(), dst.height());
    cairo_clip(cr);
    cairo_translate(cr, dst.x(), dst.y());
    cairo_scale(cr, dst.width() / w, dst.height() / h);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

}  // namespace

bool Graphics::drawImage(std::string_view name, const Rect& r, const EdgeInsets& caps) {
    if (r.isEmpty() || alpha_ <= 0) return false;
    auto image = ImageLoader::named(name);
    return image && drawImage(*image, r, caps);
}

bool Graphics::drawImage(const Image& image, const Rect& r, const EdgeInsets& caps) {
    if (r.isEmpty() || alpha_ <= 0 || image.width() <= 0 || image.height() <= 0) return false;
    const DeviceMapping device = deviceMapping(cr_);
    const bool upright = device.upright();
    // The destination in device pixels: its own pixels when upright, else
    // a grid of its size in pixels that the transform then carries.
    auto gridLength = [](double pixels) { return std::max(1, int(std::lround(std::min(pixels, 1e8)))); };
    std::array<PixelRun, 2> place{PixelRun{0, gridLength(r.width() * device.perUnitX())},
                                  PixelRun{0, gridLength(r.height() * device.perUnitY())}};
    if (upright) place = pixelRect(device, r);
    const auto [across, down] = place;
    // No raster is drawn longer than the image allows: past that, the
    // picture is drawn from the largest one, scaled. A turned picture is
    // put together in a grid of no more than that either.
    const int limit = image.maxRasterSide();
    const int gridLimit = upright ? std::numeric_limits<int>::max() : limit;
    const AxisPlan h =
        planAxis(image.width(), caps.left, caps.right, device.perUnitX(), across.length(), limit, gridLimit);
    const AxisPlan v =
        planAxis(image.height(), caps.top, caps.bottom, device.perUnitY(), down.length(), limit, gridLimit);
    cairo_surface_t* raster = image.raster(h.parts.rasterLength, v.parts.rasterLength);
    if (!raster) return false;
    if (upright) {
        cairo_save(cr_);
        cairo_identity_matrix(cr_);
        paintParts(cr_, raster, stretchedOver(h, across.length()), stretchedOver(v, down.length()), across.begin,
                   down.begin, alpha_);
        cairo_restore(cr_);
        return true;
    }
    // Turned or mirrored: the parts are put together first and drawn as one
    // picture, so that no seam shows between them.
    cairo_surface_t* whole = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, h.grid, v.grid);
    const bool made = cairo_surface_status(whole) == CAIRO_STATUS_SUCCESS;
    if (made) {
        cairo_t* wholeCr = cairo_create(whole);
        paintParts(wholeCr, raster, h.parts, v.parts, 0, 0, 1);
        cairo_destroy(wholeCr);
        paintSurface(cr_, whole, r, alpha_);
    }
    cairo_surface_destroy(whole);
    return made;
}

bool Graphics::drawImageVisiblePart(const std::shared_ptr<const Image>& image, const Rect& r, VisiblePartCache* cache) {
    if (!image || r.isEmpty() || alpha_ <= 0 || image->width() <= 0 || image->height() <= 0) return false;
    double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
    cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
    const Rect shown = r.intersection(Rect{cx0, cy0, cx1 - cx0, cy1 - cy0});
    if (shown.isEmpty() || !r.intersects(Rect{cx0, cy0, cx1 - cx0, cy1 - cy0})) return false;
    double ax = 1, ay = 0, bx = 0, by = 1;
    cairo_user_to_device_distance(cr_, &ax, &ay);
    cairo_user_to_device_distance(cr_, &bx, &by);
    const double perPointX = std::hypot(ax, ay), perPointY = std::hypot(bx, by);
    if (cache && cache->raster && cache->image == image && cache->imageRect == r &&
        std::fabs(cache->pixelsPerPointX - perPointX) < 1e-9 && std::fabs(cache->pixelsPerPointY - perPointY) < 1e-9 &&
        cache->userRect.contains(shown)) {
        paintSurface(cr_, cache->raster->surface(), cache->userRect, alpha_);
        return true;
    }
    // Widen the part to whole device pixels, so the raster lands on the pixel grid.
    double x0 = shown.minX(), y0 = shown.minY(), x1 = shown.maxX(), y1 = shown.maxY();
    cairo_user_to_device(cr_, &x0, &y0);
    cairo_user_to_device(cr_, &x1, &y1);
    const double dx0 = std::floor(std::min(x0, x1)), dy0 = std::floor(std::min(y0, y1));
    const double dx1 = std::ceil(std::max(x0, x1)), dy1 = std::ceil(std::max(y0, y1));
    x0 = dx0, y0 = dy0, x1 = dx1, y1 = dy1;
    cairo_device_to_user(cr_, &x0, &y0);
    cairo_device_to_user(cr_, &x1, &y1);
    const Rect placed{std::min(x0, x1), std::min(y0, y1), std::fabs(x1 - x0), std::fabs(y1 - y0)};
    const double sx = image->width() / r.width(), sy = image->height() / r.height();
    const Rect part{(placed.x() - r.x()) * sx, (placed.y() - r.y()) * sy, placed.width() * sx, placed.height() * sy};
    auto raster = image->rasterPart(part, int(dx1 - dx0), int(dy1 - dy0));
    if (!raster) return false;
    paintSurface(cr_, raster->surface(), placed, alpha_);
    if (cache) *cache = VisiblePartCache{image, r, placed, perPointX, perPointY, std::move(raster)};
    return true;
}

bool Graphics::fillPattern(std::string_view imageName, const Rect& r) {
    if (r.isEmpty() || alpha_ <= 0) return false;
    auto image = ImageLoader::named(imageName);
    if (!image || image->width() <= 0 || image->height() <= 0) return false;
    int ph = 0;
    int pw = devicePixels(cr_, image->width(), image->height(), &ph);
    cairo_surface_t* surface = image->raster(pw, ph);
    if (!surface) return false;
    cairo_save(cr_);
    cairo_new_path(cr_);
    addPixelRect(cr_, r);  // the tiles meet what lies beside them on whole pixels
    cairo_clip(cr_);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, pw / image->width(), ph / image->height());
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(cr_, pattern);
    cairo_paint_with_alpha(cr_, alpha_);
    cairo_pattern_destroy(pattern);
    cairo_restore(cr_);
    return true;
}

}  // namespace kest
