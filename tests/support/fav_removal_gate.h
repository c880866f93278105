#pragma once
// Holds favourite removals of UserControl::deleteFavInSession for the length
// of a scope between their session check and their send (the service's test
// hook, run as the check lets the session lock go), so that a test can end
// the session exactly there: a removal that read the session's sid after the
// lock instead of under it would send the next session's. A held removal
// waits on its own thread; the end of the scope lets every one go. Usage:
//
//   FavRemovalGate gate;
//   ... a removal starts on a worker ...
//   ASSERT_TRUE(gate.waitForHeld(1));
//   ... log out, log another person in ...
//   gate.release();

#include <cstddef>
#include <memory>

#include "online/user_control.h"
#include "tests/support/hang_gate.h"

namespace kest {

class FavRemovalGate {
public:
    FavRemovalGate() {
        UserControl::sharedInstance().setFavRemovalSendHook([gate = gate_] { gate->pass(); });
    }
    ~FavRemovalGate() {
        UserControl::sharedInstance().setFavRemovalSendHook({});
        gate_->releaseAll();
    }
    FavRemovalGate(const FavRemovalGate&) = delete;
    FavRemovalGate& operator=(const FavRemovalGate&) = delete;

    // Waits (serving the main loop on the main thread) until `count`
    // removals are held; false after kHangGuardSeconds.
    bool waitForHeld(std::size_t count) const { return gate_->waitForHeld(count); }
    // Lets one held (or the next) removal go on to its send.
    void release() { gate_->release(); }

private:
    // Shared with the hook, which a removal may still run as the scope ends.
    std::shared_ptr<HangGate> gate_ = std::make_shared<HangGate>();
};

}  // namespace kest
