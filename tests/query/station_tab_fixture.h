#pragma once
// The station tab driven on the home page of the small tab city (上海,
// "shanghai"; see transfer_tab_fixture.h), offline from its database or
// online against the fake bus service on 127.0.0.1 answering from the same
// database, with readers for its rows and the screens it opens.

#include "detail/query_detail_view_controller.h"
#include "platform/ui/table_view.h"
#include "query/query_station_view_controller.h"
#include "tests/support/transfer_tab_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace kest::testing {

class StationTabTest : public TransferTabTest {
protected:
    // Launches on the tab city and shows the station tab.
    void launchStationTab(bool online, int reachability = 2) {
        launchCity(online, reachability);
        station = home->stationViewController();
        ASSERT_TRUE(station);
        home->tabButtonPressed(CenterViewController::kStationTabTag);
        settle();
    }

    // Lets the delayed steps, background runs, requests and animations end
    // (the driver's wait settles every piece of background work).
    void settle(double seconds = 0.5) { run("wait " + std::to_string(seconds)); }

    // Types into the station field (starting to edit it) and lets the
    // delayed search and its replies finish.
    void typeStation(const std::string& text) {
        tapView(station->textField().get());
        run("type " + text);
        settle(0.6);
    }

    // The list's rows: "badge name distance" for nearby rows, "name | detail"
    // (or the name alone, or the cell's own text) for the others.
    std::vector<std::string> stationRows() {
        std::vector<std::string> out;
        TableView& list = *station->listTableView();
        window().layoutTree();
        for (int r = 0; r < list.numberOfRows(0); ++r) {
            auto cell = list.cellForRow(IndexPath{0, r});
            if (!cell) {
                list.scrollToRow(IndexPath{0, r}, TableViewScrollPosition::Top, false);
                window().layoutTree();
                cell = list.cellForRow(IndexPath{0, r});
            }
            if (!cell) {
                out.push_back("(off screen)");
                continue;
            }
            auto text = [&cell](int tag) {
                auto* l = cell->viewWithTagAs<Label>(tag);
                return l ? l->text() : std::string();
            };
            if (cell->reuseIdentifier() == QueryStationViewController::kNearbyCellIdentifier) {
                auto* badge = cell->viewWithTagAs<Button>(QueryStationViewController::kBadgeTag);
                out.push_back((badge ? badge->currentTitle() : "?") + " " +
                              text(QueryStationViewController::kNameLabelTag) + " " +
                              text(QueryStationViewController::kDistanceLabelTag));
                continue;
            }
            const std::string name = text(QueryStationViewController::kNameLabelTag);
            const std::string detail = text(QueryStationViewController::kDetailLabelTag);
            out.push_back(name.empty() ? cell->textLabel()->text() : detail.empty() ? name : name + " | " + detail);
        }
        return out;
    }

    std::shared_ptr<TableViewCell> stationCell(int row) {
        window().layoutTree();
        return station->listTableView()->cellForRow(IndexPath{0, row});
    }

    void tapStationRow(int row) {
        auto cell = stationCell(row);
        ASSERT_TRUE(cell) << "row " << row;
        tapView(cell.get());
    }

    // A history entry of a place (server place id 57) at a point, made in the mode given.
    static void addPlaceHistory(const std::string& name, float latitude, float longitude, bool online) {
        History h = History::initHistoryWithType(History::kTypeStation);
        h.station = name;
        h.positionId = 57;
        h.placeName = name + "附近";
        h.coordinate = ArchivePoint{latitude, longitude};
        h.onLine = online ? 0 : 1;
        History::addNewHistoryWithHistory(h);
    }

    // The detail screen on top of the home navigation controller, or null.
    QueryDetailViewController* pushedDetail() {
        return nav ? dynamic_cast<QueryDetailViewController*>(nav->topViewController()) : nullptr;
    }

    // Bus requests of one action ("the_zhan", "find_pois" ...) so far.
    std::vector<RecordedRequest> requestsOf(const std::string& action) const {
        std::vector<RecordedRequest> out;
        if (!bus) return out;
        for (const RecordedRequest& r : bus->busRequests())
            if (r.param("k") == action) out.push_back(r);
        return out;
    }

    std::shared_ptr<QueryStationViewController> station;
};

}  // namespace kest::testing
