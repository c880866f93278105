#pragma once
// An image of a web page: the bytes a server sent, decoded as a raster image
// (see platform/ui/raster_image.h), and how a page fetches one.
//
// fetchWebImage() fetches a picture and decodes it on a thread of its own,
// counted as background work (BackgroundWork), so that neither the transfer
// nor the decoding holds the main thread; the main thread gets the decoded
// picture. A picture whose header claims more than RasterImage keeps, or
// more than is left of its page's budget of decoded pixels
// (PictureBudget), is refused from its header, before its pixels are
// decoded.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/http_client.h"
#include "platform/ui/raster_image.h"

namespace kest::web {

using WebImage = RasterImage;

// The bytes of decoded pixels a page's pictures may hold together, shared
// by the workers decoding them. Any thread.
class PictureBudget {
public:
    explicit PictureBudget(std::int64_t bytes) : left_(bytes) {}
    // Takes `bytes` from what is left; false, taking nothing, when they do
    // not fit.
    bool take(std::int64_t bytes);
    void giveBack(std::int64_t bytes) { left_ += bytes; }
    std::int64_t left() const { return left_.load(); }

private:
    std::atomic<std::int64_t> left_;
};

// One picture as it came.
struct FetchedWebImage {
    std::string url;                  // as asked for
    int status = 0;                   // the reply's HTTP status, 0 without one
    std::shared_ptr<WebImage> image;  // null when the reply failed, was over the bound or is no picture we keep
    bool overBudget = false;          // refused: its pixels would pass the page's budget
};

// Fetches `request` (its maxBodyBytes bounds the body) and decodes the reply
// on a new thread, then posts `done` to the main queue with the result.
// Setting `cancel` (from the main thread, say when the page goes) ends the
// transfer, and once it is set nothing is decoded or posted any more; the
// app's close does the same. `done` may still run after the cancel if it was
// posted before, so it holds its owner weakly and checks that the page it
// was for is still shown. With a `budget`, the picture's pixels are taken
// from it before they are decoded, and a picture they do not fit is
// refused (overBudget); the pixels stay taken while the page lasts. An SVG
// is rendered no larger than `svgMaxSide` pixels a side (the screen's size:
// it is never drawn larger), its own size kept for the layout.
void fetchWebImage(HttpRequest request, std::shared_ptr<std::atomic<bool>> cancel,
                   std::function<void(FetchedWebImage)> done, std::shared_ptr<PictureBudget> budget = {},
                   int svgMaxSide = RasterImage::kMaxSide);

}  // namespace kest::web
