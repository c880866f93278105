#pragma once
// A sheet sliding up from the bottom with a black toolbar ("返回", "确定"),
// a title and a table whose rows the owner supplies through
// CustomTableViewPickerDelegate. Unanswered questions get defaults: row
// height 44, one row, one section, no header, a tap does nothing. Both
// buttons tell the delegate first, then close the sheet. The sheet is not
// rebuilt between showings: the owner reloads listTableView before each.
// Main thread.

#include "platform/ui/action_sheet.h"
#include "platform/ui/table_view.h"
#include "platform/ui/toolbar.h"

#include <memory>
#include <optional>
#include <string>

namespace kest {

class CustomTableViewPicker;

class CustomTableViewPickerDelegate {
public:
    virtual ~CustomTableViewPickerDelegate() = default;
    virtual void tableViewPickerCancel(CustomTableViewPicker& picker) = 0;
    virtual void tableViewPickerOK(CustomTableViewPicker& picker) = 0;
    virtual double tableViewPickerHeightForRow(CustomTableViewPicker& picker, IndexPath ip) = 0;
    virtual int tableViewPickerNumberOfRowsInSection(CustomTableViewPicker& picker, int section) = 0;
    virtual std::shared_ptr<TableViewCell> tableViewPickerCellForRow(CustomTableViewPicker& picker, IndexPath ip) = 0;
    // Optional: nullopt is "not answered".
    virtual std::optional<int> numberOfSectionsInTableViewPicker(CustomTableViewPicker& /*picker*/) {
        return std::nullopt;
    }
    virtual std::optional<std::string> tableViewPickerTitleForHeader(CustomTableViewPicker& /*picker*/,
                                                                     int /*section*/) {
        return std::nullopt;
    }
    virtual void tableViewPickerDidSelectRow(CustomTableViewPicker& /*picker*/, IndexPath /*ip*/) {}
};

class CustomTableViewPicker : public ActionSheet, private TableViewDataSource, private TableViewDelegate {
public:
    static constexpr double kWidth = 320;
    static constexpr double kToolbarHeight = 44;
    static constexpr double kTableHeight = 216;
    static constexpr int kTitlePadding = 13;
    static constexpr double kDefaultRowHeight = 44;

    CustomTableViewPicker(const std::string& title, int numberOfComponents);
    static std::shared_ptr<CustomTableViewPicker> make(const std::string& title, int numberOfComponents) {
        return std::make_shared<CustomTableViewPicker>(title, numberOfComponents);
    }
    ~CustomTableViewPicker() override;

    int numOfComponents() const { return numOfComponents_; }
    CustomTableViewPickerDelegate* pickerDelegate() const { return pickerDelegate_; }
    void setPickerDelegate(CustomTableViewPickerDelegate* d) { pickerDelegate_ = d; }
    const std::shared_ptr<TableView>& listTableView() const { return listTableView_; }
    void setListTableView(std::shared_ptr<TableView> table) { listTableView_ = std::move(table); }
    Toolbar* toolbar() const { return toolbar_.get(); }
    Label* pickerTitleLabel() const { return titleLabel_.get(); }

    // The "返回" and "确定" actions.
    void btnBack_onTouchUpInside();
    void btnSelect_onTouchUpInside();

private:
    int numberOfSections(TableView& tv) override;
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    std::optional<std::string> titleForHeader(TableView& tv, int section) override;
    std::optional<double> heightForRow(TableView& tv, IndexPath ip) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;

    int numOfComponents_;
    CustomTableViewPickerDelegate* pickerDelegate_ = nullptr;
    std::shared_ptr<Toolbar> toolbar_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<TableView> listTableView_;
};

}  // namespace kest
