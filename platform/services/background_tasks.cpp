/*
 * Tracks background-task tokens in a map keyed by increasing integers: begin() arms a one-shot
 * main-loop timer for each task, and end() cancels that timer. When a timer fires first, it
 * removes the task from the map before running its handler, so the handler already sees its token
 * as inactive.
 */
#include "platform/services/background_tasks.h"

#include <algorithm>

#include "platform/foundation/run_loop.h"

namespace kest {

BackgroundTasks& BackgroundTasks::shared() {
    static auto* tasks = new BackgroundTasks;
    return *tasks;
}

BackgroundTasks::~BackgroundTasks() {
    // The expiry timers call back into this object.
    for (auto& [token, task] : tasks_) task.timer->invalidate();
}

int BackgroundTasks::begin(std::function<void()> expirationHandler) {
    // Tokens start at 1 and only count up, so kInvalid (0) is not handed out and an ended token is
    // not reused.
    int token = next_++;
    Task task;
    task.expiration = std::move(expirationHandler);
    task.deadline = RunLoop::main().now() + kAllowedSeconds;
    task.timer = RunLoop::main().addTimer(kAllowedSeconds, false, [this, token](Timer&) {
        auto found = tasks_.find(token);
        if (found == tasks_.end()) return;
        // The handler is moved out before the erase, because erasing destroys the Task that holds
        // it.
        auto handler = std::move(found->second.expiration);
        tasks_.erase(found);
        if (handler) handler();
    });
    tasks_.emplace(token, std::move(task));
    return token;
}

void BackgroundTasks::end(int token) {
    auto found = tasks_.find(token);
    if (found == tasks_.end()) return;
    found->second.timer->invalidate();
    tasks_.erase(found);
}

double BackgroundTasks::backgroundTimeRemaining() const {
    double now = RunLoop::main().now();
    double remaining = kAllowedSeconds;
    // With no task the loop does nothing and the answer stays kAllowedSeconds; a deadline already
    // past clamps to 0.
    for (auto& [token, task] : tasks_) remaining = std::min(remaining, task.deadline - now);
    return std::max(0.0, remaining);
}

}  // namespace kest
