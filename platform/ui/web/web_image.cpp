#include "platform/ui/web/web_image.h"

#include <utility>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"

namespace kest::web {

void fetchWebImage(HttpRequest request, std::shared_ptr<std::atomic<bool>> cancel,
                   std::function<void(FetchedWebImage)> done) {
    BackgroundWork::detach(
        "web image", [request = std::move(request), cancel = std::move(cancel), done = std::move(done)]() mutable {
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
            const bool whole = response.ok() && !response.tooLarge &&
                               (request.maxBodyBytes == 0 || response.body.size() <= request.maxBodyBytes);
            if (stopped()) return;
            if (whole) fetched.image = WebImage::decode(response.body);
            std::string().swap(response.body);
            if (stopped()) return;
            MainQueue::async(
                [done = std::move(done), fetched = std::move(fetched)]() mutable { done(std::move(fetched)); });
        });
}

}  // namespace kest::web
