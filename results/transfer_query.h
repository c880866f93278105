#pragma once
// The inputs of the plan list: one route question, set by its creator (the
// transfer tab, the go-home entries, later the favourites and the metro
// selection) before the list's view loads. Main thread.
//
// Points are in degrees. For a question between two names they are as the
// creator kept them (x = latitude, y = longitude) and only go into history
// entries; for a question by coordinates (isSettedLocation) x is the
// longitude and y the latitude, as the coordinate query reads them.

#include "platform/ui/geometry.h"

#include <optional>
#include <string>

namespace kest {

struct TransferQuery {
    std::string startStation;  // a station, a place, or "我的位置" going home
    std::string endStation;
    int startPositionId = 0;  // server place id; 0 for a station
    int endPositionId = 0;
    Point startCoordinate;
    Point endCoordinate;
    std::optional<std::string> startPlaceName;  // a place's address; none for a station
    std::optional<std::string> endPlaceName;
    std::optional<std::string> startCode;  // the server's code, kept for history entries
    std::optional<std::string> endCode;
    bool isOnlineData = false;      // ask the server even while the city's database is loaded
    bool isSettedLocation = false;  // the ends are the two points (going home)

    // Exchanges start and end; a missing place name comes back as "".
    void swapEnds();
    bool operator==(const TransferQuery&) const = default;
};

}  // namespace kest
