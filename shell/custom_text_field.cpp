/*
 * Styles the field entirely in its constructor. When the delegate also answers
 * TextFieldChangeObserver, a handler on the editing-changed event hands the field to the observer
 * after each change of its text.
 */
#include "shell/custom_text_field.h"

namespace kest {

CustomTextField::CustomTextField(Rect frame, TextFieldDelegate* delegate) : TextField(frame) {
    setContentVerticalAlignment(ContentVerticalAlignment::Center);
    setFont(Font::systemFont(kFontSize));
    setBackground(ImageRef::named("bg_input_sl.png").stretchable(kBackgroundCap, kBackgroundCap));
    // The blank left view, 10 wide and ignoring touches, insets the text; ViewMode::Always keeps
    // that inset when the field is not being edited.
    auto padding = std::make_shared<View>(Rect{0, 0, kLeftPadding, kLeftViewHeight});
    padding->setUserInteractionEnabled(false);
    setLeftView(padding);
    setLeftViewMode(ViewMode::Always);
    setClearButtonMode(ViewMode::WhileEditing);
    // A null delegate leaves the field with no delegate and no change handler.
    if (!delegate) return;
    setDelegate(delegate);
    if (auto* observer = dynamic_cast<TextFieldChangeObserver*>(delegate)) {
        addTarget(
            [observer](Control* c) {
                if (auto* field = dynamic_cast<CustomTextField*>(c)) observer->textFieldDidChange(*field);
            },
            ControlEvent::EditingChanged);
    }
}

void CustomTextField::setSelected(bool selected) {
    // The flag is kept here and also passed to the base, so both hold the same value.
    selected_ = selected;
    TextField::setSelected(selected);
}

}  // namespace kest
