#pragma once
// Metres between two coordinates on the earth.

#include "platform/map/coordinate.h"

namespace kest {

// Mean earth radius of the WGS-84 ellipsoid, in metres.
inline constexpr double kEarthMeanRadiusMetres = 6371008.8;

// Great-circle distance in metres (haversine formula on a sphere of the mean
// earth radius). Symmetric; 0 for equal points.
double measureDistance(const Coordinate& from, const Coordinate& to);

}  // namespace kest
