#pragma once
// One saved place of the go-home feature ("家", "公司", "学校", "其他"),
// kept in the table `gohome` of the saved-places database.

#include "platform/map/coordinate.h"

#include <string>
#include <vector>

namespace kest {

class GoHome {
public:
    static constexpr const char* kDatabaseName = "gohome.sqlite";

    std::string title;
    std::string address;  // empty while the place is unset
    Coordinate coord;     // latitude, longitude in degrees

    // The saved places; an empty table first receives the four places with
    // an empty address and the coordinate 0, 0, so there are always four.
    static std::vector<GoHome> getAll();
};

}  // namespace kest
