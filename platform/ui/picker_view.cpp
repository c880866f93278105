/*
 * Holds, for each component, a row count, a selected row and one slot per row for a view from the
 * delegate; reloadAllComponents keeps these three vectors the same length. Layout places every row
 * by its offset from the selection, so the selected row is centred on the middle band; rows with a
 * delegate view become subviews while on screen, and draw paints titles for the other rows. Taps,
 * drags and mouse-wheel steps all go through userMoved, which clamps through selectRow and tells
 * the delegate only when the selection changed. Setting the data source or the delegate reloads
 * everything.
 */
#include "platform/ui/picker_view.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/graphics.h"

namespace kest {

// An empty frame keeps its origin but takes a 320 by 216 size.
PickerView::PickerView(Rect frame) : View(frame.isEmpty() ? Rect{frame.origin, Size{320, 216}} : frame) {
    setBackgroundColor(Color::white());
    setClipsToBounds(true);
}

void PickerView::setDataSource(PickerViewDataSource* ds) {
    dataSource_ = ds;
    reloadAllComponents();
}

void PickerView::setDelegate(PickerViewDelegate* d) {
    delegate_ = d;
    reloadAllComponents();
}

void PickerView::setShowsSelectionIndicator(bool s) {
    indicator_ = s;
    setNeedsDisplay();
}

int PickerView::numberOfRows(int c) const { return c >= 0 && c < numberOfComponents() ? rows_[std::size_t(c)] : 0; }

int PickerView::selectedRow(int c) const {
    if (c < 0 || c >= numberOfComponents() || rows_[std::size_t(c)] == 0) return -1;
    return selected_[std::size_t(c)];
}

void PickerView::reloadAllComponents() {
    // A negative component count from the data source becomes zero, and without a data source
    // there are no components.
    int n = dataSource_ ? std::max(0, dataSource_->numberOfComponents(*this)) : 0;
    // The row views made so far leave with the rows they showed.
    for (auto& views : rowViews_)
        for (auto& v : views)
            if (v) v->removeFromSuperview();
    rows_.assign(std::size_t(n), 0);
    // resize, not assign, keeps the selections of components that remain; reloadComponent then
    // clamps each to its new row count.
    selected_.resize(std::size_t(n), 0);
    rowViews_.assign(std::size_t(n), {});
    for (int c = 0; c < n; ++c) reloadComponent(c);
}

void PickerView::reloadComponent(int c) {
    if (!dataSource_ || c < 0 || c >= numberOfComponents()) return;
    int r = std::max(0, dataSource_->numberOfRows(*this, c));
    rows_[std::size_t(c)] = r;
    // Clamped to 0..r-1, or to 0 when the component has no rows, which selectedRow reports as -1.
    selected_[std::size_t(c)] = std::clamp(selected_[std::size_t(c)], 0, std::max(0, r - 1));
    for (auto& v : rowViews_[std::size_t(c)])
        if (v) v->removeFromSuperview();
    // Every slot starts empty; viewForRow fills them on demand during layout.
    rowViews_[std::size_t(c)].assign(std::size_t(r), nullptr);
    setNeedsLayout();
}

double PickerView::rowHeight(int c) {
    auto h = delegate_ ? delegate_->rowHeight(*this, c) : std::nullopt;
    return h ? *h : kDefaultRowHeight;
}

Rect PickerView::componentRect(int c) {
    int n = numberOfComponents();
    std::vector<double> widths;
    double total = 0;
    for (int i = 0; i < n; ++i) {
        auto w = delegate_ ? delegate_->widthForComponent(*this, i) : std::nullopt;
        // Without a delegate width, each component gets an equal share of the bounds less 18, e.g.
        // 320 wide with 3 components gives 302/3, about 100.7 each.
        widths.push_back(w ? *w : (bounds().width() - 18) / std::max(1, n));
        total += widths.back();
    }
    // The components are centred as a group, so narrower delegate widths leave equal space on both
    // sides; a c at or past the count gets a zero-width rect.
    double x = bounds().midX() - total / 2;
    for (int i = 0; i < c; ++i) x += widths[std::size_t(i)];
    return Rect{x, 0, c < n ? widths[std::size_t(c)] : 0, bounds().height()};
}

ViewPtr PickerView::viewForRow(int row, int c) {
    if (!delegate_ || c < 0 || c >= numberOfComponents() || row < 0 || row >= rows_[std::size_t(c)]) return nullptr;
    auto& slot = rowViews_[std::size_t(c)][std::size_t(row)];
    // The slot's earlier view is offered back for reuse; if the delegate returns a different one,
    // the old view leaves the view tree.
    ViewPtr v = delegate_->viewForRow(*this, row, c, slot);
    if (slot && slot != v) slot->removeFromSuperview();
    slot = v;
    return v;
}

void PickerView::selectRow(int row, int c, bool) {
    if (c < 0 || c >= numberOfComponents()) return;
    selected_[std::size_t(c)] = std::clamp(row, 0, std::max(0, rows_[std::size_t(c)] - 1));
    setNeedsLayout();
    setNeedsDisplay();
}

int PickerView::componentAt(double x) {
    for (int c = 0; c < numberOfComponents(); ++c) {
        Rect r = componentRect(c);
        if (x >= r.minX() && x < r.maxX()) return c;
    }
    return -1;
}

void PickerView::userMoved(int c, int by) {
    // componentAt returns -1 outside every component, which stops here.
    if (c < 0 || by == 0) return;
    int before = selected_[std::size_t(c)];
    selectRow(before + by, c, true);
    if (selected_[std::size_t(c)] != before && delegate_) delegate_->didSelectRow(*this, selected_[std::size_t(c)], c);
}

bool PickerView::scrollByWheel(Point delta, Point at) {
    int c = componentAt(at.x);
    if (c < 0 || rows_[std::size_t(c)] == 0) return false;
    if (c != wheelComponent_) {
        wheelComponent_ = c;
        wheelRows_ = 0;
    }
    int before = selected_[std::size_t(c)];
    bool down = delta.y > 0;
    // At the first or last row, movement further that way is refused and returns false, so the
    // event can be handled elsewhere.
    if (delta.y == 0 || (down && before >= rows_[std::size_t(c)] - 1) || (!down && before <= 0)) return false;
    // Fractions add up: two half-row deltas make 1 and move one row; trunc keeps the sign, so -1.5
    // moves -1 and leaves -0.5 for later.
    wheelRows_ += delta.y / kWheelLine;
    int by = int(std::trunc(wheelRows_));
    wheelRows_ -= by;
    userMoved(c, by);
    return true;
}

void PickerView::touchesBegan(const Touch& t) { touchStart_ = t.locationIn(this); }

void PickerView::touchesEnded(const Touch& t) {
    Point p = t.locationIn(this);
    // The component is taken where the touch began, so a drag that drifts sideways still turns the
    // wheel it started on.
    int c = componentAt(touchStart_.x);
    if (c < 0) return;
    double h = rowHeight(c);
    double dy = p.y - touchStart_.y;
    // More than 10 points of vertical movement is a drag by whole rows, e.g. 70 up with rows 32
    // high gives -lround(-2.19) = +2; a shorter move is a tap that moves by the rows between the
    // tap and the centre band.
    if (std::abs(dy) > 10)
        userMoved(c, -int(std::lround(dy / h)));  // dragging up moves to later rows
    else
        userMoved(c, int(std::lround((p.y - bounds().midY()) / h)));
}

void PickerView::layoutSubviews() {
    for (int c = 0; c < numberOfComponents(); ++c) {
        Rect r = componentRect(c);
        double h = rowHeight(c);
        for (int row = 0; row < rows_[std::size_t(c)]; ++row) {
            // Offset from the centred band by rows from the selection, e.g. selected 5, row 7,
            // height 32 in bounds 216 high gives y = 108 - 16 + 64 = 156.
            double y = bounds().midY() - h / 2 + (row - selected_[std::size_t(c)]) * h;
            bool onScreen = y + h > 0 && y < bounds().height();
            // Views are asked for only on-screen rows; an off-screen row's existing view leaves
            // the view tree but stays in its slot.
            ViewPtr v = onScreen ? viewForRow(row, c) : rowViews_[std::size_t(c)][std::size_t(row)];
            if (!v) continue;
            if (!onScreen) {
                v->removeFromSuperview();
                continue;
            }
            v->setFrame(Rect{r.x() + 4, y, r.width() - 8, h});
            if (v->superview() != this) addSubview(v);
        }
    }
}

void PickerView::draw(Graphics& g, Rect b) {
    for (int c = 0; c < numberOfComponents(); ++c) {
        Rect r = componentRect(c);
        double h = rowHeight(c);
        g.strokeRect(r.insetBy(1, 1), Color::grey(0.6));
        if (!delegate_) continue;
        for (int row = 0; row < rows_[std::size_t(c)]; ++row) {
            // A row that has a view is drawn by that view, so its title is skipped.
            if (rowViews_[std::size_t(c)][std::size_t(row)]) continue;
            double y = b.midY() - h / 2 + (row - selected_[std::size_t(c)]) * h;
            if (y + h <= 0 || y >= b.height()) continue;
            if (auto title = delegate_->titleForRow(*this, row, c))
                g.drawText(*title, Rect{r.x() + 8, y, r.width() - 16, h}, Font::boldSystemFont(20), Color::black(),
                           TextAlignment::Center);
        }
    }
    if (indicator_) g.fillRect(Rect{b.minX(), b.midY() - 22, b.width(), 44}, Color::rgb255(120, 140, 200, 0.3));
}

std::string PickerView::visibleText() const {
    std::string out;
    if (!delegate_) return out;
    // The delegate takes a non-const PickerView, so the cast is needed for the titleForRow calls.
    auto* self = const_cast<PickerView*>(this);
    for (int c = 0; c < numberOfComponents(); ++c) {
        if (rows_[std::size_t(c)] == 0) continue;
        // Selected-row titles of non-empty components, joined by single spaces.
        if (auto t = delegate_->titleForRow(*self, selected_[std::size_t(c)], c)) out += (out.empty() ? "" : " ") + *t;
    }
    return out;
}

}  // namespace kest
