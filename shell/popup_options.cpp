/*
 * Builds the two bottom sheets' shared toolbar and title label, and the option list sheet.
 * PopupOptions passes its newline-padded title to ActionSheet, sizes its table from that padding,
 * and shows only the first line in its own label over the toolbar. It serves as its table's data
 * source and delegate: cellForRow sets each row's check mark from selectedIndex_, and didSelectRow
 * moves the mark and reports the row. ok and cancel report to the optional options delegate and
 * then dismiss the sheet with button index 0.
 */
#include "shell/popup_options.h"

#include "platform/ui/desktop_keys.h"

namespace kest {

namespace {

// Characters (code points) of a UTF-8 text.
std::size_t characters(const std::string& text) {
    // Counts every byte except UTF-8 continuation bytes (10xxxxxx), so each code point counts
    // once; a three-byte Chinese character adds 1.
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

std::shared_ptr<Toolbar> PopupSheetParts::toolbar(double width, double height, std::function<void()> cancel,
                                                  std::function<void()> ok) {
    auto bar = std::make_shared<Toolbar>(Rect{0, 0, width, height});
    bar->setBarStyle(BarStyle::Black);
    // The cancel and ok actions are moved into the buttons, which hold them for as long as the
    // toolbar lives.
    auto back = BarButtonItem::withTitle("返回", BarButtonStyle::Bordered, std::move(cancel));
    bar->setItems({back, BarButtonItem::flexibleSpace(),
                   BarButtonItem::withTitle("确定", BarButtonStyle::Bordered, std::move(ok))});
    // The sheet has no cancel button of its own: Escape presses "返回".
    DesktopKeys::markBackControl(back->view());
    return bar;
}

std::shared_ptr<Label> PopupSheetParts::titleLabel(double width, double height, const std::string& text) {
    auto label = std::make_shared<Label>(Rect{0, 0, width, height});
    label->setTextAlignment(TextAlignment::Center);
    label->setTextColor(Color::white());
    label->setFont(Font::boldSystemFont(16));
    label->setBackgroundColor(Color::clear());
    label->setText(text);
    return label;
}

std::string PopupOptions::firstLine(const std::string& title) {
    std::size_t nl = title.find('\n');
    return nl == std::string::npos ? title : title.substr(0, nl);
}

double PopupOptions::tableHeightForTitle(const std::string& title) {
    std::size_t nl = title.find('\n');
    // Without padding the list is one 40-point row high.
    if (nl == std::string::npos) return kRowHeight;
    // The counted part starts at the newline itself, so a title followed by 10 newlines counts 10,
    // giving 17 × 10 + 17 = 187 points.
    std::size_t fromNewline = characters(title.substr(nl));
    return kTitleLineHeight * double(fromNewline) + kTitleLineHeight;
}

PopupOptions::PopupOptions(const std::string& title, std::vector<std::string> options, int selectedIndex)
    : ActionSheet(title, nullptr, std::nullopt, std::nullopt, {}),
      options_(std::move(options)),
      selectedIndex_(selectedIndex) {
    // The sheet is its own ActionSheet delegate.
    setDelegate(this);

    // The captured this is used only while the buttons exist, and they are the sheet's own
    // subviews.
    toolbar_ = PopupSheetParts::toolbar(
        kWidth, kToolbarHeight, [this] { cancel(); }, [this] { ok(); });
    addSubview(toolbar_);

    table_ = std::make_shared<TableView>(Rect{0, kToolbarHeight, kWidth, tableHeightForTitle(title)});
    table_->setRowHeight(kRowHeight);
    table_->setDataSource(this);
    table_->setDelegate(this);
    addSubview(table_);

    // The label is added after the table so it is drawn over the toolbar.
    titleLabel_ = PopupSheetParts::titleLabel(kWidth, kToolbarHeight, firstLine(title));
    addSubview(titleLabel_);
}

int PopupOptions::numberOfRows(TableView&, int) { return int(options_.size()); }

std::shared_ptr<TableViewCell> PopupOptions::cellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell("PopupOptionsCell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "PopupOptionsCell");
    cell->textLabel()->setText(options_[std::size_t(ip.row)]);
    // The tag keeps the row number so didSelectRow can find which visible cell to mark.
    cell->setTag(ip.row);
    cell->setAccessoryType(ip.row == selectedIndex_ ? TableViewCellAccessory::Checkmark : TableViewCellAccessory::None);
    return cell;
}

void PopupOptions::didSelectRow(TableView& tv, IndexPath ip) {
    selectedIndex_ = ip.row;
    // Only cells on screen are updated here; a cell scrolled in later gets its mark from
    // cellForRow.
    for (const auto& cell : tv.visibleCells())
        cell->setAccessoryType(cell->tag() == selectedIndex_ ? TableViewCellAccessory::Checkmark
                                                             : TableViewCellAccessory::None);
    tv.deselectRow(ip, true);
    // Reported after the mark moves, so selectedIndex() already reads the new row.
    if (optionsDelegate_) optionsDelegate_->popupOptionsDidSelectRow(*this, ip.row);
}

void PopupOptions::ok() {
    if (optionsDelegate_) optionsDelegate_->popupOptionsOK(*this, selectedIndex_);
    // The report comes first, so the delegate can still read the sheet before it leaves.
    dismissWithClickedButtonIndex(0, true);
}

void PopupOptions::cancel() {
    if (optionsDelegate_) optionsDelegate_->popupOptionsCancel(*this);
    dismissWithClickedButtonIndex(0, true);
}

}  // namespace kest
