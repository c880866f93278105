#pragma once

#include <memory>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace kest {

class TableView;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessory { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellSelectionStyle { None, Blue, Gray };
enum class TableViewCellEditingStyle { None, Delete, Insert };

// A row of a table: a content view with a text label, an optional detail
// label (value-1: grey on the right; value-2; subtitle: small below) and an
// image, an accessory on the right, and selection and editing looks.
//
// While the table shows the row's delete button, the button fills the
// row's right end and everything else on the row (the content view, the
// accessory, the editing control and the views a screen added to the cell)
// slides left by the button's width, as over a scroll view: the cell's
// bounds origin moves right by that width, and back when the button hides.
// The backgrounds and the separator stay where the row is.
//
// The separator, where the table shows one, lies over everything on the row
// (the content view's background included), along its bottom: one device
// pixel high at any scale, on whole pixels, so the rows look alike at every
// scale.
class TableViewCell : public View {
public:
    static constexpr double kAccessoryWidth = 30;
    // The delete button is as wide as its title and padding, at least this.
    static constexpr double kMinDeleteButtonWidth = 64;

    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = {});

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseId_; }
    View* contentView() const { return content_.get(); }
    Label* textLabel() const { return text_.get(); }
    // Null for the default style.
    Label* detailTextLabel() const { return detail_.get(); }
    ImageView* imageView() const { return image_.get(); }

    TableViewCellAccessory accessoryType() const { return accessory_; }
    void setAccessoryType(TableViewCellAccessory a);
    const ViewPtr& accessoryView() const { return accessoryView_; }
    void setAccessoryView(ViewPtr v);
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s, bool animated = false);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h, bool animated = false);
    const ViewPtr& backgroundView() const { return background_; }
    void setBackgroundView(ViewPtr v);
    const ViewPtr& selectedBackgroundView() const { return selectedBackground_; }
    void setSelectedBackgroundView(ViewPtr v);
    int indentationLevel() const { return indentation_; }
    void setIndentationLevel(int l);

    bool isEditing() const { return editing_; }
    virtual void setEditing(bool e, bool animated = false);
    bool showingDeleteConfirmation() const { return deleteButton_ != nullptr; }
    Button* deleteConfirmationButton() const { return deleteButton_.get(); }

    // Called before a reused cell is handed out again.
    virtual void prepareForReuse();

    TableView* tableView() const { return table_; }
    void setTableView(TableView* t) { table_ = t; }
    // Set by the table: shows the separator line at the bottom.
    void setSeparator(bool show, const Color& c);
    bool showsSeparator() const { return separator_; }

    void touchesBegan(const Touch& t) override;
    void touchesEnded(const Touch& t) override;
    void touchesCancelled(const Touch& t) override;
    void layoutSubviews() override;
    void subviewOrderChanged() override;
    void draw(Graphics& g, Rect bounds) override;
    std::string visibleText() const override { return {}; }

private:
    friend class TableView;
    friend class AccessoryMarkView;
    friend class SeparatorView;
    void layoutSeparator(const Rect& shown);
    // The disclosure indicator or check mark, drawn in the cell's bounds.
    void drawAccessoryMark(Graphics& g, Rect b, bool on) const;
    bool highlightShown() const;
    void showDeleteConfirmation(const std::string& title, std::function<void()> onDelete);
    void hideDeleteConfirmation();
    void updateHighlight();

    TableViewCellStyle style_;
    std::string reuseId_;
    std::shared_ptr<View> content_;
    std::shared_ptr<Label> text_, detail_;
    std::shared_ptr<ImageView> image_;
    TableViewCellAccessory accessory_ = TableViewCellAccessory::None;
    ViewPtr accessoryView_;
    std::shared_ptr<Button> accessoryButton_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
    bool selected_ = false, highlighted_ = false;
    ViewPtr background_, selectedBackground_;
    int indentation_ = 0;
    bool editing_ = false;
    std::shared_ptr<Button> editControl_;
    std::shared_ptr<Button> deleteButton_;
    TableView* table_ = nullptr;
    // Draws the accessory mark above a background view, which would hide it.
    ViewPtr accessoryMark_;
    bool separator_ = false;
    Color separatorColor_ = Color::grey(0.88);
    ViewPtr separatorView_;
};

}  // namespace kest
