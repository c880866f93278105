/*
 * Tests RunLoop and MainQueue on a ManualMainLoop whose clock starts at 0 and moves only through
 * advance, so due times are exact. Delayed calls and timers run in due order, ties in posting
 * order, and advance runs each one at its own due time. The note helper records a name with
 * loop.now() read when the task runs. Further cases cover posting from other threads, sync in both
 * directions, stop and run, replacing the clock, and advance with a settle step.
 */
#include "platform/foundation/run_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/manual_main_loop.h"
#include "tests/support/wait_until.h"

namespace kest {
namespace {

struct Event {
    std::string name;
    double at;
    bool operator==(const Event& other) const { return name == other.name && at == other.at; }
};

std::ostream& operator<<(std::ostream& out, const Event& event) { return out << event.name << "@" << event.at; }

class RunLoopTest : public ::testing::Test {
protected:
    ManualMainLoop loop{0.0};
    std::vector<Event> events;

    // The name is captured by value and the time is read when the task runs, not when it is
    // posted.
    std::function<void()> note(std::string name) {
        return [this, name] { events.push_back({name, loop.now()}); };
    }
};

TEST_F(RunLoopTest, DelayedCallsRunInDueOrderAtTheirTimes) {
    // Due times are a at 3, b and d at 1, c at 2; after 0.5 nothing is due, and after a further
    // 2.5 (total 3) all four have run.
    MainQueue::afterDelay(3, note("a"));
    MainQueue::afterDelay(1, note("b"));
    MainQueue::afterDelay(2, note("c"));
    MainQueue::afterDelay(1, note("d"));  // same time as b: runs after b

    loop.advance(0.5);
    EXPECT_TRUE(events.empty());
    loop.advance(2.5);
    EXPECT_EQ(events, (std::vector<Event>{{"b", 1}, {"d", 1}, {"c", 2}, {"a", 3}}));
    EXPECT_EQ(loop.now(), 3.0);
    EXPECT_EQ(RunLoop::main().pendingCount(), 0u);
}

TEST_F(RunLoopTest, RepeatingTimerFiresOncePerIntervalCrossedInterleavedWithDelayedCalls) {
    // A repeating timer with interval 1 fires at 1, 2 and 3 within 3.5; the call due at 2.5 runs
    // between the ticks, and the next fire date is 4.
    auto timer = RunLoop::main().addTimer(1.0, true, [this](Timer&) { events.push_back({"tick", loop.now()}); });
    MainQueue::afterDelay(2.5, note("later"));

    loop.advance(3.5);
    EXPECT_EQ(events, (std::vector<Event>{{"tick", 1}, {"tick", 2}, {"later", 2.5}, {"tick", 3}}));
    EXPECT_TRUE(timer->isValid());
    EXPECT_EQ(timer->fireDate(), 4.0);

    // Invalidating removes the timer from the pending count, so the loop is left empty.
    timer->invalidate();
    loop.advance(10);
    EXPECT_EQ(events.size(), 4u);
    EXPECT_EQ(RunLoop::main().pendingCount(), 0u);
}

// Uninvalidated, an interval of 0.5 over 10 would fire 20 times; invalidating on the second firing
// stops it at 2.
TEST_F(RunLoopTest, TimerInvalidatedInsideItsCallbackStopsFiring) {
    int fired = 0;
    auto timer = RunLoop::main().addTimer(0.5, true, [&](Timer& self) {
        if (++fired == 2) self.invalidate();
    });
    loop.advance(10);
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(timer->isValid());
}

// Both one-shot timers are due at 2; cancelling one at time 1 keeps its +100 out, and the other is
// invalid after firing once.
TEST_F(RunLoopTest, OneShotTimerFiresOnceAndCanBeCancelledBeforeItsTime) {
    int fired = 0;
    auto once = RunLoop::main().addTimer(2.0, false, [&](Timer&) { ++fired; });
    auto cancelled = RunLoop::main().addTimer(2.0, false, [&](Timer&) { fired += 100; });
    EXPECT_DOUBLE_EQ(once->interval(), 2.0);
    loop.advance(1);
    cancelled->invalidate();
    loop.advance(5);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(once->isValid());
}

// Work posted with async or a zero delay inside a callback runs in the same step at time 1; the
// 0.5 delay runs only at 1.5.
TEST_F(RunLoopTest, WorkPostedFromACallbackRunsInTheSameStepOrWhenItFallsDue) {
    MainQueue::afterDelay(1, [this] {
        events.push_back({"outer", loop.now()});
        MainQueue::async(note("posted"));
        MainQueue::afterDelay(0.5, note("delayed"));
        MainQueue::afterDelay(0, note("zero"));
    });
    loop.advance(1);
    EXPECT_EQ(events, (std::vector<Event>{{"outer", 1}, {"posted", 1}, {"zero", 1}}));
    loop.advance(0.4);
    EXPECT_EQ(events.size(), 3u);
    loop.advance(0.1);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events.back(), (Event{"delayed", 1.5}));
}

// runPending returns how many tasks it ran and does not move the clock, so the task due at 1 stays
// pending.
TEST_F(RunLoopTest, RunPendingRunsQueuedTasksButNotFutureTimers) {
    MainQueue::async(note("first"));
    MainQueue::async(note("second"));
    MainQueue::afterDelay(1, note("future"));
    EXPECT_EQ(loop.runPending(), 2);
    EXPECT_EQ(events, (std::vector<Event>{{"first", 0}, {"second", 0}}));
    EXPECT_EQ(RunLoop::main().pendingCount(), 1u);
}

// runPending must return even though each run posts another; clear() drops the last post so it
// cannot run in a later test.
TEST_F(RunLoopTest, ASelfRepostingTaskDoesNotHangRunPending) {
    std::function<void()> again;
    int runs = 0;
    again = [&] {
        ++runs;
        MainQueue::async(again);
    };
    MainQueue::async(again);
    loop.runPending();
    EXPECT_GT(runs, 1);
    RunLoop::main().clear();
}

// The remaining time is kept across the clock swap: 5 - 2 = 3 left, due at 103 on the new clock
// starting at 100, so 2.9 is not enough and 0.1 more fires it.
TEST_F(RunLoopTest, ReplacingTheClockKeepsTheRemainingTime) {
    MainQueue::afterDelay(5, note("due"));
    loop.advance(2);
    auto other = std::make_shared<ManualClock>(100.0);
    RunLoop::main().setClock(other);
    RunLoop::main().advance(2.9);
    EXPECT_TRUE(events.empty());
    RunLoop::main().advance(0.1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_DOUBLE_EQ(other->now(), 103.0);
}

TEST_F(RunLoopTest, ManualClockWallTimeMovesWithSteadyTime) {
    // The second argument sets wall time, which moves by the same amounts as steady time.
    ManualClock clock(10.0, 1704067200.0);
    clock.advance(60);
    EXPECT_DOUBLE_EQ(clock.wallTime(), 1704067260.0);
    clock.advance(-5);  // ignored
    clock.set(20);      // before now: ignored
    // Only the advance by 60 took effect: 10 + 60 = 70.
    EXPECT_DOUBLE_EQ(clock.now(), 70.0);
    clock.setWallTime(0);
    clock.advance(1);
    EXPECT_DOUBLE_EQ(clock.wallTime(), 1.0);
}

TEST_F(RunLoopTest, RunReturnsAfterStop) {
    MainQueue::async(note("one"));
    MainQueue::async([] { RunLoop::main().stop(); });
    MainQueue::async(note("after-stop"));
    // run returns once a task calls stop; the test checks only that the task before the stop ran.
    RunLoop::main().run();
    ASSERT_GE(events.size(), 1u);
    EXPECT_EQ(events.front().name, "one");

    // A stop requested before run() makes it return at once, once.
    RunLoop::main().clear();
    RunLoop::main().stop();
    RunLoop::main().run();
    MainQueue::async(note("next"));
    // A stop made before run ends one run at once and is then used up, so later tasks run
    // normally.
    EXPECT_EQ(loop.runPending(), 1);  // the stop request was used up
}

TEST_F(RunLoopTest, TasksPostedFromAnotherThreadRunOnTheMainThread) {
    const auto mainId = std::this_thread::get_id();
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> done{false};
    std::thread poster([&] {
        EXPECT_FALSE(RunLoop::isMainThread());
        // The worker thread is not main and has no current loop; the posted task must find both on
        // the main thread.
        EXPECT_EQ(RunLoop::current(), nullptr);
        MainQueue::async([&] {
            ranOnMain = std::this_thread::get_id() == mainId && RunLoop::current() == &RunLoop::main();
            done = true;
        });
    });
    EXPECT_TRUE(waitUntil([&] { return done.load(); }));
    poster.join();
    EXPECT_TRUE(ranOnMain);
}

// sync on the main thread runs its task immediately, ahead of tasks already queued.
TEST_F(RunLoopTest, SyncOnTheMainThreadRunsInline) {
    bool ran = false;
    MainQueue::async(note("queued"));
    MainQueue::sync([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(events.empty());  // the queued task did not run first
    EXPECT_TRUE(RunLoop::isMainThread());
}

TEST_F(RunLoopTest, SyncFromAWorkerBlocksUntilTheMainLoopRunsIt) {
    const auto mainId = std::this_thread::get_id();
    std::atomic<bool> syncReturned{false};
    std::atomic<bool> returnedBeforeRun{false};
    std::atomic<bool> ranOnMain{false};
    std::atomic<int> result{0};
    std::thread worker([&] {
        MainQueue::sync([&] {
            // Reads false because the worker's sync has not returned while the task runs on the
            // main thread.
            returnedBeforeRun = syncReturned.load();
            ranOnMain = std::this_thread::get_id() == mainId;
            result = 42;
        });
        syncReturned = true;
    });
    EXPECT_TRUE(waitUntil([&] { return syncReturned.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_FALSE(returnedBeforeRun);
    EXPECT_EQ(result, 42);
}

TEST_F(RunLoopTest, SyncFromAWorkerPassesOnAnException) {
    std::atomic<bool> caught{false};
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        try {
            // The exception thrown on the main thread is rethrown in the worker, out of its sync
            // call.
            MainQueue::sync([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
        finished = true;
    });
    EXPECT_TRUE(waitUntil([&] { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(caught);
}

TEST_F(RunLoopTest, AdvanceWithASettleStepSettlesAtEveryTimeSomethingFallsDue) {
    MainQueue::afterDelay(1, note("a"));
    MainQueue::afterDelay(2, note("b"));
    MainQueue::afterDelay(3, note("c"));
    std::vector<double> settledAt;
    auto settle = [&] {
        settledAt.push_back(loop.now());
        loop.runPending();
        return true;
    };
    // The settle step runs at the start (0), at each due time (1, 2) and at the end (2.5); c at 3
    // lies beyond 2.5.
    EXPECT_TRUE(RunLoop::main().advance(2.5, settle));
    EXPECT_EQ(settledAt, (std::vector<double>{0, 1, 2, 2.5}));
    EXPECT_EQ(events, (std::vector<Event>{{"a", 1}, {"b", 2}}));

    // A settle step that fails stops the advance at that time.
    settledAt.clear();
    MainQueue::afterDelay(1, note("d"));  // due at 3.5
    auto failsAtThree = [&] {
        settledAt.push_back(loop.now());
        loop.runPending();
        return loop.now() < 3;
    };
    // From 2.5, c runs at 3, the settle step fails there, and advance stops at 3, so d, due at
    // 3.5, is still pending.
    EXPECT_FALSE(RunLoop::main().advance(5, failsAtThree));
    EXPECT_EQ(settledAt, (std::vector<double>{2.5, 3}));
    EXPECT_DOUBLE_EQ(loop.now(), 3.0);
    EXPECT_EQ(events.back(), (Event{"c", 3}));
    EXPECT_EQ(RunLoop::main().pendingCount(), 1u);  // "d" has not run
}

TEST_F(RunLoopTest, WaitUntilReturnsWhenWokenWithTheConditionMet) {
    std::atomic<bool> ready{false};
    std::thread worker([&] {
        ready = true;
        RunLoop::wakeMain();
    });
    // The wait ends when wakeMain is called and the condition holds.
    EXPECT_TRUE(RunLoop::main().waitUntil(30, [&] { return ready.load(); }));
    worker.join();

    // A task posted meanwhile also ends the wait; the condition is reported.
    std::thread poster([] { MainQueue::async([] {}); });
    poster.join();
    // A task posted from another thread also wakes the wait, which returns the condition's false;
    // the task itself stays queued until runPending runs it.
    EXPECT_FALSE(RunLoop::main().waitUntil(30, [] { return false; }));
    EXPECT_EQ(loop.runPending(), 1);
}

}  // namespace
}  // namespace kest
