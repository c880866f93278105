/*
 * Keeps one process-wide account of background work behind a single mutex, and supplies the
 * threads and queues that feed it. Each counted unit gets an increasing id in `running` for as
 * long as its Token lives. A Hold raises a separate count that isSettled() subtracts, and close()
 * moves watches out of `running` into `letGo`. SerialQueue::async and GlobalQueue::async wrap each
 * task with counted(), so it counts from when it is queued until it has run or its wrapper is
 * destroyed. Ending work, holding, releasing and closing wake the main RunLoop, so settleMain()
 * and finishAll() look again before their deadlines.
 */
#include "platform/foundation/dispatch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace kest {

// ---------------------------------------------------------------- BackgroundWork

namespace {

// `held` is a plain count tied to no id: with three units running and two Holds, isSettled() still
// waits for one unit. `closing` is atomic so that isClosing() can read it without the mutex.
struct WorkAccount {
    std::mutex mutex;
    std::map<std::uint64_t, std::string> running;  // id -> label; ids grow, so oldest first
    std::set<std::uint64_t> watches;               // the ids in `running` that watch()
    std::set<std::uint64_t> letGo;                 // watches the close let go: no longer running
    std::uint64_t nextId = 1;
    std::size_t held = 0;
    std::atomic<bool> closing{false};
};

WorkAccount& account() {
    // Never destroyed: detached threads may end their work during exit.
    static WorkAccount* work = new WorkAccount();
    return *work;
}

// The main loop is told after every change, so a settleMain() waiting on it
// looks again.
void tellMainLoop() { RunLoop::wakeMain(); }

// The longest a settleMain() blocks before it looks again on its own.
constexpr double kSettleLookAgain = 0.25;

// `task` counted as background work from now until it has run (or is
// dropped unrun); its captures are released before the count drops.
std::function<void()> counted(std::string label, std::function<void()> task) {
    // The token lives in a shared_ptr so the wrapper stays copyable, as std::function requires; a
    // wrapper destroyed unrun ends the count when the last copy's Token is destroyed.
    auto work = std::make_shared<BackgroundWork::Token>(BackgroundWork::begin(std::move(label)));
    return [work, task = std::move(task)]() mutable {
        task();
        // Emptying the task here destroys what it captured on this thread, before finish() lets a
        // waiter see the work as ended.
        task = nullptr;
        work->finish();
    };
}

}  // namespace

// Zeroing the source leaves the id with one token only, so it is finished once.
BackgroundWork::Token::Token(Token&& other) noexcept : id_(other.id_) { other.id_ = 0; }

BackgroundWork::Token& BackgroundWork::Token::operator=(Token&& other) noexcept {
    if (this != &other) {
        // Any unit this token still counts is ended before it takes the other's id; otherwise that
        // id would stay in `running` with no token to end it.
        finish();
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

BackgroundWork::Token::~Token() { finish(); }

void BackgroundWork::Token::finish() {
    // Id 0 counts nothing: default, moved-from and already finished tokens return here, which
    // makes repeated calls harmless.
    if (id_ == 0) return;
    {
        WorkAccount& work = account();
        std::lock_guard lock(work.mutex);
        // Erased from all three sets because a let-go watch is only in `letGo`, while a counted
        // one is in `running` (and in `watches` for a watch); erasing an absent id does nothing.
        work.running.erase(id_);
        work.watches.erase(id_);
        work.letGo.erase(id_);
    }
    id_ = 0;
    tellMainLoop();
}

// After finish() the id is 0, which is never in `letGo` because ids start at 1, so the answer is
// false.
bool BackgroundWork::Token::isLetGo() const {
    WorkAccount& work = account();
    std::lock_guard lock(work.mutex);
    return work.letGo.count(id_) > 0;
}

BackgroundWork::Hold::Hold() {
    {
        WorkAccount& work = account();
        std::lock_guard lock(work.mutex);
        ++work.held;
    }
    tellMainLoop();
}

BackgroundWork::Hold::~Hold() { release(); }

void BackgroundWork::Hold::release() {
    // exchange lets only the first of release() and the destructor, from any threads, take the
    // count down.
    if (!active_.exchange(false)) return;
    {
        WorkAccount& work = account();
        std::lock_guard lock(work.mutex);
        --work.held;
    }
    tellMainLoop();
}

BackgroundWork::Token BackgroundWork::begin(std::string label) {
    WorkAccount& work = account();
    std::lock_guard lock(work.mutex);
    // Ids only grow, so iterating `running` gives units in the order they began.
    const std::uint64_t id = work.nextId++;
    work.running.emplace(id, std::move(label));
    return Token(id);
}

BackgroundWork::Token BackgroundWork::watch(std::string label) {
    WorkAccount& work = account();
    std::lock_guard lock(work.mutex);
    const std::uint64_t id = work.nextId++;
    // While closing, the id is still drawn but never enters `running`, so the watch counts for
    // nothing from the start.
    if (work.closing.load()) {
        work.letGo.insert(id);
    } else {
        work.running.emplace(id, std::move(label));
        work.watches.insert(id);
    }
    return Token(id);
}

void BackgroundWork::detach(std::string label, std::function<void()> work) {
    // An empty function, or a call after close(), starts no thread and takes no token.
    if (!work || isClosing()) return;
    // The token is begun on the caller's thread, so the work already counts before the new thread
    // runs.
    std::thread([token = begin(std::move(label)), work = std::move(work)]() mutable {
        work();
        work = nullptr;
        token.finish();
    }).detach();
}

std::size_t BackgroundWork::inFlight() {
    WorkAccount& work = account();
    std::lock_guard lock(work.mutex);
    return work.running.size();
}

std::size_t BackgroundWork::held() {
    WorkAccount& work = account();
    std::lock_guard lock(work.mutex);
    return work.held;
}

bool BackgroundWork::isSettled() {
    WorkAccount& work = account();
    std::lock_guard lock(work.mutex);
    // Example: three running and two held gives 3 <= 2, false; once one ends, 2 <= 2, true.
    return work.running.size() <= work.held;
}

std::vector<std::string> BackgroundWork::labels() {
    WorkAccount& work = account();
    std::lock_guard lock(work.mutex);
    std::vector<std::string> labels;
    labels.reserve(work.running.size());
    for (const auto& [id, label] : work.running) labels.push_back(label);
    return labels;
}

void BackgroundWork::close() {
    {
        WorkAccount& work = account();
        std::lock_guard lock(work.mutex);
        // Under the lock, so that a watch() begun meanwhile is either let go
        // here or sees the close itself.
        work.closing.store(true);
        // Leaving `running` takes each watch out of inFlight() and labels(); entering `letGo`
        // makes its token's isLetGo() true.
        for (std::uint64_t id : work.watches) {
            work.running.erase(id);
            work.letGo.insert(id);
        }
        work.watches.clear();
    }
    tellMainLoop();
}

bool BackgroundWork::isClosing() { return account().closing.load(); }

// Only the flag is reset; ids in `letGo` stay there until their tokens finish.
void BackgroundWork::reopen() { account().closing.store(false); }

bool BackgroundWork::finishAll(double maxSeconds) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(maxSeconds));
    RunLoop& loop = RunLoop::main();
    for (;;) {
        // Held work is not subtracted here, unlike in settleMain(): every unit in `running` must
        // end.
        const bool ended = inFlight() == 0;
        const int ran = loop.runPending();
        if (ended && ran == 0) return true;
        // Work has ended but tasks ran, and they may have started more, so the queue is run again
        // without waiting.
        if (ended) continue;
        const double left = duration<double>(deadline - steady_clock::now()).count();
        if (left <= 0) return false;
        // Each wait lasts at most kSettleLookAgain, so the count and the deadline are checked
        // again even with no wakeup.
        loop.waitUntil(std::min(left, kSettleLookAgain), [] { return inFlight() == 0; });
    }
}

bool BackgroundWork::settleMain(double maxSeconds) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(maxSeconds));
    RunLoop& loop = RunLoop::main();
    for (;;) {
        // Looked at before running the queue: whatever finished work posted
        // to the main queue is queued by now and runs below.
        const bool settled = isSettled();
        const int ran = loop.runPending();
        if (settled && ran == 0) return true;
        if (settled) continue;  // what ran may have started more work
        const double left = duration<double>(deadline - steady_clock::now()).count();
        // Example: with maxSeconds 1 and work that never ends, about four waits of 0.25 s pass
        // before false.
        if (left <= 0) return false;
        loop.waitUntil(std::min(left, kSettleLookAgain), [] { return isSettled(); });
    }
}

// ---------------------------------------------------------------- WorkerThread

WorkerThread::WorkerThread(std::string name) : name_(std::move(name)) {
    // loop_ is declared before thread_ and so constructed first, so the thread never runs an
    // unbuilt loop.
    thread_ = std::thread([this] { loop_.run(); });
}

WorkerThread::~WorkerThread() { stop(); }

void WorkerThread::stop() {
    loop_.stop();
    // A thread cannot join itself, so on the worker thread stop() only asks the loop to stop.
    if (thread_.joinable() && !isCurrent()) thread_.join();
}

void WorkerThread::finish() {
    // The stop is queued behind the tasks already posted, so those run before the loop ends.
    loop_.post([this] { loop_.stop(); });
    if (thread_.joinable() && !isCurrent()) thread_.join();
}

// ---------------------------------------------------------------- SerialQueue

SerialQueue::SerialQueue(std::string name) : worker_(std::make_unique<WorkerThread>(std::move(name))) {}

SerialQueue::~SerialQueue() {
    // finish() lets the queued counted wrappers run, so their tokens end before the worker is
    // destroyed.
    worker_->finish();
    worker_.reset();
}

void SerialQueue::async(std::function<void()> task) {
    // The task counts from this post, under the queue's name, so settleMain() also waits for tasks
    // still queued.
    if (task) worker_->runLoop().post(counted(name(), std::move(task)));
}

void SerialQueue::afterDelay(double seconds, std::function<void()> task) {
    // Not wrapped by counted(): the account never sees this task, neither while it waits nor while
    // it runs.
    worker_->runLoop().postAfter(seconds, std::move(task));
}

void SerialQueue::sync(std::function<void()> task) {
    if (!task) return;
    // Posting and waiting from the queue's own thread would never return, since that thread would
    // have to run the task while it waits.
    if (isCurrent()) {
        task();
        return;
    }
    // packaged_task carries an exception thrown by the task to done.get(), which rethrows it on
    // the caller; the shared_ptr lets the copyable std::function hold the move-only task.
    auto job = std::make_shared<std::packaged_task<void()>>(std::move(task));
    std::future<void> done = job->get_future();
    worker_->runLoop().post([job] { (*job)(); });
    done.get();
}

// ---------------------------------------------------------------- GlobalQueue

namespace {

class ThreadPool {
public:
    explicit ThreadPool(int count) {
        for (int i = 0; i < count; ++i) threads_.emplace_back([this] { serve(); });
    }

    ~ThreadPool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            // Queued tasks are dropped unrun; for counted ones, destroying the wrapper ends its
            // token.
            tasks_.clear();
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    void post(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

    int size() const { return static_cast<int>(threads_.size()); }

private:
    void serve() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                // stopping_ is checked before the queue, so a thread leaves even if tasks remain.
                wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
                if (stopping_) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // Run outside the lock so the other threads can take tasks meanwhile.
            task();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

ThreadPool& globalPool() {
    // Four threads, built on the first call; the static pool is destroyed, and its threads joined,
    // at process exit.
    static ThreadPool pool(4);
    return pool;
}

}  // namespace

void GlobalQueue::async(std::function<void()> task) {
    if (task) globalPool().post(counted("global queue task", std::move(task)));
}

int GlobalQueue::threadCount() { return globalPool().size(); }

}  // namespace kest
