/*
 * Keeps each page picture's encoded bytes and its decoded pixels at drawn sizes within budget_.
 * pictureAt() picks the best pixels held and queues decodes. startDecodes() hands up to
 * kMaxDecodes of them to background workers, whose results return on the main queue to decoded().
 * decoded() files them through keep() and makeRoom() and asks for at most one pending redraw.
 * beginFrame() advances frame_, which marks the pixels in use and shields them from eviction.
 * alive_ lets queued callbacks see that this object is gone.
 */
#include "platform/ui/web/page_pictures.h"

#include <algorithm>
#include <atomic>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/raster_image.h"

namespace kest::web {

namespace {

// Four bytes a pixel, computed in 64 bits so large sides cannot overflow an int: 1000 x 1000 gives
// 4,000,000.
std::int64_t bytesOf(int width, int height) { return std::int64_t{width} * height * 4; }

}  // namespace

PagePictures::PagePictures(std::int64_t budgetBytes, std::function<void()> redraw)
    : budget_(budgetBytes), redraw_(std::move(redraw)) {}

// Callbacks already queued find the flag false, or the pointer expired, and skip touching this.
PagePictures::~PagePictures() { *alive_ = false; }

void PagePictures::add(const std::string& url, std::shared_ptr<const std::string> bytes, int width, int height,
                       std::shared_ptr<RasterImage> pixels) {
    // operator[] creates the entry or overwrites it; pixels already held for the url are kept.
    Picture& picture = pictures_[url];
    // A picture counts as SVG when "<svg" appears in its first 1024 bytes.
    picture.vector = bytes && bytes->substr(0, 1024).find("<svg") != std::string::npos;
    picture.bytes = std::move(bytes);
    picture.width = width;
    picture.height = height;
    // keep()'s result is ignored: pixels that find no room are simply not held.
    if (pixels) keep(picture, pixels);
}

bool PagePictures::keep(Picture& picture, const std::shared_ptr<RasterImage>& raster) {
    const std::int64_t bytes = bytesOf(raster->width(), raster->height());
    if (!makeRoom(bytes)) return false;
    held_ += bytes;
    picture.pixels.push_back(Pixels{raster->width(), raster->height(), Image::fromRaster(raster), 0});
    return true;
}

bool PagePictures::naturalSize(const std::string& url, int& width, int& height) const {
    const auto found = pictures_.find(url);
    if (found == pictures_.end()) return false;
    width = found->second.width;
    height = found->second.height;
    return true;
}

const Image* PagePictures::pictureAt(const std::string& url, int width, int height) {
    const auto found = pictures_.find(url);
    if (found == pictures_.end() || width < 1 || height < 1) return nullptr;
    Picture& picture = found->second;
    // A raster picture drawn larger than its own size is drawn from its own
    // pixels, scaled up.
    if (!picture.vector && (width >= picture.width || height >= picture.height)) {
        width = picture.width;
        height = picture.height;
    }
    const std::pair<int, int> size{std::min(width, RasterImage::kMaxSide), std::min(height, RasterImage::kMaxSide)};
    width = size.first;
    height = size.second;
    // The held pixels closest above the size drawn, else the largest below.
    Pixels* best = nullptr;
    // Among pixels that cover the size, the narrowest wins; if none covers, the widest does. With
    // 100, 400 and 800 wide held and 300 asked, 400 is chosen.
    for (Pixels& p : picture.pixels) {
        const bool covers = p.width >= width && p.height >= height;
        const bool bestCovers = best && best->width >= width && best->height >= height;
        if (!best || (covers && (!bestCovers || p.width < best->width)) ||
            (!covers && !bestCovers && p.width > best->width))
            best = &p;
    }
    // Asked 300 x 300 with only 800 x 800 held, nothing fits: the 800 is still drawn while a 300 x
    // 300 decode is asked for.
    const bool fits = best && best->width >= width && best->height >= height && best->width <= 2 * width &&
                      best->height <= 2 * height;
    // No request after a failed decode, in the frame where pixels found no room, or for a size
    // already pending.
    if (!fits && !picture.failed && picture.refusedIn != frame_ &&
        std::find(picture.decoding.begin(), picture.decoding.end(), size) == picture.decoding.end()) {
        // Judged on the asked size alone; the log line appears once for the whole object.
        if (bytesOf(size.first, size.second) > budget_) {
            if (!refusedLogged_)
                Log::info("web view: a picture whose pixels pass the page's budget of %lld bytes not shown",
                          static_cast<long long>(budget_));
            refusedLogged_ = true;
        } else {
            picture.decoding.push_back(size);
            waiting_.push_back(Decode{url, size.first, size.second});
            startDecodes();
        }
    }
    if (!best) return nullptr;
    // Marking it drawn this frame keeps makeRoom() from evicting it until the next beginFrame().
    best->drawn = frame_;
    return best->image.get();
}

void PagePictures::startDecodes() {
    // The latest asked first: it is what the page shows now.
    while (decodes_ < kMaxDecodes && !waiting_.empty()) {
        Decode decode = std::move(waiting_.back());
        waiting_.pop_back();
        const auto found = pictures_.find(decode.url);
        if (found == pictures_.end()) continue;
        ++decodes_;
        std::weak_ptr<bool> alive = alive_;
        // The bytes' shared_ptr is captured, so the worker reads them without touching pictures_.
        BackgroundWork::detach("web picture", [alive, decode = std::move(decode), bytes = found->second.bytes, this] {
            // Only the main thread locks `alive`: here its end is enough.
            auto stopped = [&] { return alive.expired() || BackgroundWork::isClosing(); };
            if (stopped()) return;
            auto raster = RasterImage::decodeAt(*bytes, decode.width, decode.height);
            if (stopped()) return;
            MainQueue::async([alive, decode, raster = std::move(raster), this]() mutable {
                // Both the lock and the flag are checked: the pointer may have expired, or the
                // flag may have been set false by the destructor.
                auto a = alive.lock();
                if (a && *a) decoded(decode, std::move(raster));
            });
        });
    }
}

void PagePictures::decoded(const Decode& decode, std::shared_ptr<RasterImage> raster) {
    --decodes_;
    Picture& picture = pictures_[decode.url];
    // Clearing the pending size lets the same size be asked for again.
    std::erase(picture.decoding, std::pair{decode.width, decode.height});
    if (!raster) {
        picture.failed = true;
    } else if (!keep(picture, raster)) {
        // What shows fills the budget: asked again when the page is drawn again.
        picture.refusedIn = frame_;
    } else {
        // redrawAsked_ coalesces every decode that arrives before the queued redraw runs into one
        // call.
        if (!redrawAsked_) {
            redrawAsked_ = true;
            std::weak_ptr<bool> alive = alive_;
            MainQueue::async([alive, this] {
                auto a = alive.lock();
                if (!a || !*a) return;
                redrawAsked_ = false;
                if (redraw_) redraw_();
            });
        }
    }
    // The finished decode freed a slot, so the next waiting one can start.
    startDecodes();
}

bool PagePictures::makeRoom(std::int64_t bytes) {
    // Each round scans every held pixel and evicts the one drawn longest ago among those not drawn
    // this frame.
    while (held_ + bytes > budget_) {
        Picture* oldestPicture = nullptr;
        std::size_t oldest = 0;
        for (auto& [url, picture] : pictures_)
            for (std::size_t i = 0; i < picture.pixels.size(); ++i)
                if (picture.pixels[i].drawn < frame_ &&
                    (!oldestPicture || picture.pixels[i].drawn < oldestPicture->pixels[oldest].drawn)) {
                    oldestPicture = &picture;
                    oldest = i;
                }
        // Only pixels drawn this frame remain, so the bytes cannot fit and the caller's pixels are
        // not kept.
        if (!oldestPicture) return false;
        held_ -= bytesOf(oldestPicture->pixels[oldest].width, oldestPicture->pixels[oldest].height);
        oldestPicture->pixels.erase(oldestPicture->pixels.begin() + std::ptrdiff_t(oldest));
    }
    return true;
}

}  // namespace kest::web
