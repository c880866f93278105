#pragma once
// The station tab of the home page, as far as the home page and the city
// data use it: its view, its reset, and the list of stations near the user.

#include "platform/foundation/value.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "shell/custom_text_field.h"
#include "shell/custom_view_controller.h"
#include "shell/popup_picker.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace kest {

class CenterViewController;

class QueryStationViewController : public CustomViewController,
                                   public TextFieldDelegate,
                                   public TextFieldChangeObserver,
                                   private TableViewDataSource {
public:
    // Radius of the nearby list around the user's cached position, in metres.
    static constexpr int kNearbyRadius = 1000;
    static constexpr const char* kOfflineTip = "离线模式下不提供附近站点";

    QueryStationViewController() = default;

    void setViewWithBackgroundColor(float grey, Rect frame, CenterViewController* handler);
    CenterViewController* handler() const { return handler_; }

    // Clears the list, field, search, history and nearby list, then starts
    // getNearStations on a background thread.
    void resetAllData();
    // Runs on the thread it is started on: offline it hides the list and
    // shows the offline tip; online it lists the stations near the cached
    // user position. The views change on the main thread.
    void getNearStations();
    int nearStationRuns() const { return runs_.load(); }

    void textFieldDidChange(CustomTextField& field) override;

    const std::shared_ptr<TableView>& tableView() const { return table_; }
    const std::shared_ptr<Label>& offlineTip() const { return offlineTip_; }
    const std::vector<std::string>& nearbyList() const { return nearby_; }

private:
    void buildViews();
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;

    CenterViewController* handler_ = nullptr;
    std::string searchText_;
    Value searchResult_;
    Value historyList_;
    std::vector<std::string> nearby_;
    std::atomic<int> runs_{0};
    std::shared_ptr<CustomTextField> textField_;
    std::shared_ptr<TableView> table_;
    std::shared_ptr<Label> offlineTip_;
};

}  // namespace kest
