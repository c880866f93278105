/*
 * Fetches one picture on a detached background worker, reads its size from the header and decodes
 * its pixels only when they are small, then posts the result to the main queue; a cancel or the
 * app's close, checked before the transfer, after it and after the decode, stops it from posting
 * anything.
 */
#include "platform/ui/web/web_image.h"

#include <utility>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"

namespace kest::web {

void fetchWebImage(HttpRequest request, std::shared_ptr<std::atomic<bool>> cancel,
                   std::function<void(FetchedWebImage)> done) {
    BackgroundWork::detach(
        "web image", [request = std::move(request), cancel = std::move(cancel), done = std::move(done)]() mutable {
            // `cancel` may be null, so only the app's close stops that fetch.
            auto stopped = [&] { return (cancel && cancel->load()) || BackgroundWork::isClosing(); };
            if (stopped()) return;
            HttpTransferControl control;
            control.cancel = cancel;
            control.connectTimeoutSeconds = request.timeoutSeconds;  // as a plain request's
            control.lowSpeedBytesPerSecond = 0;
            HttpResponse response = HttpClient::transfer(request, control);
            FetchedWebImage fetched;
            fetched.url = request.url;
            fetched.status = response.status;
            // A maxBodyBytes of 0 means no bound; with a bound of 1000, a 1200-byte body is not
            // whole and is not decoded.
            const bool whole = response.ok() && !response.tooLarge &&
                               (request.maxBodyBytes == 0 || response.body.size() <= request.maxBodyBytes);
            if (stopped()) return;
            bool sized = false;  // the header gave a size we keep
            if (whole)
                // Decoded only when small: the header read once either way.
                fetched.image = RasterImage::decode(response.body, [&](int width, int height) {
                    fetched.width = width;
                    fetched.height = height;
                    sized = true;
                    // The product is taken in 64 bits so it cannot overflow; 512 x 512 x 4 =
                    // 1048576 is decoded, 513 x 512 is not.
                    return std::int64_t{width} * height * 4 <= kDecodedWhenFetched;
                });
            // Without a size from the header, `bytes` stays null, which tells `done` the picture
            // failed.
            if (sized) fetched.bytes = std::make_shared<const std::string>(std::move(response.body));
            std::string().swap(response.body);
            if (stopped()) return;
            MainQueue::async(
                [done = std::move(done), fetched = std::move(fetched)]() mutable { done(std::move(fetched)); });
        });
}

}  // namespace kest::web
