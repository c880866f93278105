/*
 * Renders a view tree into a cairo ARGB32 image surface that the Renderer owns, then reads pixels
 * from it or writes it as PNG. render() clears the surface, sets the point-to-pixel scale and the
 * origin, and hands the root to drawView. drawView recurses through the tree. Around each view it
 * saves and restores the Graphics state, or opens and closes a layer for partial alpha, so
 * transforms and clips stay with their subtree. renderToPng chains construction, render and
 * writePng.
 */
#include "platform/ui/renderer.h"

#include <cairo.h>

#include <cmath>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/ui/graphics.h"
#include "platform/ui/view.h"

namespace kest {

// A non-positive scale becomes 1. Each side is rounded and is at least one pixel: 320 x 568 at
// scale 2 gives 640 x 1136.
Renderer::Renderer(Size size, double scale) : scale_(scale > 0 ? scale : 1) {
    int w = std::max(1, int(std::lround(size.width * scale_)));
    int h = std::max(1, int(std::lround(size.height * scale_)));
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
}

Renderer::~Renderer() { cairo_surface_destroy(surface_); }

int Renderer::pixelWidth() const { return cairo_image_surface_get_width(surface_); }
int Renderer::pixelHeight() const { return cairo_image_surface_get_height(surface_); }

unsigned Renderer::pixel(int x, int y) const {
    // Coordinates outside the surface give 0.
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return 0;
    // Flushed so that drawing still pending in cairo is present in the data read below.
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    int stride = cairo_image_surface_get_stride(surface_);
    return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
}

void Renderer::render(View& root) {
    cairo_t* cr = cairo_create(surface_);
    // SOURCE replaces every pixel with opaque black whatever was there before; OVER is then
    // restored for normal compositing.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_scale(cr, scale_, scale_);
    Rect frame = root.displayFrame();
    // Shifts the drawing so the root frame's origin lands at the surface's top-left corner.
    cairo_translate(cr, -frame.x(), -frame.y());
    {
        Graphics g(cr);
        drawView(g, root);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
}

namespace {

// True when `r` (in the current user space) lies wholly outside the clip.
bool outsideClip(cairo_t* cr, const Rect& r) {
    double x0, y0, x1, y1;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    // A rectangle that only touches the clip's edge counts as outside.
    return r.maxX() <= x0 || r.maxY() <= y0 || r.minX() >= x1 || r.minY() >= y1;
}

}  // namespace

void Renderer::drawView(Graphics& g, View& view) {
    if (view.isHidden()) return;
    double alpha = view.displayAlpha();
    if (alpha <= 0) return;
    Rect frame = view.displayFrame();
    Transform transform = view.displayTransform();
    // Culling is skipped for transformed views, because a rotation or scale can bring a frame that
    // lies outside the clip into view.
    if (transform.isIdentity() && outsideClip(g.cairo(), frame)) return;

    // Below full alpha, the view and its subtree are drawn into one layer, which is then
    // composited at that alpha.
    bool layered = alpha < 1;
    if (layered)
        g.beginLayer(alpha);
    else
        g.save();

    if (!transform.isIdentity()) {
        // Applies the transform about the frame's centre and then moves back by half the size,
        // ending at the frame's top-left in transformed space.
        g.translate(frame.midX(), frame.midY());
        g.concat(transform);
        g.translate(-frame.width() / 2, -frame.height() / 2);
    } else {
        g.translate(frame.x(), frame.y());
    }
    Rect bounds = view.bounds();
    // The bounds keep their origin but take the displayed frame's size.
    bounds.size = frame.size;
    // Shifting by the bounds origin makes content at bounds.x appear at the frame's left edge.
    g.translate(-bounds.x(), -bounds.y());
    g.setBox(bounds);

    double radius = view.cornerRadius();
    if (view.clipsToBounds()) {
        if (radius > 0)
            g.clipToRoundedRect(bounds, radius);
        else
            g.clipToRect(bounds);
    }
    const Color& background = view.backgroundColor();
    if (!background.isClear()) g.fillRoundedRect(bounds, radius, background);

    view.draw(g, bounds);

    // Copy: drawing must not be disturbed by a view changing the tree.
    std::vector<ViewPtr> subviews = view.subviews();
    for (const ViewPtr& sub : subviews) drawView(g, *sub);

    // The border is stroked after the subviews, so it lies on top of them.
    if (view.borderWidth() > 0) g.strokeRoundedRect(bounds, radius, view.borderColor(), view.borderWidth());

    // Closes whatever was opened above, keeping the state stack balanced for the parent.
    if (layered)
        g.endLayer();
    else
        g.restore();
}

bool Renderer::writePng(const std::filesystem::path& file) const {
    cairo_status_t status = cairo_surface_write_to_png(surface_, file.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        Log::error("cannot write %s: %s", file.c_str(), cairo_status_to_string(status));
        return false;
    }
    return true;
}

bool Renderer::renderToPng(View& root, const std::filesystem::path& file, double scale) {
    Renderer renderer(root.displayFrame().size, scale);
    renderer.render(root);
    return renderer.writePng(file);
}

}  // namespace kest
