#pragma once
// The arrival-alarm screen "到站提醒" and the alarm monitor.
//
// The list: the current city's alarms with the live distance to each
// station, a switch and a share button per row, and the add button; a row
// opens the setting screen for that alarm. Every row may be deleted (删除,
// after a swipe to the left or in editing mode), which deletes its alarm.
//
// The monitor: only the application object's busRingController watches.
// While an alarm of the current city is armed it is the map control's
// longTime listener and runs a 15 s timer on the main loop asking for the
// user's position; every position is measured against the armed alarms,
// and an alarm within its distance rings (its sound and an alert with tag
// 10008 in the foreground, a silent local notification in the background)
// and is stored switched off. In the background a background task and a
// second 15 s timer on a worker thread's run loop (on the main loop's clock)
// keep it going. Other instances only list: their refresh hands the
// monitoring on to busRingController, and they reload whenever it does, so
// their rows follow each position it measures and each alarm it rings.
//
// A fired alarm is remembered (city and station) until the archive shows it
// switched off, so that a failed write, which leaves it armed on disk, does
// not make it ring at every later position.
//
// Main thread only, except the worker thread, which only keeps time.

#include "geo/bus_ring.h"
#include "geo/map_control.h"
#include "platform/foundation/notification_center.h"
#include "platform/map/coordinate.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/table_view.h"
#include "shell/custom_view_controller.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kest {

class AudioPlayer;
class CustomActionSheet;
class RunLoop;
class Timer;

class BusRingViewController : public CustomViewController,
                              public MapControlDelegate,
                              private TableViewDataSource,
                              private TableViewDelegate,
                              private AlertViewDelegate {
public:
    static constexpr double kMonitorInterval = 15;
    static constexpr double kRowHeight = 102;
    static constexpr const char* kTitle = "到站提醒";
    static constexpr const char* kEditTitle = "编辑";
    static constexpr const char* kDoneTitle = "完成";
    static constexpr const char* kAddTitle = "添加到站提醒";
    static constexpr const char* kAddSucceeded = BusRing::kAddSucceeded;
    static constexpr const char* kAddFailed = BusRing::kAddFailed;
    static constexpr const char* kEditAlarmTitle = "修改到站提醒";
    static constexpr const char* kEmptyText = "您还没有设置过到站提醒哦～";
    static constexpr const char* kWaitingText = "等待定位";
    static constexpr const char* kAlertButton = "好的";
    static constexpr const char* kCellIdentifier = "ListTableViewCell";
    static constexpr const char* kSoundType = "wav";
    // Tags.
    static constexpr int kStationLabelTag = 10004;
    static constexpr int kDistanceLabelTag = 10005;
    static constexpr int kSwitchTag = 10006;
    static constexpr int kRingAlertTag = 10008;
    static constexpr int kEmptyImageTag = 10009;
    static constexpr int kEmptyLabelTag = 10010;
    static constexpr int kShareButtonTag = 10011;
    static constexpr int kAddButtonTag = 10012;

    BusRingViewController();
    ~BusRingViewController() override;

    // --- monitor ---------------------------------------------------------------------------
    // Reloads the current city's alarms and starts or stops watching.
    void refreshBusRingList();
    // One tick of either timer: asks the map control for a position.
    void timerOnFire();
    // Measures every alarm against the user's position and rings those within reach.
    void calcDistances();
    void startBackgroundTimer();
    void stopBackgroundTimer();
    void mapControlDidUpdateUserCoordinate(MapControl& map, Coordinate coordinate) override;

    // Whether this instance is the one that monitors (busRingController).
    bool isMonitor() const;
    bool isMonitoring() const;
    bool isMonitoringInBackground() const;
    bool backgroundMode() const { return backgroundMode_; }
    int backgroundTask() const { return backgroundTask_; }
    Coordinate userCoordinate() const { return userCoordinate_; }
    // The current city's alarms as the last refresh loaded them.
    const std::vector<BusRing>& listData() const { return listData_; }
    const std::vector<BusRing>& busRings() const { return listData_; }
    const std::vector<int>& distanceData() const { return distanceData_; }
    AudioPlayer* audioPlayer() const { return audioPlayer_.get(); }
    // The worker thread's run loop while in the background (tests wake it
    // after moving a manual clock).
    RunLoop* backgroundRunLoop() const { return backgroundLoop_.get(); }
    // Forgets that an alarm fired, so that it may ring again once armed.
    void forgetFiredAlarm(const BusRing& ring);

    // --- list --------------------------------------------------------------------------------
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void addButtonPressed();
    void editButtonPressed();
    void BusRingSwitch(int row, bool on);
    void shareButtonPressed(int row);

    TableView* listTableView() const { return listTableView_.get(); }
    Button* editButton() const { return editButton_.get(); }
    Button* addButton() const { return addButton_.get(); }
    const std::shared_ptr<CustomActionSheet>& shareSheet() const { return shareSheet_; }

    // "等待定位", "距离:%d米" or "距离:%.1f公里".
    static std::string distanceText(int metres);
    // What sharing an alarm says, with the distance (-1: none) to its station.
    static std::string shareContent(const BusRing& ring, int metres);
    // The player's file of a ring type; nullopt outside the table or when missing.
    static std::optional<std::filesystem::path> soundFile(int soundType);

private:
    using FiredKey = std::pair<std::string, std::string>;  // city pinyin, station

    void ring(const BusRing& alarm, int metres);
    // Stops the worker's timer and loop and joins its thread.
    void endBackgroundLoop();
    // Loads the current city's alarms from the archive, with no distances yet.
    void showStoredAlarms();
    void reloadList();
    void showEmptyState(bool empty);
    void setEditButtonTitle(const char* title);
    std::optional<int> rowOfControl(const View* control) const;
    std::shared_ptr<BusRingViewController> self();

    // TableViewDataSource / TableViewDelegate
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    // The table's commitEditingStyle: deletes the row's alarm.
    void deleteAlarm(TableView& tv, TableViewCellEditingStyle style, IndexPath ip);
    std::optional<double> heightForRow(TableView& tv, IndexPath ip) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;
    // AlertViewDelegate
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override;

    std::vector<BusRing> listData_;
    std::vector<int> distanceData_;
    std::set<FiredKey> fired_;
    std::shared_ptr<Timer> normalTimer_;
    Coordinate userCoordinate_;
    bool backgroundMode_ = false;
    std::unique_ptr<AudioPlayer> audioPlayer_;
    int backgroundTask_ = 0;
    // The background period: the worker's loop and timer, and its thread.
    std::shared_ptr<RunLoop> backgroundLoop_;
    std::shared_ptr<Timer> backgroundTimer_;
    ScopedObserver alarmsObserver_;
    std::thread backgroundThread_;

    std::shared_ptr<TableView> listTableView_;
    std::shared_ptr<Button> editButton_;
    std::shared_ptr<Button> addButton_;
    std::shared_ptr<CustomActionSheet> shareSheet_;
};

}  // namespace kest
