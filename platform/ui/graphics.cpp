#include "platform/ui/graphics.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/image_loader.h"
#include "platform/ui/raster_image.h"

namespace kest {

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

void Graphics::clipToRect(const Rect& r) {
    cairo_rectangle(cr_, r.x(), r.y(), std::max(0.0, r.width()), std::max(0.0, r.height()));
    cairo_clip(cr_);
}

void Graphics::clipToRoundedRect(const Rect& r, double radius) {
    roundedRectPath(r, radius);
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

void Graphics::roundedRectPath(const Rect& r, double radius) {
    double w = std::max(0.0, r.width()), h = std::max(0.0, r.height());
    radius = std::clamp(radius, 0.0, std::min(w, h) / 2);
    cairo_new_path(cr_);
    if (radius <= 0) {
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
    roundedRectPath(r, radius);
    setSource(c);
    cairo_fill(cr_);
}

void Graphics::strokeRoundedRect(const Rect& r, double radius, const Color& c, double lineWidth) {
    if (r.isEmpty() || c.isClear() || lineWidth <= 0) return;
    // Stroke inside the rectangle so that a 1-point border stays within the box.
    Rect inner = r.insetBy(lineWidth / 2, lineWidth / 2);
    roundedRectPath(inner, std::max(0.0, radius - lineWidth / 2));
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

void paintSurface(cairo_t* cr, cairo_surface_t* surface, const Rect& dst, double srcX, double srcY, double srcW,
                  double srcH, double alpha) {
    if (dst.width() <= 0 || dst.height() <= 0 || srcW <= 0 || srcH <= 0) return;
    // Sample only inside the source part, so that stretched slices of a
    // capped image do not blend with their neighbours at the seams.
    cairo_surface_t* part = cairo_surface_create_for_rectangle(surface, srcX, srcY, srcW, srcH);
    cairo_save(cr);
    cairo_rectangle(cr, dst.x(), dst.y(), dst.width(), dst.height());
    cairo_clip(cr);
    cairo_translate(cr, dst.x(), dst.y());
    cairo_scale(cr, dst.width() / srcW, dst.height() / srcH);
    cairo_set_source_surface(cr, part, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_surface_destroy(part);
}

}  // namespace

bool Graphics::drawImage(std::string_view name, const Rect& r, const EdgeInsets& caps) {
    if (r.isEmpty() || alpha_ <= 0) return false;
    auto image = ImageLoader::named(name);
    return image && drawImage(*image, r, caps);
}

bool Graphics::drawImage(const Image& image, const Rect& r, const EdgeInsets& caps) {
    if (r.isEmpty() || alpha_ <= 0 || image.width() <= 0 || image.height() <= 0) return false;
    if (caps.isZero()) {
        int ph = 0;
        int pw = devicePixels(cr_, r.width(), r.height(), &ph);
        cairo_surface_t* surface = image.raster(pw, ph);
        if (!surface) return false;
        paintSurface(cr_, surface, r, 0, 0, pw, ph, alpha_);
        return true;
    }
    // Nine parts: corners at natural size, edges and middle stretched.
    double iw = image.width(), ih = image.height();
    int ph = 0;
    int pw = devicePixels(cr_, iw, ih, &ph);
    cairo_surface_t* surface = image.raster(pw, ph);
    if (!surface) return false;
    double sx = pw / iw, sy = ph / ih;  // raster pixels per image point
    double l = std::min(caps.left, r.width() / 2), rt = std::min(caps.right, r.width() / 2);
    double t = std::min(caps.top, r.height() / 2), b = std::min(caps.bottom, r.height() / 2);
    double srcCols[4] = {0, caps.left, iw - caps.right, iw};
    double dstCols[4] = {r.x(), r.x() + l, r.maxX() - rt, r.maxX()};
    double srcRows[4] = {0, caps.top, ih - caps.bottom, ih};
    double dstRows[4] = {r.y(), r.y() + t, r.maxY() - b, r.maxY()};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            Rect dst{dstCols[col], dstRows[row], dstCols[col + 1] - dstCols[col], dstRows[row + 1] - dstRows[row]};
            double srcW = srcCols[col + 1] - srcCols[col], srcH = srcRows[row + 1] - srcRows[row];
            if (srcW <= 0 || srcH <= 0) continue;
            double x0 = std::round(srcCols[col] * sx), y0 = std::round(srcRows[row] * sy);
            double x1 = std::round(srcCols[col + 1] * sx), y1 = std::round(srcRows[row + 1] * sy);
            paintSurface(cr_, surface, dst, x0, y0, x1 - x0, y1 - y0, alpha_);
        }
    }
    return true;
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
        paintSurface(cr_, cache->raster->surface(), cache->userRect, 0, 0, cache->raster->width(),
                     cache->raster->height(), alpha_);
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
    paintSurface(cr_, raster->surface(), placed, 0, 0, raster->width(), raster->height(), alpha_);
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
    cairo_rectangle(cr_, r.x(), r.y(), r.width(), r.height());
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
