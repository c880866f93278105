/*
 * Builds the picker sheet: an ActionSheet whose title carries 13 extra newlines for height, the
 * shared toolbar and a label with the plain title, and a PickerView below the 44-point toolbar.
 * The sheet answers the wheel's data source and delegate calls by forwarding each to its
 * PopupPickerDelegate. Where that owner gives no row height or width, it falls back to 30 and 320.
 * ok and cancel report to the owner and dismiss with button index 0.
 */
#include "shell/popup_picker.h"

#include "shell/popup_options.h"

namespace kest {

PopupPicker::PopupPicker(const std::string& title, int numberOfComponents)
    : ActionSheet(title + std::string(kTitlePadding, '\n'), nullptr, std::nullopt, std::nullopt, {}),
      components_(numberOfComponents) {
    setDelegate(this);
    setActionSheetStyle(ActionSheetStyle::BlackTranslucent);

    toolbar_ = PopupSheetParts::toolbar(
        kWidth, kToolbarHeight, [this] { cancel(); }, [this] { ok(); });
    addSubview(toolbar_);
    titleLabel_ = PopupSheetParts::titleLabel(kWidth, kToolbarHeight, title);
    addSubview(titleLabel_);

    picker_ = std::make_shared<PickerView>(Rect{0, kToolbarHeight, kWidth, kPickerHeight});
    picker_->setShowsSelectionIndicator(true);
    addSubview(picker_);
}

void PopupPicker::setPickerDelegate(PopupPickerDelegate* d) {
    pickerDelegate_ = d;
    // The wheel asks for rows only once an owner can answer.
    picker_->setDelegate(d ? this : nullptr);
    picker_->setDataSource(d ? this : nullptr);
}

int PopupPicker::selectedRowInComponent(int component) const { return picker_->selectedRow(component); }
void PopupPicker::reloadAllComponents() { picker_->reloadAllComponents(); }
void PopupPicker::reloadComponent(int component) { picker_->reloadComponent(component); }

// Fixed at construction; the owner is not asked.
int PopupPicker::numberOfComponents(PickerView&) { return components_; }

int PopupPicker::numberOfRows(PickerView&, int component) {
    // No owner means an empty wheel, though setPickerDelegate already unhooks the wheel then.
    return pickerDelegate_ ? pickerDelegate_->pickerViewNumberOfRowsInComponent(*this, component) : 0;
}

ViewPtr PopupPicker::viewForRow(PickerView&, int row, int component, ViewPtr reusing) {
    return pickerDelegate_ ? pickerDelegate_->pickerViewViewForRow(*this, row, component, std::move(reusing)) : nullptr;
}

std::optional<double> PopupPicker::rowHeight(PickerView&, int component) {
    std::optional<double> h;
    if (pickerDelegate_) h = pickerDelegate_->pickerViewRowHeightForComponent(*this, component);
    // A nullopt answer from the owner and a missing owner both give 30 points.
    return h.value_or(kDefaultRowHeight);
}

std::optional<double> PopupPicker::widthForComponent(PickerView&, int component) {
    std::optional<double> w;
    if (pickerDelegate_) w = pickerDelegate_->pickerViewWidthForComponent(*this, component);
    // Likewise 320 points, the sheet's full width, when not answered.
    return w.value_or(kDefaultComponentWidth);
}

void PopupPicker::didSelectRow(PickerView&, int row, int component) {
    if (pickerDelegate_) pickerDelegate_->pickerViewDidSelectRow(*this, row, component);
}

void PopupPicker::ok() {
    // The report comes before the dismiss, so selectedRowInComponent still reads the wheel.
    if (pickerDelegate_) pickerDelegate_->popupPickerOK(*this);
    dismissWithClickedButtonIndex(0, true);
}

void PopupPicker::cancel() {
    if (pickerDelegate_) pickerDelegate_->popupPickerCancel(*this);
    dismissWithClickedButtonIndex(0, true);
}

}  // namespace kest
