#pragma once
// Keys a desktop user expects, mapped by the window host and by the
// headless driver ("key tab", "key escape"):
//   - Tab moves the focus to the next text input of the window, in the order
//     the views are drawn, wrapping round after the last; a one-line field
//     it reaches has its text selected, so that typing replaces it. An input
//     counts when a tap at its middle would reach it; a Tab tests only the
//     inputs about the window, so that it costs about the same on a long
//     scrolled form as on a short one;
//   - Escape closes the topmost alert or action sheet with its cancel button,
//     as a tap on it would; a sheet without one (a sheet with a toolbar of
//     its own) is closed by the control it marked as its way back inside
//     it. With no panel up, a table row's delete button that a tap could
//     reach is hidden as a tap on the row hides it, and the screen stays;
//     else Escape taps the topmost reachable view marked as a way back (the
//     bar's back button, a close button, the cancel button of a search that
//     covers the screen, the part of the page left showing beside an open
//     side menu, a first-run tip over the window), so the screen goes back
//     or the overlay goes exactly as by a click. A view partly outside the
//     window is tapped in the middle of its part inside;
//   - Return, with an alert or action sheet up, presses its default button
//     as a tap on it would: the one button that is not its cancel button (a
//     sheet's destructive button is never a default), or else the only
//     button of a one-button alert; a panel with several choices or none
//     (a sheet with a toolbar of its own) leaves Return unanswered, and
//     keeps it from the field beneath. With no panel up, Return taps the
//     topmost reachable view marked as a default (a first-run tip over the
//     window, which goes as by a tap on its 我知道了), and else goes to the
//     focused text input, which a marked view over it keeps it from.
//
// Main thread only. The marks are weak: a control that goes away drops out.

#include <functional>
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
    // Return. Returns false when nothing answered it.
    static bool pressReturn(Window& window);
    // Marks `control` as a way back for Escape. With `active`, the mark
    // counts only while `active` answers true for the control (a button
    // that cancels only while it is selected).
    static void markBackControl(const std::shared_ptr<View>& control,
                                std::function<bool(const View&)> active = nullptr);
    // Marks `control` as a default for Return, pressed as by a tap while no
    // alert or sheet is up and a tap could reach it.
    static void markDefaultControl(const std::shared_ptr<View>& control);
    // An `active` test for markBackControl: the view is a selected control.
    static bool whileSelected(const View& view);
};

}  // namespace kest
