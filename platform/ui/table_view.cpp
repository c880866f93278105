/*
 * Implements a scrolling table that lays out sections and rows from a data source and makes cells
 * only for rows in view. rebuild records the y and height of every header, row and footer in
 * sections_ and sets the content size. tile runs from layout and scrolling: it rebuilds when
 * loaded_ is false, recycles cells of rows that left the view into pool_ by reuse identifier, asks
 * the data source for cells of newly visible rows, and places section headers and footers. Setters
 * that change heights clear loaded_ and request layout. Insertion and deletion rebuild, then
 * animate cells from their old places. A left swipe or a cell's edit control shows a delete button
 * whose tap goes to the data source's commitEditingStyle.
 */
#include "platform/ui/table_view.h"

#include <algorithm>

#include "platform/foundation/log.h"
#include "platform/ui/animation.h"
#include "platform/ui/gesture_recognizer.h"

namespace kest {

namespace {
constexpr double kRowAnimationDuration = 0.3;
}

TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    setBackgroundColor(style == TableViewStyle::Grouped ? Color::rgb255(215, 217, 223) : Color::white());
    setAlwaysBounceVertical(true);
    // Swipes in both directions are recognised over the whole table: left shows a row's delete
    // button, right hides it.
    swipe_ = std::make_shared<SwipeGestureRecognizer>(
        [this](GestureRecognizer& g) { swiped(static_cast<SwipeGestureRecognizer&>(g)); }, SwipeLeft | SwipeRight);
    addGestureRecognizer(swipe_);
}

void TableView::setDataSource(TableViewDataSource* ds) {
    dataSource_ = ds;
    // Clearing loaded_ makes the next tile rebuild the layout model before placing cells.
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setDelegate(TableViewDelegate* d) {
    tableDelegate_ = d;
    // The same object also serves as the scroll view's delegate.
    ScrollView::setDelegate(d);
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setRowHeight(double h) {
    rowHeight_ = h;
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setSeparatorStyle(TableViewSeparatorStyle s) {
    separatorStyle_ = s;
    for (auto& [ip, c] : visible_)
        c->setSeparator(s != TableViewSeparatorStyle::None && style_ == TableViewStyle::Plain, separatorColor_);
}

void TableView::setSeparatorColor(const Color& c) {
    separatorColor_ = c;
    // Reapplying the current style pushes the new colour to every visible cell.
    setSeparatorStyle(separatorStyle_);
}

void TableView::setTableHeaderView(ViewPtr v) {
    // The old view is detached only if it is still a subview of this table.
    if (tableHeader_ && tableHeader_->superview() == this) tableHeader_->removeFromSuperview();
    tableHeader_ = std::move(v);
    if (tableHeader_) addSubview(tableHeader_);
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setTableFooterView(ViewPtr v) {
    if (tableFooter_ && tableFooter_->superview() == this) tableFooter_->removeFromSuperview();
    tableFooter_ = std::move(v);
    if (tableFooter_) addSubview(tableFooter_);
    loaded_ = false;
    setNeedsLayout();
}

void TableView::setBackgroundView(ViewPtr v) {
    if (backgroundView_ && backgroundView_->superview() == this) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    // Index 0 keeps the background beneath everything else; tile inserts cells at index 1 so they
    // stay above it.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

int TableView::numberOfRows(int section) const {
    if (section < 0 || section >= int(sections_.size())) return 0;
    // Counts come from the layout model, not the data source, so they reflect the last rebuild. An
    // out-of-range section gives 0.
    return int(sections_[std::size_t(section)].rowY.size());
}

// --- layout model ------------------------------------------------------------------

void TableView::rebuild() {
    loaded_ = true;
    sections_.clear();
    // Layout starts below the table header, which keeps its height and is stretched to the table's
    // width. Grouped tables add kGroupedInset before the first section.
    double y = tableHeader_ ? tableHeader_->frame().height() : 0;
    if (tableHeader_) tableHeader_->setFrame(Rect{0, 0, bounds().width(), tableHeader_->frame().height()});
    if (style_ == TableViewStyle::Grouped) y += kGroupedInset;
    // A negative section count, like a negative row count below, is treated as 0.
    int n = dataSource_ ? std::max(0, dataSource_->numberOfSections(*this)) : 0;
    for (int s = 0; s < n; ++s) {
        Section sec;
        sec.headerY = y;
        std::optional<double> hh = tableDelegate_ ? tableDelegate_->heightForHeader(*this, s) : std::nullopt;
        bool hasHeader = dataSource_->titleForHeader(*this, s).has_value() ||
                         (tableDelegate_ && tableDelegate_->viewForHeader(*this, s) != nullptr);
        // A delegate height wins. Otherwise headerHeight_ applies when it is 0 or more, else 36
        // (grouped) or 22 (plain); both apply only to a section with a title or header view. For
        // example, a plain section with a title and no overrides gets 22.
        if (hh)
            sec.headerH = *hh;
        else if (headerHeight_ >= 0)
            sec.headerH = hasHeader ? headerHeight_ : 0;
        else
            sec.headerH = hasHeader ? (style_ == TableViewStyle::Grouped ? 36 : 22) : 0;
        y += sec.headerH;
        int rows = std::max(0, dataSource_->numberOfRows(*this, s));
        for (int r = 0; r < rows; ++r) {
            std::optional<double> rh =
                tableDelegate_ ? tableDelegate_->heightForRow(*this, IndexPath{s, r}) : std::nullopt;
            // A row with no delegate height uses rowHeight_. Each row starts at the running y, so
            // rowY ascends within a section when heights are not negative.
            double h = rh ? *rh : rowHeight_;
            sec.rowY.push_back(y);
            sec.rowH.push_back(h);
            y += h;
        }
        std::optional<double> fh = tableDelegate_ ? tableDelegate_->heightForFooter(*this, s) : std::nullopt;
        bool hasFooter = dataSource_->titleForFooter(*this, s).has_value();
        // A delegate height wins, then footerHeight_. Otherwise every grouped section gets 10, and
        // a plain section gets 22 only with a footer title.
        sec.footerH = fh                   ? *fh
                      : footerHeight_ >= 0 ? footerHeight_
                                           : (style_ == TableViewStyle::Grouped ? 10 : (hasFooter ? 22 : 0));
        y += sec.footerH;
        sec.endY = y;
        sections_.push_back(std::move(sec));
    }
    if (tableFooter_) {
        tableFooter_->setFrame(Rect{0, y, bounds().width(), tableFooter_->frame().height()});
        y += tableFooter_->frame().height();
    }
    // The content height is the running y after the table footer, and its width follows the
    // bounds.
    setContentSize(Size{bounds().width(), y});
}

Rect TableView::rectForRow(IndexPath ip) const { return rowRectIn(sections_, ip); }

// Shared by rectForRow and by slideMovedRows, which passes a copy of the model from before a
// change. An index outside the given model gives an empty Rect.
Rect TableView::rowRectIn(const std::vector<Section>& sections, IndexPath ip) const {
    if (ip.section < 0 || ip.section >= int(sections.size())) return {};
    const Section& s = sections[std::size_t(ip.section)];
    if (ip.row < 0 || ip.row >= int(s.rowY.size())) return {};
    double inset = style_ == TableViewStyle::Grouped ? kGroupedInset : 0;
    // Grouped rows are inset by kGroupedInset on both sides, while headers and sections span the
    // full width.
    return Rect{inset, s.rowY[std::size_t(ip.row)], bounds().width() - 2 * inset, s.rowH[std::size_t(ip.row)]};
}

Rect TableView::rectForHeader(int section) const {
    if (section < 0 || section >= int(sections_.size())) return {};
    const Section& s = sections_[std::size_t(section)];
    return Rect{0, s.headerY, bounds().width(), s.headerH};
}

Rect TableView::rectForSection(int section) const {
    if (section < 0 || section >= int(sections_.size())) return {};
    const Section& s = sections_[std::size_t(section)];
    return Rect{0, s.headerY, bounds().width(), s.endY - s.headerY};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) const {
    for (int s = 0; s < int(sections_.size()); ++s) {
        const Section& sec = sections_[std::size_t(s)];
        // Sections are tested in order, and the first one spanning p.y decides. A point in its
        // header, its footer or a gap after a row gives nothing.
        if (p.y < sec.headerY || p.y >= sec.endY) continue;
        // upper_bound finds the first row starting below p.y, so the row before it is the
        // candidate. For example, with rowY {30, 74} and p.y 80, row 1 is returned if 80 is less
        // than 74 plus its height.
        auto it = std::upper_bound(sec.rowY.begin(), sec.rowY.end(), p.y);
        if (it == sec.rowY.begin()) return std::nullopt;
        int r = int(it - sec.rowY.begin()) - 1;
        if (p.y < sec.rowY[std::size_t(r)] + sec.rowH[std::size_t(r)]) return IndexPath{s, r};
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell* cell) const {
    for (auto& [ip, c] : visible_)
        if (c.get() == cell) return ip;
    return std::nullopt;
}

std::shared_ptr<TableViewCell> TableView::cellForRow(IndexPath ip) const {
    // Only visible rows have cells; any other row gives null.
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> out;
    // Both lists follow the map's key order of IndexPath.
    for (auto& [ip, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() const {
    std::vector<IndexPath> out;
    for (auto& [ip, c] : visible_) out.push_back(ip);
    return out;
}

View* TableView::headerView(int section) const {
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second.get();
}

// --- cells ---------------------------------------------------------------------------

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& identifier) {
    auto it = pool_.find(identifier);
    // With no pooled cell for this identifier the result is null, and the data source must make a
    // new cell.
    if (it == pool_.end() || it->second.empty()) return nullptr;
    auto cell = it->second.back();
    it->second.pop_back();
    // Each identifier's pool is used last in, first out, and every cell is reset with
    // prepareForReuse before it is returned.
    cell->prepareForReuse();
    return cell;
}

std::size_t TableView::reusePoolSize() const {
    std::size_t n = 0;
    for (auto& [id, cells] : pool_) n += cells.size();
    return n;
}

void TableView::recycle(const std::shared_ptr<TableViewCell>& cell) {
    cell->removeFromSuperview();
    cell->hideDeleteConfirmation();
    // A cell with an empty reuse identifier is not pooled; the table keeps no reference to it once
    // it is removed.
    if (!cell->reuseIdentifier().empty()) pool_[cell->reuseIdentifier()].push_back(cell);
}

void TableView::dropAllCells() {
    // The work is done on a copy, so visible_ is already empty before any cell is recycled.
    auto cells = visible_;
    visible_.clear();
    for (auto& [ip, c] : cells) recycle(c);
    for (auto& [s, h] : headers_) h->removeFromSuperview();
    for (auto& [s, h] : footers_) h->removeFromSuperview();
    headers_.clear();
    footers_.clear();
    // The pending delete row is forgotten too, since its cell has been recycled.
    deleteRow_.reset();
}

void TableView::configure(TableViewCell& cell, IndexPath ip) {
    cell.setTableView(this);
    cell.setFrame(rectForRow(ip));
    cell.setSeparator(separatorStyle_ != TableViewSeparatorStyle::None, separatorColor_);
    // Selection and editing are set from the table's own state, so a reused cell shows the state
    // of its new row.
    cell.setSelected(selected_ && *selected_ == ip);
    cell.setEditing(editing_ && rowEditable(ip));
}

ViewPtr TableView::makeHeader(int section, bool footer) {
    if (tableDelegate_) {
        // A delegate view takes precedence. Otherwise a title becomes a styled label inside a
        // holder view, and no title gives no view.
        ViewPtr v =
            footer ? tableDelegate_->viewForFooter(*this, section) : tableDelegate_->viewForHeader(*this, section);
        if (v) return v;
    }
    auto title = footer ? dataSource_->titleForFooter(*this, section) : dataSource_->titleForHeader(*this, section);
    if (!title) return nullptr;
    auto label = std::make_shared<Label>();
    label->setText(*title);
    if (style_ == TableViewStyle::Plain) {
        label->setFont(Font::boldSystemFont(16));
        label->setTextColor(Color::white());
        label->setBackgroundColor(Color::rgb255(150, 160, 172));
    } else {
        label->setFont(footer ? Font::systemFont(15) : Font::boldSystemFont(17));
        label->setTextColor(Color::rgb255(76, 86, 108));
    }
    auto holder = std::make_shared<View>();
    holder->setBackgroundColor(label->backgroundColor());
    // The label starts with zero height and a flexible-height mask, so it takes the height the
    // holder is given when tile sets its frame.
    label->setFrame(Rect{style_ == TableViewStyle::Plain ? 12.0 : 20.0, 0, bounds().width() - 30, 0});
    label->setAutoresizingMask(Autoresize::FlexibleHeight);
    holder->addSubview(label);
    // The holder takes no touches of its own.
    holder->setUserInteractionEnabled(false);
    return holder;
}

void TableView::tile() {
    if (!loaded_) rebuild();
    Rect visible = bounds();
    // Rows.
    std::map<IndexPath, std::shared_ptr<TableViewCell>> keep;
    std::vector<IndexPath> wanted;
    for (int s = 0; s < int(sections_.size()); ++s) {
        const Section& sec = sections_[std::size_t(s)];
        // Sections wholly outside the bounds are skipped. A row is wanted when part of it overlaps
        // the bounds and its height is positive.
        if (sec.endY <= visible.minY() || sec.headerY >= visible.maxY()) continue;
        for (int r = 0; r < int(sec.rowY.size()); ++r) {
            double y = sec.rowY[std::size_t(r)], h = sec.rowH[std::size_t(r)];
            if (y + h > visible.minY() && y < visible.maxY() && h > 0) wanted.push_back(IndexPath{s, r});
        }
    }
    for (auto& [ip, c] : visible_) {
        // Cells of wanted rows are kept and the rest are recycled. A delete button on a recycled
        // row is forgotten along with it.
        if (std::find(wanted.begin(), wanted.end(), ip) != wanted.end()) {
            keep[ip] = c;
            continue;
        }
        if (deleteRow_ == ip) deleteRow_.reset();  // its button goes with the cell
        recycle(c);
    }
    visible_ = std::move(keep);
    for (const IndexPath& ip : wanted) {
        auto it = visible_.find(ip);
        if (it != visible_.end()) {
            // A kept cell is only moved to its current rect, which may differ after a rebuild.
            it->second->setFrame(rectForRow(ip));
            continue;
        }
        std::shared_ptr<TableViewCell> cell = dataSource_->cellForRow(*this, ip);
        // A null cell from the data source is logged and replaced by a blank cell, so the row
        // still shows something.
        if (!cell) {
            Log::error("table view: no cell for row %d of section %d", ip.row, ip.section);
            cell = std::make_shared<TableViewCell>();
        }
        configure(*cell, ip);
        // Cells go just above the background view, beneath headers and footers, which are added on
        // top.
        std::size_t index = backgroundView_ ? 1 : 0;
        insertSubview(cell, index);
        visible_[ip] = cell;
        if (tableDelegate_) tableDelegate_->willDisplayCell(*this, *cell, ip);
    }
    // Section headers and footers (plain headers stick to the top).
    for (int s = 0; s < int(sections_.size()); ++s) {
        const Section& sec = sections_[std::size_t(s)];
        bool onScreen = sec.endY > visible.minY() && sec.headerY < visible.maxY();
        for (bool footer : {false, true}) {
            auto& map = footer ? footers_ : headers_;
            double h = footer ? sec.footerH : sec.headerH;
            auto it = map.find(s);
            // Headers and footers of sections out of view, or of zero height, are removed. Ones
            // already shown are reused rather than made again.
            if (!onScreen || h <= 0) {
                if (it != map.end()) {
                    it->second->removeFromSuperview();
                    map.erase(it);
                }
                continue;
            }
            ViewPtr v = it != map.end() ? it->second : makeHeader(s, footer);
            // makeHeader gives nothing without a title or view, and that slot stays empty.
            if (!v) continue;
            double y = footer ? sec.endY - sec.footerH : sec.headerY;
            // Plain headers stick to the top: y is pulled down to the view's top, but not below
            // the footer's start minus the header height. For example, with headerY 100, height 22
            // and footer at 400, a view top of 250 puts the header at 250, and a view top of 390
            // puts it at 378.
            if (!footer && style_ == TableViewStyle::Plain)
                y = std::min(std::max(y, visible.minY()), sec.endY - sec.footerH - h);
            v->setFrame(Rect{0, y, bounds().width(), h});
            if (v->superview() != this) addSubview(v);
            map[s] = v;
        }
    }
    // Headers are raised above the cells on every pass, so a stuck header covers the rows that
    // scroll under it.
    for (auto& [s, h] : headers_) bringSubviewToFront(h.get());
}

void TableView::layoutSubviews() {
    if (backgroundView_) backgroundView_->setFrame(bounds());
    // Without a data source only the background is laid out.
    if (!dataSource_) return;
    tile();
}

void TableView::didScroll() {
    // Scrolling re-tiles only a model that is already built; layout handles the first build.
    if (dataSource_ && loaded_) tile();
}

void TableView::frameDidChange(Rect oldFrame) {
    // Only a width change clears the model, since rows and headers span the width. The rebuild
    // waits for the next tile.
    if (oldFrame.size.width != frame().size.width) loaded_ = false;
}

void TableView::reloadData() {
    // Every cell is dropped and the selection cleared before the rebuild. The offset is then
    // clamped, so a shorter table is not left scrolled past its end.
    dropAllCells();
    selected_.reset();
    loaded_ = false;
    if (!dataSource_) return;
    rebuild();
    Point o = clampOffset(contentOffset());
    if (o != contentOffset()) setBounds(Rect{o, bounds().size});
    tile();
}

void TableView::reloadRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation) {
    if (!dataSource_) return;
    for (const IndexPath& ip : rows) {
        auto it = visible_.find(ip);
        // Only visible rows need new cells; the others are built when they scroll in.
        if (it == visible_.end()) continue;
        auto old = it->second;
        visible_.erase(it);
        recycle(old);
    }
    // The whole model is rebuilt, so changed heights take effect, and tile asks the data source
    // again for the rows whose cells were recycled.
    rebuild();
    tile();
    animateRowsIn(rows, animation);
}

void TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation animation) {
    std::vector<IndexPath> rows;
    // Only the visible rows of the named sections are reloaded. Their headers and footers are
    // removed so tile makes them again.
    for (auto& [ip, c] : visible_)
        if (std::find(sections.begin(), sections.end(), ip.section) != sections.end()) rows.push_back(ip);
    for (int s : sections) {
        for (auto* map : {&headers_, &footers_}) {
            auto it = map->find(s);
            if (it == map->end()) continue;
            it->second->removeFromSuperview();
            map->erase(it);
        }
    }
    reloadRows(rows, animation);
}

namespace {

// Where a row that was at `ip` is after `rows` were inserted (all indexes
// given as after the insertion, as the data source now numbers them).
std::optional<IndexPath> indexAfterInsert(IndexPath ip, std::vector<IndexPath> rows) {
    // With the inserts in ascending order, each one at or above ip moves it down before the next
    // is compared. For example, ip row 2 with inserts at rows 1 and 3: 1 <= 2 makes ip row 3, then
    // 3 <= 3 makes it row 4.
    std::sort(rows.begin(), rows.end());
    for (const IndexPath& in : rows)
        if (in.section == ip.section && in.row <= ip.row) ++ip.row;
    return ip;
}

// Where a row that was at `ip` is after `rows` (old indexes) were deleted;
// nothing for a deleted row.
std::optional<IndexPath> indexAfterDelete(IndexPath ip, const std::vector<IndexPath>& rows) {
    // Each deleted row above ip in its section moves it up by one. For example, ip row 5 with rows
    // 1 and 3 deleted becomes row 3.
    int before = 0;
    for (const IndexPath& del : rows) {
        if (del == ip) return std::nullopt;
        if (del.section == ip.section && del.row < ip.row) ++before;
    }
    ip.row -= before;
    return ip;
}

}  // namespace

void TableView::slideMovedRows(const std::vector<Section>& oldSections,
                               const std::function<std::optional<IndexPath>(IndexPath)>& moved) {
    // Without an old model there is nowhere to slide from.
    if (oldSections.empty()) return;
    // Every old row that now shows somewhere else glides from its old place.
    for (int s = 0; s < int(oldSections.size()); ++s) {
        for (int r = 0; r < int(oldSections[std::size_t(s)].rowY.size()); ++r) {
            IndexPath was{s, r};
            std::optional<IndexPath> now = moved(was);
            if (!now) continue;
            auto cell = cellForRow(*now);
            if (!cell) continue;
            // A moved cell is put back at its old rect and animated to its new one. Cells whose
            // rect is unchanged are left alone.
            Rect from = rowRectIn(oldSections, was), to = cell->frame();
            if (from == to) continue;
            cell->setFrame(from);
            Animation::animate(kRowAnimationDuration, [&] { cell->setFrame(to); });
        }
    }
}

void TableView::animateRowsIn(const std::vector<IndexPath>& rows, TableViewRowAnimation animation) {
    if (animation == TableViewRowAnimation::None) return;
    for (const IndexPath& ip : rows) {
        auto c = cellForRow(ip);
        if (!c) continue;
        Rect to = c->frame();
        if (animation == TableViewRowAnimation::Left || animation == TableViewRowAnimation::Right) {
            // Left or Right starts the cell a full width off that side and slides it in. Any other
            // animation fades it in from alpha 0.
            double dx = animation == TableViewRowAnimation::Left ? -to.width() : to.width();
            c->setFrame(to.offsetBy(dx, 0));
            Animation::animate(kRowAnimationDuration, [&] { c->setFrame(to); });
        } else {
            c->setAlpha(0);
            Animation::animate(kRowAnimationDuration, [&] { c->setAlpha(1); });
        }
    }
}

void TableView::insertRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation) {
    // Row counts and a copy of the model are taken before the rebuild, so the counts can be
    // checked and cells animated from their old positions.
    std::vector<int> before;
    for (auto& s : sections_) before.push_back(int(s.rowY.size()));
    std::vector<Section> oldSections = sections_;
    // All cells are dropped, so every visible row gets a fresh cell from the data source.
    dropAllCells();
    rebuild();
    // The data source must already hold the new rows.
    for (int s = 0; s < int(before.size()) && s < int(sections_.size()); ++s) {
        int added = int(std::count_if(rows.begin(), rows.end(), [&](const IndexPath& ip) { return ip.section == s; }));
        // A mismatch with the expected count is only logged, and the table goes on with the data
        // source's counts.
        if (numberOfRows(s) != before[std::size_t(s)] + added)
            Log::error("table view: section %d has %d rows after inserting %d into %d", s, numberOfRows(s), added,
                       before[std::size_t(s)]);
    }
    // The selection is cleared, since its row may now have a different index.
    selected_.reset();
    tile();
    if (animation == TableViewRowAnimation::None) return;
    // Rows that moved glide from their old places, while the inserted rows slide or fade in.
    slideMovedRows(oldSections, [&rows](IndexPath ip) { return indexAfterInsert(ip, rows); });
    animateRowsIn(rows, animation);
}

void TableView::deleteRows(const std::vector<IndexPath>& rows, TableViewRowAnimation animation) {
    std::vector<int> before;
    for (auto& s : sections_) before.push_back(int(s.rowY.size()));
    std::vector<Section> oldSections = sections_;
    // The cells of deleted rows leave by themselves (fading or sliding out)
    // while the rows below move up into their place.
    std::vector<std::shared_ptr<TableViewCell>> leaving;
    // With animation, the deleted rows' cells are taken out of visible_ before dropAllCells, so
    // they are not recycled and can animate out.
    if (animation != TableViewRowAnimation::None) {
        for (const IndexPath& ip : rows) {
            auto it = visible_.find(ip);
            if (it == visible_.end()) continue;
            leaving.push_back(it->second);
            visible_.erase(it);
        }
    }
    dropAllCells();
    rebuild();
    for (int s = 0; s < int(before.size()) && s < int(sections_.size()); ++s) {
        int removed =
            int(std::count_if(rows.begin(), rows.end(), [&](const IndexPath& ip) { return ip.section == s; }));
        if (numberOfRows(s) != before[std::size_t(s)] - removed)
            Log::error("table view: section %d has %d rows after deleting %d from %d", s, numberOfRows(s), removed,
                       before[std::size_t(s)]);
    }
    selected_.reset();
    // The content may now be shorter, so the offset is clamped.
    Point o = clampOffset(contentOffset());
    if (o != contentOffset()) setBounds(Rect{o, bounds().size});
    tile();
    if (animation == TableViewRowAnimation::None) return;
    slideMovedRows(oldSections, [&rows](IndexPath ip) { return indexAfterDelete(ip, rows); });
    // Leaving cells take no touches and are brought to the front while they slide out or fade.
    for (auto& cell : leaving) {
        cell->setUserInteractionEnabled(false);
        bringSubviewToFront(cell.get());
        Rect f = cell->frame();
        bool sideways = animation == TableViewRowAnimation::Left || animation == TableViewRowAnimation::Right;
        double dx = animation == TableViewRowAnimation::Left ? -f.width() : f.width();
        Animation::animate(
            kRowAnimationDuration,
            [&] {
                if (sideways)
                    cell->setFrame(f.offsetBy(dx, 0));
                else
                    cell->setAlpha(0);
            },
            [cell](bool) {
                // Not reused: a cell that animated away is simply let go.
                cell->removeFromSuperview();
                // The let-go cell gets its interaction and alpha back after it leaves its
                // superview.
                cell->setUserInteractionEnabled(true);
                cell->setAlpha(1);
            });
    }
}

void TableView::scrollToRow(IndexPath ip, TableViewScrollPosition position, bool animated) {
    if (!loaded_) rebuild();
    Rect r = rectForRow(ip);
    // An empty rect at y 0 means the index lies outside the model, and the scroll is abandoned
    // unless ip equals IndexPath{}.
    if (r.isEmpty() && r.y() == 0 && ip != IndexPath{}) return;
    double h = bounds().height();
    Point o = contentOffset();
    switch (position) {
        case TableViewScrollPosition::Top: o.y = r.minY(); break;
        case TableViewScrollPosition::Middle: o.y = r.midY() - h / 2; break;
        case TableViewScrollPosition::Bottom: o.y = r.maxY() - h; break;
        case TableViewScrollPosition::None:
            // None scrolls as little as possible: to the row's top when it is above the view, to
            // its bottom when below, else not at all. For example, with height 400, offset 0 and a
            // row spanning 420 to 464, the offset becomes 64.
            if (r.minY() < o.y)
                o.y = r.minY();
            else if (r.maxY() > o.y + h)
                o.y = r.maxY() - h;
            break;
    }
    setContentOffset(clampOffset(o), animated);
    tile();
}

// --- selection -------------------------------------------------------------------------

void TableView::selectRow(std::optional<IndexPath> ip, bool animated, TableViewScrollPosition position) {
    // The old row's cell, if visible, is unselected first. A selection off screen is only recorded
    // and shows when configure builds that row's cell.
    if (selected_) {
        if (auto c = cellForRow(*selected_)) c->setSelected(false, animated);
    }
    selected_ = ip;
    if (!ip) return;
    if (auto c = cellForRow(*ip)) c->setSelected(true, animated);
    if (position != TableViewScrollPosition::None) scrollToRow(*ip, position, animated);
}

void TableView::deselectRow(IndexPath ip, bool animated) {
    if (auto c = cellForRow(ip)) c->setSelected(false, animated);
    if (selected_ && *selected_ == ip) selected_.reset();
}

void TableView::cellTapped(TableViewCell* cell) {
    // While a delete button shows, a tap only hides it and selects nothing.
    if (deleteRow_) {
        hideDeleteConfirmation();
        return;
    }
    if (!allowsSelection_ || (editing_ && !allowsSelectionDuringEditing_)) return;
    auto ip = indexPathForCell(cell);
    if (!ip) return;
    // The delegate may redirect selection by returning another row, or cancel it by returning
    // nothing.
    std::optional<IndexPath> target = tableDelegate_ ? tableDelegate_->willSelectRow(*this, *ip) : ip;
    if (!target) return;
    // The previous row is deselected and reported first. Tapping the row already selected reports
    // no deselect and selects it again.
    if (selected_ && *selected_ != *target) {
        IndexPath old = *selected_;
        deselectRow(old, false);
        if (tableDelegate_) tableDelegate_->didDeselectRow(*this, old);
    }
    selectRow(*target, false, TableViewScrollPosition::None);
    if (tableDelegate_) tableDelegate_->didSelectRow(*this, *target);
}

void TableView::touchesEnded(const Touch& t) {
    // A tap beside the rows hides the delete button, as a tap on a row does.
    if (deleteRow_ && bounds().contains(t.locationIn(this))) {
        hideDeleteConfirmation();
        return;
    }
    ScrollView::touchesEnded(t);
}

void TableView::cellAccessoryTapped(TableViewCell* cell) {
    auto ip = indexPathForCell(cell);
    if (ip && tableDelegate_) tableDelegate_->accessoryButtonTapped(*this, *ip);
}

void TableView::cellEditControlTapped(TableViewCell* cell) {
    auto ip = indexPathForCell(cell);
    if (!ip) return;
    // The edit control toggles the delete button of its own row. Showing one first hides any other
    // row's button.
    if (deleteRow_ && *deleteRow_ == *ip)
        hideDeleteConfirmation();
    else
        showDeleteConfirmation(*ip);
}

// --- editing ------------------------------------------------------------------------------

bool TableView::rowEditable(IndexPath ip) {
    // A row offers 删除 only where the data source carries the deletion out.
    if (!dataSource_ || !dataSource_->commitEditingStyle || !dataSource_->canEditRow(*this, ip)) return false;
    // Without a delegate, an editable row uses the Delete style.
    TableViewCellEditingStyle s =
        tableDelegate_ ? tableDelegate_->editingStyleForRow(*this, ip) : TableViewCellEditingStyle::Delete;
    return s == TableViewCellEditingStyle::Delete;
}

void TableView::setEditing(bool e, bool animated) {
    if (e == editing_) return;
    editing_ = e;
    // Any delete button shown is hidden whenever the mode changes.
    hideDeleteConfirmation();
    for (auto& [ip, c] : visible_) c->setEditing(e && rowEditable(ip), animated);
}

bool TableView::showDeleteConfirmation(IndexPath ip) {
    hideDeleteConfirmation();
    auto cell = cellForRow(ip);
    // Only a visible, editable row gets the button. Without a delegate, the fixed default title is
    // used.
    if (!cell || !rowEditable(ip)) return false;
    std::string title = tableDelegate_ ? tableDelegate_->titleForDeleteConfirmationButton(*this, ip) : "删除";
    deleteRow_ = ip;
    // The button's action keeps the index path from when it was shown.
    cell->showDeleteConfirmation(title, [this, ip] { commitDelete(ip); });
    return true;
}

void TableView::hideDeleteConfirmation() {
    if (!deleteRow_) return;
    if (auto c = cellForRow(*deleteRow_)) c->hideDeleteConfirmation();
    deleteRow_.reset();
}

void TableView::commitDelete(IndexPath ip) {
    // The button is hidden first, and then the data source carries out the deletion.
    hideDeleteConfirmation();
    if (dataSource_ && dataSource_->commitEditingStyle)
        (*dataSource_->commitEditingStyle)(*this, TableViewCellEditingStyle::Delete, ip);
}

void TableView::swiped(SwipeGestureRecognizer& g) {
    // A swipe right only hides the button. A swipe left over a row shows its button, except in
    // editing mode, where the edit controls offer it.
    if (g.recognizedDirection() == SwipeRight) {
        hideDeleteConfirmation();
        return;
    }
    Point p = g.locationIn(this);
    // The touch started where the swipe began.
    auto ip = indexPathForRowAtPoint(p);
    if (!ip) return;
    if (!editing_) showDeleteConfirmation(*ip);
}

}  // namespace kest
