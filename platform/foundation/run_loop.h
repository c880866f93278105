#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/clock.h"

namespace kest {

class RunLoop;

// A timer scheduled on a run loop (RunLoop::addTimer). A one-shot timer fires
// once and becomes invalid; a repeating timer fires every `interval` seconds of
// the loop's clock until invalidated. Invalidating from any thread, also from
// inside the timer's own callback, stops further firing.
class Timer {
public:
    using Callback = std::function<void(Timer&)>;

    Timer(double interval, bool repeats, Callback callback);

    void invalidate();
    bool isValid() const;
    double interval() const { return interval_; }
    bool repeats() const { return repeats_; }

    // Clock time (of the owning loop) at which the timer fires next.
    double fireDate() const;

private:
    friend class RunLoop;
    bool fire();  // runs the callback; false when the timer was invalid

    const double interval_;
    const bool repeats_;
    mutable std::mutex mutex_;
    Callback callback_;
    bool valid_ = true;
    double fireDate_ = 0;
};

// A queue of tasks and timers served by one thread. The main loop is served by
// the main thread (RunLoop::main()); WorkerThread gives a thread its own loop.
// post/postAfter/addTimer/stop may be called from any thread.
//
// Time comes from the loop's Clock (RealClock by default). With a ManualClock,
// advance() moves time forward and runs timers and delayed calls in due order;
// waiting in runOnce() then only waits for posted tasks.
class RunLoop {
public:
    RunLoop();
    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

    // The main loop. The first thread that touches it becomes the main thread
    // unless setMainThread() was called before.
    static RunLoop& main();

    // wake() on the main loop, from any thread, without making the calling
    // thread the main thread when nothing has touched the main loop yet.
    static void wakeMain();

    // The loop served by the calling thread: main() on the main thread, a
    // worker's loop on a WorkerThread (or any thread inside run/runOnce),
    // nullptr elsewhere.
    static RunLoop* current();

    static bool isMainThread();

    // Makes the calling thread the main thread. The app and the tests call it
    // at start.
    static void setMainThread();

    // Queues a task to run on the loop's thread, after the tasks already queued.
    void post(std::function<void()> task);

    // Runs a task once `seconds` of the loop's clock have passed.
    void postAfter(double seconds, std::function<void()> task);

    // Schedules a timer firing after `interval` seconds (and every interval
    // after that when `repeats`). Keep the returned pointer to invalidate it;
    // the loop keeps the timer alive while it is valid.
    std::shared_ptr<Timer> addTimer(double interval, bool repeats, std::function<void(Timer&)> callback);

    // Serves tasks and timers until stop(). A stop() that comes before run()
    // makes the next run() return at once; run() clears the request on return.
    void run();
    void stop();

    // Runs what is due; when nothing is, waits up to `maxWait` real seconds for
    // a task to be posted (or, with a real clock, for a timer to fall due) and
    // runs it. Returns true when anything ran.
    bool runOnce(double maxWait);

    // Runs every task queued and every timer due now, including tasks those
    // post meanwhile, without waiting. Returns the number of items run.
    int runPending();

    // Waits up to `maxWait` real seconds, running nothing, until a task is
    // queued, stop() or wake() is called, or `condition` (checked at once and
    // after every wake-up, under the loop's lock, so it must not touch the
    // loop) holds. Returns condition(). Called on the loop's own thread.
    bool waitUntil(double maxWait, const std::function<bool()>& condition);

    // Wakes the thread waiting in runOnce() or waitUntil() so that it looks
    // again (any thread). Whoever changes what a waitUntil() condition reads
    // calls it after the change.
    void wake();

    // Replaces the loop's clock (nullptr restores the real clock). Timers keep
    // their remaining time relative to the new clock.
    void setClock(std::shared_ptr<Clock> clock);
    std::shared_ptr<Clock> clock() const;

    // Current time of the loop's clock.
    double now() const;

    // With a ManualClock: moves time forward `seconds` step by step, running
    // each timer and delayed call at its due time in due order (a repeating
    // timer once per interval crossed), and every task posted meanwhile.
    // With a real clock it only runs what is due now.
    void advance(double seconds);

    // The same stepping, but `settle` runs in place of runPending() at the
    // start, at each step and at the end (it is expected to run the pending
    // work itself, and may wait for more). When it returns false the advance
    // stops at that step and returns false.
    bool advance(double seconds, const std::function<bool()>& settle);

    // Number of tasks queued plus valid timers scheduled (for tests).
    std::size_t pendingCount() const;

    // Drops every queued task and timer (tests reset the main loop with it).
    void clear();

private:
    struct Entry {
        double due;
        std::uint64_t seq;
        std::shared_ptr<Timer> timer;
    };
    struct Later {
        bool operator()(const Entry& a, const Entry& b) const;
    };

    void schedule(const std::shared_ptr<Timer>& timer, double due);
    bool runDueTimer(double now, std::uint64_t scheduledBefore);
    bool runOneTask();
    void enter();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::vector<Entry> timers_;  // heap ordered by Later
    std::uint64_t nextSeq_ = 0;
    std::uint64_t wakeups_ = 0;
    std::shared_ptr<Clock> clock_;
    bool stopRequested_ = false;
};

// The main queue: tasks served by the main run loop on the main thread.
class MainQueue {
public:
    static void async(std::function<void()> task);
    static void afterDelay(double seconds, std::function<void()> task);

    // Runs `task` and returns when it is done. On the main thread it runs
    // inline (so nothing deadlocks). From another thread it is posted to the
    // main loop and the caller blocks until the main thread has run it, so the
    // main thread must be serving its loop: in tests pump it with
    // runMainUntil() (or RunLoop::main().runPending() in a loop).
    static void sync(std::function<void()> task);

    // Serves the main loop on the calling (main) thread until `done()` is true
    // or `maxSeconds` of real time passed. Waits on the loop's condition
    // variable, not by sleeping. Returns done().
    static bool runMainUntil(const std::function<bool()>& done, double maxSeconds = 10.0);
};

}  // namespace kest
