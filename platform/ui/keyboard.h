#pragma once
// The keyboard the person types with. On a phone an on-screen keyboard
// covers the bottom of the screen while a text input has the focus, and
// forms slide up to keep the input in view. The desktop window has a
// physical keyboard: the covered height is 0 and nothing moves. Headless
// runs behave like the window unless a test sets a phone's height.
//
// Main thread only.

namespace kest {

class Keyboard {
public:
    // Points of the screen the keyboard covers while typing; 0 for a
    // physical keyboard (the default).
    static double coveredHeight();
    static void setCoveredHeight(double points);
    // True when forms must move aside for the keyboard.
    static bool coversScreen() { return coveredHeight() > 0; }
};

}  // namespace kest
