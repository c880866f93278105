#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/foundation/run_loop.h"

namespace kest {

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
