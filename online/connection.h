#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace kest {

// The process's one reachability monitor. It watches the host of the update
// service and answers isReachability(), which the request layer and many
// screens ask before they touch the network. Until the first status report
// arrives the status is -1 and the monitor counts as offline.
//
// Status values: -1 undetermined, 0 not reachable, 1 cellular, 2 wireless LAN.
class Connection {
public:
    using StatusChangeBlock = std::function<void(int)>;

    // The one monitor; the first call creates it and starts monitoring.
    static Connection& sharedConnection();

    // True when the last report was 1 or 2.
    bool isReachability() const;

    void setStatusChangeBlock(StatusChangeBlock block);
    StatusChangeBlock statusChangeBlock() const;

    bool isInitialCheck() const { return initialCheck(); }
    bool initialCheck() const { return initialCheck_.load(); }
    void setInitialCheck(bool value) { initialCheck_.store(value); }

    int networkReachabilityStatus() const { return status_.load(); }
    void setNetworkReachabilityStatus(int status) { status_.store(status); }

    // The URL whose host is watched (the update-check URL).
    std::string networkHttpClient() const;
    void setNetworkHttpClient(std::string url);

    // Sets the status to 0.
    void setDefaultReachabilityStatus() { status_.store(0); }
    // Resets to "undetermined" and starts watching the update service's host.
    void setReachabilityStatus();

    // The status-change handler: stores the status, logs it, clears
    // initialCheck and calls the status-change block. Runs on the main thread.
    void reachabilityStatusChanged(int status);

private:
    Connection();

    std::atomic<int> status_{-1};
    std::atomic<bool> initialCheck_{true};
    mutable std::mutex mutex_;
    std::string watchedUrl_;
    StatusChangeBlock block_;
};

}  // namespace kest
