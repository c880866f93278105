#pragma once

#include <atomic>
#include <memory>

namespace kest {

// A source of time for run loops, timers and anything that measures elapsed
// time. The application uses RealClock; tests install a ManualClock on the
// main run loop so that time only moves when the test says so.
class Clock {
public:
    virtual ~Clock() = default;

    // Seconds on a steady scale since an arbitrary epoch. Never goes back.
    virtual double now() const = 0;

    // Seconds since the Unix epoch (1970-01-01 UTC), for dates shown or stored.
    virtual double wallTime() const = 0;

    // True when time moves only through advance(); a run loop then never
    // waits for a timer to fall due by blocking.
    virtual bool isManual() const { return false; }
};

// Steady time from std::chrono::steady_clock, wall time from system_clock.
class RealClock : public Clock {
public:
    double now() const override;
    double wallTime() const override;

    // One shared instance (the default clock of every run loop).
    static std::shared_ptr<RealClock> shared();
};

// Time that moves only when advance() or set() is called. Thread-safe.
// wallTime() is wallStart + (now() - start), so dates move in step.
class ManualClock : public Clock {
public:
    // 1704067200 is 2024-01-01 00:00:00 UTC: a fixed, reproducible date.
    explicit ManualClock(double start = 0.0, double wallStart = 1704067200.0);

    double now() const override;
    double wallTime() const override;
    bool isManual() const override { return true; }

    // Moves time forward by `seconds` (negative values are ignored). This only
    // changes the clock; RunLoop::advance() also runs what falls due.
    void advance(double seconds);

    // Sets the steady time; values before the current time are ignored.
    void set(double now);

    // Sets the wall time that corresponds to the current steady time.
    void setWallTime(double wallTime);

private:
    std::atomic<double> now_;
    std::atomic<double> wallOffset_;  // wallTime() - now()
};

}  // namespace kest
