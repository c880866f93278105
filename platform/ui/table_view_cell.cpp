/*
 * Builds and lays out one table row. The constructor fills a content view with an image view, a
 * text label and, for every style but the default, a detail label styled for that style. The
 * accessory button, edit control, delete button, accessory mark view and separator view are made
 * on first need and added or removed from the cell as state changes. Selection and highlight
 * changes all pass through updateHighlight. layoutSubviews places everything in the row's own
 * coordinates, while the bounds origin moves during delete confirmation. Taps, accessory taps and
 * edit-control taps are passed to the table through table_ when one is set.
 */
#include "platform/ui/table_view_cell.h"

#include "platform/ui/graphics.h"
#include "platform/ui/table_view.h"

namespace kest {

// The accessory mark of a cell with a background view, laid over that view.
class AccessoryMarkView : public View {
public:
    // The mark view is framed over the whole row, so it is kept out of touch handling.
    explicit AccessoryMarkView(const TableViewCell* cell) : cell_(cell) { setUserInteractionEnabled(false); }
    // It draws with the cell's own highlight state, so the mark turns white together with the
    // cell's highlight fill.
    void draw(Graphics& g, Rect b) override { cell_->drawAccessoryMark(g, b, cell_->highlightShown()); }

private:
    const TableViewCell* cell_;
};

// The separator: a line one device pixel high along the row's bottom, over
// everything else on the row.
class SeparatorView : public View {
public:
    explicit SeparatorView(const TableViewCell* cell) : cell_(cell) { setUserInteractionEnabled(false); }
    // Reads the cell's separatorColor_ through friendship, so setSeparator only has to redraw this
    // view for a colour change to show.
    void draw(Graphics& g, Rect b) override { g.fillBottomPixelRow(b, cell_->separatorColor_); }

private:
    const TableViewCell* cell_;
};

// The first frame is 320 points wide and one default row high; the table is expected to size the
// row later, and layoutSubviews refits the content view to it.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, TableView::kDefaultRowHeight}), style_(style), reuseId_(std::move(reuseIdentifier)) {
    setBackgroundColor(Color::white());
    content_ = std::make_shared<View>(bounds());
    addSubview(content_);
    image_ = std::make_shared<ImageView>();
    content_->addSubview(image_);
    text_ = std::make_shared<Label>();
    text_->setFont(Font::boldSystemFont(18));
    content_->addSubview(text_);
    // detail_ stays null for the default style, so every later use of it either checks for null or
    // sits in a style branch where it exists.
    if (style != TableViewCellStyle::Default) {
        detail_ = std::make_shared<Label>();
        switch (style) {
            case TableViewCellStyle::Value1:
                detail_->setFont(Font::systemFont(17));
                detail_->setTextColor(Color::rgb255(56, 84, 135));
                detail_->setTextAlignment(TextAlignment::Right);
                break;
            // Value2 also restyles the text label into a small, right-aligned key column, which
            // layoutSubviews makes 67 points wide.
            case TableViewCellStyle::Value2:
                text_->setFont(Font::boldSystemFont(12));
                text_->setTextColor(Color::rgb255(82, 102, 145));
                text_->setTextAlignment(TextAlignment::Right);
                detail_->setFont(Font::boldSystemFont(15));
                break;
            // This branch is taken only by Subtitle.
            default:
                detail_->setFont(Font::systemFont(14));
                detail_->setTextColor(Color::grey(0.5));
                break;
        }
        content_->addSubview(detail_);
    }
}

void TableViewCell::setAccessoryType(TableViewCellAccessory a) {
    accessory_ = a;
    // The button is made once and kept after the type changes; layoutSubviews adds it or removes
    // it from the row.
    if (a == TableViewCellAccessory::DetailDisclosureButton && !accessoryButton_) {
        accessoryButton_ = std::make_shared<Button>(ButtonType::DetailDisclosure, Rect{0, 0, 29, 31});
        accessoryButton_->setTitle(">");
        accessoryButton_->addTarget(
            [this] {
                // table_ is read at tap time, so a cell not yet given to a table ignores the tap.
                if (table_) table_->cellAccessoryTapped(this);
            },
            ControlEvent::TouchUpInside);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

// The old view is removed only if it is still this cell's subview; the new one is added by the
// next layoutSubviews, not here.
void TableViewCell::setAccessoryView(ViewPtr v) {
    if (accessoryView_ && accessoryView_->superview() == this) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(v);
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(ViewPtr v) {
    if (background_ && background_->superview() == this) background_->removeFromSuperview();
    background_ = std::move(v);
    // Index 0 keeps the background under the content view and every other subview.
    if (background_) insertSubview(background_, 0);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(ViewPtr v) {
    if (selectedBackground_ && selectedBackground_->superview() == this) selectedBackground_->removeFromSuperview();
    selectedBackground_ = std::move(v);
    // The new view is added only while the row is highlighted or selected; updateHighlight adds or
    // removes it.
    updateHighlight();
}

void TableViewCell::setIndentationLevel(int l) {
    indentation_ = l;
    setNeedsLayout();
}

// The animated flag is ignored here and in setHighlighted.
void TableViewCell::setSelected(bool s, bool) {
    selected_ = s;
    updateHighlight();
}

void TableViewCell::setHighlighted(bool h, bool) {
    highlighted_ = h;
    updateHighlight();
}

void TableViewCell::updateHighlight() {
    bool on = (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None;
    text_->setHighlighted(on);
    if (detail_) detail_->setHighlighted(on);
    image_->setHighlighted(on);
    if (selectedBackground_) {
        if (on && selectedBackground_->superview() != this) {
            selectedBackground_->setFrame(bounds());
            // With a background view at index 0, index 1 puts the selected background between it
            // and the content view.
            insertSubview(selectedBackground_, background_ ? 1 : 0);
        } else if (!on && selectedBackground_->superview() == this) {
            selectedBackground_->removeFromSuperview();
        }
    }
    setNeedsDisplay();
}

void TableViewCell::setEditing(bool e, bool) {
    // Repeating the current state does nothing, which keeps the edit control from being added
    // twice.
    if (e == editing_) return;
    editing_ = e;
    // Leaving edit mode also takes away any delete button and slides the row back.
    if (!e) hideDeleteConfirmation();
    if (e && !editControl_) {
        editControl_ = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, 30, 30});
        editControl_->setTitle("−");
        editControl_->setFont(Font::boldSystemFont(18));
        editControl_->setBackgroundColor(Color::rgb255(220, 40, 40));
        editControl_->setCornerRadius(11);
        editControl_->addTarget(
            [this] {
                if (table_) table_->cellEditControlTapped(this);
            },
            ControlEvent::TouchUpInside);
    }
    if (editControl_) {
        if (e)
            addSubview(editControl_);
        else
            editControl_->removeFromSuperview();
    }
    setNeedsLayout();
}

void TableViewCell::prepareForReuse() {
    // Only selection, highlight, the delete button and alpha are reset; text, accessory and
    // editing state carry over to the reused cell.
    setSelected(false);
    setHighlighted(false);
    hideDeleteConfirmation();
    setAlpha(1);
}

void TableViewCell::setSeparator(bool show, const Color& c) {
    separator_ = show;
    separatorColor_ = c;
    if (separatorView_) separatorView_->setNeedsDisplay();
    setNeedsLayout();
}

void TableViewCell::showDeleteConfirmation(const std::string& title, std::function<void()> onDelete) {
    // Only one delete button exists at a time; an earlier one is removed and the bounds origin is
    // reset first.
    hideDeleteConfirmation();
    deleteButton_ = std::make_shared<Button>(ButtonType::Custom);
    deleteButton_->setTitle(title);
    deleteButton_->setFont(Font::boldSystemFont(14));
    deleteButton_->setBackgroundColor(Color::rgb255(204, 30, 30));
    deleteButton_->addTarget(std::move(onDelete), ControlEvent::TouchUpInside);
    addSubview(deleteButton_);
    // Its title with 12 points each side.
    const double width = std::max(kMinDeleteButtonWidth, deleteButton_->sizeThatFits(Size{}).width + 24);
    // The row slides left by the button's width; layoutSubviews puts the button there.
    setBounds(Rect{Point{width, 0}, bounds().size});
    // The layout is applied at once, so the button has its frame before the next drawing pass.
    setNeedsLayout();
    layoutIfNeeded();
}

void TableViewCell::hideDeleteConfirmation() {
    if (!deleteButton_) return;
    deleteButton_->removeFromSuperview();
    deleteButton_.reset();
    // A zero bounds origin puts the content back in the row's own place.
    setBounds(Rect{Point{}, bounds().size});
    setNeedsLayout();
}

void TableViewCell::touchesBegan(const Touch&) {
    // In edit mode, and with selection style None, a touch gives no highlight.
    if (selectionStyle_ != TableViewCellSelectionStyle::None && !editing_) setHighlighted(true);
}

void TableViewCell::touchesEnded(const Touch& t) {
    setHighlighted(false);
    // The location is in bounds coordinates, so a tap still counts while the row is slid aside.
    if (bounds().contains(t.locationIn(this)) && table_) table_->cellTapped(this);
}

void TableViewCell::touchesCancelled(const Touch&) { setHighlighted(false); }

void TableViewCell::layoutSubviews() {
    // The row as it shows (bounds, slid aside while the delete button shows)
    // and the row's own place, where its content lies.
    const Rect shown = bounds();
    const Rect b{Point{}, shown.size};
    // The background follows the shown rect, so it stays where the row is on screen while the
    // content slides.
    if (background_) background_->setFrame(shown);
    if (selectedBackground_ && selectedBackground_->superview() == this) selectedBackground_->setFrame(shown);
    // In bounds coordinates the button starts at the row's right end and is as wide as the slide;
    // for a 320-point row slid by 64 points, that is x 320 to 384, which appears at the row's last
    // 64 points.
    if (deleteButton_) deleteButton_->setFrame(Rect{b.maxX(), 0, shown.minX(), b.height()});
    double left = 0, right = b.width();
    if (editControl_ && editing_) {
        // The control is 22 points square, 8 points from the left and centred; in a 44-point row
        // its y is 11. The content starts at 38.
        editControl_->setFrame(Rect{8, (b.height() - 22) / 2, 22, 22});
        left = 38;
    }
    if (accessoryView_) {
        if (accessoryView_->superview() != this) addSubview(accessoryView_);
        Size s = accessoryView_->frame().size;
        // A custom accessory view keeps its own size, sits 10 points from the right and is
        // centred; the content ends at its left edge.
        accessoryView_->setFrame(Rect{b.width() - s.width - 10, (b.height() - s.height) / 2, s.width, s.height});
        right = accessoryView_->frame().minX();
    } else if (accessory_ != TableViewCellAccessory::None && !editing_) {
        if (accessory_ == TableViewCellAccessory::DetailDisclosureButton && accessoryButton_) {
            if (accessoryButton_->superview() != this) addSubview(accessoryButton_);
            accessoryButton_->setFrame(Rect{b.width() - 39, (b.height() - 31) / 2, 29, 31});
        }
        // A built-in accessory reserves kAccessoryWidth plus 4 points; in a 320-point row the
        // content ends at 286.
        right = b.width() - kAccessoryWidth - 4;
    }
    // The button leaves the row when the type is no longer DetailDisclosureButton or when a custom
    // accessory view replaces it.
    if (accessoryButton_ && (accessory_ != TableViewCellAccessory::DetailDisclosureButton || accessoryView_))
        accessoryButton_->removeFromSuperview();
    const bool markOverBackground =
        background_ && !accessoryView_ && !editing_ &&
        (accessory_ == TableViewCellAccessory::DisclosureIndicator || accessory_ == TableViewCellAccessory::Checkmark);
    if (markOverBackground) {
        if (!accessoryMark_) accessoryMark_ = std::make_shared<AccessoryMarkView>(this);
        if (accessoryMark_->superview() != this) insertSubviewAbove(accessoryMark_, background_.get());
        accessoryMark_->setFrame(b);
        accessoryMark_->setNeedsDisplay();
    } else if (accessoryMark_ && accessoryMark_->superview() == this) {
        accessoryMark_->removeFromSuperview();
    }
    // Clamped at zero, so a very wide accessory or edit control leaves the content view empty
    // rather than negative in width.
    content_->setFrame(Rect{left, 0, std::max(0.0, right - left), b.height()});
    layoutSeparator(shown);

    Rect c = content_->bounds();
    // Each indentation level moves the content right by 10 points.
    double x = 10 + indentation_ * 10;
    Size img = image_->image().size();
    if (!img.isEmpty()) {
        image_->setFrame(
            Rect{x - 10 + (img.width < 40 ? 10 : 0), (c.height() - img.height) / 2, img.width, img.height});
        x = image_->frame().maxX() + 10;
    } else {
        image_->setFrame(Rect{});
    }
    double w = std::max(0.0, c.width() - x - 10);
    switch (style_) {
        case TableViewCellStyle::Default: text_->setFrame(Rect{x, 0, w, c.height()}); break;
        case TableViewCellStyle::Value1: {
            // The detail takes at most 60% of the width. With w = 276 and a detail that fits in
            // 100 points, the text gets 170 points and the detail starts at x + 176, leaving a
            // 6-point gap.
            double dw = detail_->text().empty() ? 0 : std::min(w * 0.6, detail_->sizeThatFits(Size{}).width);
            text_->setFrame(Rect{x, 0, std::max(0.0, w - dw - 6), c.height()});
            detail_->setFrame(Rect{x + w - dw, 0, dw, c.height()});
            break;
        }
        case TableViewCellStyle::Value2:
            text_->setFrame(Rect{x, 0, 67, c.height()});
            detail_->setFrame(Rect{x + 73, 0, std::max(0.0, w - 73), c.height()});
            break;
        case TableViewCellStyle::Subtitle: {
            double th = text_->font().lineHeight(), dh = detail_->font().lineHeight();
            // Rows lower than both lines share their height out, so that the
            // labels stay inside the row rather than reach into its neighbours.
            if (th + dh > c.height() && th + dh > 0) {
                // For th = 22 and dh = 18 in a 30-point row, k = 0.75, so th becomes 16.5, dh
                // becomes 13.5 and top is 0. The second test guards against dividing by a zero
                // sum.
                double k = c.height() / (th + dh);
                th *= k;
                dh *= k;
            }
            double top = (c.height() - th - dh) / 2;
            text_->setFrame(Rect{x, top, w, th});
            detail_->setFrame(Rect{x, top + th, w, dh});
            break;
        }
    }
}

void TableViewCell::layoutSeparator(const Rect& shown) {
    if (!separator_) {
        if (separatorView_) separatorView_->removeFromSuperview();
        return;
    }
    if (!separatorView_) separatorView_ = std::make_shared<SeparatorView>(this);
    if (separatorView_->superview() != this) addSubview(separatorView_);
    // The frame uses the shown rect, so the line stays at the row's bottom while the content
    // slides aside.
    separatorView_->setFrame(Rect{shown.minX(), shown.maxY() - 1, shown.width(), 1});
}

void TableViewCell::subviewOrderChanged() {
    // A view added to the row later still lies under the separator.
    if (separatorView_ && separatorView_->superview() == this && subviews().back() != separatorView_)
        bringSubviewToFront(separatorView_.get());
}

bool TableViewCell::highlightShown() const {
    // A selected background view shows the selection in place of the plain fill, so the fill and
    // white marks are skipped while one is set.
    return (selected_ || highlighted_) && selectionStyle_ != TableViewCellSelectionStyle::None && !selectedBackground_;
}

void TableViewCell::draw(Graphics& g, Rect b) {
    bool on = highlightShown();
    if (on)
        g.fillRect(
            b, selectionStyle_ == TableViewCellSelectionStyle::Gray ? Color::grey(0.85) : Color::rgb255(5, 140, 245));
    // A custom accessory view or edit mode leaves no built-in mark to draw.
    if (accessoryView_ || editing_) return;
    // Over a background view the mark view draws it. The mark slides with the content.
    if (!background_) drawAccessoryMark(g, Rect{Point{}, b.size}, on);
}

void TableViewCell::drawAccessoryMark(Graphics& g, Rect b, bool on) const {
    // The mark is centred 20 points from the rect's right end. DetailDisclosureButton and None
    // draw nothing here; the button is a real subview.
    double cx = b.maxX() - 20, cy = b.midY();
    Color mark = on ? Color::white() : Color::rgb255(50, 79, 133);
    switch (accessory_) {
        case TableViewCellAccessory::DisclosureIndicator:
            g.drawLine(Point{cx - 3, cy - 5}, Point{cx + 2, cy}, on ? Color::white() : Color::grey(0.5), 2.5);
            g.drawLine(Point{cx + 2, cy}, Point{cx - 3, cy + 5}, on ? Color::white() : Color::grey(0.5), 2.5);
            break;
        case TableViewCellAccessory::Checkmark:
            g.drawLine(Point{cx - 6, cy}, Point{cx - 2, cy + 5}, mark, 2.5);
            g.drawLine(Point{cx - 2, cy + 5}, Point{cx + 6, cy - 6}, mark, 2.5);
            break;
        default: break;
    }
}

}  // namespace kest
