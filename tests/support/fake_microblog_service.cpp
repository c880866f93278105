/*
 * Each post is recorded (its status and its token, under the mutex) before the mode is read, so
 * statuses() and tokens() also list posts that were answered with a failure or are still held. A
 * post's id is its 1-based position in that record. The id is taken inside the same lock, so two
 * posts arriving together still get different ids. In Mode::Hang the handler thread waits in the
 * gate. The destructor releases the gate before stop(), so any handler waiting there can finish
 * first.
 */
#include "tests/support/fake_microblog_service.h"

#include <cstdlib>

#include "platform/foundation/value.h"

namespace kest {

FakeMicroblogService::FakeMicroblogService() : LoopbackServer(false) {
    server().Post(kStatusPath, [this](const httplib::Request& request, httplib::Response& response) {
        const std::string status = request.has_param("status") ? request.get_param_value("status") : "";
        Mode mode;
        std::size_t id;
        {
            std::lock_guard lock(mutex_);
            statuses_.push_back(status);
            tokens_.push_back(request.has_param("access_token") ? request.get_param_value("access_token") : "");
            // The mode is copied while the lock is held, so a setMode call during a held request
            // does not change that request's answer.
            mode = mode_;
            id = statuses_.size();
        }
        switch (mode) {
            // Once released, a held post falls through to the normal answer.
            case Mode::Hang: gate_.pass(); break;
            case Mode::HttpError:
                response.status = 500;
                response.set_content(R"({"error_code":10001,"error":"system error"})", "application/json");
                return;
            case Mode::Garbage: response.set_content("<html>not json", "text/html"); return;
            case Mode::TokenRejected:
                response.status = 400;
                response.set_content(R"({"error_code":21332,"error":"expired_token"})", "application/json");
                return;
            case Mode::Normal: break;
        }
        Value reply = Value::object();
        reply["id"] = id;
        reply["text"] = status;
        response.set_content(dumpJson(reply), "application/json");
    });
    start();
    ::setenv("KEST_INFO_WeiboApiHost", baseUrl().c_str(), 1);
}

FakeMicroblogService::~FakeMicroblogService() {
    gate_.releaseAll();
    stop();
    ::unsetenv("KEST_INFO_WeiboApiHost");
}

void FakeMicroblogService::setMode(Mode mode) {
    std::lock_guard lock(mutex_);
    mode_ = mode;
}

std::vector<std::string> FakeMicroblogService::statuses() const {
    std::lock_guard lock(mutex_);
    return statuses_;
}

std::vector<std::string> FakeMicroblogService::tokens() const {
    std::lock_guard lock(mutex_);
    return tokens_;
}

}  // namespace kest
