#include "platform/foundation/dispatch.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <vector>

namespace kest {

// ---------------------------------------------------------------- WorkerThread

WorkerThread::WorkerThread(std::string name) : name_(std::move(name)) {
    thread_ = std::thread([this] { loop_.run(); });
}

WorkerThread::~WorkerThread() { stop(); }

void WorkerThread::stop() {
    loop_.stop();
    if (thread_.joinable() && !isCurrent()) thread_.join();
}

void WorkerThread::finish() {
    loop_.post([this] { loop_.stop(); });
    if (thread_.joinable() && !isCurrent()) thread_.join();
}

// ---------------------------------------------------------------- SerialQueue

SerialQueue::SerialQueue(std::string name) : worker_(std::make_unique<WorkerThread>(std::move(name))) {}

SerialQueue::~SerialQueue() {
    worker_->finish();
    worker_.reset();
}

void SerialQueue::async(std::function<void()> task) { worker_->runLoop().post(std::move(task)); }

void SerialQueue::afterDelay(double seconds, std::function<void()> task) {
    worker_->runLoop().postAfter(seconds, std::move(task));
}

void SerialQueue::sync(std::function<void()> task) {
    if (!task) return;
    if (isCurrent()) {
        task();
        return;
    }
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
                wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
                if (stopping_) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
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
    static ThreadPool pool(4);
    return pool;
}

}  // namespace

void GlobalQueue::async(std::function<void()> task) {
    if (task) globalPool().post(std::move(task));
}

int GlobalQueue::threadCount() { return globalPool().size(); }

}  // namespace kest
