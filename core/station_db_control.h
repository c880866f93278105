#pragma once
// Station facts read from the current city's database. Ids are the database's own.

#include <string>

namespace kest {

class StationDBControl {
public:
    // The id of the first station row of that name; 0 when none.
    static int getStationIdWithStationName(const std::string& stationName);
    // The station's name; "" when none.
    static std::string getStationNameWithStationId(int stationId);
    // The id of a qualifier (the text in parentheses after a station name); 0 when none.
    static int getAstationIdWithAstationName(const std::string& astationName);
};

}  // namespace kest
