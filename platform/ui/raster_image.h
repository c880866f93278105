#pragma once
// A raster image: PNG, JPEG, GIF's first frame or SVG decoded from bytes or a
// file into a premultiplied ARGB cairo surface at its natural size (1 pixel
// = 1 point; an SVG is drawn at its intrinsic size). It can be scaled to a
// size and encoded as JPEG at a quality. Immutable once made; the decoding
// and encoding calls may run on any thread, drawing is on the main thread.
//
// A picture is refused by the size its header gives, before any of its
// pixels is decoded: a few bytes claiming 20000 x 20000 pixels cost what
// their header costs, never the gigabytes the pixels would take.

#include <cstdint>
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
    // The longest side of an image this class makes, in pixels, and so the
    // most bytes (4 a pixel) one holds.
    static constexpr int kMaxSide = 4096;
    static constexpr std::int64_t kMaxBytes = std::int64_t{kMaxSide} * kMaxSide * 4;

    // Null when the bytes are no image we can decode, or an empty image, or
    // one with a side above kMaxSide pixels. A raster picture (PNG, JPEG,
    // GIF and the others gdk-pixbuf reads) is refused as soon as its header
    // gives such a size, before its pixels are decoded or their memory taken
    // (XPM and XBM, text formats, give their size only once read whole; their
    // text bounds their pixels). Any thread.
    static std::shared_ptr<RasterImage> decode(std::string_view bytes);
    // As decode(), but `admit` is asked first, with the picture's size in
    // pixels as its header (or an SVG's document) gives it, before any pixel
    // is decoded or its memory taken; false refuses the picture (null).
    // Called on the decoding thread, at most once.
    using Admit = std::function<bool(int width, int height)>;
    static std::shared_ptr<RasterImage> decode(std::string_view bytes, const Admit& admit);
    // The bytes decoded at width x height pixels, stretched to fill them: a
    // raster picture is scaled down as it is read (a JPEG decoded smaller
    // where libjpeg can), an SVG is rendered at that size. Null as decode()
    // and for a side above kMaxSide. Any thread.
    static std::shared_ptr<RasterImage> decodeAt(std::string_view bytes, int width, int height);
    // The file's bytes decoded; null when it cannot be read or decoded.
    static std::shared_ptr<RasterImage> fromFile(const std::filesystem::path& file);

    // What decode() did so far in this process, counted on every thread
    // (for tests and measurements).
    struct DecodeCounts {
        std::uint64_t headers = 0;          // raster headers read for their size
        std::uint64_t refusedByHeader = 0;  // of those, refused for their size before any pixel
        std::uint64_t pixelsDecoded = 0;  // pixels the decoders delivered (every row of every pass), an SVG's rendered
    };
    static DecodeCounts decodeCounts();

    // Called on the decoding thread with the size a raster header gives,
    // before that picture is refused or its pixels are decoded. Tests watch
    // (and hold) decoding with it; null (the default) for none. Set it while
    // nothing decodes.
    using HeaderObserver = std::function<void(int width, int height)>;
    static void setHeaderObserver(HeaderObserver observer);

    // A transparent image of `points` at `scale` pixels a point, drawn by
    // `draw` in points. Null for a side below 1 or above kMaxSide pixels.
    static std::shared_ptr<RasterImage> drawn(Size points, double scale, const std::function<void(Graphics&)>& draw);

    explicit RasterImage(cairo_surface_t* surface);  // takes ownership
    ~RasterImage();
    RasterImage(const RasterImage&) = delete;
    RasterImage& operator=(const RasterImage&) = delete;

    int width() const;
    int height() const;
    cairo_surface_t* surface() const { return surface_; }

    // The image stretched to width x height pixels (smooth filter); null for
    // a size below 1 or above kMaxSide.
    std::shared_ptr<RasterImage> scaledTo(int width, int height) const;

    // JPEG bytes at a quality from 0.0 (smallest) to 1.0 (best), clamped;
    // transparent parts come out white. Empty on failure.
    std::string jpegData(double quality) const;
    // PNG bytes, transparency kept. Empty on failure.
    std::string pngData() const;

private:
    // A decoder's surface as a picture; null for none or a failed one.
    static std::shared_ptr<RasterImage> decoded(cairo_surface_t* surface);

    cairo_surface_t* surface_;
};

}  // namespace kest
