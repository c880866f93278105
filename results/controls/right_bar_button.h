#pragma once
// The 48 x 43 button a results screen puts at the right end of its
// navigation bar while it is the visible screen (the plan list's swap
// button, the plan detail's share button). Main thread only.

#include "platform/ui/button.h"

#include <functional>
#include <memory>
#include <string>

namespace kest {

class NavigationController;

// Adds the button to the bar of `nav` at x = width − 48 (the screen view's
// width) with its normal and highlighted background images and `action` on
// touch-up-inside, and returns it; the caller removes it when it leaves.
std::shared_ptr<Button> addRightBarButton(NavigationController& nav, double width, const std::string& normal,
                                          const std::string& highlighted, std::function<void()> action);

}  // namespace kest
