#pragma once
// The nearby-station screen: the stations near the user's last known
// position. Given a callback (setBlock) it becomes a picker: choosing a
// station calls the callback with it and closes the overlay it is shown in.

#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"
#include "shell/custom_view_controller.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kest {

class NearbyViewController : public CustomViewController, private TableViewDataSource, private TableViewDelegate {
public:
    // The station handed to the picker's callback: {"name", "distance"}.
    using Block = std::function<void(const Value& station)>;
    static constexpr int kRadius = 1000;  // metres around the user
    static constexpr const char* kTitle = "附近站点";

    NearbyViewController();

    // Keeps a copy of the callback and turns the screen into a picker.
    void setBlock(Block block);
    bool isPicker() const { return static_cast<bool>(block_); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Lists the stations near the cached user position again.
    void reloadStations();
    // The picker's choice of a listed station.
    void chooseStation(std::size_t index);

    const std::vector<Value>& stations() const { return stations_; }
    const std::shared_ptr<TableView>& tableView() const { return table_; }

private:
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;

    Block block_;
    std::vector<Value> stations_;
    std::shared_ptr<TableView> table_;
};

}  // namespace kest
