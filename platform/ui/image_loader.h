#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace kest {

class RasterImage;

// An image loaded from an SVG file (drawn sharp at any size) or a raster
// image (PNG, JPEG, GIF) from a file or bytes. Immutable once loaded, apart
// from the rasters it keeps.
//
// Rasters: raster() keeps each size it draws (up to eight per image; a
// ninth drops the others) for the frames that follow. They are drawn for the
// screen's scale of the moment, and at a large scale one full-screen picture
// takes about 20 MB a size. When the scale changes, the window host calls
// ImageLoader::releaseRasters(), which lets go of every raster of every live
// image, whatever scale drew it (the next frame draws again the few it
// needs); the window host then hands the freed memory back to the system.
//
// Images may be made, copied and freed on any thread; raster() and the
// drawing calls run on the main thread.
class Image {
public:
    struct Impl;
    explicit Image(std::string name, std::shared_ptr<Impl> impl);

    const std::string& name() const { return name_; }
    // Natural size in points.
    double width() const;
    double height() const;

    // The longest side raster() draws: kMaxSvgRasterSide pixels for an SVG,
    // RasterImage::kMaxSide (4096) for a raster image. Graphics::drawImage
    // draws a larger picture from a raster no longer than this, scaled.
    static constexpr int kMaxSvgRasterSide = 8192;
    int maxRasterSide() const;

    // The image rendered at a size in device pixels, stretched to fill it
    // edge to edge whatever its aspect, as an ARGB surface owned and kept by
    // the image (see Rasters above): valid until the image draws a ninth
    // size, ImageLoader::releaseRasters() runs or the image is freed. Null on
    // failure or for a side above maxRasterSide(). Main thread only.
    cairo_surface_t* raster(int pixelWidth, int pixelHeight) const;
    // A copy of the image drawn at a size in pixels, to scale or encode
    // (RasterImage::jpegData). Null on failure.
    std::shared_ptr<RasterImage> bitmap(int pixelWidth, int pixelHeight) const;
    // The part `part` of the image (in its own points) drawn into a new
    // raster of pixelWidth x pixelHeight pixels. An SVG is drawn for that
    // part alone, so memory follows the pixel size whatever the scale. Not
    // cached. Null for an empty part or a size above kMaxSvgRasterSide pixels.
    std::shared_ptr<RasterImage> rasterPart(Rect part, int pixelWidth, int pixelHeight) const;

    // An image of decoded raster bytes (its natural size in points is its
    // size in pixels). Null when the bytes are no image.
    static std::shared_ptr<const Image> fromBytes(std::string_view bytes, std::string name = {});
    static std::shared_ptr<const Image> fromRaster(std::shared_ptr<RasterImage> raster, std::string name = {});

private:
    std::string name_;
    std::shared_ptr<Impl> impl_;
};

// Finds images by the names screens use. "btn_menu.png" is looked up as
// images/btn_menu.svg among the resources; names with a "-568" or "@2x"
// suffix fall back to the plain name. When no SVG is found, a raster file of
// exactly that name ("picked-1.jpg") is looked for in the same folders. Loaded images are cached. A missing
// image yields nullptr and is logged once per name, as does an SVG that
// gives itself no size (neither a width and height nor a view box; it
// could not be scaled to any), with a line saying so.
// Main thread only (the cache and the rasteriser are not shared across threads).
class ImageLoader {
public:
    static std::shared_ptr<const Image> named(std::string_view name);

    // The file (SVG, else raster) an image name resolves to, if any.
    static std::optional<std::filesystem::path> pathFor(std::string_view name);

    // Extra folder searched before the resources (tests).
    static void addSearchDirectory(const std::filesystem::path& dir);

    // Drops every cached image and the "missing" log memory.
    static void clearCache();

    // Number of names reported missing so far (each counted once).
    static int missingCount();

    // Lets go of the rasters every live image keeps (Image::raster), those
    // of images made from bytes or bitmaps included. The window host calls
    // it when the screen's scale changes; the next frame draws again what it
    // shows.
    static void releaseRasters();
    // Bytes held by the rasters the live images keep (4 a pixel, rows
    // padded as cairo pads them).
    static std::size_t cachedRasterBytes();
};

}  // namespace kest
