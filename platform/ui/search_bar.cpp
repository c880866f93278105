/*
 * Builds a bar holding a rounded text field and a cancel button that starts hidden. It turns the
 * field's delegate callbacks, its EditingChanged events and the button's TouchUpInside into calls
 * on the optional SearchBarDelegate, and skips each call when no delegate is set. The constructor
 * makes the bar the field's delegate, so the field's callbacks below run on this SearchBar. Layout
 * places the field between an 8-point left margin and either the right edge or the cancel button.
 * Drawing fills the bounds with the tint colour.
 */
#include "platform/ui/search_bar.h"

#include "platform/ui/graphics.h"

namespace kest {

SearchBar::SearchBar(Rect frame) : View(frame) {
    field_ = std::make_shared<TextField>();
    field_->setBorderStyle(TextBorderStyle::RoundedRect);
    field_->setFont(Font::systemFont(14));
    field_->setClearButtonMode(ViewMode::WhileEditing);
    field_->setReturnKeyType(ReturnKeyType::Search);
    // The bar registers as the field's delegate here, which routes the four private textField
    // overrides below back to this object.
    field_->setDelegate(this);
    field_->addTarget(
        [this] {
            if (delegate_) delegate_->searchBarTextDidChange(*this, field_->text());
        },
        ControlEvent::EditingChanged);
    addSubview(field_);
    cancel_ = std::make_shared<Button>(ButtonType::Custom);
    cancel_->setTitle("取消");
    cancel_->setFont(Font::boldSystemFont(13));
    cancel_->setBackgroundColor(Color::grey(0, 0.25));
    cancel_->setCornerRadius(4);
    cancel_->addTarget(
        [this] {
            if (delegate_) delegate_->searchBarCancelButtonClicked(*this);
        },
        ControlEvent::TouchUpInside);
    cancel_->setHidden(true);
    addSubview(cancel_);
}

void SearchBar::setText(std::string t) { field_->setText(std::move(t)); }

void SearchBar::setShowsCancelButton(bool s, bool) {
    showsCancel_ = s;
    cancel_->setHidden(!s);
    setNeedsLayout();
}

void SearchBar::setTintColor(const Color& c) {
    tint_ = c;
    setNeedsDisplay();
}

bool SearchBar::textFieldShouldBeginEditing(TextField&) {
    return !delegate_ || delegate_->searchBarShouldBeginEditing(*this);
}
void SearchBar::textFieldDidBeginEditing(TextField&) {
    if (delegate_) delegate_->searchBarTextDidBeginEditing(*this);
}
void SearchBar::textFieldDidEndEditing(TextField&) {
    if (delegate_) delegate_->searchBarTextDidEndEditing(*this);
}
bool SearchBar::textFieldShouldReturn(TextField&) {
    if (delegate_) delegate_->searchBarSearchButtonClicked(*this);
    return true;
}

void SearchBar::layoutSubviews() {
    Rect b = bounds();
    double right = b.width() - 8;
    if (showsCancel_) {
        // The button is 54 by 30, vertically centred and 6 points from the right edge, with a
        // 6-point gap before the field. For example, a width of 320 puts the button at x 260 and
        // ends the field at 254, so the field is 246 wide.
        cancel_->setFrame(Rect{b.width() - 60, (b.height() - 30) / 2, 54, 30});
        right = cancel_->frame().minX() - 6;
    }
    field_->setFrame(Rect{8, (b.height() - 30) / 2, right - 8, 30});
}

void SearchBar::draw(Graphics& g, Rect b) { g.fillRect(b, tint_); }

}  // namespace kest
