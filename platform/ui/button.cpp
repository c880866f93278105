/*
 * A button built from an image view and a label, with a title, a title colour, a shadow colour, an
 * image and a background image kept per control state. Every setter and every state change calls
 * refresh. refresh resolves each table for the current state through lookup, pushes the results
 * into the two subviews, and marks layout and display. layoutSubviews then places the image and
 * the title side by side inside the content insets. draw paints the background beneath them.
 */
#include "platform/ui/button.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/graphics.h"

namespace kest {

// Custom buttons get a plain 15-point font and a white normal title. Other types get a bold font,
// a blue normal title and a white highlighted one. The closing refresh gives the subviews the
// values of the starting state.
Button::Button(ButtonType type, Rect frame) : Control(frame), type_(type) {
    title_ = std::make_shared<Label>();
    title_->setFont(type == ButtonType::Custom ? Font::systemFont(15) : Font::boldSystemFont(15));
    title_->setTextAlignment(TextAlignment::Center);
    image_ = std::make_shared<ImageView>();
    image_->setContentMode(ContentMode::Center);
    addSubview(image_);
    addSubview(title_);
    Color normal = type == ButtonType::Custom ? Color::white() : Color::rgb255(50, 79, 133);
    titleColors_[ControlState::Normal] = normal;
    if (type != ButtonType::Custom) titleColors_[ControlState::Highlighted] = Color::white();
    refresh();
}

std::shared_ptr<Button> Button::withType(ButtonType type, Rect frame) { return std::make_shared<Button>(type, frame); }

// The exact state's entry wins. Failing that, the fallbacks are Disabled, Highlighted, Selected
// and then Normal, in that order. For example, Highlighted|Selected with entries only for Selected
// and Normal yields Selected's value. With no entry at all the result is nullopt.
template <class T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
    auto find = [&](unsigned s) -> const T* {
        auto it = m.find(s);
        return it == m.end() ? nullptr : &it->second;
    };
    if (auto* v = find(state)) return *v;
    if (state & ControlState::Disabled)
        if (auto* v = find(ControlState::Disabled)) return *v;
    if (state & ControlState::Highlighted)
        if (auto* v = find(ControlState::Highlighted)) return *v;
    if (state & ControlState::Selected)
        if (auto* v = find(ControlState::Selected)) return *v;
    if (auto* v = find(ControlState::Normal)) return *v;
    return std::nullopt;
}

void Button::setTitle(std::string title, unsigned state) {
    titles_[state] = std::move(title);
    refresh();
}

void Button::setTitleColor(const Color& c, unsigned state) {
    titleColors_[state] = c;
    refresh();
}

void Button::setTitleShadowColor(const Color& c, unsigned state) {
    shadowColors_[state] = c;
    refresh();
}

void Button::setImage(ImageRef image, unsigned state) {
    images_[state] = std::move(image);
    refresh();
}

void Button::setBackgroundImage(ImageRef image, unsigned state) {
    backgrounds_[state] = std::move(image);
    refresh();
}

// Unlike the current* getters, these read only the exact state's entry and fall back to nothing.
std::optional<std::string> Button::titleForState(unsigned state) const {
    auto it = titles_.find(state);
    return it == titles_.end() ? std::nullopt : std::optional<std::string>(it->second);
}

std::optional<ImageRef> Button::imageForState(unsigned state) const {
    auto it = images_.find(state);
    return it == images_.end() ? std::nullopt : std::optional<ImageRef>(it->second);
}

std::optional<ImageRef> Button::backgroundImageForState(unsigned state) const {
    auto it = backgrounds_.find(state);
    return it == backgrounds_.end() ? std::nullopt : std::optional<ImageRef>(it->second);
}

// When lookup finds nothing, these give an empty title, white, or an empty image.
std::string Button::currentTitle() const { return lookup(titles_, state()).value_or(std::string()); }
Color Button::currentTitleColor() const { return lookup(titleColors_, state()).value_or(Color::white()); }
ImageRef Button::currentImage() const { return lookup(images_, state()).value_or(ImageRef{}); }
ImageRef Button::currentBackgroundImage() const { return lookup(backgrounds_, state()).value_or(ImageRef{}); }

// A new font changes only the title's measured size, so only layout is redone.
void Button::setFont(const Font& f) {
    title_->setFont(f);
    setNeedsLayout();
}

void Button::setContentEdgeInsets(EdgeInsets e) {
    contentInsets_ = e;
    setNeedsLayout();
}
void Button::setTitleEdgeInsets(EdgeInsets e) {
    titleInsets_ = e;
    setNeedsLayout();
}
void Button::setImageEdgeInsets(EdgeInsets e) {
    imageInsets_ = e;
    setNeedsLayout();
}
void Button::setContentHorizontalAlignment(ContentHorizontalAlignment a) {
    hAlign_ = a;
    setNeedsLayout();
}
void Button::setContentVerticalAlignment(ContentVerticalAlignment a) {
    vAlign_ = a;
    setNeedsLayout();
}

// The state changes first, so that refresh resolves against the new state.
void Button::setEnabled(bool e) {
    Control::setEnabled(e);
    refresh();
}
void Button::setSelected(bool s) {
    Control::setSelected(s);
    refresh();
}
void Button::setHighlighted(bool h) {
    Control::setHighlighted(h);
    refresh();
}

void Button::refresh() {
    title_->setText(currentTitle());
    title_->setTextColor(currentTitleColor());
    // With no shadow colour for the state, the label keeps whichever shadow colour it last had.
    if (auto sc = lookup(shadowColors_, state())) title_->setShadowColor(*sc);
    image_->setImage(currentImage());
    setNeedsLayout();
    setNeedsDisplay();
}

// The proposed size is ignored. The image and the title sit side by side, and the height is the
// taller of the two, both plus the content insets. The result is never smaller than the background
// image. For example, an image of 20×20, a title of 60×18 and insets of 5 give 90×30, and a
// background of 100×44 raises that to 100×44.
Size Button::sizeThatFits(Size) const {
    Size img = currentImage().size();
    Size txt = title_->text().empty() ? Size{} : title_->sizeThatFits(Size{});
    Size bg = currentBackgroundImage().size();
    double w = img.width + txt.width + contentInsets_.left + contentInsets_.right;
    double h = std::max(img.height, txt.height) + contentInsets_.top + contentInsets_.bottom;
    return Size{std::max(w, bg.width), std::max(h, bg.height)};
}

void Button::layoutSubviews() {
    Rect content = bounds().inset(contentInsets_);
    Size img = image_->image().size();
    Size txt = title_->text().empty() ? Size{} : title_->sizeThatFits(Size{});
    // The title takes its measured width while the content (less its own
    // insets and the image) has room; only then is it shortened.
    double room = content.width() - titleInsets_.left - titleInsets_.right - img.width;
    // For example, with a content width of 100, no title insets, a 20-pixel image and a 120-pixel
    // title, room is 80 and the title gets 80. When room is negative, the title gets 0.
    double titleW = std::min(txt.width, std::max(0.0, room));
    double total = img.width + titleW;
    double x = content.minX();
    switch (hAlign_) {
        case ContentHorizontalAlignment::Center:
        // Fill places the image and title as a centred pair, the same as Center.
        case ContentHorizontalAlignment::Fill: x = content.midX() - total / 2; break;
        case ContentHorizontalAlignment::Left: x = content.minX(); break;
        case ContentHorizontalAlignment::Right: x = content.maxX() - total; break;
    }
    auto yFor = [&](double h) {
        switch (vAlign_) {
            case ContentVerticalAlignment::Top: return content.minY();
            case ContentVerticalAlignment::Bottom: return content.maxY() - h;
            // Center, and any other vertical alignment, centres on the content's middle.
            default: return content.midY() - h / 2;
        }
    };
    // Edge insets move the image and the title away from the insetted edges
    // (half of it when centred) without cutting them.
    auto moved = [&](Rect r, const EdgeInsets& e) {
        double dx = hAlign_ == ContentHorizontalAlignment::Left    ? e.left
                    : hAlign_ == ContentHorizontalAlignment::Right ? -e.right
                                                                   : (e.left - e.right) / 2;
        double dy = vAlign_ == ContentVerticalAlignment::Top      ? e.top
                    : vAlign_ == ContentVerticalAlignment::Bottom ? -e.bottom
                                                                  : (e.top - e.bottom) / 2;
        return r.offsetBy(dx, dy);
    };
    Rect imgRect = moved(Rect{x, yFor(img.height), img.width, img.height}, imageInsets_);
    // Under Fill, when the title has no width (no text, or no room), the image takes the whole
    // content rect less its own insets.
    if (hAlign_ == ContentHorizontalAlignment::Fill && titleW == 0) imgRect = content.inset(imageInsets_);
    image_->setFrame(imgRect);
    title_->setFrame(moved(Rect{x + img.width, yFor(txt.height), titleW, txt.height}, titleInsets_));
}

// A background image object takes precedence, then a named one. Only with neither does a
// RoundedRect button paint its own 8-point-radius fill, blue when highlighted and white otherwise,
// with a grey outline inset half a pixel. Other types draw no background.
void Button::draw(Graphics& g, Rect bounds) {
    ImageRef bg = currentBackgroundImage();
    if (bg.image) {
        g.drawImage(*bg.image, bounds, bg.caps);
    } else if (!bg.empty()) {
        g.drawImage(bg.name, bounds, bg.caps);
    } else if (type_ == ButtonType::RoundedRect) {
        g.fillRoundedRect(bounds, 8, isHighlighted() ? Color::systemBlue() : Color::white());
        g.strokeRoundedRect(bounds.insetBy(0.5, 0.5), 8, Color::grey(0.6));
    }
    // While highlighted and showing touches, a 40-pixel half-transparent white circle is drawn on
    // the centre, over the background.
    if (isHighlighted() && showsTouch_)
        g.fillEllipse(Rect{bounds.midX() - 20, bounds.midY() - 20, 40, 40}, Color::white().withAlpha(0.5));
}

}  // namespace kest
