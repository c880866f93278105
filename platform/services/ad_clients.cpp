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
std::optional<OfferWallConfig> g_wallConfig;  // under g_mutex
std::atomic<int> g_wallFetches{0};
}  // namespace

void BannerAdClient::setTestFill(bool fill, std::string text) {
    std::lock_guard lock(g_mutex);
    g_bannerFill = fill;
    g_bannerText = std::move(text);
}

void BannerAdClient::request(std::function<void(bool, const std::string&)> done) {
    // Counted before the callback check, so a request with no callback still counts.
    ++requests_;
    bool fill;
    std::string text;
    {
        // Fill and text are copied under the lock so the posted callback does not race a later
        // setTestFill.
        std::lock_guard lock(g_mutex);
        fill = g_bannerFill;
        text = g_bannerText;
    }
    if (!done) return;
    // An unfilled answer always carries empty text, whatever text was set.
    MainQueue::async([done = std::move(done), fill, text] { done(fill, fill ? text : std::string()); });
}

OfferWallClient::OfferWallClient(std::string appId, std::string developerId, std::string appKey, std::string channel)
    : appId_(std::move(appId)),
      developerId_(std::move(developerId)),
      appKey_(std::move(appKey)),
      channel_(std::move(channel)) {}

void OfferWallClient::setTestFill(bool fill) { g_wallFill = fill; }

void OfferWallClient::open(std::function<void(int)> opened) {
    bool fill = g_wallFill;
    // open_ follows the fill flag, so close() after a failed open does nothing.
    open_ = fill;
    if (!fill) Log::info("offer wall: not installed");
    if (opened) MainQueue::async([opened = std::move(opened), fill] { opened(fill ? kOpened : kNotInstalled); });
}

void OfferWallClient::close(std::function<void()> closed) {
    if (!open_) return;
    open_ = false;
    // close() reports nothing when the wall was not open.
    if (closed) MainQueue::async(std::move(closed));
}

void OfferWallClient::configure(OfferWallConfig config) {
    // The app key is passed through Log::redact; the other ids are logged as given.
    Log::info("offer wall configured: app %s, developer %s, channel %s, key %s", config.appId.c_str(),
              config.developerId.c_str(), config.channel.c_str(), Log::redact(config.appKey).c_str());
    std::lock_guard lock(g_mutex);
    g_wallConfig = std::move(config);
}

std::optional<OfferWallConfig> OfferWallClient::configuration() {
    std::lock_guard lock(g_mutex);
    return g_wallConfig;
}

void OfferWallInitService::fetchStartupData() {
    // Counted even when the fetch returns early because no configuration exists yet.
    ++g_wallFetches;
    if (!OfferWallClient::configuration()) {
        Log::info("offer wall: start-up data asked for before the wall was configured");
        return;
    }
    Log::info("offer wall: not installed, no start-up data to fetch");
}

int OfferWallInitService::fetchCount() { return g_wallFetches; }

void OfferWallInitService::reset() {
    // Clears the counter and the stored configuration; the test fill flags are left as they are.
    g_wallFetches = 0;
    std::lock_guard lock(g_mutex);
    g_wallConfig.reset();
}

}  // namespace kest
