#pragma once
// How a test waits: for a condition, never for an amount of time. While it
// waits on the main thread the main run loop is served, so that what the app
// does next on the main queue (start the next download, hand a reply to its
// screen) happens as it would in the running app; the manual clock does not
// move. The limit only tells a hang from slow work on a busy machine: a
// condition that holds ends the wait at once, and no test passes because a
// limit ran out.
//
//   ASSERT_TRUE(waitUntil([&] { return screen->isLoaded(); })) << "the list loads";
//   ASSERT_TRUE(waitSettled());  // background work done, its main-queue steps run

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"

namespace kest {

// Real seconds after which a wait counts as hung.
inline constexpr double kHangGuardSeconds = 120;

// The request time-out of a test that holds a request at its fake on
// purpose: longer than any wait, so the request ends when the test lets it
// go, never by the time a busy machine took meanwhile.
inline constexpr double kHeldRequestTimeoutSeconds = 2 * kHangGuardSeconds;

// Serves the main loop (on the main thread) until `condition` holds; false
// when it still does not after kHangGuardSeconds.
inline bool waitUntil(const std::function<bool()>& condition) {
    return MainQueue::runMainUntil(condition, kHangGuardSeconds);
}

// A fake's wait for its own state: `condition` is read under `mutex`. On the
// main thread the main loop is served meanwhile (whoever changes what the
// condition reads also wakes the main loop); elsewhere it waits on `changed`.
inline bool waitUntil(std::mutex& mutex, std::condition_variable& changed, const std::function<bool()>& condition,
                      double maxSeconds = kHangGuardSeconds) {
    if (RunLoop::isMainThread())
        return MainQueue::runMainUntil(
            [&] {
                std::lock_guard<std::mutex> lock(mutex);
                return condition();
            },
            maxSeconds);
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, std::chrono::duration<double>(maxSeconds), condition);
}

// Serves the main loop until no background work but the work a fake holds
// on purpose is in flight and nothing is queued to run now.
inline bool waitSettled() { return BackgroundWork::settleMain(kHangGuardSeconds); }

}  // namespace kest
