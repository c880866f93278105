#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kest {

// The banner advert client. There is no advert network here: a request never
// fills unless a test said so. The answer arrives on the main queue.
class BannerAdClient {
public:
    explicit BannerAdClient(std::string placement = {}) : placement_(std::move(placement)) {}

    // `done(filled, adText)`.
    void request(std::function<void(bool filled, const std::string& text)> done);
    int requestCount() const { return requests_; }

    // Test hook: later requests fill with `text` (an empty optional text: never fill).
    static void setTestFill(bool fill, std::string text = "Test advert");

private:
    std::string placement_;
    int requests_ = 0;
};

// The ids the offer-wall service knows the application by.
struct OfferWallConfig {
    std::string appId, developerId, appKey, channel;
};

// The offer-wall client: opening the wall reports a result code and, after an
// open, a close. No offer-wall service is installed here: every open reports
// kNotInstalled (the service's "could not open" code) unless a test fills it.
class OfferWallClient {
public:
    static constexpr int kNotInstalled = 0;  // the wall could not open
    static constexpr int kOpened = 1;

    OfferWallClient(std::string appId, std::string developerId, std::string appKey, std::string channel);

    // Reports `opened(result)` on the main queue: kNotInstalled or kOpened.
    void open(std::function<void(int result)> opened);
    // Closes an open wall: reports `closed()` on the main queue. Nothing
    // happens (and nothing is reported) when the wall is not open.
    void close(std::function<void()> closed);
    bool isOpen() const { return open_; }
    const std::string& appId() const { return appId_; }

    // The process-wide set-up made at launch; nullopt before it.
    static void configure(OfferWallConfig config);
    static std::optional<OfferWallConfig> configuration();

    static void setTestFill(bool fill);

private:
    std::string appId_, developerId_, appKey_, channel_;
    bool open_ = false;
};

// The offer wall's start-up service: made once at launch to fetch the wall's
// start-up data and released at once. Without an installed service the fetch
// only notes that there is nothing to fetch.
class OfferWallInitService {
public:
    void fetchStartupData();
    // Fetches made in the process (tests).
    static int fetchCount();
    // Forgets the fetches and the client's configuration (tests).
    static void reset();
};

}  // namespace kest
