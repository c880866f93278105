/*
 * Declares the search bar view and the delegate interface it reports to. Every delegate method has
 * a do-nothing default, and searchBarShouldBeginEditing defaults to allowing editing, so a
 * delegate overrides only what it needs.
 */
#pragma once

#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view.h"

namespace kest {

class SearchBar;

class SearchBarDelegate {
public:
    virtual ~SearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(SearchBar& /*sb*/) { return true; }
    virtual void searchBarTextDidBeginEditing(SearchBar& /*sb*/) {}
    virtual void searchBarTextDidEndEditing(SearchBar& /*sb*/) {}
    virtual void searchBarTextDidChange(SearchBar& /*sb*/, const std::string& /*text*/) {}
    virtual void searchBarSearchButtonClicked(SearchBar& /*sb*/) {}
    virtual void searchBarCancelButtonClicked(SearchBar& /*sb*/) {}
};

// A search field on a bar (44 points high), with an optional cancel button.
// The return key is the search button.
class SearchBar : public View, private TextFieldDelegate {
public:
    explicit SearchBar(Rect frame = {});

    std::string text() const { return field_->text(); }
    void setText(std::string t);
    const std::string& placeholder() const { return field_->placeholder(); }
    void setPlaceholder(std::string p) { field_->setPlaceholder(std::move(p)); }
    bool showsCancelButton() const { return showsCancel_; }
    void setShowsCancelButton(bool s, bool animated = false);
    const Color& tintColor() const { return tint_; }
    void setTintColor(const Color& c);
    SearchBarDelegate* delegate() const { return delegate_; }
    // The delegate is a raw pointer the bar does not own. It is called from field and button
    // events until it is replaced or set to nullptr.
    void setDelegate(SearchBarDelegate* d) { delegate_ = d; }
    // Both accessors return pointers into subviews the bar holds by shared_ptr, so they stay valid
    // while the bar holds them.
    TextField* textField() const { return field_.get(); }
    Button* cancelButton() const { return cancel_.get(); }

    // Focus requests go to the inner text field, so focusing the bar starts editing in its field.
    bool becomeFirstResponder() override { return field_->becomeFirstResponder(); }
    bool resignFirstResponder() override { return field_->resignFirstResponder(); }

    void layoutSubviews() override;
    void draw(Graphics& g, Rect bounds) override;

private:
    // These are private overrides of the privately inherited TextFieldDelegate. They are reached
    // through the field, which was given the bar as its delegate.
    bool textFieldShouldBeginEditing(TextField& tf) override;
    void textFieldDidBeginEditing(TextField& tf) override;
    void textFieldDidEndEditing(TextField& tf) override;
    bool textFieldShouldReturn(TextField& tf) override;

    std::shared_ptr<TextField> field_;
    std::shared_ptr<Button> cancel_;
    // layoutSubviews reads this to decide whether the field must leave room for the cancel button.
    bool showsCancel_ = false;
    Color tint_ = Color::rgb255(180, 190, 200);
    SearchBarDelegate* delegate_ = nullptr;
};

}  // namespace kest
