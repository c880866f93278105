/*
 * Declares a Control subclass that keeps its title, title colour, shadow colour, image and
 * background image in maps keyed by the ControlState bit mask, and shows them through a Label and
 * an ImageView that it holds. The setters take a state mask that defaults to Normal (0). The
 * ...ForState getters read the map entry for exactly that key, while the current... getters answer
 * for the control's present state. The enabled, selected and highlighted setters are overridden so
 * that a change of state can reach what the button shows. Layout settings (three sets of insets
 * and two alignments) are kept as plain fields beside the maps.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/control.h"
#include "platform/ui/image_ref.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"

namespace kest {

// The button's kind, fixed at construction and read back through buttonType().
enum class ButtonType { Custom, System, RoundedRect, DetailDisclosure, InfoLight, InfoDark, ContactAdd };
enum class ContentHorizontalAlignment { Center, Left, Right, Fill };
enum class ContentVerticalAlignment { Center, Top, Bottom, Fill };

// A push button: a title and an image side by side over a background image,
// each set per state (normal, highlighted, selected, disabled); a state
// without its own value shows the normal one. Reports TouchUpInside etc. to
// its targets (Control).
class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom, Rect frame = {});
    // Returns the button already held by a shared_ptr, so the weak_from_this lock in
    // Control::sendActionsForControlEvents finds an owner while targets run.
    static std::shared_ptr<Button> withType(ButtonType type, Rect frame = {});

    ButtonType buttonType() const { return type_; }

    // A combined mask is a key of its own: Highlighted|Selected (5) is stored apart from
    // Highlighted (1) and Selected (4).
    void setTitle(std::string title, unsigned state = ControlState::Normal);
    void setTitleColor(const Color& c, unsigned state = ControlState::Normal);
    void setTitleShadowColor(const Color& c, unsigned state = ControlState::Normal);
    void setImage(ImageRef image, unsigned state = ControlState::Normal);
    void setBackgroundImage(ImageRef image, unsigned state = ControlState::Normal);

    // Values set for exactly `state` (no fallback).
    std::optional<std::string> titleForState(unsigned state) const;
    std::optional<ImageRef> imageForState(unsigned state) const;
    std::optional<ImageRef> backgroundImageForState(unsigned state) const;
    // What the current state shows (with fallback to normal).
    std::string currentTitle() const;
    Color currentTitleColor() const;
    ImageRef currentImage() const;
    ImageRef currentBackgroundImage() const;

    // The button holds the owning shared_ptr for each subview; these raw pointers do not share
    // that ownership.
    Label* titleLabel() const { return title_.get(); }
    ImageView* imageView() const { return image_.get(); }
    void setFont(const Font& f);

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(EdgeInsets e);
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(EdgeInsets e);
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(EdgeInsets e);
    ContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a);
    ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a);
    bool adjustsImageWhenHighlighted() const { return adjustsImage_; }
    void setAdjustsImageWhenHighlighted(bool a) { adjustsImage_ = a; }
    bool showsTouchWhenHighlighted() const { return showsTouch_; }
    void setShowsTouchWhenHighlighted(bool s) { showsTouch_ = s; }

    // These overrides let a change of state update the per-state values shown, on top of Control's
    // flag handling.
    void setEnabled(bool e) override;
    void setSelected(bool s) override;
    void setHighlighted(bool h) override;

    Size sizeThatFits(Size limit) const override;
    void layoutSubviews() override;
    void draw(Graphics& g, Rect bounds) override;
    std::string visibleText() const override { return currentTitle(); }

private:
    // Shared by every per-state map. An empty optional tells "never set for this key" apart from a
    // set value that may itself be empty.
    template <class T>
    static std::optional<T> lookup(const std::map<unsigned, T>& m, unsigned state);
    void refresh();

    ButtonType type_;
    // Maps keyed by the state mask. A state with no entry stays absent rather than holding a
    // default value.
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, Color> shadowColors_;
    std::map<unsigned, ImageRef> images_;
    std::map<unsigned, ImageRef> backgrounds_;
    std::shared_ptr<Label> title_;
    std::shared_ptr<ImageView> image_;
    EdgeInsets contentInsets_, titleInsets_, imageInsets_;
    ContentHorizontalAlignment hAlign_ = ContentHorizontalAlignment::Center;
    ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Center;
    // Defaults: the image is adjusted when highlighted, and no touch glow is shown.
    bool adjustsImage_ = true;
    bool showsTouch_ = false;
};

}  // namespace kest
