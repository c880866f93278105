#pragma once
// The map kit's geocoder and place search, answered from the current city's
// stations: the loaded network offline, else the bus service's nearby-station
// and station keyword queries.
//
//   reverse geocoding   the city as a map kit writes it (广州 as 广州市), no
//                       district, the street = the nearest station within
//                       1 km ("" when none), no number; an error when no city
//                       is current
//   search in a city    the city's stations whose names hold the keyword
//                       ("公交" matches every station); nothing for another city
//   search near a point the stations within the radius whose names hold the
//                       keyword, nearest first
//
// Asked on the main thread. Offline it answers at once; online the nearby
// query runs on a worker (it waits for the bus service) and the keyword
// query is answered on the main queue.

#include "platform/map/map_search.h"

#include <string>

namespace kest {

class StationMapSearch : public MapSearchProvider {
public:
    static constexpr int kStreetRadius = 1000;
    static constexpr const char* kEveryStationKeyword = "公交";

    // The city name as a map kit writes it: "市" added unless it is there
    // already; 香港 and 澳门 as special administrative regions.
    static std::string mapKitCityName(const std::string& city);

    void reverseGeocode(Coordinate point, AddressDone done) override;
    void placesInCity(const std::string& city, const std::string& keyword, PlacesDone done) override;
    void placesNear(const std::string& keyword, Coordinate center, int radius, PlacesDone done) override;
};

}  // namespace kest
