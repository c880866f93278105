#pragma once
// A message box on the desktop, for what must be said before the app has a
// window of its own (or instead of one): a small window titled `title` with
// the text and one 好的 button, closed by the button, Return, Escape or the
// window's close button. show() returns once the box is closed. Main thread
// only. Once shown, the box raises itself and takes the keyboard, so that
// Return reaches it on a desktop that leaves new windows unfocused.
//
// The box is drawn with the app's own text engine, so Chinese shows on any
// desktop; it needs a display. A test puts a presenter of its own in its
// place and sees what would be shown.

#include <functional>
#include <string>

namespace kest {

class DesktopMessageBox {
public:
    // Shows the box and waits until it is closed; false when it could not
    // be shown (no display).
    using Presenter = std::function<bool(const std::string& title, const std::string& text)>;

    static bool show(const std::string& title, const std::string& text);
    // Replaces the desktop's box; null puts it back.
    static void setPresenter(Presenter presenter);
};

}  // namespace kest
