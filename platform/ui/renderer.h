#pragma once

#include <filesystem>

#include "platform/ui/geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace kest {

class Graphics;
class View;

// Draws a view tree into an ARGB pixel surface (2 pixels per point by
// default) and writes it as PNG. Main thread only.
//
// Each visible view (not hidden, alpha above 0) is drawn at its frame,
// transformed about its centre, clipped to its bounds when it clips (with its
// corner radius), filled with its background colour, then its own content
// (View::draw), then its subviews bottom to top, then its border. A view with
// alpha below 1 is composited as one layer. Views wholly outside the current
// clip are skipped.
class Renderer {
public:
    // A surface for a root of `size` points at `scale` pixels per point.
    explicit Renderer(Size size = Size{320, 568}, double scale = 2);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Clears the surface to `background` and draws `root` with its frame's
    // origin at the surface's top-left corner.
    void render(View& root);

    cairo_surface_t* surface() const { return surface_; }
    int pixelWidth() const;
    int pixelHeight() const;
    double scale() const { return scale_; }
    // ARGB32 pixel at (x, y) in pixels, 0xAARRGGBB (premultiplied).
    unsigned pixel(int x, int y) const;

    bool writePng(const std::filesystem::path& file) const;

    // Draws one view and its subtree into `g`, whose origin is the view's
    // superview's bounds origin.
    static void drawView(Graphics& g, View& view);

    // One-shot: renders `root` at its own size and writes the PNG.
    static bool renderToPng(View& root, const std::filesystem::path& file, double scale = 2);

private:
    cairo_surface_t* surface_ = nullptr;
    double scale_;
};

}  // namespace kest
