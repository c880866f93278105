#pragma once
// A sheet sliding up from the bottom with a toolbar ("返回", "确定"), a
// title and a list of options of which one carries a check mark. A tap on a
// row moves the mark; "确定" reports the marked index, "返回" reports a
// cancel; both close the sheet. Made for one showing.

#include "platform/ui/action_sheet.h"
#include "platform/ui/table_view.h"
#include "platform/ui/toolbar.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kest {

class PopupOptions;

// The parts both popup sheets share: the black toolbar with "返回", a
// flexible space and "确定" ("返回" marked as the sheet's way back for the
// Escape key), and the title label over it.
class PopupSheetParts {
public:
    static std::shared_ptr<Toolbar> toolbar(double width, double height, std::function<void()> cancel,
                                            std::function<void()> ok);
    static std::shared_ptr<Label> titleLabel(double width, double height, const std::string& text);
};

// The owner's side; every operation is optional (the defaults do nothing).
class PopupOptionsDelegate {
public:
    virtual ~PopupOptionsDelegate() = default;
    virtual void popupOptionsDidSelectRow(PopupOptions& /*options*/, int /*row*/) {}
    virtual void popupOptionsOK(PopupOptions& /*options*/, int /*optionIndex*/) {}
    virtual void popupOptionsCancel(PopupOptions& /*options*/) {}
};

class PopupOptions : public ActionSheet,
                     private ActionSheetDelegate,
                     private TableViewDataSource,
                     private TableViewDelegate {
public:
    static constexpr double kWidth = 320;
    static constexpr double kToolbarHeight = 44;
    static constexpr double kTitleLineHeight = 17;
    static constexpr double kRowHeight = 40;

    // The caller pads the title with newlines to make the sheet tall enough
    // for the list ("选择筛选条件" with 10, "选择闹铃" with 15).
    PopupOptions(const std::string& title, std::vector<std::string> options, int selectedIndex);
    static std::shared_ptr<PopupOptions> make(const std::string& title, std::vector<std::string> options,
                                              int selectedIndex) {
        return std::make_shared<PopupOptions>(title, std::move(options), selectedIndex);
    }

    PopupOptionsDelegate* optionsDelegate() const { return optionsDelegate_; }
    void setOptionsDelegate(PopupOptionsDelegate* d) { optionsDelegate_ = d; }

    const std::vector<std::string>& options() const { return options_; }
    int selectedIndex() const { return selectedIndex_; }

    Toolbar* toolbar() const { return toolbar_.get(); }
    TableView* tableView() const { return table_.get(); }
    Label* optionsTitleLabel() const { return titleLabel_.get(); }

    // The "确定" and "返回" buttons' actions.
    void ok();
    void cancel();

    // The list height for a padded title: 17 points per character from the
    // first newline to the end, plus 17; a title without a newline gets one row.
    static double tableHeightForTitle(const std::string& title);
    // The title up to its first newline.
    static std::string firstLine(const std::string& title);

private:
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;

    std::vector<std::string> options_;
    int selectedIndex_ = 0;
    PopupOptionsDelegate* optionsDelegate_ = nullptr;
    std::shared_ptr<Toolbar> toolbar_;
    std::shared_ptr<TableView> table_;
    std::shared_ptr<Label> titleLabel_;
};

}  // namespace kest
