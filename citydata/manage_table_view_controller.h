#pragma once
// The manage-downloads tab of the city management screen: one table section
// with the download queue (row 0 the city in download, with its progress;
// then the waiting cities, "等待下载") followed by the installed cities
// ("完成"), each marked "ic_news.png" when the last check found newer data.
// The queue, the installed names and the check result belong to the screen
// (superController); this list serves the queue one download at a time: it
// asks the update server for the city's current package (version "0") off
// the main thread, starts the download 0.1 s later and, when it has ended
// (installed, refused or failed), drops the head and starts the next city.
// From the request to the end of the download the list counts as busy, so
// a city is never started twice. Without an answer from the update server
// or without a connection the city silently stays at the head of the queue
// and is tried again at the next start of the queue. A failed transfer, a
// refused package or an answer without package address drops the city with
// the tip "加载失败，请检查您的网络!!!".
//
// A tap on a row opens an action sheet: 1000 cancel a queued download; 1002
// an installed city with newer data (更新, 更新详情, 启用数据库, 删除); 1001
// another installed city (启用数据库, 删除). Alerts: 8000 update details,
// 6000 delete. Main thread only.

#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/table_view.h"
#include "shell/custom_view_controller.h"
#include "store/update_info.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace kest {

class ChangeCityViewController;
class DatabaseFileControl;

class ManageTableViewController : public CustomViewController,
                                  private TableViewDataSource,
                                  private TableViewDelegate,
                                  private ActionSheetDelegate,
                                  private AlertViewDelegate {
public:
    // Tags of the sheets and alerts.
    static constexpr int kCancelSheetTag = 1000;
    static constexpr int kInstalledSheetTag = 1001;
    static constexpr int kUpdateSheetTag = 1002;
    static constexpr int kUpdateDetailAlertTag = 8000;
    static constexpr int kDeleteAlertTag = 6000;
    // Tags of the cells' views.
    static constexpr int kNameTag = 3000;
    static constexpr int kStatusTag = 4000;
    static constexpr int kBarTag = 5000;
    static constexpr int kNewDataTag = 9000;
    static constexpr int kDownloadingNameTag = 7000;
    static constexpr int kPercentTag = 7001;
    static constexpr int kProgressBarTag = 7002;
    static constexpr int kSizeTag = 7003;
    static constexpr double kBarWidth = 300;
    static constexpr const char* kFailedTip = "加载失败，请检查您的网络!!!";

    // What the downloading row shows for a package of `downloadSize` bytes
    // at `percent` per cent (truncated to whole per cent): "%.1f/%.1fM" above
    // 0.09 MB, else "%.1f/%.1fK"; "%d%%"; the bar's width of 300 points.
    struct ProgressTexts {
        std::string size;
        std::string percent;
        double barWidth = 0;
    };
    static ProgressTexts progressTexts(double downloadSize, float percent);

    ManageTableViewController();
    ~ManageTableViewController() override;

    void loadView() override;
    void viewDidLoad() override;

    // The table (the list's view).
    std::shared_ptr<TableView> tableView();

    ChangeCityViewController* superController() const { return superController_; }
    void setSuperController(ChangeCityViewController* c) { superController_ = c; }
    const std::optional<std::string>& selectedCity() const { return selectedCity_; }
    void setSelectedCity(std::optional<std::string> city) { selectedCity_ = std::move(city); }
    const std::optional<IndexPath>& downloadIndexPath() const { return downloadIndexPath_; }
    bool isDownloading() const { return isDownloading_; }
    double downloadSize() const { return downloadSize_; }
    // The running download task, or null.
    std::shared_ptr<DatabaseFileControl> runningTask() const;

    // Starts the download of the head of the queue unless the list is busy.
    void updateDataBase();
    // Cancels the running download, if any, and leaves the busy state; the
    // queue stays as it is.
    void stopDownload();
    // Shows the sheet for the row `ip` (recorded as downloadIndexPath); the
    // actions act on selectedCity, which the caller sets first.
    void doWithActionSheet(IndexPath ip);
    // The row of a city in this list: its place in the queue, else among the
    // installed cities; nullopt when it is in neither.
    std::optional<IndexPath> indexPathForCity(const std::string& cityName);

    // The actions (sheet buttons and alerts call these).
    void btnCancleAction();
    void updateInfoDetail();
    void deleteDataBase();
    void enableDataBase();

private:
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    std::shared_ptr<TableViewCell> downloadingCellForRow(TableView& tv, IndexPath ip);
    void didSelectRow(TableView& tv, IndexPath ip) override;
    void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) override;
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override;

    void beginDownload(const UpdateInfo& answer, std::uint64_t generation);
    void didReceiveDataWithObject(IndexPath tag, float percent);
    void didFinishDownloadWithObject(IndexPath tag, bool result);
    void downloadDbFailed();
    void endDownload();
    void keepHeadForNextTry();
    void showProgress(TableViewCell& cell);
    void loadCityDataBase();
    void deleteCity(const std::string& city);
    bool hasUpdate(const std::string& city) const;
    int waitingCount() const;

    std::optional<std::string> selectedCity_;
    bool isDownloading_ = false;
    std::map<std::string, std::shared_ptr<DatabaseFileControl>> fileControlList_;
    std::optional<IndexPath> downloadIndexPath_;
    double downloadSize_ = 0;
    float lastPercent_ = 0;
    // Pinyin of the city whose package is downloading.
    std::string downloadingCity_;
    // Bumped whenever the running download ends or is cancelled, so that a
    // late answer or a scheduled start of an abandoned download does nothing.
    std::uint64_t generation_ = 0;
    ChangeCityViewController* superController_ = nullptr;
    std::optional<UpdateInfo> detailAnswer_;
};

}  // namespace kest
