#pragma once
// The stops of one metro line, in the order of the line's stop entries, for
// picking the start or the end of the metro map screen. Pushed on the
// station panel by the selection screen. A chosen station becomes the map
// screen's start or end button title and closes the whole panel; the
// selection screen's fields stay as they were and no query starts.
//
// Offline data only (the application object's localDB, isOnlineData clear):
// online, or without a line name, the list stays empty. Each appearance
// reads the stops again on a new thread; the list is handed to the main
// thread, which alone changes the table.

#include "core/city_data.h"
#include "platform/ui/table_view.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <string>
#include <vector>

namespace kest {

class MetroViewController;

class StationsListViewController : public CustomViewController, private TableViewDataSource, private TableViewDelegate {
public:
    static constexpr int kNameLabelTag = 4444;
    static constexpr double kRowHeight = 40;
    static constexpr const char* kCellIdentifier = "ItemTableViewCell";

    StationsListViewController() = default;
    ~StationsListViewController() override;

    const std::string& queryString() const { return queryString_; }
    void setQueryString(std::string name) { queryString_ = std::move(name); }
    bool isStartStation() const { return isStartStation_; }
    void setIsStartStation(bool start) { isStartStation_ = start; }
    // The map screen (not retained).
    MetroViewController* handler() const { return handler_.lock().get(); }
    void setHandler(const std::shared_ptr<MetroViewController>& handler) { handler_ = handler; }
    bool isOnlineData() const { return isOnlineData_; }
    void setIsOnlineData(bool online) { isOnlineData_ = online; }

    // Reads the line's stops (any thread); `offline` is the mode taken on
    // the main thread when the load began.
    void reloadData(bool offline, std::string lineName);

    const std::shared_ptr<TableView>& listTableView() const { return listTableView_; }
    const std::vector<StationLineTuple>& dataList() const { return dataList_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    std::optional<double> heightForRow(TableView& tv, IndexPath ip) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;

    std::string queryString_;
    bool isStartStation_ = false;
    std::weak_ptr<MetroViewController> handler_;
    bool isOnlineData_ = false;
    std::shared_ptr<TableView> listTableView_;
    std::vector<StationLineTuple> dataList_;
};

}  // namespace kest
