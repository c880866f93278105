#pragma once
// The offline route search between two stations of the loaded city.

#include <optional>
#include <string>

namespace kest {

class CityNetwork;
struct stationDetail;

// The result of one stop comparison: stops ridden (0 when none) and the
// position column that matched (1..3, 0 when none).
struct stationsCount {
    int count = 0;
    int direction = 0;
};

// Tests one position column: fits when the boarding position is at least 1
// and the alighting position lies further on; fills `result` when it fits.
bool comparePm(int alighting, int boarding, int column, stationsCount& result);
// Tries pm1, pm2, pm3 in that order for two records of one line; the first
// column that fits gives the result, none gives count and direction 0.
void comparePm(const stationDetail& alighting, const stationDetail& boarding, stationsCount& result);

// Order asked for the routes. Callers pass 0; the search orders by stops
// whatever the value.
using kTransferResultSortType = int;

#include <string_view>

// The new station id of a station name of the network (exact text), 0 when
// the name is no station's.
int getStationId(const CityNetwork& network, std::string_view name);

class TransferControl {
public:
    // The route JSON text between two station names of the current network
    // (the snapshot published when the query starts), or nothing when either
    // name is not a station's. The end station being a walking neighbour of
    // the start gives the walk-only answer; otherwise direct routes, else
    // routes with one, else with two transfers; no route gives the empty answer.
    static std::optional<std::string> getTransferResult(const std::string& start, const std::string& end,
                                                        kTransferResultSortType sortType);
    // The same on a given network.
    static std::optional<std::string> getTransferResult(const CityNetwork& network, const std::string& start,
                                                        const std::string& end, kTransferResultSortType sortType);
};

}  // namespace kest
