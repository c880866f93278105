#pragma once
// A table cell that carries a rich-text label of its own in its content
// view; its owner places the label and gives it its markup on each use.
// Main thread only.

#include "platform/ui/rich_text_label.h"
#include "platform/ui/table_view_cell.h"

#include <memory>
#include <string>

namespace kest {

class RichTextTableViewCell : public TableViewCell {
public:
    explicit RichTextTableViewCell(std::string reuseIdentifier);

    RichTextLabel* richTextLabel() const { return label_.get(); }

private:
    std::shared_ptr<RichTextLabel> label_;
};

}  // namespace kest
