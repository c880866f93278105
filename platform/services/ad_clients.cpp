#include "platform/services/ad_clients.h"

#include <atomic>
#include <mutex>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"

namespace kest {

namespace {
std::mutex g_mutex;
bool g_bannerFill = false;
std::string g_bannerText;
std::atomic<bool> g_wallFill{false};
}  // namespace

void BannerAdClient::setTestFill(bool fill, std::string text) {
    std::lock_guard lock(g_mutex);
    g_bannerFill = fill;
    g_bannerText = std::move(text);
}

void BannerAdClient::request(std::function<void(bool, const std::string&)> done) {
    ++requests_;
    bool fill;
    std::string text;
    {
        std::lock_guard lock(g_mutex);
        fill = g_bannerFill;
        text = g_bannerText;
    }
    if (!done) return;
    MainQueue::async([done = std::move(done), fill, text] { done(fill, fill ? text : std::string()); });
}

OfferWallClient::OfferWallClient(std::string appId, std::string developerId, std::string appKey,
                                 std::string channel)
    : appId_(std::move(appId)), developerId_(std::move(developerId)), appKey_(std::move(appKey)),
      channel_(std::move(channel)) {}

void OfferWallClient::setTestFill(bool fill) { g_wallFill = fill; }

void OfferWallClient::open(std::function<void(int)> opened) {
    bool fill = g_wallFill;
    open_ = fill;
    if (!fill) Log::info("offer wall: nothing to show");
    if (opened) MainQueue::async([opened = std::move(opened), fill] { opened(fill ? 1 : 0); });
}

void OfferWallClient::close(std::function<void()> closed) {
    if (!open_) return;
    open_ = false;
    if (closed) MainQueue::async(std::move(closed));
}

}  // namespace kest
