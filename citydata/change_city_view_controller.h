#pragma once
// The city management screen "城市管理": two tabs over two child lists, the
// city chooser (CityTableViewController, the right tab, in front at first)
// and the download manager (ManageTableViewController, the left tab). The
// screen owns what both lists show and change: the city list (provinces,
// their cities, the hot cities), the Chinese names of the installed cities,
// the download queue and the cities with newer data found by the last
// city-database check.
//
// The application object makes one screen and keeps it for the life of the
// process. Its view loads the city list and the installed cities off the main
// thread (importing the user packages of Documents first: a package of the
// current city is then loaded as its offline data, as after a download),
// then checks the installed cities with the update server in the
// background (CheckUpdateViewController); the child lists are built when a
// check reports back and they do not exist yet. After each check the screen
// stores "isCityDataNew" and posts "UserInfo" with "reloadTableView". Later
// checks rebuild the chooser while it is in front (the manager list is kept,
// so that one list serves the queue), or only reload the manager list while
// it is in front. A check started by the refresh button is reported with an
// alert instead.
//
// Everything runs on the main thread except getDownloadedCityData (any
// thread) and the background steps, which hand their results to the main
// thread.

#include "citydata/check_update_view_controller.h"
#include "platform/foundation/value.h"
#include "shell/custom_view_controller.h"
#include "store/update_info.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kest {

class ActivityIndicatorView;
class Button;
class CityTableViewController;
class ManageTableViewController;

class ChangeCityViewController : public CustomViewController, public CheckUpdateDelegate {
public:
    static constexpr const char* kTitle = "城市管理";
    static constexpr const char* kChooseTabTitle = "选择城市";
    static constexpr const char* kManageTabTitle = "下载管理";
    // Frame of the refresh button on the navigation bar: x = bar width - 48.
    static constexpr double kRefreshButtonWidth = 48;
    static constexpr double kRefreshButtonHeight = 43;
    // The child lists start below the tabs.
    static constexpr double kTabHeight = 44;
    // The queued cities whose downloads stopped, joined by "、".
    static constexpr const char* kStoppedTip = "已停止下载%s的数据";

    // Pinyins of the installed city databases, in the order of the folder's
    // walk (also those the city list does not know). No side effects; any thread.
    static std::vector<std::string> getDownloadedCityData();

    ChangeCityViewController();
    ~ChangeCityViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // A screen pushed for the occasion (not the application's own) that is
    // left while its queue runs stops the downloads and says so (kStoppedTip).
    void viewDidDisappear(bool animated) override;

    // The tabs; the sender is styled as the selected tab.
    void chooseCityButtonPressed(Button* sender);
    void manageDownloadButtonPressed(Button* sender);
    // Starts a city-database check reported with an alert.
    void refreshButtonPressed();
    // Closes the overlay (calls the block with null first when one is set).
    void backButtonPressed();
    // Queues a Chinese city name for download unless it is queued already;
    // after an append the manager list starts the next download when idle.
    void addDownloadCity(const std::string& cityName);
    // Imports user packages and reads the installed cities off the main
    // thread, then (on the main thread) reloads the current city's offline
    // data when a package replaced its database, replaces downloadedArray,
    // reloads the lists and starts a city-database check in the background.
    void downloadedCityData();
    // CheckUpdateDelegate: the result of a city-database check (main thread).
    void finishCheckUpdate(const std::vector<UpdateInfo>& updateList) override;
    // A check that could not ask about every city: a refresh says it failed
    // when it found nothing, and the saved "new data" mark is kept.
    void finishFailedCheckUpdate(const std::vector<UpdateInfo>& found) override;

    // --- what the child lists share -----------------------------------------
    bool isRefreshDatabase() const { return isRefreshDatabase_; }
    void setIsRefreshDatabase(bool v) { isRefreshDatabase_ = v; }
    const std::shared_ptr<Button>& manageDownloadButton() const { return manageDownloadButton_; }
    const std::shared_ptr<Button>& chooseCityButton() const { return chooseCityButton_; }
    const std::shared_ptr<Button>& refreshButton() const { return refreshButton_; }
    const std::shared_ptr<ActivityIndicatorView>& indicatorView() const { return indicatorView_; }
    const std::shared_ptr<ManageTableViewController>& manageController() const { return manageController_; }
    const std::shared_ptr<CityTableViewController>& cityController() const { return cityController_; }
    std::vector<std::string>& waitingArray() { return waitingArray_; }
    std::vector<std::string>& downloadedArray() { return downloadedArray_; }
    const std::vector<std::string>& hotCityArray() const { return hotCityArray_; }
    const std::vector<Value>& provinceArray() const { return provinceArray_; }
    const std::vector<std::vector<Value>>& cityArray() const { return cityArray_; }
    const std::vector<UpdateInfo>& updateList() const { return updateList_; }
    const std::shared_ptr<CheckUpdateViewController>& checkUpdate() const { return checkUpdate_; }
    const std::function<void(const Value&)>& block() const { return block_; }
    void setBlock(std::function<void(const Value&)> block) { block_ = std::move(block); }
    // True while the manager list is the topmost child view (its tab selected).
    bool isManageTabInFront() const;

private:
    struct InstalledCities;
    struct CityLists;
    static InstalledCities readInstalledCities();
    void styleTab(Button& button, bool chooseTab, bool selected);
    void applyCityLists(CityLists lists);
    // Takes the installed cities over; a package of the current city that
    // the import installed is loaded as its offline data.
    void applyInstalledCities(InstalledCities installed);
    void startBackgroundCheck();
    void buildChildLists();
    void rebuildChooser();
    Rect childListFrame();

    bool isRefreshDatabase_ = false;
    bool lastCheckFailed_ = false;
    std::shared_ptr<Button> manageDownloadButton_;
    std::shared_ptr<Button> chooseCityButton_;
    std::shared_ptr<Button> refreshButton_;
    std::shared_ptr<ActivityIndicatorView> indicatorView_;
    std::shared_ptr<ManageTableViewController> manageController_;
    std::shared_ptr<CityTableViewController> cityController_;
    std::vector<std::string> waitingArray_;
    std::vector<std::string> downloadedArray_;
    std::vector<std::string> hotCityArray_;
    std::vector<Value> provinceArray_;
    std::vector<std::vector<Value>> cityArray_;
    std::function<void(const Value&)> block_;
    std::shared_ptr<CheckUpdateViewController> checkUpdate_;
    std::vector<UpdateInfo> updateList_;
};

}  // namespace kest
