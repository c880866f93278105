#pragma once
// Spherical Web Mercator, the projection of the map view.
//
// A coordinate projects to a point of the unit world square: x grows east
// from longitude -180 (0) to +180 (1), y grows south from latitude
// +85.05112878 (0) to -85.05112878 (1); latitudes beyond are clamped. At an
// integer zoom level z the world is kTileSize * 2^z points across.
// Pure functions, any thread.

#include "platform/map/coordinate.h"

namespace kest {

// A point of the unit world square (see above).
struct MapPoint {
    double x = 0;
    double y = 0;
};

class MercatorProjection {
public:
    static constexpr double kTileSize = 256;
    static constexpr double kMaxLatitude = 85.05112878;
    static constexpr int kMinZoomLevel = 3;
    static constexpr int kMaxZoomLevel = 19;

    static MapPoint project(Coordinate c);
    static Coordinate unproject(MapPoint p);
    // Points across the whole world at a zoom level.
    static double worldSize(int zoom);
};

}  // namespace kest
