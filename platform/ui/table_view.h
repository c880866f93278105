#pragma once

#include <compare>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view_cell.h"

namespace kest {

class TableView;
class SwipeGestureRecognizer;

struct IndexPath {
    int section = 0;
    int row = 0;
    auto operator<=>(const IndexPath&) const = default;
};

// Supplies a table's rows. numberOfRows and cellForRow must be answered.
//
// A data source deletes rows by answering commitEditingStyle. Only then
// does the table offer 删除 (a swipe to the left, or editing mode's minus
// control), on the rows canEditRow allows; the rows of any other data source
// offer nothing.
class TableViewDataSource {
public:
    using CommitEditingStyle = std::function<void(TableView& tv, TableViewCellEditingStyle style, IndexPath ip)>;

    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView& /*tv*/) { return 1; }
    virtual int numberOfRows(TableView& tv, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) = 0;
    virtual std::optional<std::string> titleForHeader(TableView& /*tv*/, int /*section*/) { return std::nullopt; }
    virtual std::optional<std::string> titleForFooter(TableView& /*tv*/, int /*section*/) { return std::nullopt; }
    // Whether the row may be deleted (swipe or editing mode): by default
    // every row of a data source that answers commitEditingStyle.
    virtual bool canEditRow(TableView& /*tv*/, IndexPath /*ip*/) { return commitEditingStyle.has_value(); }
    virtual std::vector<std::string> sectionIndexTitles(TableView& /*tv*/) { return {}; }

    // Answered (set where the data source is made) by a data source that
    // deletes rows: the user confirmed a deletion; the data source changes
    // its data and tells the table (deleteRows / reloadData). It may capture
    // the data source itself, which holds it.
    std::optional<CommitEditingStyle> commitEditingStyle;
};

// Told about and asked for a table's looks and selection. Unanswered
// operations (nullopt / null) leave the table's own values.
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRow(TableView& /*tv*/, IndexPath /*ip*/) { return std::nullopt; }
    virtual std::optional<double> heightForHeader(TableView& /*tv*/, int /*section*/) { return std::nullopt; }
    virtual std::optional<double> heightForFooter(TableView& /*tv*/, int /*section*/) { return std::nullopt; }
    virtual ViewPtr viewForHeader(TableView& /*tv*/, int /*section*/) { return nullptr; }
    virtual ViewPtr viewForFooter(TableView& /*tv*/, int /*section*/) { return nullptr; }
    // Which row to select for a tap on `ip`; nullopt selects nothing.
    virtual std::optional<IndexPath> willSelectRow(TableView& /*tv*/, IndexPath ip) { return ip; }
    virtual void didSelectRow(TableView& /*tv*/, IndexPath /*ip*/) {}
    virtual void didDeselectRow(TableView& /*tv*/, IndexPath /*ip*/) {}
    virtual void willDisplayCell(TableView& /*tv*/, TableViewCell& /*cell*/, IndexPath /*ip*/) {}
    virtual void accessoryButtonTapped(TableView& /*tv*/, IndexPath /*ip*/) {}
    virtual TableViewCellEditingStyle editingStyleForRow(TableView& /*tv*/, IndexPath /*ip*/) {
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::string titleForDeleteConfirmationButton(TableView& /*tv*/, IndexPath /*ip*/) { return "删除"; }
};

enum class TableViewStyle { Plain, Grouped };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewSeparatorStyle { None, SingleLine, SingleLineEtched };

// A scrolling list of rows in sections. Only the visible rows have cells:
// they are asked from the data source as rows scroll into view, and cells
// scrolled out go to a reuse pool by their reuse identifier
// (dequeueReusableCell). A tap selects a row (asking willSelectRow); a
// swipe to the left on a row that may be deleted (see TableViewDataSource)
// shows its delete button ("删除", titleForDeleteConfirmationButton) with
// the row's content slid aside for it; a tap on the button sends
// commitEditingStyle to the data source, a swipe to the right, a tap on a
// row or a tap on the table beside the rows (its empty part below them)
// hides it, and that tap does nothing else. A row scrolled out of view
// shows it no more.
class TableView : public ScrollView {
public:
    static constexpr double kDefaultRowHeight = 44;
    // A grouped table's rows stand this far in from each side.
    static constexpr double kGroupedInset = 10;

    explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);

    TableViewStyle style() const { return style_; }
    TableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TableViewDataSource* ds);
    TableViewDelegate* delegate() const { return tableDelegate_; }
    void setDelegate(TableViewDelegate* d);

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h);
    double sectionHeaderHeight() const { return headerHeight_; }
    void setSectionHeaderHeight(double h) { headerHeight_ = h; }
    double sectionFooterHeight() const { return footerHeight_; }
    void setSectionFooterHeight(double h) { footerHeight_ = h; }
    TableViewSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewSeparatorStyle s);
    const Color& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(const Color& c);
    const ViewPtr& tableHeaderView() const { return tableHeader_; }
    void setTableHeaderView(ViewPtr v);
    const ViewPtr& tableFooterView() const { return tableFooter_; }
    void setTableFooterView(ViewPtr v);
    const ViewPtr& backgroundView() const { return backgroundView_; }
    void setBackgroundView(ViewPtr v);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool a) { allowsSelection_ = a; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool a) { allowsSelectionDuringEditing_ = a; }

    // --- data ---
    void reloadData();
    void reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation = TableViewRowAnimation::None);
    void reloadSections(const std::vector<int>& sections,
                        TableViewRowAnimation animation = TableViewRowAnimation::None);
    void insertRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
    void deleteRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
    void beginUpdates() {}
    void endUpdates() {}
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& identifier);

    int numberOfSections() const { return int(sections_.size()); }
    int numberOfRows(int section) const;

    // --- geometry and cells ---
    Rect rectForRow(IndexPath ip) const;
    Rect rectForHeader(int section) const;
    Rect rectForSection(int section) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point p) const;  // content coordinates
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    // The visible cell of a row, or null when the row is not on screen.
    std::shared_ptr<TableViewCell> cellForRow(IndexPath ip) const;
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleRows() const;
    View* headerView(int section) const;
    void scrollToRow(IndexPath ip, TableViewScrollPosition position, bool animated);

    // --- selection ---
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }
    void selectRow(std::optional<IndexPath> ip, bool animated, TableViewScrollPosition position);
    void deselectRow(IndexPath ip, bool animated);

    // --- editing ---
    bool isEditing() const { return editing_; }
    void setEditing(bool e, bool animated);
    // The row whose delete button shows (swipe or editing mode), if any.
    std::optional<IndexPath> rowShowingDeleteConfirmation() const { return deleteRow_; }
    // Shows the delete button on a visible row as a swipe would; false when
    // the row is not on screen or may not be deleted.
    bool showDeleteConfirmation(IndexPath ip);
    void hideDeleteConfirmation();

    // Called by cells.
    void cellTapped(TableViewCell* cell);
    void cellAccessoryTapped(TableViewCell* cell);
    void cellEditControlTapped(TableViewCell* cell);

    // Number of cells waiting in the reuse pools (tests).
    std::size_t reusePoolSize() const;

    void layoutSubviews() override;
    void touchesEnded(const Touch& t) override;

protected:
    void didScroll() override;
    void frameDidChange(Rect oldFrame) override;

private:
    struct Section {
        double headerY = 0, headerH = 0;
        double footerH = 0;
        std::vector<double> rowY, rowH;
        double endY = 0;
    };
    void rebuild();
    void tile();
    Rect rowRectIn(const std::vector<Section>& sections, IndexPath ip) const;
    // Animates the rows that moved (old index -> new index, or nothing) from
    // their places in `oldSections` to their new ones.
    void slideMovedRows(const std::vector<Section>& oldSections,
                        const std::function<std::optional<IndexPath>(IndexPath)>& moved);
    // New rows (inserted or reloaded) fade or slide in.
    void animateRowsIn(const std::vector<IndexPath>& rows, TableViewRowAnimation animation);
    void recycle(const std::shared_ptr<TableViewCell>& cell);
    void dropAllCells();
    void configure(TableViewCell& cell, IndexPath ip);
    ViewPtr makeHeader(int section, bool footer);
    void swiped(SwipeGestureRecognizer& g);
    bool rowEditable(IndexPath ip);
    void commitDelete(IndexPath ip);

    TableViewStyle style_;
    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* tableDelegate_ = nullptr;
    double rowHeight_ = kDefaultRowHeight;
    double headerHeight_ = -1, footerHeight_ = -1;  // -1: style default
    TableViewSeparatorStyle separatorStyle_ = TableViewSeparatorStyle::SingleLine;
    Color separatorColor_ = Color::grey(0.88);
    ViewPtr tableHeader_, tableFooter_, backgroundView_;
    bool allowsSelection_ = true;
    bool allowsSelectionDuringEditing_ = false;
    std::vector<Section> sections_;
    bool loaded_ = false;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> pool_;
    std::map<int, ViewPtr> headers_, footers_;
    std::optional<IndexPath> selected_;
    bool editing_ = false;
    std::optional<IndexPath> deleteRow_;
    std::shared_ptr<SwipeGestureRecognizer> swipe_;
};

}  // namespace kest
