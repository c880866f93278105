#include "platform/foundation/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "tests/support/manual_main_loop.h"

namespace kest {
namespace {

TEST(SerialQueueTest, RunsTasksInOrderOnOneThreadOfItsOwn) {
    RunLoop::setMainThread();
    SerialQueue queue("kest.test.serial");
    EXPECT_EQ(queue.name(), "kest.test.serial");
    std::vector<int> order;  // touched only on the queue's thread
    std::set<std::thread::id> threads;
    for (int i = 0; i < 500; ++i) {
        queue.async([&, i] {
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
        });
    }
    bool onQueue = false;
    queue.sync([&] { onQueue = queue.isCurrent() && !RunLoop::isMainThread(); });
    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(order[i], i);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    EXPECT_TRUE(onQueue);
}

TEST(SerialQueueTest, SyncFromItsOwnThreadRunsInline) {
    SerialQueue queue("kest.test.reentrant");
    std::vector<std::string> steps;
    queue.sync([&] {
        steps.push_back("outer");
        queue.sync([&] { steps.push_back("inner"); });
        steps.push_back("after");
    });
    EXPECT_EQ(steps, (std::vector<std::string>{"outer", "inner", "after"}));
}

TEST(SerialQueueTest, DestructionRunsTheTasksAlreadyQueued) {
    std::atomic<int> ran{0};
    {
        SerialQueue queue("kest.test.drain");
        for (int i = 0; i < 100; ++i) queue.async([&] { ++ran; });
    }
    EXPECT_EQ(ran, 100);
}

TEST(SerialQueueTest, AfterDelayFollowsTheQueueClock) {
    SerialQueue queue("kest.test.delay");
    auto clock = std::make_shared<ManualClock>();
    queue.runLoop().setClock(clock);
    std::atomic<bool> fired{false};
    queue.afterDelay(5, [&] { fired = queue.isCurrent(); });
    queue.sync([&] { queue.runLoop().advance(4.9); });
    EXPECT_FALSE(fired);
    queue.sync([&] { queue.runLoop().advance(0.1); });
    EXPECT_TRUE(fired);
}

TEST(WorkerThreadTest, ServesItsOwnRunLoop) {
    WorkerThread worker("kest.test.worker");
    std::promise<std::pair<bool, bool>> seen;
    worker.runLoop().post([&] {
        seen.set_value({RunLoop::current() == &worker.runLoop(), worker.isCurrent()});
    });
    const auto [currentIsWorkerLoop, isCurrent] = seen.get_future().get();
    EXPECT_TRUE(currentIsWorkerLoop);
    EXPECT_TRUE(isCurrent);
    EXPECT_NE(worker.threadId(), std::this_thread::get_id());
    worker.stop();
    worker.stop();  // a second stop is harmless
}

TEST(WorkerThreadTest, RunsTimersOnItsThreadWithAManualClock) {
    WorkerThread worker;
    auto clock = std::make_shared<ManualClock>();
    worker.runLoop().setClock(clock);
    std::vector<double> ticks;  // worker thread only
    auto timer = worker.runLoop().addTimer(1.0, true, [&](Timer&) { ticks.push_back(clock->now()); });
    std::promise<std::vector<double>> result;
    worker.runLoop().post([&] {
        worker.runLoop().advance(3.0);
        timer->invalidate();
        result.set_value(ticks);
    });
    EXPECT_EQ(result.get_future().get(), (std::vector<double>{1, 2, 3}));
}

TEST(GlobalQueueTest, RunsEveryTaskOffTheMainThread) {
    RunLoop::setMainThread();
    constexpr int kTasks = 200;
    std::mutex mutex;
    std::condition_variable allDone;
    int finished = 0;
    std::atomic<int> onMain{0};
    for (int i = 0; i < kTasks; ++i) {
        GlobalQueue::async([&] {
            if (RunLoop::isMainThread()) ++onMain;
            std::lock_guard lock(mutex);
            if (++finished == kTasks) allDone.notify_one();
        });
    }
    std::unique_lock lock(mutex);
    ASSERT_TRUE(allDone.wait_for(lock, std::chrono::seconds(30), [&] { return finished == kTasks; }));
    EXPECT_EQ(onMain, 0);
    EXPECT_GE(GlobalQueue::threadCount(), 2);
}

}  // namespace
}  // namespace kest
