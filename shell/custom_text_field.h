#pragma once
// The styled one-line input of the query screens and the place picker:
// vertically centred system font 16 on the stretched "bg_input_sl.png", the
// text 10 points in, a clear button while editing. An owner that answers
// TextFieldChangeObserver hears every change of the text.

#include "platform/ui/text_field.h"

namespace kest {

class CustomTextField;

// Answered by owners that follow every change of a field's text.
class TextFieldChangeObserver {
public:
    virtual ~TextFieldChangeObserver() = default;
    virtual void textFieldDidChange(CustomTextField& field) = 0;
};

class CustomTextField : public TextField {
public:
    static constexpr double kFontSize = 16;
    static constexpr double kLeftPadding = 10;
    static constexpr double kLeftViewHeight = 40;
    static constexpr double kBackgroundCap = 5;

    // `delegate` (may be null) becomes the field's delegate; when it also
    // answers TextFieldChangeObserver its textFieldDidChange is attached to
    // the field's editing-changed event.
    CustomTextField(Rect frame, TextFieldDelegate* delegate);
    static std::shared_ptr<CustomTextField> make(Rect frame, TextFieldDelegate* delegate) {
        return std::make_shared<CustomTextField>(frame, delegate);
    }

    // A flag for the owning screen (the transfer tab marks the field being
    // filled); the field itself never reads it.
    bool selected() const { return selected_; }
    void setSelected(bool selected) override;

    // The field's own editing reports do nothing.
    void textFieldDidBeginEditing(TextField&) {}
    void textFieldDidEndEditing(TextField&) {}

private:
    bool selected_ = false;
};

}  // namespace kest
