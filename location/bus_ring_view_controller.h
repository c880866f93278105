#pragma once
// The arrival-alarm screen and monitor, as far as the application object,
// the side menu and the plan detail use it: one instance made at start-up,
// its alarm list for the current city, and the 15 s monitoring timers
// (foreground while an alarm is armed, background while the app is away and
// the foreground timer ran).

#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "location/bus_ring.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <mutex>
#include <vector>

namespace kest {

class BusRingViewController : public CustomViewController {
public:
    static constexpr double kMonitorInterval = 15;
    static constexpr const char* kTitle = "到站提醒";

    BusRingViewController();
    ~BusRingViewController() override;

    // Reloads the alarms of the current city and starts or stops the
    // foreground timer accordingly.
    void refreshBusRingList();
    // Only while the foreground timer runs: a background task and a 15 s
    // timer on a worker thread's run loop.
    void startBackgroundTimer();
    void stopBackgroundTimer();

    bool isMonitoring() const { return foregroundTimer_ != nullptr; }
    bool isMonitoringInBackground() const;
    // The alarms of the current city, as last reloaded.
    const std::vector<BusRing>& busRings() const { return rings_; }
    // Where the alarms come from; the alarm archive's current-city list
    // unless a test sets another (nullptr restores the archive).
    void setAlarmSource(std::function<std::vector<BusRing>()> source);
    // Monitoring passes so far (foreground and background).
    int checks() const;

private:
    void check();

    std::function<std::vector<BusRing>()> source_;
    std::vector<BusRing> rings_;
    std::shared_ptr<Timer> foregroundTimer_;
    std::unique_ptr<WorkerThread> backgroundWorker_;
    std::shared_ptr<Timer> backgroundTimer_;
    int backgroundTask_ = 0;
    mutable std::mutex mutex_;
    int checks_ = 0;
};

}  // namespace kest
