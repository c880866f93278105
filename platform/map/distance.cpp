/*
 * Computes the haversine great-circle distance on a sphere of radius kEarthMeanRadiusMetres.
 */
#include "platform/map/distance.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kest {

double measureDistance(const Coordinate& from, const Coordinate& to) {
    constexpr double kRadians = std::numbers::pi / 180.0;
    const double lat1 = from.latitude * kRadians;
    const double lat2 = to.latitude * kRadians;
    const double dLat = lat2 - lat1;
    const double dLon = (to.longitude - from.longitude) * kRadians;
    const double s1 = std::sin(dLat / 2);
    const double s2 = std::sin(dLon / 2);
    double h = s1 * s1 + std::cos(lat1) * std::cos(lat2) * s2 * s2;
    // Rounding can push h slightly above 1 for near-antipodal points, which would make asin NaN.
    // With the clamp, antipodes give pi * R, about 20015 km.
    h = std::clamp(h, 0.0, 1.0);
    return 2 * kEarthMeanRadiusMetres * std::asin(std::sqrt(h));
}

}  // namespace kest
