#pragma once
// The application update checker as the home page uses it: one check of the
// update service for a newer application version, run off the main thread,
// whose outcome goes to the delegate on the main thread.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kest {

class CheckUpdateDelegate {
public:
    virtual ~CheckUpdateDelegate() = default;
    // The newest version offered, or nullopt when there is none or the check failed.
    virtual void finishCheckSoftwareUpdate(const std::optional<std::string>& /*version*/) {}
};

class CheckUpdateViewController : public std::enable_shared_from_this<CheckUpdateViewController> {
public:
    CheckUpdateViewController() = default;
    ~CheckUpdateViewController();

    CheckUpdateDelegate* delegate() const { return delegate_.load(); }
    void setDelegate(CheckUpdateDelegate* d) { delegate_.store(d); }
    // True: the check shows no overlay and no alert.
    bool isCheckingSoftwareUpdateInBackground() const { return background_.load(); }
    void setIsCheckingSoftwareUpdateInBackground(bool b) { background_.store(b); }

    // Starts the check (true: the application check) on a thread of its own.
    // The object must be held by a shared pointer.
    void beginCheckUpdate(bool isSoftware);
    // The link of the newer version the last check offered.
    std::string softwareUrl() const;

    // The delegate's callback, on the main thread.
    void finishCheckSoftwareUpdate(const std::optional<std::string>& version);

private:
    void runSoftwareCheck();

    std::atomic<CheckUpdateDelegate*> delegate_{nullptr};
    std::atomic<bool> background_{false};
    mutable std::mutex mutex_;
    std::string softwareUrl_;
};

}  // namespace kest
