#pragma once
// The update-all screen: one row per update answer (the current city first
// and ticked), ticks to choose the cities, and the bar button "更新", which
// downloads and installs every ticked city's package at once while the
// overlay shows "下载中..." and then "%@数据下载中...(%.2f%%)". The current
// city's data is loaded again by the application object as its new database
// is installed (core/city_data.h), not by this screen. When every city was
// installed the overlay shows "所有更新已经下载完成" and the screen pops
// itself 1 s later; otherwise it names the cities that failed (a failed
// transfer or a refused package), which stay ticked for another press of
// "更新", and the screen stays.
//
// The opener sets updateList before the view loads and pushes the screen.
// While a run is going on the ticks and the button are locked. The screen
// owns its download objects: when it goes they are cancelled and report
// nothing more. Main thread only.

#include "platform/ui/table_view.h"
#include "shell/custom_view_controller.h"
#include "store/update_info.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kest {

class Button;
class DatabaseFileControl;
class ProgressHud;

class UpdateAllDatabaseViewController : public CustomViewController,
                                        private TableViewDataSource,
                                        private TableViewDelegate {
public:
    static constexpr const char* kPageName = "数据库更新列表视图";
    static constexpr int kCityTag = 101;
    static constexpr int kCurrentVersionTag = 102;
    static constexpr int kNewestVersionTag = 103;
    static constexpr int kSizeTag = 104;
    static constexpr int kChangeTag = 105;
    static constexpr int kTickTag = 106;
    // The cities whose update did not arrive, joined by "、".
    static constexpr const char* kFailedText = "%s更新失败，请稍后重试";

    // "%.2f" and the unit: bytes divided by 1024 while at least 1024, up to
    // "MB" (1536 -> "1.50KB", 1023 -> "1023.00B", 2 GiB -> "2048.00MB").
    static std::string sizeText(double bytes);

    UpdateAllDatabaseViewController();
    ~UpdateAllDatabaseViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    std::vector<UpdateInfo>& updateList() { return updateList_; }
    void setUpdateList(std::vector<UpdateInfo> list) { updateList_ = std::move(list); }
    const std::map<std::string, UpdateInfo>& selectedList() const { return selectedList_; }
    const std::shared_ptr<TableView>& listTableView() const { return listTableView_; }
    const std::shared_ptr<ProgressHud>& tipHUD() const { return tipHUD_; }
    const std::shared_ptr<Button>& updateButton() const { return updateButton_; }
    bool isUpdating() const { return isUpdating_; }
    // Download objects still running.
    std::size_t runningDownloads() const { return downloads_.size(); }

    // The update button.
    void updateDatabase();
    // Height of a row's change text.
    int heightForChangeLogWithIndexPath(IndexPath ip);

private:
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    std::optional<double> heightForRow(TableView& tv, IndexPath ip) override;
    std::optional<IndexPath> willSelectRow(TableView& tv, IndexPath ip) override;

    void showMessage(const std::string& text, const char* image, double hideAfter);
    void didUpdate(const std::string& key);
    void didReceiveDataWithObject(const std::string& key, float percent);
    void didFinishDownloadWithObject(const std::string& key, bool installed);
    void finishUpdate();
    static std::string changeText(const UpdateInfo& info);

    std::shared_ptr<ProgressHud> tipHUD_;
    std::vector<UpdateInfo> updateList_;
    std::shared_ptr<TableView> listTableView_;
    std::map<std::string, UpdateInfo> selectedList_;
    std::map<std::string, std::shared_ptr<DatabaseFileControl>> downloads_;
    // Keys of the run's downloads still going, and the cities that failed.
    std::set<std::string> running_;
    std::vector<std::string> failed_;
    std::shared_ptr<Button> updateButton_;
    bool isUpdating_ = false;
};

}  // namespace kest
