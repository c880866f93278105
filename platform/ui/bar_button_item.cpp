/*
 * Builds bar items through the factories and turns a normal item into its view on first use. That
 * view is the custom view, or a Button built once and cached in made_. setTitle and setEnabled
 * also update that cached button, and a tap on it calls trigger(). trigger() runs the function
 * action if there is one, and otherwise sends the named action from the item's view up the
 * responder chain.
 */
#include "platform/ui/bar_button_item.h"

#include "platform/ui/button.h"

namespace kest {

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, BarButtonStyle style,
                                                        std::function<void()> action) {
    auto item = std::make_shared<BarButtonItem>();
    item->title_ = std::move(title);
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(ImageRef image, BarButtonStyle style,
                                                        std::function<void()> action) {
    auto item = std::make_shared<BarButtonItem>();
    item->image_ = std::move(image);
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(ViewPtr view) {
    auto item = std::make_shared<BarButtonItem>();
    item->custom_ = std::move(view);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::flexibleSpace() {
    auto item = std::make_shared<BarButtonItem>();
    item->kind_ = BarButtonKind::FlexibleSpace;
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::fixedSpace(double width) {
    auto item = std::make_shared<BarButtonItem>();
    item->kind_ = BarButtonKind::FixedSpace;
    item->width_ = width;
    return item;
}

void BarButtonItem::setTitle(std::string t) {
    title_ = std::move(t);
    // Only the button built here is updated; a custom view keeps whatever it shows.
    if (auto* b = dynamic_cast<Button*>(made_.get())) {
        b->setTitle(title_);
        b->sizeToFit();
    }
}

void BarButtonItem::setEnabled(bool e) {
    enabled_ = e;
    if (auto* b = dynamic_cast<Button*>(made_.get())) b->setEnabled(e);
}

void BarButtonItem::trigger() {
    if (!enabled_) return;
    if (action_) {
        // The copy keeps the running function alive even if the action replaces the item's action
        // through setAction.
        auto a = action_;
        a();
        return;
    }
    if (!actionName_.empty()) {
        // A named action does nothing until the item has a view.
        View* sender = custom_ ? custom_.get() : made_.get();
        if (sender) sender->sendAction(actionName_, sender);
    }
}

ViewPtr BarButtonItem::view() {
    if (kind_ != BarButtonKind::Normal) return nullptr;
    if (custom_) return custom_;
    if (made_) return made_;
    auto b = std::make_shared<Button>(ButtonType::Custom);
    b->setTitle(title_);
    b->setFont(Font::boldSystemFont(12));
    if (!image_.empty()) b->setImage(image_);
    if (style_ != BarButtonStyle::Plain) {
        b->setBackgroundColor(style_ == BarButtonStyle::Done ? Color::rgb255(42, 104, 200) : Color::grey(1, 0.15));
        b->setCornerRadius(4);
        b->setBorderWidth(1);
        b->setBorderColor(Color::grey(0, 0.4));
    }
    b->setContentEdgeInsets(EdgeInsets{0, 8, 0, 8});
    b->setEnabled(enabled_);
    b->setTag(tag_);
    Size s = b->sizeThatFits(Size{});
    // The frame is 30 high. A set width is used as it is; otherwise the fitted width is used, at
    // least 30, so content that fits in 24 gets a frame 30 wide.
    b->setFrame(Rect{0, 0, width_ > 0 ? width_ : std::max(s.width, 30.0), 30});
    b->addTarget([this] { trigger(); }, ControlEvent::TouchUpInside);
    made_ = b;
    return made_;
}

}  // namespace kest
