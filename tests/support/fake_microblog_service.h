#pragma once
// A loopback fake of the microblog's status API ("statuses/update.json") on
// 127.0.0.1, so the share composer's posts travel over real HTTP. Usage:
//
//   FakeMicroblogService weibo;         // started, KEST_INFO_WeiboApiHost -> baseUrl()
//   weibo.setMode(FakeMicroblogService::Mode::HttpError);
//   ... the composer posts ...
//   weibo.statuses()                    // the "status" of each post, in order
//   weibo.tokens()                      // the "access_token" sent in each body
//
// A post answers {"id": <n>, "text": <status>} (HTTP 200). Switches: HTTP 500
// with {"error_code": 10001, "error": "system error"}; hang until released
// (or the service stops); garbage (200 with a body that is no JSON); token
// rejected (HTTP 400 {"error_code": 21332, "error": "expired_token"}). The
// destructor lets held requests go and removes the environment setting.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "tests/support/hang_gate.h"
#include "tests/support/loopback_server.h"

namespace kest {

class FakeMicroblogService : public LoopbackServer {
public:
    enum class Mode { Normal, HttpError, Hang, Garbage, TokenRejected };
    static constexpr const char* kStatusPath = "/statuses/update.json";

    FakeMicroblogService();
    ~FakeMicroblogService() override;

    void setMode(Mode mode);
    // Mode::Hang: lets waiting requests through.
    void release(int count = 1) { gate_.release(count); }
    void releaseAll() { gate_.releaseAll(); }
    bool waitForHeld(std::size_t count, double maxSeconds = kHangGuardSeconds) const {
        return gate_.waitForHeld(count, maxSeconds);
    }

    // The "status" of every post received (also those answered with a failure).
    std::vector<std::string> statuses() const;
    // The "access_token" of every post received.
    std::vector<std::string> tokens() const;

private:
    mutable std::mutex mutex_;
    Mode mode_ = Mode::Normal;
    std::vector<std::string> statuses_;
    std::vector<std::string> tokens_;
    HangGate gate_;
};

}  // namespace kest
