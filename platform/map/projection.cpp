/*
 * Applies the spherical Web Mercator formulas: x grows linearly with longitude and y follows
 * ln(tan φ + sec φ); unproject inverts both, and worldSize doubles per zoom level. Coordinate (0,
 * 0) projects to (0.5, 0.5), since tan 0 + sec 0 = 1.
 */
#include "platform/map/projection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kest {

MapPoint MercatorProjection::project(Coordinate c) {
    constexpr double kRadians = std::numbers::pi / 180;
    const double lat = std::clamp(c.latitude, -kMaxLatitude, kMaxLatitude) * kRadians;
    const double x = (c.longitude + 180) / 360;
    const double y = (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / std::numbers::pi) / 2;
    return MapPoint{x, y};
}

Coordinate MercatorProjection::unproject(MapPoint p) {
    const double longitude = p.x * 360 - 180;
    const double n = std::numbers::pi * (1 - 2 * p.y);
    const double latitude = std::atan(std::sinh(n)) * 180 / std::numbers::pi;
    return Coordinate{latitude, longitude};
}

// Zoom 16: 256 × 65536 = 16777216 points across.
double MercatorProjection::worldSize(int zoom) { return kTileSize * std::ldexp(1.0, zoom); }

}  // namespace kest
