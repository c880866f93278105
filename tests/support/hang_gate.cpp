#include "tests/support/hang_gate.h"

#include <algorithm>
#include <chrono>

namespace kest {

HangGate::~HangGate() { releaseAll(); }

void HangGate::pass() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (releaseAll_) return;
    holds_.push_back(std::make_unique<BackgroundWork::Hold>());
    ++held_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return releaseAll_ || releases_ > 0; });
    if (!releaseAll_) --releases_;
    --held_;
    // A release ended one hold already, unless it came before this request:
    // then no more holds than waiting requests stay.
    releaseHolds(holds_.size() - std::min(holds_.size(), held_));
}

void HangGate::release(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    releases_ += count;
    // As many requests as are let through stop counting as held at once.
    releaseHolds(static_cast<std::size_t>(std::max(0, count)));
    changed_.notify_all();
}

void HangGate::releaseAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    releaseAll_ = true;
    releaseHolds(holds_.size());
    changed_.notify_all();
}

bool HangGate::waitForHeld(std::size_t count, double maxSeconds) const {
    // A request becoming held wakes the main loop (BackgroundWork::Hold).
    return waitUntil(
        mutex_, changed_, [&] { return held_ >= count; }, maxSeconds);
}

void HangGate::releaseHolds(std::size_t count) {
    count = std::min(count, holds_.size());
    for (std::size_t i = 0; i < count; ++i) holds_[i]->release();
    holds_.erase(holds_.begin(), holds_.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace kest
