#pragma once
// The place-picking screen ("目的地"): it receives one saved place of the
// go-home screen, changes that shared record in place and stores it.
// Main thread.

#include "location/go_home.h"
#include "shell/custom_view_controller.h"

#include <memory>

namespace kest {

class PickCoordViewController : public CustomViewController {
public:
    static constexpr const char* kTitle = "目的地";

    PickCoordViewController();

    // The record being edited; shared with the screen that opened this one,
    // which sees every change without reading the store again.
    const std::shared_ptr<GoHome>& goHome() const { return goHome_; }
    void setGoHome(std::shared_ptr<GoHome> place) { goHome_ = std::move(place); }

private:
    std::shared_ptr<GoHome> goHome_;
};

}  // namespace kest
