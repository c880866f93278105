#include "platform/ui/web/contained_drawing.h"

#include <cairo.h>

#include <cmath>
#include <vector>

#include "platform/ui/graphics.h"

namespace kest::web {

namespace {

// The most pixels a layer may have: twice the phone's screen at the
// largest scale, 4 (1280 x 2272 pixels). A clip with a larger extent, which
// no window makes, draws nothing.
constexpr double kMaxLayerPixels = 2.0 * 1280 * 2272;

struct SurfaceRelease {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

// Where a surface's logical coordinates fall on its pixels.
struct DeviceTransform {
    double scaleX = 1, scaleY = 1, offsetX = 0, offsetY = 0;

    static DeviceTransform of(cairo_surface_t* s) {
        DeviceTransform t;
        cairo_surface_get_device_scale(s, &t.scaleX, &t.scaleY);
        cairo_surface_get_device_offset(s, &t.offsetX, &t.offsetY);
        return t;
    }
    void applyTo(cairo_surface_t* s) const {
        cairo_surface_set_device_scale(s, scaleX, scaleY);
        cairo_surface_set_device_offset(s, offsetX, offsetY);
    }
};

}  // namespace

struct ContainedDrawing::Impl {
    cairo_t* outer = nullptr;
    // The outer context's target, when the drawing goes straight onto its
    // pixels.
    cairo_surface_t* target = nullptr;
    // The surface and context the drawing uses, which alone take its errors.
    SurfacePtr surface;
    cairo_t* inner = nullptr;
    std::unique_ptr<Graphics> graphics;
    // A layer's pixels, and how its logical coordinates (those of the
    // outer context's target) fall on them.
    std::vector<unsigned char> layer;
    int layerWidth = 0, layerHeight = 0, layerStride = 0;
    DeviceTransform layerTransform;
    bool ended = false;
    std::string error;

    // A surface over the pixels of `target`, which takes the errors of what
    // is drawn on it; null when `target` keeps no pixels in memory.
    static SurfacePtr overPixelsOf(cairo_surface_t* target) {
        if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
        cairo_surface_flush(target);
        unsigned char* data = cairo_image_surface_get_data(target);
        if (!data) return nullptr;
        SurfacePtr s(cairo_image_surface_create_for_data(
            data, cairo_image_surface_get_format(target), cairo_image_surface_get_width(target),
            cairo_image_surface_get_height(target), cairo_image_surface_get_stride(target)));
        if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
        DeviceTransform::of(target).applyTo(s.get());
        return s;
    }

    // A surface over the layer's pixels.
    SurfacePtr overLayer() {
        SurfacePtr s(cairo_image_surface_create_for_data(layer.data(), CAIRO_FORMAT_ARGB32, layerWidth, layerHeight,
                                                         layerStride));
        layerTransform.applyTo(s.get());
        return s;
    }

    // Starts a layer over the logical rectangle [x0, x1) x [y0, y1) of the
    // outer context's target; false when it would be too large.
    bool startLayer(double x0, double y0, double x1, double y1) {
        const DeviceTransform device = DeviceTransform::of(cairo_get_group_target(outer));
        const double left = std::floor(x0 * device.scaleX), top = std::floor(y0 * device.scaleY);
        const double width = std::ceil(x1 * device.scaleX) - left, height = std::ceil(y1 * device.scaleY) - top;
        if (!(width >= 1 && height >= 1 && width * height <= kMaxLayerPixels)) return false;
        layerWidth = int(width);
        layerHeight = int(height);
        layerStride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, layerWidth);
        layer.assign(std::size_t(layerStride) * std::size_t(layerHeight), 0);
        layerTransform = DeviceTransform{device.scaleX, device.scaleY, -left, -top};
        surface = overLayer();
        return true;
    }
};

ContainedDrawing::ContainedDrawing(Graphics& outer, const Rect& box) : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    cairo_t* cr = outer.cairo();
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) return;
    d.outer = cr;
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    // The clip in the target's logical coordinates, where it is whole
    // pixels and as rectangles when it is only those.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    cairo_rectangle_list_t* rectangles = cairo_copy_clip_rectangle_list(cr);
    cairo_restore(cr);
    if (x1 > x0 && y1 > y0) {
        cairo_surface_t* target = cairo_get_group_target(cr);
        SurfacePtr straight = rectangles->status == CAIRO_STATUS_SUCCESS ? Impl::overPixelsOf(target) : SurfacePtr();
        if (straight) {
            d.target = target;
            d.surface = std::move(straight);
            d.inner = cairo_create(d.surface.get());
            for (int i = 0; i < rectangles->num_rectangles; ++i) {
                const cairo_rectangle_t& r = rectangles->rectangles[i];
                cairo_rectangle(d.inner, r.x, r.y, r.width, r.height);
            }
            cairo_clip(d.inner);
        } else if (d.startLayer(x0, y0, x1, y1)) {
            d.inner = cairo_create(d.surface.get());
        } else {
            d.error = "the clip is too large for a layer";
        }
    }
    cairo_rectangle_list_destroy(rectangles);
    if (!d.inner) return;
    cairo_set_matrix(d.inner, &ctm);
    cairo_set_antialias(d.inner, cairo_get_antialias(cr));
    cairo_set_tolerance(d.inner, cairo_get_tolerance(cr));
    d.graphics = std::make_unique<Graphics>(d.inner);
    d.graphics->setAlpha(outer.alpha());
    d.graphics->setBox(box);
}

ContainedDrawing::~ContainedDrawing() { end(); }

Graphics* ContainedDrawing::graphics() const { return impl_->graphics.get(); }

std::string ContainedDrawing::end() {
    Impl& d = *impl_;
    if (d.ended || !d.inner) {
        d.ended = true;
        return d.error;
    }
    d.ended = true;
    d.graphics.reset();
    cairo_status_t status = cairo_status(d.inner);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(d.surface.get());
    if (status != CAIRO_STATUS_SUCCESS) d.error = cairo_status_to_string(status);
    cairo_destroy(d.inner);
    d.inner = nullptr;
    cairo_surface_flush(d.surface.get());
    d.surface.reset();
    if (d.target) {
        cairo_surface_mark_dirty(d.target);
    } else {
        // The layer is laid on through a surface of its own: the one drawn
        // with may have failed, its pixels have not.
        SurfacePtr pixels = d.overLayer();
        cairo_save(d.outer);
        cairo_identity_matrix(d.outer);
        cairo_set_source_surface(d.outer, pixels.get(), 0, 0);
        cairo_paint(d.outer);
        cairo_restore(d.outer);
        cairo_surface_finish(pixels.get());
    }
    return d.error;
}

}  // namespace kest::web
