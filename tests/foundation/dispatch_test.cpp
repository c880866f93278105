/*
 * Tests the dispatch layer: serial queues that run tasks in order on a private thread, worker
 * threads with their own run loop, the global pool, and the BackgroundWork counts that let the
 * main thread settle. Tests that check the main-thread flag first call RunLoop::setMainThread, so
 * the thread running the test counts as main. The BackgroundWork tests share a fixture whose SetUp
 * and TearDown both require a settled state. A unit left running by one test therefore fails at
 * that test's end instead of skewing the next test's counts.
 */
#include "platform/foundation/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/manual_main_loop.h"
#include "tests/support/wait_until.h"

namespace kest {
namespace {

TEST(SerialQueueTest, RunsTasksInOrderOnOneThreadOfItsOwn) {
    // Marks the calling thread as main, so the task passed to sync below can tell the queue's
    // thread apart from it.
    RunLoop::setMainThread();
    SerialQueue queue("kest.test.serial");
    EXPECT_EQ(queue.name(), "kest.test.serial");
    std::vector<int> order;  // touched only on the queue's thread
    std::set<std::thread::id> threads;
    // With i captured by value, each of the 500 tasks records its own index. Every task also
    // inserts its thread id, so a second thread would show up as a set of size two.
    for (int i = 0; i < 500; ++i) {
        queue.async([&, i] {
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
        });
    }
    bool onQueue = false;
    // sync blocks until this task runs, and on a serial queue that is after all 500 async tasks.
    // So the reads below see every push without a lock, and the queue's thread is the only writer.
    queue.sync([&] { onQueue = queue.isCurrent() && !RunLoop::isMainThread(); });
    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(order[i], i);
    EXPECT_EQ(threads.size(), 1u);
    // The one thread is not the test's thread, so async never ran a task inline.
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    EXPECT_TRUE(onQueue);
}

TEST(SerialQueueTest, SyncFromItsOwnThreadRunsInline) {
    SerialQueue queue("kest.test.reentrant");
    std::vector<std::string> steps;
    // The inner sync is issued on the queue's own thread, where waiting for the queue would never
    // return. The order outer, inner, after shows it ran inline instead.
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
    // Checked after the block has ended: a destructor that dropped queued tasks instead of
    // draining them would leave this below 100.
    EXPECT_EQ(ran, 100);
}

TEST(SerialQueueTest, AfterDelayFollowsTheQueueClock) {
    SerialQueue queue("kest.test.delay");
    auto clock = std::make_shared<ManualClock>();
    // Once the queue's run loop reads a ManualClock, time moves only through advance, so the
    // 5-second delay takes no real time.
    queue.runLoop().setClock(clock);
    std::atomic<bool> fired{false};
    queue.afterDelay(5, [&] { fired = queue.isCurrent(); });
    // advance runs on the queue's thread through sync. Moving 4.9 of the 5 seconds leaves the
    // timer pending.
    queue.sync([&] { queue.runLoop().advance(4.9); });
    EXPECT_FALSE(fired);
    // The extra 0.1 reaches exactly 5, so the task fires inside this advance on the queue's
    // thread, and fired records isCurrent as true.
    queue.sync([&] { queue.runLoop().advance(0.1); });
    EXPECT_TRUE(fired);
}

TEST(WorkerThreadTest, ServesItsOwnRunLoop) {
    WorkerThread worker("kest.test.worker");
    std::promise<std::pair<bool, bool>> seen;
    // The task reports, from the worker's thread, whether RunLoop::current is the worker's loop.
    // The promise carries the pair back, and get blocks until the task has run.
    worker.runLoop().post([&] { seen.set_value({RunLoop::current() == &worker.runLoop(), worker.isCurrent()}); });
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
    // The timer has a 1.0 interval and repeats. With the manual clock it fires only when advance
    // moves time.
    auto timer = worker.runLoop().addTimer(1.0, true, [&](Timer&) { ticks.push_back(clock->now()); });
    std::promise<std::vector<double>> result;
    worker.runLoop().post([&] {
        // advance(3.0) runs on the worker thread, so the timer fires at 1, 2 and 3 within this
        // call, each time pushing clock->now(). Invalidating before the copy stops any later
        // firing, and the vector crosses threads only through the promise.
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
    // Each task bumps onMain if it landed on the main thread, then counts itself under the mutex.
    // The task that reaches kTasks wakes the waiting thread.
    for (int i = 0; i < kTasks; ++i) {
        GlobalQueue::async([&] {
            if (RunLoop::isMainThread()) ++onMain;
            std::lock_guard lock(mutex);
            if (++finished == kTasks) allDone.notify_one();
        });
    }
    std::unique_lock lock(mutex);
    // The predicate makes a notify sent before the wait harmless. kHangGuardSeconds bounds the
    // wait, so a lost task fails the assert instead of hanging.
    ASSERT_TRUE(
        allDone.wait_for(lock, std::chrono::duration<double>(kHangGuardSeconds), [&] { return finished == kTasks; }));
    EXPECT_EQ(onMain, 0);
    // At least two threads means the pool is more than one serial worker.
    EXPECT_GE(GlobalQueue::threadCount(), 2);
}

// ---------------------------------------------------------------- BackgroundWork

// A gate background work waits at until the test opens it.
class Gate {
public:
    // A shared_future lets any number of threads wait, and all of them return once open sets the
    // promise. open may be called only once, because a second set_value on a std::promise throws.
    void wait() const { opened_.wait(); }
    void open() { promise_.set_value(); }

private:
    std::promise<void> promise_;
    // Initialized after promise_ because of declaration order, so the future is taken from a
    // promise that is already built.
    std::shared_future<void> opened_ = promise_.get_future().share();
};

class BackgroundWorkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(BackgroundWork::settleMain(kHangGuardSeconds)) << "work of an earlier test still runs";
    }
    // Requiring a settled state at the end as well makes the test that leaves work behind the one
    // reported.
    void TearDown() override { EXPECT_TRUE(BackgroundWork::settleMain(kHangGuardSeconds)); }

    ManualMainLoop loop;
};

TEST_F(BackgroundWorkTest, TokensCountUntilTheyEndOnce) {
    BackgroundWork::Token idle;
    EXPECT_FALSE(idle.isActive());
    BackgroundWork::Token first = BackgroundWork::begin("first");
    BackgroundWork::Token second = BackgroundWork::begin("second");
    EXPECT_EQ(BackgroundWork::inFlight(), 2u);
    EXPECT_EQ(BackgroundWork::labels(), (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(BackgroundWork::isSettled());

    // Moving keeps the count at two: the unit passes to moved, and first no longer counts
    // anything.
    BackgroundWork::Token moved = std::move(first);
    EXPECT_FALSE(first.isActive());  // NOLINT(bugprone-use-after-move): a moved-from token counts nothing
    EXPECT_EQ(BackgroundWork::inFlight(), 2u);
    moved = std::move(second);  // the unit "first" ends, "second" lives on in `moved`
    EXPECT_EQ(BackgroundWork::labels(), (std::vector<std::string>{"second"}));
    // finish ends the unit once; the repeated call finds nothing to end, as the inFlight of 0
    // below shows.
    moved.finish();
    moved.finish();
    EXPECT_EQ(BackgroundWork::inFlight(), 0u);
    EXPECT_TRUE(BackgroundWork::isSettled());
}

TEST_F(BackgroundWorkTest, SettleRunsWhatFinishedWorkPostsAndTheWorkThatStarts) {
    std::vector<std::string> steps;  // touched on the main thread only
    // detach runs the closure as a counted background unit labelled load. Its MainQueue::sync
    // blocks that background thread until the main thread runs the push, so settleMain has to
    // serve the main queue while it waits. The async task then starts refresh from the main
    // thread, and settling waits for it too, giving the three steps in this order.
    BackgroundWork::detach("load", [&steps] {
        MainQueue::sync([&steps] { steps.push_back("load asks the main thread"); });
        MainQueue::async([&steps] {
            steps.push_back("load done");
            BackgroundWork::detach("refresh",
                                   [&steps] { MainQueue::async([&steps] { steps.push_back("refresh done"); }); });
        });
    });
    EXPECT_TRUE(BackgroundWork::settleMain(kHangGuardSeconds));
    EXPECT_EQ(steps, (std::vector<std::string>{"load asks the main thread", "load done", "refresh done"}));
    EXPECT_EQ(BackgroundWork::inFlight(), 0u);
    // After a successful settle, nothing is left queued for the main loop.
    EXPECT_EQ(loop.runPending(), 0);
}

TEST_F(BackgroundWorkTest, QueueTasksCountFromQueuedUntilRun) {
    struct Case {
        const char* name;
        // Wraps one queue's async, so the same loop body checks both a serial queue and the global
        // queue.
        std::function<void(std::function<void()>)> async;
    };
    SerialQueue serial("kest.test.counted");
    const std::vector<Case> cases{
        {"serial queue", [&serial](std::function<void()> task) { serial.async(std::move(task)); }},
        {"global queue", [](std::function<void()> task) { GlobalQueue::async(std::move(task)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gate gate;
        bool posted = false;
        // The task blocks on the gate, so when the count below is read the task is queued or
        // running but not finished. inFlight reads 1 in either state.
        c.async([&gate, &posted] {
            gate.wait();
            MainQueue::async([&posted] { posted = true; });
        });
        EXPECT_EQ(BackgroundWork::inFlight(), 1u);
        gate.open();
        // settleMain returns true only after the task ran and its MainQueue post ran on the main
        // thread, which is why posted is already set.
        EXPECT_TRUE(BackgroundWork::settleMain(kHangGuardSeconds));
        EXPECT_TRUE(posted);
        EXPECT_EQ(BackgroundWork::inFlight(), 0u);
    }
}

TEST_F(BackgroundWorkTest, HeldWorkIsNotWaitedForUntilItsHoldIsReleased) {
    // A fake server holding a request: the hold stands for it from the start.
    auto hold = std::make_unique<BackgroundWork::Hold>();
    Gate release;
    bool answered = false;
    // While the Hold exists, this unit counts in inFlight and in held, yet settleMain returns true
    // without waiting for it.
    BackgroundWork::detach("held request", [&release, &answered] {
        release.wait();
        MainQueue::async([&answered] { answered = true; });
    });
    EXPECT_TRUE(BackgroundWork::settleMain(kHangGuardSeconds));
    EXPECT_EQ(BackgroundWork::held(), 1u);
    EXPECT_EQ(BackgroundWork::inFlight(), 1u);
    EXPECT_FALSE(answered);

    // The fake lets it go: the hold ends first, so the settle waits for the answer.
    hold->release();
    // A second release does nothing: held stays at 0 rather than dropping further.
    hold->release();
    EXPECT_EQ(BackgroundWork::held(), 0u);
    release.open();
    EXPECT_TRUE(BackgroundWork::settleMain(kHangGuardSeconds));
    EXPECT_TRUE(answered);
    EXPECT_EQ(BackgroundWork::inFlight(), 0u);
    hold.reset();
    EXPECT_EQ(BackgroundWork::held(), 0u);  // a released hold is not released twice
}

TEST_F(BackgroundWorkTest, SettleGivesUpAtItsLimitAndTheWorkKeepsItsName) {
    Gate gate;
    BackgroundWork::detach("stuck import", [&gate] { gate.wait(); });
    // With a 0.05-second limit, settleMain returns false while the gated unit runs. The unit's
    // label stays listed, so a caller can name what hung.
    EXPECT_FALSE(BackgroundWork::settleMain(0.05));
    EXPECT_EQ(BackgroundWork::labels(), (std::vector<std::string>{"stuck import"}));
    // Opening the gate lets the unit end, so TearDown finds a settled state.
    gate.open();
    EXPECT_TRUE(BackgroundWork::settleMain(kHangGuardSeconds));
}

// What only watches a program the app started: the settle waits for it as
// for any work, the close lets it go, and it stays let go in the next
// application of the process.
TEST_F(BackgroundWorkTest, TheCloseLetsAWatchGoAndWaitsForTheRest) {
    // watch starts a unit that is listed and counted like one from begin, but close lets it go.
    BackgroundWork::Token browser = BackgroundWork::watch("desktop opener");
    BackgroundWork::Token upload = BackgroundWork::begin("upload");
    EXPECT_EQ(BackgroundWork::labels(), (std::vector<std::string>{"desktop opener", "upload"}));
    upload.finish();
    EXPECT_FALSE(BackgroundWork::isSettled()) << "a driver's wait waits for the watch";
    EXPECT_FALSE(BackgroundWork::settleMain(0.05));
    EXPECT_FALSE(browser.isLetGo());

    Gate gate;
    bool answered = false;
    BackgroundWork::detach("write", [&gate, &answered] {
        gate.wait();
        MainQueue::async([&answered] { answered = true; });
    });
    struct Reopen {
        // Reopens on leaving this scope by any path, after the explicit reopen further down.
        ~Reopen() { BackgroundWork::reopen(); }  // whatever fails below
    } reopen;
    // close lets go of the existing watches, while the other units, such as write, keep counting.
    BackgroundWork::close();
    EXPECT_TRUE(browser.isLetGo());
    EXPECT_EQ(BackgroundWork::labels(), (std::vector<std::string>{"write"})) << "the close waits for the rest";
    // finishAll gives up at its 0.05-second limit while write waits on the gate, then succeeds
    // once the gate is open.
    EXPECT_FALSE(BackgroundWork::finishAll(0.05));
    gate.open();
    EXPECT_TRUE(BackgroundWork::finishAll(kHangGuardSeconds));
    EXPECT_TRUE(answered);
    EXPECT_EQ(BackgroundWork::inFlight(), 0u);
    EXPECT_TRUE(BackgroundWork::isSettled());

    // One begun while the application closes is let go at once.
    BackgroundWork::Token late = BackgroundWork::watch("desktop opener");
    EXPECT_TRUE(late.isLetGo());
    EXPECT_EQ(BackgroundWork::inFlight(), 0u);
    BackgroundWork::reopen();

    // The next application: the old watches count for nothing, a new one counts.
    EXPECT_TRUE(browser.isLetGo());
    BackgroundWork::Token next = BackgroundWork::watch("desktop opener");
    EXPECT_FALSE(next.isLetGo());
    EXPECT_EQ(BackgroundWork::inFlight(), 1u);
    // Finishing tokens that were let go, including one from before reopen, leaves next's count
    // alone. Once finished, a token no longer reports isLetGo.
    browser.finish();
    late.finish();
    EXPECT_FALSE(browser.isLetGo());
    EXPECT_EQ(BackgroundWork::inFlight(), 1u);
    next.finish();
    EXPECT_TRUE(BackgroundWork::isSettled());
}

}  // namespace
}  // namespace kest
