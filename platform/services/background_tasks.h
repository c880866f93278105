#pragma once

#include <functional>
#include <map>
#include <memory>

namespace kest {

class Timer;

// Background task tokens: work the app asks to finish after it went into the
// background. A task that is not ended within the allowed time expires: its
// expiration handler runs on the main thread and the token becomes invalid.
// Time is the main run loop's clock. Main thread only.
class BackgroundTasks {
public:
    static constexpr int kInvalid = 0;
    static constexpr double kAllowedSeconds = 600;

    static BackgroundTasks& shared();

    BackgroundTasks() = default;
    // Tasks still active expire with the list: their handlers never run.
    ~BackgroundTasks();
    BackgroundTasks(const BackgroundTasks&) = delete;
    BackgroundTasks& operator=(const BackgroundTasks&) = delete;

    int begin(std::function<void()> expirationHandler);
    // Ends a task; ending an unknown or ended token does nothing.
    void end(int token);
    bool isActive(int token) const { return tasks_.count(token) > 0; }
    std::size_t activeCount() const { return tasks_.size(); }
    // Seconds left before the earliest active task expires (kAllowedSeconds
    // with no task).
    double backgroundTimeRemaining() const;

private:
    struct Task {
        std::function<void()> expiration;
        std::shared_ptr<Timer> timer;
        double deadline = 0;
    };
    std::map<int, Task> tasks_;
    int next_ = 1;
};

}  // namespace kest
