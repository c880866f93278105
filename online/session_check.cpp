#include "online/session_check.h"

#include "online/user_control.h"
#include "platform/foundation/run_loop.h"

#include <memory>
#include <mutex>
#include <utility>

namespace kest {

namespace {

// Shared by the check and its callbacks, which may outlive the call.
struct CheckState {
    std::mutex mutex;
    bool returned = false;
    bool passed = false;
    bool failed = false;
    std::function<void()> afterLogin;
};

}  // namespace

SessionCheck checkSessionNow(std::function<void()> afterLogin) {
    auto state = std::make_shared<CheckState>();
    state->afterLogin = std::move(afterLogin);
    UserControl::sharedInstance().updateSidSuccess(
        [state] {
            std::function<void()> later;
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                if (!state->returned) {
                    state->passed = true;
                    return;
                }
                later = std::exchange(state->afterLogin, {});
            }
            if (!later) return;
            if (RunLoop::isMainThread())
                later();
            else
                MainQueue::async(std::move(later));
        },
        [state] {
            std::lock_guard<std::mutex> lock(state->mutex);
            if (!state->returned) state->failed = true;
            state->afterLogin = nullptr;
        });
    std::lock_guard<std::mutex> lock(state->mutex);
    state->returned = true;
    if (state->passed || state->failed) state->afterLogin = nullptr;
    if (state->passed) return SessionCheck::Passed;
    if (state->failed) return SessionCheck::Failed;
    return SessionCheck::AwaitingLogin;
}

}  // namespace kest
