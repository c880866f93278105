#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

typedef struct _cairo_surface cairo_surface_t;

namespace kest {

// A vector image loaded from an SVG file. Immutable once loaded.
class Image {
public:
    struct Impl;
    explicit Image(std::string name, std::shared_ptr<Impl> impl);

    const std::string& name() const { return name_; }
    // Natural size in points.
    double width() const;
    double height() const;

    // The image rendered at a size in device pixels, as an ARGB surface
    // owned and cached by the image (a few sizes are kept). Null on failure.
    cairo_surface_t* raster(int pixelWidth, int pixelHeight) const;

private:
    std::string name_;
    std::shared_ptr<Impl> impl_;
};

// Finds images by the names screens use. "btn_menu.png" is looked up as
// images/btn_menu.svg among the resources; names with a "-568" or "@2x"
// suffix fall back to the plain name. Loaded images are cached. A missing
// image yields nullptr and is logged once per name.
// Main thread only (the cache and the rasteriser are not shared across threads).
class ImageLoader {
public:
    static std::shared_ptr<const Image> named(std::string_view name);

    // The SVG file an image name resolves to, if any.
    static std::optional<std::filesystem::path> pathFor(std::string_view name);

    // Extra folder searched before the resources (tests).
    static void addSearchDirectory(const std::filesystem::path& dir);

    // Drops every cached image and the "missing" log memory.
    static void clearCache();

    // Number of names reported missing so far (each counted once).
    static int missingCount();
};

}  // namespace kest
