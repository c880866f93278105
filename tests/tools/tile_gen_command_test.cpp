// The kest-tilegen command: a base map for a city database as an MBTiles
// file the map reads, the same tiles on every run, and its failures.

#include "platform/map/projection.h"
#include "platform/map/tile_pack.h"
#include "platform/ui/raster_image.h"
#include "tests/support/city_db_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>

namespace kest {
namespace tile_gen_command_test {

// Runs kest-tilegen through the shell on the demo city database generated at build time. It opens
// the MBTiles file it writes with TilePack and checks the zoom range, the bounds and the coverage,
// and that a tile at the city decodes as a 512-pixel image. A second run must give identical tile
// bytes. The failure test checks exit code 2 for bad usage and 1 for unreadable input, and checks
// that a failed run leaves an existing output file untouched.
const std::filesystem::path kTool = std::filesystem::path(KEST_BUILD_DIR) / "tools/kest-tilegen/kest-tilegen";
const std::filesystem::path kDemo = std::filesystem::path(KEST_BUILD_DIR) / "generated/resources/yanshi.sqlite";

int run(const std::string& arguments) {
    // All output is discarded, so only the exit status is checked. It is -1 when the command did
    // not exit normally.
    const std::string command = "'" + kTool.string() + "' " + arguments + " > /dev/null 2>&1";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

TEST(TileGenCommand, WritesTheDemoCitysBaseMap) {
    CityTestDir dir;
    const std::filesystem::path out = dir / "yanshi.mbtiles";
    ASSERT_EQ(run("--zooms 12-14 " + quoted(kDemo) + " " + quoted(out)), 0);
    const auto pack = TilePack::open(out);
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->minZoom(), 12);
    EXPECT_EQ(pack->maxZoom(), 14);
    ASSERT_TRUE(pack->bounds());
    // The demo city lies about 30.5 N 117.05 E: its tiles are there, 512
    // pixels a side, at every zoom level.
    const Coordinate city{30.535, 117.075};
    for (int zoom = 12; zoom <= 14; ++zoom) {
        SCOPED_TRACE(zoom);
        const MapPoint p = MercatorProjection::project(city);
        // Scaling the projected point by 2^zoom and truncating gives the column and row of the
        // tile holding the city; at zoom 12 the factor is 4096.
        const TileKey key{zoom, int(p.x * (1 << zoom)), int(p.y * (1 << zoom))};
        const TileRange cover = pack->coverage(zoom);
        EXPECT_TRUE(cover.minX <= key.x && key.x <= cover.maxX && cover.minY <= key.y && key.y <= cover.maxY);
        const auto data = pack->tileData(key);
        ASSERT_TRUE(data);
        const auto image = RasterImage::decode(*data);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width(), 512);
        // Beyond the area: no tile.
        EXPECT_FALSE(pack->tileData(TileKey{zoom, cover.maxX + 1, key.y}));
    }
    EXPECT_TRUE(pack->bounds()->southWest.latitude < city.latitude &&
                city.latitude < pack->bounds()->northEast.latitude);

    // The same city and options give the same bytes.
    const std::filesystem::path again = dir / "again.mbtiles";
    ASSERT_EQ(run("--zooms 12-14 " + quoted(kDemo) + " " + quoted(again)), 0);
    const auto second = TilePack::open(again);
    ASSERT_NE(second, nullptr);
    const MapPoint p = MercatorProjection::project(city);
    const TileKey key{14, int(p.x * (1 << 14)), int(p.y * (1 << 14))};
    // Only the city's tile at zoom 14 is compared between the two runs.
    EXPECT_EQ(pack->tileData(key), second->tileData(key));
}

TEST(TileGenCommand, Failures) {
    CityTestDir dir;
    const std::filesystem::path out = dir / "out.mbtiles";
    // The output is filled in advance so that each case can check that its failed run did not
    // touch it.
    std::ofstream(out) << "kept";
    std::ofstream(dir / "notes.txt") << "no city";
    struct Case {
        const char* name;
        std::string arguments;
        int status;
    };
    const Case cases[] = {
        {"no operands", "", 2},
        {"one operand", quoted(kDemo), 2},
        {"unknown option", "--fast " + quoted(kDemo) + " " + quoted(out), 2},
        {"zooms reversed", "--zooms 14-12 " + quoted(kDemo) + " " + quoted(out), 2},
        {"zoom beyond the map's", "--zooms 12-25 " + quoted(kDemo) + " " + quoted(out), 2},
        {"odd tile size", "--tile-size 300 " + quoted(kDemo) + " " + quoted(out), 2},
        {"not a city", quoted(dir / "notes.txt") + " " + quoted(out), 1},
        {"no such city", quoted(dir / "none.sqlite") + " " + quoted(out), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.arguments), c.status);
        std::ifstream in(out);
        std::string kept;
        std::getline(in, kept);
        EXPECT_EQ(kept, "kept") << "a failed run leaves the output as it was";
    }
    // The "no such city" case must not create the database it failed to open.
    EXPECT_FALSE(std::filesystem::exists(dir / "none.sqlite")) << "reading creates nothing";
}

}  // namespace tile_gen_command_test
}  // namespace kest
