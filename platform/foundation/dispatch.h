#pragma once
// Threads and queues for background work, and the process-wide account of
// background work in flight (BackgroundWork) that lets a driver wait until
// what the app started off the main thread has finished.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/run_loop.h"

namespace kest {

// Background work in flight, counted for the whole process. Every place that
// starts work off the main thread (a detached thread, an asynchronous HTTP
// request, a reachability probe, a task of a SerialQueue or the GlobalQueue)
// holds a Token while the work runs, so that the headless driver can serve
// the main run loop until that work and what it posts to the main queue are
// done (settleMain). A task waiting in a queue counts from when it was queued;
// a SerialQueue::afterDelay task does not count while it waits for its time.
//
// Work that a test holds up on purpose (a fake server keeping a request
// open) is marked with a Hold while it is held: settleMain() does not wait
// for as much work as is held. Releasing the hold is the fake's business
// (its release call ends the Hold first).
//
// Every call is safe from any thread except settleMain() (main thread only).
// The account lives until the process ends, so detached threads may finish
// their work during exit.
class BackgroundWork {
public:
    // One unit of work in flight while the token is alive (or until
    // finish()). Move-only; a default-constructed token counts nothing.
    class Token {
    public:
        Token() = default;
        Token(Token&& other) noexcept;
        Token& operator=(Token&& other) noexcept;
        ~Token();
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;

        // Ends the unit now (later calls do nothing).
        void finish();
        bool isActive() const { return id_ != 0; }
        // True once the close has let this watch go (see watch()): whatever
        // it watched ended too late for the app, so its answer is dropped.
        // False for any other work.
        bool isLetGo() const;

    private:
        friend class BackgroundWork;
        explicit Token(std::uint64_t id) : id_(id) {}
        std::uint64_t id_ = 0;
    };

    // Marks one unit of work in flight as held on purpose until release()
    // or destruction. Whoever lets the work go on calls release() before it
    // does (from any thread), so a settleMain() right after it waits for the
    // work instead of finding it still held.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        // Ends the hold (later calls do nothing).
        void release();

    private:
        std::atomic<bool> active_{true};
    };

    // Starts counting a unit of work; `label` names it in diagnostics (never
    // put secrets or whole URLs in it).
    static Token begin(std::string label);

    // Starts counting work that only watches something outside the app
    // that may outlast it: a program the app started (a browser, a mail
    // program), whose end may still change what a person sees. Until the
    // close it counts as any work, so settleMain() waits for it and a
    // driver's wait sees its answer. close() lets it go: from then on it
    // counts for nothing (finishAll() never waits for it, labels() leaves it
    // out) and its token's isLetGo() is true. Begun while closing, it is let
    // go at once.
    static Token watch(std::string label);

    // Runs `work` on a new detached thread, counted until it returns (its
    // captures are released before the count drops).
    static void detach(std::string label, std::function<void()> work);

    static std::size_t inFlight();
    static std::size_t held();
    // No work in flight but the held.
    static bool isSettled();
    // Labels of the units in flight, oldest first.
    static std::vector<std::string> labels();

    // The orderly exit of an application (main thread). From close() on,
    // detach() drops the work it is given unrun, every HTTP transfer in
    // flight or started later ends at once as cancelled (HttpClient asks
    // isClosing()) and every watch is let go. finishAll() then serves the
    // main run loop until no work is in flight at all, held work included,
    // or `maxSeconds` of real time have passed; true when everything ended.
    // reopen() accepts work again (a test process starts the next
    // application); what was let go stays let go.
    static void close();
    static bool isClosing();
    static bool finishAll(double maxSeconds);
    static void reopen();

    // Serves the main run loop on the calling (main) thread until no work is
    // in flight but the held and nothing is queued to run now: it runs what
    // is queued and due, then blocks on the loop's condition variable, woken
    // when work ends, becomes held or posts to the main queue. Gives up after
    // `maxSeconds` of real time and returns false; true when settled.
    static bool settleMain(double maxSeconds);
};

// A thread serving its own RunLoop. The loop may be given timers and tasks
// from any thread. stop() ends the loop after the task it is running;
// destruction stops and joins.
class WorkerThread {
public:
    explicit WorkerThread(std::string name = {});
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    RunLoop& runLoop() { return loop_; }
    const std::string& name() const { return name_; }
    std::thread::id threadId() const { return thread_.get_id(); }
    bool isCurrent() const { return std::this_thread::get_id() == threadId(); }

    // Asks the loop to stop and joins the thread (not from the thread itself,
    // where it only asks).
    void stop();

    // Runs the tasks queued so far, then stops and joins (not from the thread
    // itself, where it only queues the stop).
    void finish();

private:
    std::string name_;
    RunLoop loop_;
    std::thread thread_;
};

// A named queue running its tasks one at a time, in order, on its own thread.
// Destruction runs the tasks already queued, then joins.
class SerialQueue {
public:
    explicit SerialQueue(std::string name);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& name() const { return worker_->name(); }

    void async(std::function<void()> task);
    void afterDelay(double seconds, std::function<void()> task);

    // Runs the task on the queue and waits for it; runs inline when called
    // from the queue's own thread.
    void sync(std::function<void()> task);

    // True on the queue's own thread.
    bool isCurrent() const { return worker_->isCurrent(); }

    // The queue's run loop (for timers on the queue's thread).
    RunLoop& runLoop() { return worker_->runLoop(); }

private:
    std::unique_ptr<WorkerThread> worker_;
};

// A small shared pool of threads for independent background work. Tasks may
// run concurrently and in any order. The pool starts on first use and is
// joined at process exit (tasks still queued then are dropped).
class GlobalQueue {
public:
    static void async(std::function<void()> task);

    // Number of pool threads.
    static int threadCount();
};

}  // namespace kest
