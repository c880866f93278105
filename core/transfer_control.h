#pragma once
// The offline route search between two stations of the loaded city.

#include <optional>
#include <string>

namespace kest {

class CityNetwork;

// Order asked for the routes. Callers pass 0; the search orders by stops
// whatever the value.
using kTransferResultSortType = int;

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
