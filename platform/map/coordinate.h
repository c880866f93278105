#pragma once
// A position on the earth in degrees, as the map and the location source give it.

namespace kest {

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
};

inline bool operator==(const Coordinate& a, const Coordinate& b) {
    return a.latitude == b.latitude && a.longitude == b.longitude;
}

}  // namespace kest
