/*
 * Implements the two clocks. RealClock reads std::chrono's steady and system clocks as double
 * seconds and hands out one lazily built shared instance. ManualClock keeps steady time and a wall
 * offset in atomics, so wallTime() always moves in step with now().
 */
#include "platform/foundation/clock.h"

#include <chrono>

namespace kest {

double RealClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double RealClock::wallTime() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::shared_ptr<RealClock> RealClock::shared() {
    static const std::shared_ptr<RealClock> clock = std::make_shared<RealClock>();
    return clock;
}

// The offset is fixed against start: with start 0 and wallStart 1704067200, the offset is
// 1704067200, and after advance(10) wallTime() reads 1704067210.
ManualClock::ManualClock(double start, double wallStart) : now_(start), wallOffset_(wallStart - start) {}

double ManualClock::now() const { return now_.load(); }

double ManualClock::wallTime() const { return now_.load() + wallOffset_.load(); }

void ManualClock::advance(double seconds) {
    if (!(seconds > 0)) return;
    double current = now_.load();
    // On failure compare_exchange_weak reloads current, so a concurrent advance is never lost.
    while (!now_.compare_exchange_weak(current, current + seconds)) {}
}

void ManualClock::set(double now) {
    double current = now_.load();
    // The loop ends once current is no longer below now, so set() never moves time back.
    while (now > current && !now_.compare_exchange_weak(current, now)) {}
}

void ManualClock::setWallTime(double wallTime) { wallOffset_.store(wallTime - now_.load()); }

}  // namespace kest
