#include "location/bus_ring_view_controller.h"

#include "platform/foundation/log.h"
#include "platform/services/background_tasks.h"

#include <algorithm>

namespace kest {

BusRingViewController::BusRingViewController() { setTitle(kTitle); }

BusRingViewController::~BusRingViewController() {
    stopBackgroundTimer();
    if (foregroundTimer_) foregroundTimer_->invalidate();
}

void BusRingViewController::setAlarmSource(std::function<std::vector<BusRing>()> source) {
    source_ = std::move(source);
}

int BusRingViewController::checks() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return checks_;
}

bool BusRingViewController::isMonitoringInBackground() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return backgroundTimer_ != nullptr;
}

void BusRingViewController::check() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++checks_;
}

void BusRingViewController::refreshBusRingList() {
    rings_ = source_ ? source_() : BusRing::getAllCurrentCityBusRings();
    const bool armed = std::any_of(rings_.begin(), rings_.end(), [](const BusRing& r) { return r.isOn(); });
    if (!armed) {
        if (foregroundTimer_) foregroundTimer_->invalidate();
        foregroundTimer_.reset();
        return;
    }
    if (!foregroundTimer_) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        foregroundTimer_ = RunLoop::main().addTimer(kMonitorInterval, true, [weak](Timer&) {
            if (auto self = std::static_pointer_cast<BusRingViewController>(weak.lock())) self->check();
        });
    }
}

void BusRingViewController::startBackgroundTimer() {
    if (!foregroundTimer_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (backgroundTimer_) return;
    Log::info("arrival alarm: monitoring in the background");
    backgroundTask_ = BackgroundTasks::shared().begin([this] { stopBackgroundTimer(); });
    backgroundWorker_ = std::make_unique<WorkerThread>("busring-background");
    backgroundTimer_ = backgroundWorker_->runLoop().addTimer(kMonitorInterval, true, [this](Timer&) { check(); });
}

void BusRingViewController::stopBackgroundTimer() {
    std::unique_ptr<WorkerThread> worker;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (backgroundTimer_) backgroundTimer_->invalidate();
        backgroundTimer_.reset();
        worker = std::move(backgroundWorker_);
    }
    if (worker) worker->stop();
    if (backgroundTask_ != BackgroundTasks::kInvalid && RunLoop::isMainThread()) {
        BackgroundTasks::shared().end(backgroundTask_);
        backgroundTask_ = BackgroundTasks::kInvalid;
    }
}

}  // namespace kest
