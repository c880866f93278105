#pragma once
// A sheet sliding up from the bottom with a toolbar ("返回", "确定"), a
// title and a picker wheel whose rows the owner supplies. The sheet passes
// itself to the owner, who reads the chosen rows with selectedRowInComponent
// inside popupPickerOK. Made for one showing.

#include "platform/ui/action_sheet.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/toolbar.h"

#include <memory>
#include <optional>
#include <string>

namespace kest {

class PopupPicker;

// The owner's side: the row count and the row views must be answered; the
// others are optional (nullopt or the empty default body: not answered).
class PopupPickerDelegate {
public:
    virtual ~PopupPickerDelegate() = default;
    virtual int pickerViewNumberOfRowsInComponent(PopupPicker& picker, int component) = 0;
    virtual ViewPtr pickerViewViewForRow(PopupPicker& picker, int row, int component, ViewPtr reusingView) = 0;
    virtual std::optional<double> pickerViewRowHeightForComponent(PopupPicker& /*picker*/, int /*component*/) {
        return std::nullopt;
    }
    virtual std::optional<double> pickerViewWidthForComponent(PopupPicker& /*picker*/, int /*component*/) {
        return std::nullopt;
    }
    virtual void pickerViewDidSelectRow(PopupPicker& /*picker*/, int /*row*/, int /*component*/) {}
    virtual void popupPickerCancel(PopupPicker& /*picker*/) {}
    virtual void popupPickerOK(PopupPicker& /*picker*/) {}
};

class PopupPicker : public ActionSheet,
                    private ActionSheetDelegate,
                    private PickerViewDataSource,
                    private PickerViewDelegate {
public:
    static constexpr double kWidth = 320;
    static constexpr double kToolbarHeight = 44;
    static constexpr double kPickerHeight = 216;
    static constexpr int kTitlePadding = 13;         // newlines added to the title
    static constexpr double kDefaultRowHeight = 30;  // when the owner does not say
    static constexpr double kDefaultComponentWidth = 320;

    PopupPicker(const std::string& title, int numberOfComponents);
    static std::shared_ptr<PopupPicker> make(const std::string& title, int numberOfComponents) {
        return std::make_shared<PopupPicker>(title, numberOfComponents);
    }

    PopupPickerDelegate* pickerDelegate() const { return pickerDelegate_; }
    void setPickerDelegate(PopupPickerDelegate* d);

    int selectedRowInComponent(int component) const;
    void reloadAllComponents();
    void reloadComponent(int component);

    PickerView* picker() const { return picker_.get(); }
    Toolbar* toolbar() const { return toolbar_.get(); }
    Label* pickerTitleLabel() const { return titleLabel_.get(); }

    // The "确定" and "返回" buttons' actions.
    void ok();
    void cancel();

private:
    int numberOfComponents(PickerView& pv) override;
    int numberOfRows(PickerView& pv, int component) override;
    ViewPtr viewForRow(PickerView& pv, int row, int component, ViewPtr reusing) override;
    std::optional<double> rowHeight(PickerView& pv, int component) override;
    std::optional<double> widthForComponent(PickerView& pv, int component) override;
    void didSelectRow(PickerView& pv, int row, int component) override;

    int components_;
    PopupPickerDelegate* pickerDelegate_ = nullptr;
    std::shared_ptr<Toolbar> toolbar_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<PickerView> picker_;
};

}  // namespace kest
