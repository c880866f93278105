/*
 * Lays out a navigation bar from the top and back navigation items. showItems removes the previous
 * item views, then adds the title or title view, the left item or back button, and the right item;
 * layoutSubviews positions them. Only views the bar added itself are removed, so subviews that
 * screens add stay. draw paints the background image or else a colour by bar style.
 */
#include "platform/ui/navigation_bar.h"

#include "platform/ui/button.h"
#include "platform/ui/desktop_keys.h"
#include "platform/ui/graphics.h"
#include "platform/ui/view_controller.h"

namespace kest {

NavigationBar::NavigationBar(Rect frame) : View(frame) {
    title_ = std::make_shared<Label>();
    title_->setFont(Font::boldSystemFont(18));
    title_->setTextColor(Color::white());
    title_->setTextAlignment(TextAlignment::Center);
    // The title shrinks down to 12 points to fit its slot, which is 160 points narrower than the
    // bar.
    title_->setAdjustsFontSizeToFitWidth(true);
    title_->setMinimumFontSize(12);
    addSubview(title_);
    setAutoresizingMask(Autoresize::FlexibleWidth);
}

void NavigationBar::setBackgroundImage(ImageRef image) {
    background_ = std::move(image);
    setNeedsDisplay();
}

void NavigationBar::setBarStyle(BarStyle s) {
    style_ = s;
    setNeedsDisplay();
}

void NavigationBar::setTintColor(const Color& c) {
    tint_ = c;
    setNeedsDisplay();
}

void NavigationBar::removeItemViews() {
    for (ViewPtr* v : {&left_, &right_, &titleView_}) {
        // Only views still inside this bar are detached; an item view that has moved elsewhere is
        // left alone.
        if (*v && (*v)->superview() == this) (*v)->removeFromSuperview();
        v->reset();
    }
    if (backButton_) backButton_->removeFromSuperview();
}

void NavigationBar::showItems(NavigationItem* top, NavigationItem* back) {
    removeItemViews();
    title_->setText(top ? top->title() : std::string());
    title_->setHidden(top && top->titleView());
    if (!top) return;
    if (top->titleView()) {
        titleView_ = top->titleView();
        addSubview(titleView_);
    }
    if (top->leftBarButtonItem()) {
        left_ = top->leftBarButtonItem()->view();
    } else if (back && !top->hidesBackButton()) {
        // The back button is made once and reused, so its tap target is registered only once.
        if (!backButton_) {
            backButton_ = std::make_shared<Button>(ButtonType::Custom);
            backButton_->setFont(Font::boldSystemFont(12));
            backButton_->setBackgroundColor(Color::grey(0, 0.2));
            backButton_->setCornerRadius(4);
            backButton_->setContentEdgeInsets(EdgeInsets{0, 10, 0, 8});
            backButton_->addTarget(
                [this] {
                    if (onBack) onBack();
                },
                ControlEvent::TouchUpInside);
            DesktopKeys::markBackControl(backButton_);
        }
        // The title comes from the previous item's back button title, else its title, else a fixed
        // fallback title.
        std::string t = !back->backButtonTitle().empty() ? back->backButtonTitle()
                        : !back->title().empty()         ? back->title()
                                                         : std::string("返回");
        backButton_->setTitle(t);
        Size s = backButton_->sizeThatFits(Size{});
        // The width is clamped to 50..100 points: a 30-point measured title gives 50, a 140-point
        // one gives 100.
        backButton_->setFrame(Rect{5, 7, std::min(std::max(s.width, 50.0), 100.0), 30});
        addSubview(backButton_);
    }
    if (left_) addSubview(left_);
    if (top->rightBarButtonItem()) {
        right_ = top->rightBarButtonItem()->view();
        if (right_) addSubview(right_);
    }
    setNeedsLayout();
}

void NavigationBar::layoutSubviews() {
    Rect b = bounds();
    // Item views keep their size; they are placed at the bar's edges, centred vertically.
    if (left_ && left_->superview() == this) left_->setOrigin(Point{5, (b.height() - left_->frame().height()) / 2});
    if (right_ && right_->superview() == this)
        right_->setOrigin(Point{b.width() - 5 - right_->frame().width(), (b.height() - right_->frame().height()) / 2});
    if (titleView_) titleView_->setCenter(Point{b.midX(), b.midY()});
    // The title keeps 80 points clear on each side for the items; on a 320-wide bar it gets 160
    // points.
    title_->setFrame(Rect{80, 0, std::max(0.0, b.width() - 160), b.height()});
}

void NavigationBar::draw(Graphics& g, Rect bounds) {
    // Only the image's name is drawn; when drawing it reports failure, the colour fill below is
    // used instead.
    if (!background_.empty() && g.drawImage(background_.name, bounds, background_.caps)) return;
    // Default uses the tint; Black is opaque dark grey, and BlackTranslucent is the same grey at
    // 0.8 alpha.
    Color c = style_ == BarStyle::Default ? tint_ : Color::grey(0.1, style_ == BarStyle::BlackTranslucent ? 0.8 : 1);
    g.fillRect(bounds, c);
    g.drawLine(Point{bounds.minX(), bounds.maxY() - 0.5}, Point{bounds.maxX(), bounds.maxY() - 0.5},
               Color::grey(0, 0.3));
}

}  // namespace kest
