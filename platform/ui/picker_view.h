#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

namespace kest {

class PickerView;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponents(PickerView& pv) = 0;
    virtual int numberOfRows(PickerView& pv, int component) = 0;
};

// Unanswered operations (nullopt / null) leave the wheel's defaults.
class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::optional<std::string> titleForRow(PickerView& /*pv*/, int /*row*/, int /*component*/) {
        return std::nullopt;
    }
    // A view for a row; `reusing` is a view this wheel made for another row earlier.
    virtual ViewPtr viewForRow(PickerView& /*pv*/, int /*row*/, int /*component*/, ViewPtr /*reusing*/) {
        return nullptr;
    }
    virtual std::optional<double> rowHeight(PickerView& /*pv*/, int /*component*/) { return std::nullopt; }
    virtual std::optional<double> widthForComponent(PickerView& /*pv*/, int /*component*/) { return std::nullopt; }
    virtual void didSelectRow(PickerView& /*pv*/, int /*row*/, int /*component*/) {}
};

// Wheels of rows side by side, the selected row of each in the middle band.
// A tap above or below the band moves that wheel by the rows between, a
// vertical drag by the rows dragged; when a wheel comes to rest on another
// row the delegate hears didSelectRow. The mouse wheel turns the wheel under
// the pointer one row per notch (a touchpad's fractions add up).
class PickerView : public View, public WheelScrollable {
public:
    static constexpr double kDefaultRowHeight = 32;

    explicit PickerView(Rect frame = {});

    PickerViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(PickerViewDataSource* ds);
    PickerViewDelegate* delegate() const { return delegate_; }
    void setDelegate(PickerViewDelegate* d);
    bool showsSelectionIndicator() const { return indicator_; }
    void setShowsSelectionIndicator(bool s);

    int numberOfComponents() const { return int(rows_.size()); }
    int numberOfRows(int component) const;
    int selectedRow(int component) const;
    void selectRow(int row, int component, bool animated);
    void reloadAllComponents();
    void reloadComponent(int component);
    double rowHeight(int component);
    // Where a component's wheel lies in the bounds.
    Rect componentRect(int component);
    // The view shown for a row (made on demand; null without a delegate view).
    ViewPtr viewForRow(int row, int component);

    void touchesBegan(const Touch& t) override;
    void touchesEnded(const Touch& t) override;
    void layoutSubviews() override;
    void draw(Graphics& g, Rect bounds) override;
    std::string visibleText() const override;
    bool scrollByWheel(Point delta, Point at) override;

private:
    void userMoved(int component, int rows);
    int componentAt(double x);

    PickerViewDataSource* dataSource_ = nullptr;
    PickerViewDelegate* delegate_ = nullptr;
    bool indicator_ = false;
    std::vector<int> rows_;
    std::vector<int> selected_;
    std::vector<std::vector<ViewPtr>> rowViews_;
    Point touchStart_;
    double wheelRows_ = 0;  // wheel movement not yet a whole row
    int wheelComponent_ = -1;
};

}  // namespace kest
