/*
 * Loads named images and keeps their rasters. ImageLoader::named resolves a name to a file through
 * pathFor, which tries each stem from candidateStems as an SVG in the search folders, then the
 * resources, and only then the exact raster name. load turns the file into an Image whose Impl
 * holds an rsvg handle or a decoded bitmap plus its natural size. Image::raster draws and keeps
 * sizes per image on the main thread. Every Impl registers itself in liveImages for its whole
 * life, so releaseRasters and cachedRasterBytes can reach the rasters of cached images and of
 * images made from bytes. Two process-wide structures, each behind its own mutex, hold the name
 * cache and the live set.
 */
#include "platform/ui/image_loader.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/raster_image.h"

namespace kest {

namespace {

// The sizes one image keeps before a new one drops them.
constexpr std::size_t kRastersKept = 8;

using Rasters = std::map<std::pair<int, int>, cairo_surface_t*>;

// Each kept surface holds one cairo reference taken when it was stored, so destroying here
// balances it. Clearing leaves the map empty for the next size.
void destroyRasters(Rasters& rasters) {
    for (auto& [key, surface] : rasters) cairo_surface_destroy(surface);
    rasters.clear();
}

}  // namespace

// Exactly one of handle and bitmap is set. width and height are the natural size in points; every
// raster divides by them, so load and fromRaster only build an Impl with both above zero.
struct Image::Impl {
    RsvgHandle* handle = nullptr;         // an SVG image
    std::shared_ptr<RasterImage> bitmap;  // or a raster one
    double width = 0;
    double height = 0;
    Rasters rasters;  // main thread only

    Impl();
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
};

namespace {

// Every live image, so that ImageLoader::releaseRasters reaches the rasters
// of those made from bytes as well as those the loader cached. Images are
// made and freed on any thread, under the lock; their rasters change on the
// main thread only.
struct LiveImages {
    std::mutex mutex;
    std::set<Image::Impl*> images;
};

LiveImages& liveImages() {
    // Never deleted, so images freed while the process exits still find the set and its mutex.
    static LiveImages* live = new LiveImages;  // lives for the whole process
    return *live;
}

}  // namespace

Image::Impl::Impl() {
    std::lock_guard lock(liveImages().mutex);
    liveImages().images.insert(this);
}

Image::Impl::~Impl() {
    {
        // Once out of the set, releaseRasters no longer reaches this one.
        std::lock_guard lock(liveImages().mutex);
        liveImages().images.erase(this);
    }
    // The rasters are only touched after leaving the set, so releaseRasters cannot reach them
    // while they are destroyed.
    destroyRasters(rasters);
    if (handle) g_object_unref(handle);
}

Image::Image(std::string name, std::shared_ptr<Impl> impl) : name_(std::move(name)), impl_(std::move(impl)) {}

double Image::width() const { return impl_->width; }
double Image::height() const { return impl_->height; }

// For a raster image, raster() goes through RasterImage::scaledTo, so the cap of RasterImage
// applies rather than the SVG one.
int Image::maxRasterSide() const { return impl_->bitmap ? RasterImage::kMaxSide : kMaxSvgRasterSide; }

cairo_surface_t* Image::raster(int pixelWidth, int pixelHeight) const {
    const int limit = maxRasterSide();
    // A zero, negative or oversized side yields null before anything is cached, so no entry ever
    // has such a key.
    if (pixelWidth <= 0 || pixelHeight <= 0 || pixelWidth > limit || pixelHeight > limit) return nullptr;
    auto key = std::make_pair(pixelWidth, pixelHeight);
    auto found = impl_->rasters.find(key);
    if (found != impl_->rasters.end()) return found->second;
    // Kept sizes are dropped all at once, not one by one: with eight sizes kept, a request for a
    // ninth destroys all eight and the map then holds only the new one.
    if (impl_->rasters.size() >= kRastersKept) destroyRasters(impl_->rasters);
    cairo_surface_t* surface = nullptr;
    if (impl_->bitmap) {
        std::shared_ptr<RasterImage> scaled = impl_->bitmap->scaledTo(pixelWidth, pixelHeight);
        if (!scaled) return nullptr;
        // The scaled RasterImage is released on return, so an extra reference keeps its surface
        // alive inside the map until destroyRasters.
        surface = cairo_surface_reference(scaled->surface());
    } else {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
        cairo_t* cr = cairo_create(surface);
        // Stretched to fill the pixels exactly: a viewport of another shape
        // would keep the aspect and leave part-covered rows or columns at
        // the edges.
        cairo_scale(cr, pixelWidth / impl_->width, pixelHeight / impl_->height);
        RsvgRectangle viewport{0, 0, impl_->width, impl_->height};
        GError* error = nullptr;
        // A failed render still stores the surface, so that size stays cached as drawn and is not
        // retried until the rasters are released.
        if (!rsvg_handle_render_document(impl_->handle, cr, &viewport, &error)) {
            Log::error("image %s could not be drawn: %s", name_.c_str(), error ? error->message : "?");
            if (error) g_error_free(error);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    impl_->rasters.emplace(key, surface);
    return surface;
}

// A raster image asks its own bitmap for the size directly. An SVG draws (or reuses) the kept
// raster, takes a new reference for the RasterImage that wraps it, and asks that for the same
// size.
std::shared_ptr<RasterImage> Image::bitmap(int pixelWidth, int pixelHeight) const {
    if (impl_->bitmap) return impl_->bitmap->scaledTo(pixelWidth, pixelHeight);
    cairo_surface_t* surface = raster(pixelWidth, pixelHeight);
    if (!surface) return nullptr;
    return std::make_shared<RasterImage>(cairo_surface_reference(surface))->scaledTo(pixelWidth, pixelHeight);
}

// The SVG side limit is used for both kinds of image here.
std::shared_ptr<RasterImage> Image::rasterPart(Rect part, int pixelWidth, int pixelHeight) const {
    if (part.isEmpty() || pixelWidth <= 0 || pixelHeight <= 0 || pixelWidth > kMaxSvgRasterSide ||
        pixelHeight > kMaxSvgRasterSide)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, pixelWidth / part.width(), pixelHeight / part.height());
    // Scale first, then translate, so the part's origin lands on pixel 0,0: part {10, 10, 20, 20}
    // into 40 x 40 pixels scales by 2, and point 10 maps to pixel 0 and point 30 to pixel 40.
    cairo_translate(cr, -part.x(), -part.y());
    if (impl_->bitmap) {
        // Maps the image's points onto the bitmap's pixels; for an image from fromRaster both
        // sizes are equal, so the factor is 1.
        cairo_scale(cr, impl_->width / impl_->bitmap->width(), impl_->height / impl_->bitmap->height());
        cairo_set_source_surface(cr, impl_->bitmap->surface(), 0, 0);
        cairo_paint(cr);
    } else {
        RsvgRectangle viewport{0, 0, impl_->width, impl_->height};
        GError* error = nullptr;
        if (!rsvg_handle_render_document(impl_->handle, cr, &viewport, &error)) {
            Log::error("image %s could not be drawn: %s", name_.c_str(), error ? error->message : "?");
            if (error) g_error_free(error);
        }
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    // The RasterImage is handed the reference from cairo_image_surface_create; nothing of this
    // surface is kept in the image.
    return std::make_shared<RasterImage>(surface);
}

std::shared_ptr<const Image> Image::fromBytes(std::string_view bytes, std::string name) {
    return fromRaster(RasterImage::decode(bytes), std::move(name));
}

// The natural size in points is the decoded size in pixels. A null raster, as from undecodable
// bytes, yields null.
std::shared_ptr<const Image> Image::fromRaster(std::shared_ptr<RasterImage> raster, std::string name) {
    if (!raster) return nullptr;
    auto impl = std::make_shared<Image::Impl>();
    impl->width = raster->width();
    impl->height = raster->height();
    impl->bitmap = std::move(raster);
    return std::make_shared<Image>(std::move(name), std::move(impl));
}

namespace {

struct Cache {
    std::mutex mutex;
    // Name to loaded image, and names already found missing, so a missing name is searched and
    // logged only once until clearCache.
    std::unordered_map<std::string, std::shared_ptr<const Image>> images;
    std::set<std::string> missing;
    std::vector<std::filesystem::path> searchDirs;
};

Cache& cache() {
    static Cache* c = new Cache;  // lives for the whole process
    return *c;
}

// "btn_menu@2x.png" -> ["btn_menu@2x", "btn_menu"]; "bg-568@2x.png" ->
// ["bg-568@2x", "bg-568", "bg"]. Names holding a path separator or ".." find nothing.
std::vector<std::string> candidateStems(std::string_view name) {
    std::vector<std::string> stems;
    std::string stem(name);
    if (stem.empty() || stem.find('/') != std::string::npos || stem.find('\\') != std::string::npos ||
        stem.find("..") != std::string::npos)
        return stems;
    // Only the first matching extension is removed; a name with another ending is kept whole as
    // the first stem.
    for (std::string_view ext : {".png", ".PNG", ".jpg", ".jpeg", ".svg", ".gif"}) {
        if (endsWith(stem, ext)) {
            stem.resize(stem.size() - ext.size());
            break;
        }
    }
    stems.push_back(stem);
    // "@2x" is removed before "-568h" or "-568" is checked, so those suffixes are only found under
    // "@2x" or at the end.
    if (endsWith(stem, "@2x")) {
        stem.resize(stem.size() - 3);
        stems.push_back(stem);
    }
    if (endsWith(stem, "-568h")) {
        stem.resize(stem.size() - 5);
        stems.push_back(stem);
    } else if (endsWith(stem, "-568")) {
        stem.resize(stem.size() - 4);
        stems.push_back(stem);
    }
    return stems;
}

bool isRasterName(std::string_view name) {
    // Lower-cased, so "PHOTO.JPG" counts as a raster name.
    std::string n = toLower(name);
    return endsWith(n, ".png") || endsWith(n, ".jpg") || endsWith(n, ".jpeg") || endsWith(n, ".gif");
}

std::shared_ptr<const Image> load(const std::string& name, const std::filesystem::path& file) {
    // Any extension other than exactly ".svg" goes to the raster decoder.
    if (file.extension() != ".svg") {
        auto image = Image::fromRaster(RasterImage::fromFile(file), name);
        if (!image) Log::error("image %s cannot be decoded", file.c_str());
        return image;
    }
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(file.c_str(), &error);
    if (!handle) {
        Log::error("image %s: %s", file.c_str(), error ? error->message : "cannot be read");
        if (error) g_error_free(error);
        return nullptr;
    }
    // At 72 dpi one point is one pixel, so lengths in physical units turn into natural sizes in
    // points.
    rsvg_handle_set_dpi(handle, 72);
    auto impl = std::make_shared<Image::Impl>();
    impl->handle = handle;
    gdouble w = 0, h = 0;
    // The negated comparisons also catch a NaN size.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle, &w, &h) || !(w > 0) || !(h > 0)) {
        // No width/height attributes: use the view box.
        gboolean hasW = FALSE, hasH = FALSE, hasViewBox = FALSE;
        RsvgLength lw{}, lh{};
        RsvgRectangle viewBox{};
        rsvg_handle_get_intrinsic_dimensions(handle, &hasW, &lw, &hasH, &lh, &hasViewBox, &viewBox);
        w = hasViewBox ? viewBox.width : 0;
        h = hasViewBox ? viewBox.height : 0;
    }
    // Every raster divides by the natural size: an image without one is
    // refused as an unreadable one is.
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) {
        Log::error("image %s has no size (neither a width and height nor a view box)", file.c_str());
        return nullptr;
    }
    impl->width = w;
    impl->height = h;
    return std::make_shared<Image>(name, std::move(impl));
}

}  // namespace

std::optional<std::filesystem::path> ImageLoader::pathFor(std::string_view name) {
    std::vector<std::filesystem::path> dirs;
    {
        std::lock_guard lock(cache().mutex);
        // The folders are copied under the lock and searched after it, so file system calls never
        // hold the cache lock.
        dirs = cache().searchDirs;
    }
    auto find = [&dirs](const std::string& file) -> std::optional<std::filesystem::path> {
        for (const auto& dir : dirs) {
            std::error_code ec;
            if (std::filesystem::is_regular_file(dir / file, ec)) return dir / file;
        }
        // When no search folder has the file, the answer is whatever Paths::resource gives for it
        // under images/.
        return Paths::resource("images/" + file);
    };
    const std::vector<std::string> stems = candidateStems(name);
    for (const std::string& stem : stems) {
        if (auto found = find(stem + ".svg")) return found;
    }
    // A raster file of exactly that name (candidateStems refused names with a path).
    if (!stems.empty() && isRasterName(name)) return find(std::string(name));
    return std::nullopt;
}

std::shared_ptr<const Image> ImageLoader::named(std::string_view name) {
    std::string key(name);
    {
        std::lock_guard lock(cache().mutex);
        auto found = cache().images.find(key);
        if (found != cache().images.end()) return found->second;
        if (cache().missing.count(key)) return nullptr;
    }
    std::shared_ptr<const Image> image;
    // Loading runs outside the lock, so two threads may load the same name at once.
    if (auto file = pathFor(name)) image = load(key, *file);
    std::lock_guard lock(cache().mutex);
    if (!image) {
        if (cache().missing.insert(key).second) Log::info("image not found: %s", key.c_str());
        return nullptr;
    }
    // emplace keeps an entry another call stored meanwhile; this call still returns the image it
    // loaded itself.
    cache().images.emplace(key, image);
    return image;
}

void ImageLoader::addSearchDirectory(const std::filesystem::path& dir) {
    std::lock_guard lock(cache().mutex);
    cache().searchDirs.push_back(dir);
}

// The search folders stay. Images held elsewhere stay alive and keep their rasters.
void ImageLoader::clearCache() {
    std::lock_guard lock(cache().mutex);
    cache().images.clear();
    cache().missing.clear();
}

int ImageLoader::missingCount() {
    std::lock_guard lock(cache().mutex);
    return int(cache().missing.size());
}

void ImageLoader::releaseRasters() {
    std::lock_guard lock(liveImages().mutex);
    // Frees every kept surface of every live image, whatever scale drew it; the next raster() call
    // draws its size again.
    for (Image::Impl* image : liveImages().images) destroyRasters(image->rasters);
}

std::size_t ImageLoader::cachedRasterBytes() {
    std::lock_guard lock(liveImages().mutex);
    std::size_t bytes = 0;
    for (const Image::Impl* image : liveImages().images)
        for (const auto& [size, surface] : image->rasters)
            bytes += std::size_t(cairo_image_surface_get_stride(surface)) *
                     std::size_t(cairo_image_surface_get_height(surface));
    return bytes;
}

}  // namespace kest
