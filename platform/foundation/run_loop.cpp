/*
 * Runs a thread's work as two queues, a FIFO deque of posted tasks and a binary heap of timer
 * entries ordered by due time then sequence number, both guarded by mutex_ and signalled through
 * one condition variable. Producers on any thread push and notify; the serving thread drains them
 * in runPending(), which runOnce(), run() and advance() all build on. Time for timers comes from a
 * swappable Clock, so a ManualClock lets advance() step time to each due date. The main loop is a
 * never-destroyed singleton whose thread is fixed by the first touch or setMainThread(), and
 * MainQueue forwards to it.
 */
#include "platform/foundation/run_loop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>

namespace kest {

namespace {

// A function-local static is built on first use, so it exists whichever static initializer calls
// isMainThread() first.
std::mutex& mainThreadMutex() {
    static std::mutex mutex;
    return mutex;
}
std::thread::id mainThreadId;  // guarded by mainThreadMutex()
// Once set, main()'s one-time setup no longer overwrites an id chosen by setMainThread().
bool mainThreadChosen = false;

// Set while this thread is inside run(), runOnce() or runPending(), so current() finds the loop
// being served.
thread_local RunLoop* servingLoop = nullptr;

// Marks `loop` as the loop served by this thread while in scope.
class ServingScope {
public:
    // Keeps the outer loop, so serving a loop from inside another loop's task restores the outer
    // one on exit.
    explicit ServingScope(RunLoop* loop) : previous_(servingLoop) { servingLoop = loop; }
    ~ServingScope() { servingLoop = previous_; }

private:
    RunLoop* previous_;
};

// A self-posting task must not keep runPending() busy forever.
constexpr int kMaxPendingRounds = 1000;
// Repeating timers fire at most this often.
constexpr double kMinRepeatInterval = 1e-4;

}  // namespace

// ---------------------------------------------------------------- Timer

Timer::Timer(double interval, bool repeats, Callback callback)
    : interval_(interval), repeats_(repeats), callback_(std::move(callback)) {}

// The callback is moved to a local and destroyed after the lock is released, so destructors of its
// captures run outside the timer's lock.
void Timer::invalidate() {
    Callback dropped;
    {
        std::lock_guard lock(mutex_);
        valid_ = false;
        dropped.swap(callback_);
    }
}

bool Timer::isValid() const {
    std::lock_guard lock(mutex_);
    return valid_;
}

double Timer::fireDate() const {
    std::lock_guard lock(mutex_);
    return fireDate_;
}

// The callback is copied and run unlocked, so it may invalidate its own timer. A one-shot is
// marked invalid first, so a second fire() returns false and isValid() inside the callback is
// already false.
bool Timer::fire() {
    Callback callback;
    {
        std::lock_guard lock(mutex_);
        if (!valid_) return false;
        callback = callback_;
        if (!repeats_) {
            valid_ = false;
            callback_ = nullptr;
        }
    }
    if (callback) callback(*this);
    return true;
}

// ---------------------------------------------------------------- RunLoop

bool RunLoop::Later::operator()(const Entry& a, const Entry& b) const {
    // std heaps keep the largest element on top, so "later" compares greater and the earliest due
    // sits at the front; equal due times fire in scheduling order, seq 3 before seq 5.
    if (a.due != b.due) return a.due > b.due;
    return a.seq > b.seq;
}

RunLoop::RunLoop() : clock_(RealClock::shared()) {}

RunLoop::~RunLoop() { clear(); }

namespace {

RunLoop& mainLoopObject() {
    // Never destroyed: threads still posting at process exit find it alive.
    static RunLoop* loop = new RunLoop();
    return *loop;
}

}  // namespace

RunLoop& RunLoop::main() {
    // A thread-safe one-time initializer: only the first call to main() can pick the main thread.
    [[maybe_unused]] static const bool chosen = [] {
        std::lock_guard lock(mainThreadMutex());
        if (!mainThreadChosen) {
            mainThreadId = std::this_thread::get_id();
            mainThreadChosen = true;
        }
        return true;
    }();
    return mainLoopObject();
}

// Goes through mainLoopObject() rather than main(), so no thread is chosen here.
void RunLoop::wakeMain() { mainLoopObject().wake(); }

RunLoop* RunLoop::current() {
    if (servingLoop) return servingLoop;
    if (isMainThread()) return &main();
    return nullptr;
}

bool RunLoop::isMainThread() {
    main();  // the first thread touching the main loop becomes the main thread
    std::lock_guard lock(mainThreadMutex());
    return mainThreadId == std::this_thread::get_id();
}

// Overrides any earlier choice; main() then sees mainThreadChosen and keeps this id.
void RunLoop::setMainThread() {
    {
        std::lock_guard lock(mainThreadMutex());
        mainThreadId = std::this_thread::get_id();
        mainThreadChosen = true;
    }
    main();
}

void RunLoop::post(std::function<void()> task) {
    // Empty functions are dropped, so runOneTask() never calls an empty task.
    if (!task) return;
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
}

void RunLoop::postAfter(double seconds, std::function<void()> task) {
    if (!task) return;
    addTimer(std::max(0.0, seconds), false, [task = std::move(task)](Timer&) { task(); });
}

std::shared_ptr<Timer> RunLoop::addTimer(double interval, bool repeats, std::function<void(Timer&)> callback) {
    // Written as a negated comparison so NaN becomes 0 as well as negative values.
    if (!(interval >= 0)) interval = 0;
    // A repeating timer with interval 0 would be due again on every pass; 1e-4 s keeps it from
    // firing without pause.
    if (repeats) interval = std::max(interval, kMinRepeatInterval);
    auto timer = std::make_shared<Timer>(interval, repeats, std::move(callback));
    schedule(timer, now() + interval);
    return timer;
}

void RunLoop::schedule(const std::shared_ptr<Timer>& timer, double due) {
    {
        std::lock_guard timerLock(timer->mutex_);
        timer->fireDate_ = due;
    }
    {
        std::lock_guard lock(mutex_);
        // Every push takes a new sequence number, which runOnce() and runPending() use to tell new
        // timers from old ones.
        timers_.push_back(Entry{due, nextSeq_++, timer});
        std::push_heap(timers_.begin(), timers_.end(), Later{});
    }
    wake_.notify_all();
}

void RunLoop::run() {
    ServingScope scope(this);
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopRequested_) {
                stopRequested_ = false;
                return;
            }
        }
        // Waits at most an hour per pass, then checks the stop request again.
        runOnce(3600.0);
    }
}

void RunLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
}

bool RunLoop::runDueTimer(double now, std::uint64_t scheduledBefore) {
    std::shared_ptr<Timer> timer;
    double due = 0;
    {
        std::lock_guard lock(mutex_);
        while (!timers_.empty()) {
            const Entry& top = timers_.front();
            // Invalid entries are discarded lazily here even when not yet due. A valid top that is
            // not due, or was pushed after scheduledBefore was taken, ends the search.
            if (top.timer->isValid() && (top.due > now || top.seq >= scheduledBefore)) return false;
            std::pop_heap(timers_.begin(), timers_.end(), Later{});
            Entry entry = std::move(timers_.back());
            timers_.pop_back();
            if (entry.timer->isValid()) {
                timer = std::move(entry.timer);
                due = entry.due;
                break;
            }
        }
    }
    if (!timer) return false;
    // Fired outside mutex_ so the callback can post or add timers. isValid() is checked again
    // because the callback may have invalidated its own timer.
    if (timer->fire() && timer->repeats() && timer->isValid()) {
        double next = due + timer->interval();
        if (next <= now) {  // the loop fell behind a real clock: skip missed firings
            // Rescheduled from the due time, not from now, so firings do not drift. Example:
            // interval 1, due 10, now 13.5: next 11, plus floor(2.5 + 1) = 3, gives 14, the first
            // slot after now; for now 11 it gives 12.
            next += timer->interval() * std::floor((now - next) / timer->interval() + 1);
        }
        schedule(timer, next);
    }
    return true;
}

bool RunLoop::runOneTask() {
    std::function<void()> task;
    {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    // Runs unlocked so the task can post more work into this loop.
    task();
    return true;
}

int RunLoop::runPending() {
    ServingScope scope(this);
    int ran = 0;
    for (int round = 0; round < kMaxPendingRounds; ++round) {
        // Tasks queued so far first (they were posted before the timers of
        // this round were found due), then the timers due now.
        int ranThisRound = 0;
        std::size_t queued;
        {
            std::lock_guard lock(mutex_);
            // Only the tasks counted here run this round; tasks they post wait for the next round.
            queued = tasks_.size();
        }
        for (std::size_t i = 0; i < queued && runOneTask(); ++i) ++ranThisRound;
        // Timers scheduled by these callbacks wait for the next round, after
        // the tasks posted meanwhile.
        const double current = now();
        std::uint64_t scheduledBefore;
        {
            std::lock_guard lock(mutex_);
            // Timers pushed from here on, such as a rescheduled repeating timer or one added by a
            // callback, wait for the next round.
            scheduledBefore = nextSeq_;
        }
        while (runDueTimer(current, scheduledBefore)) ++ranThisRound;
        // Stops when a round ran nothing; the round cap ends it anyway after 1000 busy rounds.
        if (ranThisRound == 0) break;
        ran += ranThisRound;
    }
    return ran;
}

bool RunLoop::runOnce(double maxWait) {
    ServingScope scope(this);
    // Taken before the loop looks at its work: a timer added or a wake that
    // comes while it looks ends the wait below instead of being missed.
    std::uint64_t seqBefore = 0, wakeupsBefore = 0;
    {
        std::lock_guard lock(mutex_);
        seqBefore = nextSeq_;
        wakeupsBefore = wakeups_;
    }
    // Work already pending returns true without any wait.
    if (runPending() > 0) return true;
    if (maxWait > 0) {
        using namespace std::chrono;
        auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(maxWait));
        std::unique_lock lock(mutex_);
        // With a real clock the wait is cut to the earliest valid timer, turning its clock-time
        // distance into a steady-clock deadline; a manual clock only moves through advance(), so
        // its timers do not shorten the wait.
        if (!clock_->isManual()) {
            for (const Entry& entry : timers_) {
                if (!entry.timer->isValid()) continue;
                auto dueAt = steady_clock::now() + duration_cast<steady_clock::duration>(
                                                       duration<double>(std::max(0.0, entry.due - clock_->now())));
                deadline = std::min(deadline, dueAt);
            }
        }
        wake_.wait_until(lock, deadline, [&] {
            // A changed nextSeq_ means a timer was scheduled while the loop was looking; a changed
            // wakeups_ means wake() was called.
            return !tasks_.empty() || stopRequested_ || nextSeq_ != seqBefore || wakeups_ != wakeupsBefore;
        });
    }
    return runPending() > 0;
}

bool RunLoop::waitUntil(double maxWait, const std::function<bool()>& condition) {
    using namespace std::chrono;
    const auto deadline =
        steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(std::max(0.0, maxWait)));
    std::unique_lock lock(mutex_);
    // Counters rather than flags: a wake() from any thread after this point ends the wait even if
    // several waiters share the loop.
    const std::uint64_t wakeupsBefore = wakeups_;
    wake_.wait_until(lock, deadline, [&] {
        return !tasks_.empty() || stopRequested_ || wakeups_ != wakeupsBefore || (condition && condition());
    });
    // With no condition this returns false after the wait.
    return condition && condition();
}

void RunLoop::wake() {
    {
        std::lock_guard lock(mutex_);
        // Counted under the lock so a waiter that took its snapshot earlier always sees the
        // change.
        ++wakeups_;
    }
    wake_.notify_all();
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
    if (!clock) clock = RealClock::shared();
    std::vector<std::shared_ptr<Timer>> moved;
    {
        std::lock_guard lock(mutex_);
        const double oldNow = clock_->now();
        const double newNow = clock->now();
        for (Entry& entry : timers_) {
            // Each timer keeps its remaining time: old now 100, due 103, new now 0 gives due 3.
            entry.due = newNow + (entry.due - oldNow);
            moved.push_back(entry.timer);
        }
        std::make_heap(timers_.begin(), timers_.end(), Later{});
        clock_ = std::move(clock);
        for (const Entry& entry : timers_) {
            std::lock_guard timerLock(entry.timer->mutex_);
            // Where both locks are held in this file, mutex_ is taken before a timer's lock.
            entry.timer->fireDate_ = entry.due;
        }
    }
    wake_.notify_all();
}

std::shared_ptr<Clock> RunLoop::clock() const {
    std::lock_guard lock(mutex_);
    return clock_;
}

double RunLoop::now() const { return clock()->now(); }

void RunLoop::advance(double seconds) {
    advance(seconds, [this] {
        runPending();
        return true;
    });
}

bool RunLoop::advance(double seconds, const std::function<bool()>& settle) {
    auto manual = std::dynamic_pointer_cast<ManualClock>(clock());
    // Without a manual clock time cannot be stepped, so it only settles once.
    if (!manual) return settle();
    const double target = manual->now() + std::max(0.0, seconds);
    // Settling first runs work that is already due before time moves.
    if (!settle()) return false;
    for (;;) {
        double due = 0;
        bool found = false;
        {
            std::lock_guard lock(mutex_);
            for (const Entry& entry : timers_) {
                if (!entry.timer->isValid()) continue;
                if (!found || entry.due < due) {
                    due = entry.due;
                    found = true;
                }
            }
        }
        // A repeating timer is rescheduled by each settle, so it is found again once per interval
        // crossed: a 1 s timer due at 1, advanced 2.5, fires at 1 and 2, then time is set to 2.5.
        if (!found || due > target) break;
        manual->set(due);
        if (!settle()) return false;
    }
    manual->set(target);
    return settle();
}

std::size_t RunLoop::pendingCount() const {
    std::lock_guard lock(mutex_);
    std::size_t count = tasks_.size();
    for (const Entry& entry : timers_) {
        // Invalidated timers still in the heap are left out of the count.
        if (entry.timer->isValid()) ++count;
    }
    return count;
}

void RunLoop::clear() {
    std::deque<std::function<void()>> tasks;
    std::vector<Entry> timers;
    {
        std::lock_guard lock(mutex_);
        tasks.swap(tasks_);
        timers.swap(timers_);
    }
    // Timers are invalidated and tasks destroyed outside the lock, so their destructors may post
    // to this loop.
    for (Entry& entry : timers) entry.timer->invalidate();
}

// ---------------------------------------------------------------- MainQueue

void MainQueue::async(std::function<void()> task) { RunLoop::main().post(std::move(task)); }

void MainQueue::afterDelay(double seconds, std::function<void()> task) {
    RunLoop::main().postAfter(seconds, std::move(task));
}

void MainQueue::sync(std::function<void()> task) {
    if (!task) return;
    if (RunLoop::isMainThread()) {
        task();
        return;
    }
    // The packaged_task makes the future ready once the task ran; an exception from the task is
    // rethrown by done.get() in the caller.
    auto job = std::make_shared<std::packaged_task<void()>>(std::move(task));
    std::future<void> done = job->get_future();
    RunLoop::main().post([job] { (*job)(); });
    done.get();
}

bool MainQueue::runMainUntil(const std::function<bool()>& done, double maxSeconds) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(maxSeconds));
    RunLoop& loop = RunLoop::main();
    while (!done()) {
        const double remaining = duration<double>(deadline - steady_clock::now()).count();
        if (remaining <= 0) break;
        // Waits at most 50 ms per pass, so done() is checked again even when nothing wakes the
        // loop.
        loop.runOnce(std::min(remaining, 0.05));
    }
    return done();
}

}  // namespace kest
