#pragma once
// A raster image: PNG, JPEG, GIF's first frame or SVG decoded from bytes or a
// file into a premultiplied ARGB cairo surface at its natural size (1 pixel
// = 1 point; an SVG is drawn at its intrinsic size). It can be scaled to a
// size and encoded as JPEG at a quality. Immutable once made; the decoding
// and encoding calls may run on any thread, drawing is on the main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

typedef struct _cairo_surface cairo_surface_t;

namespace kest {

class Graphics;
struct Size;

class RasterImage {
public:
    // Null when the bytes are no image we can decode, or an empty image, or
    // one with a side above 4096 pixels.
    static std::shared_ptr<RasterImage> decode(std::string_view bytes);
    // The file's bytes decoded; null when it cannot be read or decoded.
    static std::shared_ptr<RasterImage> fromFile(const std::filesystem::path& file);

    // A transparent image of `points` at `scale` pixels a point, drawn by
    // `draw` in points. Null for a side below 1 or above 4096 pixels.
    static std::shared_ptr<RasterImage> drawn(Size points, double scale, const std::function<void(Graphics&)>& draw);

    explicit RasterImage(cairo_surface_t* surface);  // takes ownership
    ~RasterImage();
    RasterImage(const RasterImage&) = delete;
    RasterImage& operator=(const RasterImage&) = delete;

    int width() const;
    int height() const;
    cairo_surface_t* surface() const { return surface_; }

    // The image stretched to width x height pixels (smooth filter); null for
    // a size below 1 or above 4096.
    std::shared_ptr<RasterImage> scaledTo(int width, int height) const;

    // JPEG bytes at a quality from 0.0 (smallest) to 1.0 (best), clamped;
    // transparent parts come out white. Empty on failure.
    std::string jpegData(double quality) const;
    // PNG bytes, transparency kept. Empty on failure.
    std::string pngData() const;

private:
    cairo_surface_t* surface_;
};

}  // namespace kest
