#pragma once
// The go-home settings screen ("一键回家设置"): the four saved places, one
// row of 60 points each, with a radio button that makes a set place the
// default destination, a settings button that opens the place-picking
// screen, and a row tap that opens the picker (unset place) or the online
// route from "我的位置" to the place.
//
// The places are read once, when the view loads; the records are shared
// with the picker, which changes them in place, so the table shows a new
// address when this screen comes back. The default destination is stored
// under the user default "defaultGoHome" (and the defaults written to their
// file) the moment its radio is ticked, so a close on this screen keeps it;
// leaving the screen writes it again, which changes nothing stored.
// Main thread.

#include "geo/go_home.h"
#include "platform/ui/table_view.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kest {

class Button;

class GoHomeViewController : public CustomViewController, private TableViewDataSource, private TableViewDelegate {
public:
    static constexpr const char* kTitle = "一键回家设置";
    static constexpr const char* kCellIdentifier = "goHomeCell";
    static constexpr const char* kNotSet = "点击添加";
    static constexpr const char* kHint = "设置一些常用的位置\n以后就能快速进行导航\n勾选后可设置为默认目的地哦";
    static constexpr double kRowHeight = 60;
    // Subview tags of a row.
    static constexpr int kTitleTag = 10001;
    static constexpr int kAddressTag = 10002;
    static constexpr int kRadioTag = 10003;
    static constexpr int kSettingTag = 10004;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    const std::vector<std::shared_ptr<GoHome>>& dataSource() const { return dataSource_; }
    // The title of the default destination; nullopt while none was chosen.
    const std::optional<std::string>& defaultGoHome() const { return defaultGoHome_; }
    const std::shared_ptr<TableView>& tableView() const { return table_; }

    // The radio button of the row at `row`: makes a set place the default.
    void isDefault(int row);
    // The settings button of the row at `row`: opens the picker for it.
    void btnSettingPressed(int row);

private:
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    std::optional<double> heightForRow(TableView& tv, IndexPath ip) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;

    // Writes `defaultGoHome_` under "defaultGoHome" (none removes the key)
    // and the user defaults to their file; a failed write is logged.
    void storeDefaultGoHome() const;
    void openPicker(const std::shared_ptr<GoHome>& place);
    void routeTo(const GoHome& place);

    std::vector<std::shared_ptr<GoHome>> dataSource_;
    std::optional<std::string> defaultGoHome_;
    std::shared_ptr<TableView> table_;
};

}  // namespace kest
