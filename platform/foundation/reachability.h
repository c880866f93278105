#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kest {

class Timer;

// Watches whether a host can be reached. Status: -1 until the first report,
// 0 not reachable, 1 reachable over a cellular link, 2 reachable over a
// wireless/wired LAN (this platform never reports 1). Reports arrive on the main
// queue; each stores the new status before the callback runs. The monitor
// reports its first probe result and after that only changes.
class Reachability {
public:
    static constexpr int kUnknown = -1;
    static constexpr int kNotReachable = 0;
    static constexpr int kCellular = 1;
    static constexpr int kWifi = 2;

    // The process-wide monitor (never destroyed).
    static Reachability& shared();

    Reachability();
    ~Reachability();

    int status() const { return status_.load(); }
    bool isReachable() const { return status() == kCellular || status() == kWifi; }

    // The one status-change callback; a second call replaces the first.
    void setStatusChangeCallback(std::function<void(int)> callback);

    // Probes host:port with a TCP connect on a background thread and reports 2
    // on success, 0 on failure; then re-probes every probeInterval() seconds of
    // the main loop's clock. A second call replaces the watched host.
    void startMonitoring(std::string host, int port);
    void stopMonitoring();
    bool isMonitoring() const;

    void setProbeInterval(double seconds);
    double probeInterval() const;

    // Reports `status` as if the monitor saw it: stores it and calls the
    // callback on the main queue (inline when called on the main thread).
    void setStatusForTesting(int status);

    // Back to -1 with no callback and no monitoring (tests).
    void resetForTesting();

    // True when a TCP connection to host:port opens within `timeout` seconds.
    static bool probe(const std::string& host, int port, double timeout = 5.0);

private:
    void report(int status, bool onlyIfChanged);
    void probeInBackground(std::uint64_t generation);
    void scheduleNext(std::uint64_t generation);
    bool isCurrent(std::uint64_t generation) const;

    std::atomic<int> status_{kUnknown};
    mutable std::mutex mutex_;
    std::shared_ptr<std::function<void(int)>> callback_;
    std::string host_;
    int port_ = 0;
    double interval_ = 30.0;
    std::uint64_t generation_ = 0;
    bool monitoring_ = false;
    std::shared_ptr<Timer> timer_;
    std::shared_ptr<char> life_;  // pending reports hold a weak reference
};

}  // namespace kest
