#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/responder.h"

namespace kest {

class Graphics;
class Window;
class ViewController;
class GestureRecognizer;

class View;
using ViewPtr = std::shared_ptr<View>;

// Which edges and sizes follow the superview when its size changes.
namespace Autoresize {
enum : unsigned {
    None = 0,
    FlexibleLeftMargin = 1u << 0,
    FlexibleWidth = 1u << 1,
    FlexibleRightMargin = 1u << 2,
    FlexibleTopMargin = 1u << 3,
    FlexibleHeight = 1u << 4,
    FlexibleBottomMargin = 1u << 5,
};
}

enum class ContentMode {
    ScaleToFill,
    ScaleAspectFit,
    ScaleAspectFill,
    Redraw,
    Center,
    Top,
    Bottom,
    Left,
    Right,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
};

// A rectangle on screen and the views inside it. Views live in a tree of
// shared pointers: a view owns its subviews; the superview link is a plain
// back pointer kept up to date by the tree operations. Main thread only.
//
// Drawing (the renderer): for each visible view (not hidden, displayAlpha() > 0)
// the renderer translates to displayFrame().origin - bounds().origin (applying
// displayTransform() about the frame's centre), clips to bounds() when
// clipsToBounds() (rounded by cornerRadius()), fills backgroundColor(), calls
// draw(g, bounds()), draws the subviews in order (first = bottom), then the
// border (borderWidth()/borderColor()). Alpha multiplies down the tree.
class View : public Responder, public std::enable_shared_from_this<View> {
public:
    explicit View(Rect frame = {});
    ~View() override;

    // --- geometry -----------------------------------------------------------
    Rect frame() const { return frame_; }
    virtual void setFrame(Rect frame);
    // The view's own coordinate space: origin is the scroll offset (usually 0,0).
    Rect bounds() const { return Rect{boundsOrigin_, frame_.size}; }
    void setBounds(Rect bounds);
    Point center() const { return frame_.center(); }
    void setCenter(Point c);
    void setOrigin(Point p) { setFrame(Rect{p, frame_.size}); }
    void setSize(Size s) { setFrame(Rect{frame_.origin, s}); }
    Transform transform() const { return transform_; }
    void setTransform(const Transform& t);

    // Convert between this view's coordinates and another view's (null = window).
    Point convertPointTo(Point p, const View* other) const;
    Point convertPointFrom(Point p, const View* other) const;
    Rect convertRectTo(Rect r, const View* other) const;
    Rect convertRectFrom(Rect r, const View* other) const;

    // --- hierarchy ----------------------------------------------------------
    View* superview() const { return superview_; }
    const std::vector<ViewPtr>& subviews() const { return subviews_; }
    void addSubview(const ViewPtr& v);  // on top; moves it if it has a superview
    void insertSubview(const ViewPtr& v, std::size_t index);
    void insertSubviewAbove(const ViewPtr& v, const View* sibling);
    void insertSubviewBelow(const ViewPtr& v, const View* sibling);
    void bringSubviewToFront(const View* v);
    void sendSubviewToBack(const View* v);
    void exchangeSubviews(std::size_t a, std::size_t b);
    void removeFromSuperview();
    void removeAllSubviews();
    bool isDescendantOf(const View* ancestor) const;  // true for itself
    // The window this view is in, if any.
    Window* window() const;
    ViewPtr shared() { return shared_from_this(); }

    // Called around tree changes; subclasses override to react.
    virtual void willMoveToSuperview(View* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* /*newWindow*/) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* /*v*/) {}
    virtual void willRemoveSubview(View* /*v*/) {}
    // After a subview was added, moved or brought forward or back.
    virtual void subviewOrderChanged() {}

    // --- identity -----------------------------------------------------------
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    // This view or the first descendant (depth first, in subview order) with the tag.
    View* viewWithTag(int tag);
    template <class T>
    T* viewWithTagAs(int tag) {
        return dynamic_cast<T*>(viewWithTag(tag));
    }
    // A name for debugging and scripts; not shown.
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    // --- appearance ---------------------------------------------------------
    bool isHidden() const { return hidden_; }
    void setHidden(bool h);
    double alpha() const { return alpha_; }
    void setAlpha(double a);
    const Color& backgroundColor() const { return background_; }
    void setBackgroundColor(const Color& c);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }
    bool clipsToBounds() const { return clips_; }
    void setClipsToBounds(bool c);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w);
    const Color& borderColor() const { return borderColor_; }
    void setBorderColor(const Color& c);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode m);

    // What the renderer shows: while an animation runs these are the
    // in-flight values, otherwise the model values above.
    Rect displayFrame() const { return displayFrame_ ? *displayFrame_ : frame_; }
    double displayAlpha() const { return displayAlpha_ ? *displayAlpha_ : alpha_; }
    Transform displayTransform() const { return displayTransform_ ? *displayTransform_ : transform_; }
    void setDisplayFrame(std::optional<Rect> f);
    void setDisplayAlpha(std::optional<double> a);
    void setDisplayTransform(std::optional<Transform> t);

    // Subclasses draw their content here, in bounds coordinates.
    virtual void draw(Graphics& g, Rect bounds);
    // Ask for a redraw: marks the window dirty.
    void setNeedsDisplay();

    // The text this view shows, for scripts and tests ("tap-text", "expect-text").
    virtual std::string visibleText() const { return {}; }
    // Where within this view (bounds coordinates) it shows `text`, for views
    // that show many texts (a web page); nullopt means the whole view.
    virtual std::optional<Rect> rectShowingText(std::string_view /*text*/) const { return std::nullopt; }
    // Hidden or transparent itself or through an ancestor, or not in a window.
    bool isVisibleOnScreen() const;

    // --- layout -------------------------------------------------------------
    unsigned autoresizingMask() const { return autoresizing_; }
    void setAutoresizingMask(unsigned m) { autoresizing_ = m; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }
    // The size this view would like within `limit`; by default its current size.
    virtual Size sizeThatFits(Size /*limit*/) const { return frame_.size; }
    void sizeToFit();
    // Subclasses lay out their subviews here; runs from layoutIfNeeded().
    virtual void layoutSubviews() {}
    void setNeedsLayout();
    // Runs layoutSubviews() of this view and of every view in it that needs
    // layout (a new view, a new size, setNeedsLayout()), superviews first;
    // a part of the tree where none does is passed over without a visit.
    void layoutIfNeeded();
    bool needsLayout() const { return needsLayout_; }

    // --- input --------------------------------------------------------------
    bool isUserInteractionEnabled() const { return interaction_; }
    void setUserInteractionEnabled(bool e) { interaction_ = e; }
    bool isMultipleTouchEnabled() const { return multipleTouch_; }
    void setMultipleTouchEnabled(bool e) { multipleTouch_ = e; }
    // A view that moves its own content on a drag (a map): containers that
    // pan on drags (the side-menu container) leave drags over it alone.
    bool capturesDrags() const { return capturesDrags_; }
    void setCapturesDrags(bool c) { capturesDrags_ = c; }
    // The deepest visible, interactive view containing `p` (in this view's
    // bounds coordinates), later subviews first; null if none.
    virtual View* hitTest(Point p);
    virtual bool pointInside(Point p) const;

    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> g);
    void removeGestureRecognizer(const GestureRecognizer* g);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestures_; }

    // Keyboard focus. One view at a time is the first responder (the one
    // receiving typed text).
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder();
    // Gives up keyboard focus; a view may refuse (returns false) unless
    // isForcingResign() (endEditing with force).
    virtual bool resignFirstResponder();
    static bool isForcingResign();
    bool isFirstResponder() const;
    static View* currentFirstResponder();
    // Makes the first responder inside this view resign; with force, even if
    // it would rather not. Returns whether no first responder is left inside.
    bool endEditing(bool force);

    // Text input, sent to the first responder.
    virtual void insertText(const std::string& /*text*/) {}
    // Text from the pasteboard (never the return key, whatever it holds).
    virtual void insertPastedText(const std::string& text) { insertText(text); }
    virtual void deleteBackward() {}
    virtual void setMarkedText(const std::string& /*text*/) {}
    virtual void unmarkText() {}
    // Selects the whole text, so that the next typed text, paste or
    // backspace replaces it; false for a view that holds no editable text.
    virtual bool selectAll() { return false; }
    // The desktop's caret keys: Left and Right move the caret by one
    // character as a reader sees it, Home and End to the start and the end of
    // the line, Up and Down to the line above or below; with the text
    // selected, Left, Up and Home go to its start, Right, Down and End to its
    // end, and the selection is dropped. False for a view that holds no caret
    // or has no line to move to (Up and Down in a one-line field).
    enum class CaretMove { Left, Right, Home, End, Up, Down };
    virtual bool moveCaret(CaretMove /*move*/) { return false; }
    // The selected text, for copying; nullopt when nothing is selected or the
    // text may not leave the view (a password).
    virtual std::optional<std::string> selectedText() const { return std::nullopt; }

    // Responder chain: the owning view controller (for its root view), else the superview.
    Responder* nextResponder() const override;
    ViewController* viewController() const { return viewController_; }
    // Set by ViewController for its root view.
    void setViewController(ViewController* vc) { viewController_ = vc; }

protected:
    // Called after the frame or bounds size changed.
    virtual void frameDidChange(Rect /*oldFrame*/) {}
    void markDirty();

private:
    void attach(const ViewPtr& v, std::size_t index);
    void detachFromSuperview();
    void resizeSubviews(Size oldSize);
    // Marks this view and its superviews as holding a view that needs
    // layout, up to the first one marked already.
    void markLayoutPending();
    void notifyWindowChange(Window* w, bool will);

    Rect frame_;
    Point boundsOrigin_;
    Transform transform_;
    View* superview_ = nullptr;
    std::vector<ViewPtr> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestures_;
    ViewController* viewController_ = nullptr;
    int tag_ = 0;
    std::string name_;
    bool hidden_ = false;
    double alpha_ = 1;
    Color background_ = Color::clear();
    bool opaque_ = false;
    bool clips_ = false;
    double cornerRadius_ = 0;
    double borderWidth_ = 0;
    Color borderColor_ = Color::black();
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    std::optional<Rect> displayFrame_;
    std::optional<double> displayAlpha_;
    std::optional<Transform> displayTransform_;
    unsigned autoresizing_ = Autoresize::None;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    // This view or one in it needs layout; when set, so is it in every
    // superview, except one whose layout pass is still to reach it.
    bool layoutPending_ = true;
    bool interaction_ = true;
    bool multipleTouch_ = false;
    bool capturesDrags_ = false;
};

// make_shared with a frame, for brevity: auto l = makeView<Label>(Rect{0,0,100,20});
template <class T, class... Args>
std::shared_ptr<T> makeView(Args&&... args) {
    return std::make_shared<T>(std::forward<Args>(args)...);
}

}  // namespace kest
