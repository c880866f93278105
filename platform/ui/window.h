#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/view.h"

namespace kest {

class ViewController;

// The screen: the root of the view tree, 320 points wide and 568 (or 480)
// high, with a 20-point status bar at the top. It turns raw input (from the
// window host or the headless driver) into touches, gestures and text for
// the views, and tracks whether anything needs redrawing.
class Window : public View {
public:
    static constexpr double kStatusBarHeight = 20;

    explicit Window(Rect frame = Rect{0, 0, 320, 568});
    ~Window() override;

    // The root view controller's view fills the window.
    const std::shared_ptr<ViewController>& rootViewController() const { return root_; }
    void setRootViewController(std::shared_ptr<ViewController> vc);
    void makeKeyAndVisible();
    bool isKeyWindow() const { return key_; }

    // Redraw tracking: any visible change in the tree bumps the generation.
    bool needsDisplay() const { return dirty_; }
    void setNeedsDisplayFlag() {
        dirty_ = true;
        ++generation_;
    }
    void clearNeedsDisplay() { dirty_ = false; }
    std::uint64_t displayGeneration() const { return generation_; }

    // Lays out every view that asked for it (before drawing or hit testing).
    void layoutTree();

    // --- raw input, in window points -------------------------------------------
    // Touches and keys take the screens in order: each first ends the screen
    // transitions in flight (Animation::finishTransitions()), so none lands
    // on a half-moved screen.
    void touchDown(Point p);
    void touchMove(Point p);
    void touchUp(Point p);
    void touchCancel();
    // Down and up at the same point.
    void tap(Point p);
    // Two fingers down and up together, reported as one touch at their
    // midpoint `p` with numberOfTouches 2 (the window host sends a right click).
    void twoFingerTap(Point p);
    // A drag from one point to another in `steps` moves.
    void drag(Point from, Point to, int steps = 5);
    bool isTracking() const { return tracking_ != nullptr; }

    // Keyboard and IME, delivered to the first responder. Returns false if
    // there is none.
    bool typeText(const std::string& text);
    bool pressReturn();
    bool pressBackspace();
    // Ctrl+A: selects the whole text of the focused input. Ctrl+C: puts its
    // selected text on the general pasteboard (nothing selected, or a
    // password: the pasteboard is left alone). Ctrl+V: inserts the
    // pasteboard's text, over the selection if there is one (an empty
    // pasteboard inserts nothing). Each returns false when no view has the
    // focus.
    bool selectAll();
    // Left, Right, Home, End, Up, Down: moves the focused input's caret;
    // false when no view has the focus or the view did not move it (Up and
    // Down in a one-line field).
    bool moveCaret(View::CaretMove move);
    bool copySelection();
    bool paste();
    bool composeMarkedText(const std::string& text);  // IME composition in progress
    bool commitMarkedText();

    Responder* nextResponder() const override;

    // The view a touch at `p` would go to (after layout).
    View* viewAt(Point p);

    // Alerts stay above the window's other views: a view added or brought
    // forward while an alert shows (a tip, a toast, an overlay screen) goes
    // below it.
    void subviewOrderChanged() override;

private:
    // Feeds the current touch to the gesture recognizers; true when one of
    // them recognised its gesture and cancels the view's touch.
    bool feedGestures(TouchPhase phase);
    void sendToView(TouchPhase phase);

    std::shared_ptr<ViewController> root_;
    bool key_ = false;
    bool dirty_ = true;
    std::uint64_t generation_ = 1;
    // Current touch.
    ViewPtr tracking_;
    Touch touch_;
    int fingers_ = 1;  // fingers of the next touch
    bool touchCancelledForView_ = false;
    std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
    double lastTapTime_ = -1;
    Point lastTapPoint_;
    int tapCount_ = 0;
    bool raisingAlerts_ = false;
};

}  // namespace kest
