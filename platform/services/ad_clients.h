#pragma once

#include <functional>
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

// The offer-wall client: opening the wall reports a result code (0 = failed
// to open, as always here unless a test fills it) and, after an open, a close.
class OfferWallClient {
public:
    OfferWallClient(std::string appId, std::string developerId, std::string appKey, std::string channel);

    // Reports `opened(result)` on the main queue: 0 when the wall could not open.
    void open(std::function<void(int result)> opened);
    // Closes an open wall: reports `closed()` on the main queue.
    void close(std::function<void()> closed);
    bool isOpen() const { return open_; }
    const std::string& appId() const { return appId_; }

    static void setTestFill(bool fill);

private:
    std::string appId_, developerId_, appKey_, channel_;
    bool open_ = false;
};

}  // namespace kest
