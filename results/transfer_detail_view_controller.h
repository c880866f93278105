#pragma once
// The plan detail: the plans of one route question page by page, one page
// per plan of the plan list, swiped sideways in a CycleScrollView whose
// three page views are tables. A page shows the plan's steps as rich text
// with start and end icons and a grey route bar; its line and station names
// are links to the line and station detail. The share button on the bar
// shares the current plan; the add-alarm row at the foot of each page sets
// arrival alarms for the plan's stops; a banner ad may sit at the bottom.
//
// Inputs, set before the push: listData (the plan list's own array, which
// the pages write into), currentPage (the tapped plan), isOnlineData,
// startStation and endStation. A plan is read as offline data while the
// city's database is loaded (AppDelegate localDB) and isOnlineData is off.
//
// Pages. A plan without "content" is built (PlanPageBuilder) when its page
// is placed, once at a time: on a thread of its own from a copy of the
// plan; the main thread stores the results in the plan in one step and
// reloads the page that shows it. Each page table draws the plan of its own
// page (its tag − 1). Row heights are cached in the plan ("heightForCell").
// Built pages, candidates' marks and heights stay in the plans after the
// screen is gone.
//
// The banner: while it shows, the pages end at its top; closing it (an
// alert offering the settings) lets them fill the pager again and keeps
// banners closed for the rest of the run. Nothing is made while the user
// default "adSwitch" is "on".
//
// Main thread only, except the page builds. Frames in points.

#include "detail/ad_banner_view.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/image_ref.h"
#include "platform/ui/rich_text_label.h"
#include "platform/ui/table_view.h"
#include "results/controls/custom_table_view_picker.h"
#include "results/controls/cycle_scroll_view.h"
#include "results/transfer_plan.h"
#include "shell/custom_view_controller.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kest {

class CustomActionSheet;
class RichTextTableViewCell;

class TransferDetailViewController : public CustomViewController,
                                     public CycleScrollViewDelegate,
                                     public TableViewDataSource,
                                     public TableViewDelegate,
                                     public CustomTableViewPickerDelegate,
                                     public AdBannerViewDelegate,
                                     public AlertViewDelegate {
public:
    static constexpr const char* kOfflineTitle = "方案详情(离线)";
    static constexpr const char* kOnlineTitle = "方案详情(在线)";
    static constexpr const char* kPageClass = "UITableView";
    static constexpr const char* kCellIdentifier = "DetailTableViewCell";
    static constexpr const char* kPickerCellIdentifier = "CustomTableViewPickerCell";
    static constexpr const char* kPickerTitle = "设置闹铃";
    static constexpr const char* kAdUnitId = "a7e93b0f6c1d284";
    static constexpr const char* kCloseAdMessage =
        "点击广告能为应用开发者提供一定的支持，如广告给你带来不便,可在设置中关闭广告显示";
    // Views of a page row.
    static constexpr int kIconTag = 10004;
    static constexpr int kBarTag = 10005;
    static constexpr int kStepIconTag = 10006;
    static constexpr int kSeparatorTag = 10007;
    static constexpr int kAddAlarmTag = 10010;
    static constexpr int kCloseAdAlertTag = 10009;
    static constexpr double kBottomMargin = 44;  // the pager is the view's height − 44
    static constexpr double kAddAlarmRowHeight = 55;
    static constexpr double kRowTextPadding = 30;
    static constexpr double kPickerRowHeight = 44;
    static constexpr double kReloadDelay = 0.2;
    static constexpr double kTipSeconds = 1.5;
    static constexpr int kAlarmSoundType = 1;
    static constexpr int kAlarmDistance = 500;

    TransferDetailViewController();
    ~TransferDetailViewController() override;

    // --- inputs ------------------------------------------------------------------------
    const std::shared_ptr<Value>& listData() const { return listData_; }
    void setListData(std::shared_ptr<Value> list) { listData_ = std::move(list); }
    int currentPage() const { return currentPage_; }
    void setCurrentPage(int page) { currentPage_ = page; }
    bool isOnlineData() const { return isOnlineData_; }
    void setIsOnlineData(bool online) { isOnlineData_ = online; }
    const std::string& startStation() const { return startStation_; }
    void setStartStation(std::string name) { startStation_ = std::move(name); }
    const std::string& endStation() const { return endStation_; }
    void setEndStation(std::string name) { endStation_ = std::move(name); }

    // --- views ----------------------------------------------------------------------------
    const std::shared_ptr<CycleScrollView>& cycleScrollView() const { return cycleScrollView_; }
    const std::shared_ptr<CustomActionSheet>& shareActionSheet() const { return shareActionSheet_; }
    const std::shared_ptr<CustomTableViewPicker>& picker() const { return picker_; }
    const std::shared_ptr<Button>& editBtn() const { return editBtn_; }
    const std::shared_ptr<AdBannerView>& banner() const { return banner_; }
    const std::shared_ptr<Button>& btnCloseAd() const { return btnCloseAd_; }
    // The table showing plan `page`, or null when no page view shows it.
    std::shared_ptr<TableView> pageTable(int page) const;

    // --- pages ----------------------------------------------------------------------------
    // True when plans are read as offline data.
    bool offline() const;
    // Builds the page of plan `index` on a thread of its own unless the plan
    // has its page or its build is running.
    void loadContentsInBackground(int index);
    // The PlanLink markup of a name as this screen's data reads it.
    std::optional<std::string> addHyperlinkWithType(int type, const Value& value) const;
    // Plans whose build this screen started, in order (tests).
    const std::vector<int>& buildsStarted() const { return buildsStarted_; }
    bool isBuilding(int index) const { return building_.count(index) != 0; }

    // --- actions -----------------------------------------------------------------------------
    // A tap on a link of a row: opens the line or station detail.
    void openLink(const std::string& href);
    // The share button.
    void editButtonPressed();
    // The share link of this question.
    std::string shareUrl() const;
    // The add-alarm button: the alarm picker over the current plan's stops.
    void addRingButtonPressed();

    // A solid image of the rectangle's size in the colour.
    static ImageRef makeImage(Rect rect, const Color& color);

    // --- banner ------------------------------------------------------------------------------
    void showBannerAd();
    void adViewDidReceiveAd(AdBannerView& banner) override;
    void closeAdButtonPressed();
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override;

    // --- life cycle -----------------------------------------------------------------------------
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // --- pager ------------------------------------------------------------------------------------
    ViewPtr baseViewOnSinglePage() override;
    void pageAtIndex(int page) override;
    void currentPage(int page) override;

    // --- page tables ------------------------------------------------------------------------------
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    std::optional<double> heightForRow(TableView& tv, IndexPath ip) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;

    // --- alarm picker -------------------------------------------------------------------------------
    void tableViewPickerCancel(CustomTableViewPicker& picker) override;
    void tableViewPickerOK(CustomTableViewPicker& picker) override;
    double tableViewPickerHeightForRow(CustomTableViewPicker& picker, IndexPath ip) override;
    int tableViewPickerNumberOfRowsInSection(CustomTableViewPicker& picker, int section) override;
    std::shared_ptr<TableViewCell> tableViewPickerCellForRow(CustomTableViewPicker& picker, IndexPath ip) override;
    void tableViewPickerDidSelectRow(CustomTableViewPicker& picker, IndexPath ip) override;

private:
    // An action that reaches this screen while it lives.
    std::function<void()> whileAlive(void (TransferDetailViewController::*action)());
    // The plan of a page, or null.
    Value* planAt(int page) const;
    // The plan a page table shows (its tag − 1).
    Value* planOf(const TableView& tv) const;
    // The current plan's alarm candidates ("stationring" offline, "zhan" online), or null.
    Value* candidates() const;
    double rowHeight(TableView& tv, int row);
    std::shared_ptr<RichTextTableViewCell> makeCell();
    void reloadPage(int page);
    void pageBuilt(int index);
    // Pages end at `height` (at most the pager's height).
    void setPageHeights(double height);
    void hideBanner();

    // inputs
    std::shared_ptr<Value> listData_;
    int currentPage_ = 0;
    bool isOnlineData_ = false;
    std::string startStation_;
    std::string endStation_;
    // state
    std::set<int> building_;
    std::vector<int> buildsStarted_;
    std::unique_ptr<RichTextLabel> measurer_;
    std::map<long, ImageRef> barImages_;
    // views
    std::shared_ptr<CycleScrollView> cycleScrollView_;
    std::shared_ptr<CustomActionSheet> shareActionSheet_;
    std::shared_ptr<CustomTableViewPicker> picker_;
    std::shared_ptr<Button> editBtn_;
    std::shared_ptr<AdBannerView> banner_;
    std::shared_ptr<Button> btnCloseAd_;
    std::weak_ptr<AlertView> closeAlert_;
};

}  // namespace kest
