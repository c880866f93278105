/*
 * Builds the picker sheet and forwards its table's data-source and delegate questions to
 * pickerDelegate_. It substitutes a default whenever there is no delegate or the delegate gives no
 * answer. The constructor lays out the toolbar, a title label and the table under the toolbar, and
 * it wires the toolbar's two actions to the button handlers. The destructor unhooks the table from
 * the picker.
 */
#include "results/controls/custom_table_view_picker.h"

#include "shell/popup_options.h"

namespace kest {

CustomTableViewPicker::CustomTableViewPicker(const std::string& title, int numberOfComponents)
    : ActionSheet(title + std::string(kTitlePadding, '\n'), nullptr, std::nullopt, std::nullopt, {}),
      numOfComponents_(numberOfComponents) {
    setActionSheetStyle(ActionSheetStyle::BlackOpaque);
    // The callbacks capture this without ownership, so they reach the picker only while it is
    // alive.
    toolbar_ = PopupSheetParts::toolbar(
        kWidth, kToolbarHeight, [this] { btnBack_onTouchUpInside(); }, [this] { btnSelect_onTouchUpInside(); });
    addSubview(toolbar_);
    titleLabel_ = PopupSheetParts::titleLabel(kWidth, kToolbarHeight, title);
    addSubview(titleLabel_);
    listTableView_ = std::make_shared<TableView>(Rect{0, kToolbarHeight, kWidth, kTableHeight});
    listTableView_->setDataSource(this);
    listTableView_->setDelegate(this);
    addSubview(listTableView_);
}

// The table is shared and can be held through listTableView(), so it is detached here and cannot
// call back into a destroyed picker.
CustomTableViewPicker::~CustomTableViewPicker() {
    if (listTableView_) {
        listTableView_->setDataSource(nullptr);
        listTableView_->setDelegate(nullptr);
    }
}

void CustomTableViewPicker::btnBack_onTouchUpInside() {
    if (pickerDelegate_) pickerDelegate_->tableViewPickerCancel(*this);
    // Both buttons dismiss with index 0, so the index does not tell them apart; only the delegate
    // call before it differs.
    dismissWithClickedButtonIndex(0, true);
}

void CustomTableViewPicker::btnSelect_onTouchUpInside() {
    if (pickerDelegate_) pickerDelegate_->tableViewPickerOK(*this);
    dismissWithClickedButtonIndex(0, true);
}

int CustomTableViewPicker::numberOfSections(TableView&) {
    std::optional<int> n;
    if (pickerDelegate_) n = pickerDelegate_->numberOfSectionsInTableViewPicker(*this);
    // A delegate that returns nullopt is treated like no delegate: one section.
    return n.value_or(1);
}

int CustomTableViewPicker::numberOfRows(TableView&, int section) {
    return pickerDelegate_ ? pickerDelegate_->tableViewPickerNumberOfRowsInSection(*this, section) : 1;
}

std::shared_ptr<TableViewCell> CustomTableViewPicker::cellForRow(TableView&, IndexPath ip) {
    // A delegate that returns a null cell also gets the blank cell.
    if (pickerDelegate_)
        if (auto cell = pickerDelegate_->tableViewPickerCellForRow(*this, ip)) return cell;
    // Without an answer the row stays blank.
    return std::make_shared<TableViewCell>(TableViewCellStyle::Default, "CustomTableViewPickerBlank");
}

std::optional<std::string> CustomTableViewPicker::titleForHeader(TableView&, int section) {
    return pickerDelegate_ ? pickerDelegate_->tableViewPickerTitleForHeader(*this, section) : std::nullopt;
}

std::optional<double> CustomTableViewPicker::heightForRow(TableView&, IndexPath ip) {
    // A present delegate always answers with a height, so the 44 default applies only when there
    // is no delegate.
    return pickerDelegate_ ? pickerDelegate_->tableViewPickerHeightForRow(*this, ip) : kDefaultRowHeight;
}

void CustomTableViewPicker::didSelectRow(TableView&, IndexPath ip) {
    if (pickerDelegate_) pickerDelegate_->tableViewPickerDidSelectRow(*this, ip);
}

}  // namespace kest
