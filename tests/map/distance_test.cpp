#include "platform/map/distance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kest {
namespace {

TEST(DistanceTest, KnownDistances) {
    const double radius = kEarthMeanRadiusMetres;
    const double pi = std::acos(-1.0);
    struct Case {
        Coordinate a, b;
        double metres;
        double tolerance;
    } cases[] = {
        {{0, 0}, {0, 0}, 0, 0},
        {{30, 120}, {30, 120}, 0, 0},
        {{0, 0}, {1, 0}, radius * pi / 180, 1e-6},  // one degree along a meridian
        {{0, 0}, {0, 1}, radius * pi / 180, 1e-6},  // one degree along the equator
        {{0, 0}, {0, 180}, radius * pi, 1e-3},      // antipodes
        {{90, 0}, {-90, 0}, radius * pi, 1e-3},     // pole to pole
        // one degree of longitude at 60 degrees: the great circle, a little shorter than the parallel
        {{60, 10}, {60, 11}, 2 * radius * std::asin(0.5 * std::sin(pi / 360)), 1e-6},
        {{39.9042, 116.4074}, {31.2304, 121.4737}, 1067310, 1500},  // Beijing - Shanghai, about 1067 km
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(measureDistance(c.a, c.b), c.metres, c.tolerance) << c.a.latitude << "," << c.a.longitude;
        EXPECT_DOUBLE_EQ(measureDistance(c.a, c.b), measureDistance(c.b, c.a));
    }
}

TEST(DistanceTest, ShortDistancesAreAccurate) {
    // 0.001 degree of latitude is about 111.2 m anywhere.
    double d = measureDistance({30.0, 120.0}, {30.001, 120.0});
    EXPECT_NEAR(d, kEarthMeanRadiusMetres * std::acos(-1.0) / 180 / 1000, 1e-6);
    EXPECT_GT(measureDistance({30.0, 120.0}, {30.0, 120.000001}), 0.0);
}

}  // namespace
}  // namespace kest
