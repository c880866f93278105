/*
 * Builds the cell with a clear-backed rich-text label inset 10 points on each side of the cell's
 * initial bounds, inside the content view.
 */
#include "results/controls/rich_text_table_view_cell.h"

namespace kest {

RichTextTableViewCell::RichTextTableViewCell(std::string reuseIdentifier)
    : TableViewCell(TableViewCellStyle::Default, std::move(reuseIdentifier)),
      label_(std::make_shared<RichTextLabel>(Rect{10, 10, bounds().width() - 20, bounds().height() - 20})) {
    label_->setBackgroundColor(Color::clear());
    contentView()->addSubview(label_);
}

}  // namespace kest
