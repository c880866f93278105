#pragma once

#include <memory>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"

namespace kest {

// For the length of a test: the calling thread is the main thread, the main
// run loop is empty and runs on a ManualClock. Time moves only with advance().
// On destruction the loop is emptied again and gets back the real clock.
class ManualMainLoop {
public:
    explicit ManualMainLoop(double start = 1000.0) : clock_(std::make_shared<ManualClock>(start)) {
        RunLoop::setMainThread();
        RunLoop::main().clear();
        RunLoop::main().setClock(clock_);
    }
    ~ManualMainLoop() {
        RunLoop::main().clear();
        RunLoop::main().setClock(nullptr);
    }
    ManualMainLoop(const ManualMainLoop&) = delete;
    ManualMainLoop& operator=(const ManualMainLoop&) = delete;

    ManualClock& clock() { return *clock_; }
    std::shared_ptr<ManualClock> sharedClock() const { return clock_; }
    double now() const { return clock_->now(); }

    // Moves time forward, running what falls due in order (RunLoop::advance).
    void advance(double seconds) { RunLoop::main().advance(seconds); }
    int runPending() { return RunLoop::main().runPending(); }

private:
    std::shared_ptr<ManualClock> clock_;
};

}  // namespace kest
