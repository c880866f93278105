#pragma once
// An image of a web page: the bytes a server sent, decoded as a raster image
// (see platform/ui/raster_image.h), and how a page fetches one.
//
// fetchWebImage() fetches a picture on a thread of its own, counted as
// background work (BackgroundWork), and reads its size from its header, so
// that neither the transfer nor the header holds the main thread; the main
// thread gets the picture's bytes and its size, and decodes nothing (a
// page's pixels are decoded at the size drawn: web/page_pictures.h). A
// small picture, kDecodedWhenFetched bytes of pixels or fewer at its own
// size, comes decoded at that size too, as it is most often drawn. A
// picture whose header claims more than RasterImage keeps is refused.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/http_client.h"
#include "platform/ui/raster_image.h"

namespace kest::web {

using WebImage = RasterImage;

// The most bytes of pixels a picture comes decoded with (512 x 512 px).
constexpr std::int64_t kDecodedWhenFetched = 1 << 20;

// One picture as it came.
struct FetchedWebImage {
    std::string url;  // as asked for
    int status = 0;   // the reply's HTTP status, 0 without one
    // Null when the reply failed, was over the bound or is no picture we keep.
    std::shared_ptr<const std::string> bytes;
    int width = 0, height = 0;        // the picture's own size, in pixels
    std::shared_ptr<WebImage> image;  // decoded at that size when small, else null
};

// Fetches `request` (its maxBodyBytes bounds the body) and reads the
// reply's header on a new thread, then posts `done` to the main queue with
// the result. Setting `cancel` (from the main thread, say when the page
// goes) ends the transfer, and once it is set nothing is posted any more;
// the app's close does the same. `done` may still run after the cancel if it
// was posted before, so it holds its owner weakly and checks that the page
// it was for is still shown.
void fetchWebImage(HttpRequest request, std::shared_ptr<std::atomic<bool>> cancel,
                   std::function<void(FetchedWebImage)> done);

}  // namespace kest::web
