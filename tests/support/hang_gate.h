#pragma once
// Where a fake service's handler waits when a test makes it hang, until the
// test lets it through. A waiting request counts as held background work
// (BackgroundWork::Hold), so a driver letting background work settle does not
// wait for it while it is held.

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/foundation/dispatch.h"
#include "tests/support/wait_until.h"

namespace kest {

class HangGate {
public:
    HangGate() = default;
    // Lets every waiting request through.
    ~HangGate();
    HangGate(const HangGate&) = delete;
    HangGate& operator=(const HangGate&) = delete;

    // Called on a handler thread: blocks until a release lets it through.
    void pass();
    // Lets `count` waiting or future requests through.
    void release(int count = 1);
    // Lets every request through from now on.
    void releaseAll();
    // Waits until `count` requests are waiting. On the main thread the main
    // loop is served meanwhile (the app may send the request only after a
    // main-queue step); `maxSeconds` only guards against a hang.
    bool waitForHeld(std::size_t count, double maxSeconds = kHangGuardSeconds) const;

private:
    // Ends the first `count` holds (mutex_ held).
    void releaseHolds(std::size_t count);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int releases_ = 0;
    bool releaseAll_ = false;
    std::size_t held_ = 0;
    // One hold per waiting request not yet let through.
    std::vector<std::unique_ptr<BackgroundWork::Hold>> holds_;
};

}  // namespace kest
