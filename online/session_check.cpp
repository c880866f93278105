/*
 * Runs a session check that may answer before or after checkSessionNow returns. Both callbacks
 * share a CheckState with the caller under one mutex. Before returned is set, a callback only
 * records its outcome, which the caller turns into Passed or Failed; after that, success runs
 * afterLogin and failure posts onFailure. Each callback clears the other's handler, so at most one
 * of the two handlers runs.
 */
#include "online/session_check.h"

#include "online/user_control.h"
#include "platform/foundation/run_loop.h"

#include <memory>
#include <mutex>
#include <utility>

namespace kest {

namespace {

constexpr const char* kNoConnection = "当前无网络连接，请检查网络设置！";

// Shared by the check and its callbacks, which may outlive the call.
struct CheckState {
    std::mutex mutex;
    // Set once checkSessionNow has read the outcome. Callbacks that come before it only record;
    // callbacks that come after it act.
    bool returned = false;
    bool passed = false;
    bool failed = false;
    std::string message;
    std::function<void()> afterLogin;
    SessionFailed onFailure;
};

void tellFailure(SessionFailed onFailure, std::string message) {
    if (!onFailure) return;
    // The callback is handed to MainQueue::async rather than called inside the current call.
    MainQueue::async([onFailure = std::move(onFailure), message = std::move(message)] { onFailure(message); });
}

}  // namespace

SessionCheck checkSessionNow(std::function<void()> afterLogin, SessionFailed failed) {
    auto state = std::make_shared<CheckState>();
    state->afterLogin = std::move(afterLogin);
    state->onFailure = std::move(failed);
    UserControl::sharedInstance().checkSession(
        [state] {
            std::function<void()> later;
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->onFailure = nullptr;
                if (!state->returned) {
                    state->passed = true;
                    return;
                }
                // afterLogin is taken out, so a repeated success call runs nothing.
                later = std::exchange(state->afterLogin, {});
            }
            if (!later) return;
            if (RunLoop::isMainThread())
                later();
            else
                MainQueue::async(std::move(later));
        },
        [state](const std::string& message) {
            SessionFailed onFailure;
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->afterLogin = nullptr;
                if (!state->returned) {
                    state->failed = true;
                    state->message = message;
                    return;
                }
                onFailure = std::exchange(state->onFailure, {});
            }
            tellFailure(std::move(onFailure), message);
        });
    std::lock_guard<std::mutex> lock(state->mutex);
    state->returned = true;
    // When the outcome is known before return, afterLogin is dropped, because the caller learns of
    // success from the return value.
    if (state->passed || state->failed) state->afterLogin = nullptr;
    if (state->passed) return SessionCheck::Passed;
    if (state->failed) {
        // The failure is reported on the main queue as well as returned.
        tellFailure(std::exchange(state->onFailure, {}), state->message);
        return SessionCheck::Failed;
    }
    return SessionCheck::AwaitingLogin;
}

// An empty message yields the fixed kNoConnection text.
std::string accountFailureText(const std::string& message) { return message.empty() ? kNoConnection : message; }

}  // namespace kest
