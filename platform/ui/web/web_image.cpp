#include "platform/ui/web/web_image.h"

#include <utility>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"

namespace kest::web {

bool PictureBudget::take(std::int64_t bytes) {
    std::int64_t left = left_.load();
    while (left >= bytes)
        if (left_.compare_exchange_weak(left, left - bytes)) return true;
    return false;
}

void fetchWebImage(HttpRequest request, std::shared_ptr<std::atomic<bool>> cancel,
                   std::function<void(FetchedWebImage)> done, std::shared_ptr<PictureBudget> budget, int svgMaxSide) {
    BackgroundWork::detach("web image", [request = std::move(request), cancel = std::move(cancel),
                                         done = std::move(done), budget = std::move(budget), svgMaxSide]() mutable {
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
        if (whole) {
            std::int64_t taken = 0;
            fetched.image = WebImage::decode(
                response.body,
                [&](int width, int height) {
                    const std::int64_t bytes = std::int64_t{width} * height * 4;
                    if (budget && !budget->take(bytes)) {
                        fetched.overBudget = true;
                        return false;
                    }
                    taken = bytes;
                    return true;
                },
                svgMaxSide);
            if (!fetched.image && budget) budget->giveBack(taken);
        }
        std::string().swap(response.body);
        if (stopped()) return;
        MainQueue::async(
            [done = std::move(done), fetched = std::move(fetched)]() mutable { done(std::move(fetched)); });
    });
}

}  // namespace kest::web
