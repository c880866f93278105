#pragma once
// Whether the screens a window shows are whole, for tests and the explorer
// that drive the app quickly: a screen left half-moved, removed from under
// its bar or pushed off the window by transitions that met is named.
//
//   if (auto broken = brokenScreenReason(window)) ADD_FAILURE() << *broken;
//
// Main thread only; lays the window out first.

#include <optional>
#include <string>

namespace kest {
class Window;
}

namespace kest::test {

// Why the screens shown are not whole, or nothing when they are. Every
// navigation the window shows has its top screen's view in its own view, in
// its content frame and at rest, with no view of another of its screens left
// beside it; every screen laid on the window itself (presented or overlaid)
// lies within the window's height; and the window draws more than one
// colour below its status bar. Screens wholly out of sight are not looked at.
std::optional<std::string> brokenScreenReason(Window& window);

}  // namespace kest::test
