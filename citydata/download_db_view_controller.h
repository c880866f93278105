#pragma once
// The offline package screen: the installed city databases with their sizes
// ("%@(%.1fMB)", "更新包%.1fMB" when the check found newer data, and a last
// row "已为您节省流量：%.1fMB"), a queue of packages of its own downloaded
// one at a time ("正在下载": "已下载%d%%" with a bar, or "等待中"), and a
// guide to offline packages while nothing is installed or queued. A tap on an
// installed city offers "使用" (make it the current city in the current
// query mode: offline it loads that city's data, online it stays online),
// "更新" (queue its package) and "删除" (another city than the current one).
// The right bar button pushes a city management screen.
//
// Leaving the screen (back, or pushing the management screen) cancels the
// running download and unmarks it, so that the queue restarts from its head
// when the screen appears again. A failed download leaves the queue and the
// next one starts. Main thread only, except the update check, which runs on
// a thread of its own and reports on the main thread while the screen is up,
// and the import of the user packages, which runs on a worker.

#include "citydata/check_update_view_controller.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/table_view.h"
#include "shell/custom_view_controller.h"
#include "store/update_info.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kest {

class DatabaseFileControl;

class DownloadDBViewController : public CustomViewController,
                                 public CheckUpdateDelegate,
                                 private TableViewDataSource,
                                 private TableViewDelegate,
                                 private ActionSheetDelegate,
                                 private AlertViewDelegate {
public:
    static constexpr int kDeleteAlertTag = 101;
    static constexpr int kStopAlertTag = 102;
    static constexpr int kCityLabelTag = 101;
    static constexpr int kStateLabelTag = 102;
    static constexpr int kBarTag = 103;
    static constexpr double kBarWidth = 300;
    static constexpr const char* kGuideTitle = "离线数据包使用说明：";
    static constexpr const char* kGuideText =
        "1、离线数据包仅在离线模式下调用，能够有效节省数据流量的使用，建议在WIFI网络下下载数据包\n\n"
        "2、离线数据包能在没有网络的情况下，为您提供换乘、线路、站点查询等基本功能，但所提供的查询结果可能有一定的延迟"
        "，"
        "延迟时间与你的数据包版本相关";

    DownloadDBViewController();
    ~DownloadDBViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // CheckUpdateDelegate (main thread).
    void finishCheckUpdate(const std::vector<UpdateInfo>& updateList) override;

    // Reads the installed cities, and imports the user packages on a worker;
    // when the import has ended, the list is read again, and a package of
    // the current city is loaded as its offline data.
    void getDownloadedCities();
    // Starts the download of one queued answer.
    void downloadDB(const UpdateInfo& answer);
    void gotoDownload();
    void btnBack_onTouchUpInside();
    // What the sheet's buttons do, by title, for a city.
    void chooseAction(const std::string& title, const std::string& city);

    const std::shared_ptr<View>& nodataView() const { return nodataView_; }
    const std::shared_ptr<TableView>& dataTableView() const { return dataTableView_; }
    const std::optional<std::string>& currentDownCity() const { return currentDownCity_; }
    const std::vector<std::string>& downloading() const { return downloading_; }
    const std::vector<std::string>& downloaded() const { return downloaded_; }
    const std::vector<float>& downloadedSize() const { return downloadedSize_; }
    const std::vector<UpdateInfo>& updateList() const { return updateList_; }
    float downloadedTotalSize() const { return downloadedTotalSize_; }
    int progress() const { return progress_; }
    const std::shared_ptr<DatabaseFileControl>& fileControl() const { return fileControl_; }
    // The sheet's buttons for an installed city, in order ("使用" first, "返回"
    // last); empty when no sheet is offered.
    std::vector<std::string> sheetButtonsForCity(const std::string& city) const;

private:
    int numberOfSections(TableView& tv) override;
    std::optional<std::string> titleForHeader(TableView& tv, int section) override;
    int numberOfRows(TableView& tv, int section) override;
    std::optional<double> heightForRow(TableView& tv, IndexPath ip) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    std::optional<IndexPath> willSelectRow(TableView& tv, IndexPath ip) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;
    void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) override;
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override;

    // The installed cities as they are now (main thread).
    void listDownloadedCities();
    // The import has ended: the installed cities are listed again.
    void userPackagesImported();
    void didReceiveData(float percent);
    void didEndDownload(bool reread);
    void startQueueIfIdle();
    void stopDownload();
    void leave();
    void updateHiddenState();
    bool installedSection(int section) const { return downloading_.empty() || section == 1; }

    float downloadedTotalSize_ = 0;
    int progress_ = 0;
    std::shared_ptr<View> nodataView_;
    std::shared_ptr<TableView> dataTableView_;
    std::optional<std::string> currentDownCity_;
    std::vector<std::string> downloading_;
    std::vector<UpdateInfo> downloadingInfo_;
    std::vector<std::string> downloaded_;
    std::shared_ptr<DatabaseFileControl> fileControl_;
    std::vector<UpdateInfo> updateList_;
    std::shared_ptr<CheckUpdateViewController> checkUpdate_;
    std::vector<float> downloadedSize_;
    // Bumped when a download is left behind, so its late reports do nothing.
    std::uint64_t generation_ = 0;
    bool visible_ = false;
};

}  // namespace kest
