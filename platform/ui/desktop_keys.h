#pragma once
// Keys a desktop user expects, mapped by the window host and by the
// headless driver ("key tab", "key escape"):
//   - Tab moves the focus to the next text input of the window, in the order
//     the views are drawn, wrapping round after the last;
//   - Escape closes the topmost alert or action sheet with its cancel button,
//     as a tap on it would; with none up, it taps the topmost reachable
//     control a screen marked as its way back (the bar's back button, a
//     close button), so the screen goes back exactly as by a click.
//
// Main thread only. The marks are weak: a control that goes away drops out.

#include <memory>

namespace kest {

class View;
class Window;

class DesktopKeys {
public:
    // Tab. Returns false when the window holds no text input that can take
    // the focus.
    static bool focusNextTextInput(Window& window);
    // Escape. Returns false when nothing answered it.
    static bool escape(Window& window);
    // Marks `control` as a way back for Escape.
    static void markBackControl(const std::shared_ptr<View>& control);
};

}  // namespace kest
