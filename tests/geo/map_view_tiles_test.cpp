// The map view's base map: tiles drawn under the schematic once decoded,
// missing ones leaving the background, the pack's zoom levels clamped, a
// file that is no pack ignored, and the demo city's map with its base map
// (kept as a picture).

#include "platform/map/map_view.h"

#include "core/global_data.h"
#include "geo/map_schematic_builder.h"
#include "platform/foundation/log.h"
#include "platform/map/tile_cache.h"
#include "platform/ui/renderer.h"
#include "platform/ui/window.h"
#include "tests/support/city_db_builder.h"
#include "tests/support/manual_main_loop.h"
#include "tests/support/tile_pack_builder.h"
#include "tests/ui/render_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace kest {
namespace map_view_tiles_test {

constexpr Coordinate kCentre{31.2304, 121.4737};
constexpr unsigned kLand = 0xfff2efe9;  // the map's own background
constexpr std::uint32_t kColours[3][3] = {
    {0x884422, 0x228844, 0x224488}, {0xaa6633, 0xcc2200, 0x000000 /* missing */}, {0x6633aa, 0x33aa66, 0xaa3366}};

// The zoom-13 tile under kCentre.
TileKey centreTile() {
    const MapPoint p = MercatorProjection::project(kCentre);
    return TileKey{13, int(p.x * 8192), int(p.y * 8192)};
}

// A pack of the 3 x 3 zoom-13 tiles around the centre tile, but for the
// one east of it; its bounds cover exactly those tiles when `bounded`.
std::filesystem::path writePack(const std::filesystem::path& file, bool bounded) {
    const TileKey c = centreTile();
    TilePackBuilder b;
    b.meta("minzoom", "13").meta("maxzoom", "13");
    if (bounded) {
        const Coordinate nw = MercatorProjection::unproject(MapPoint{(c.x - 1) / 8192.0, (c.y - 1) / 8192.0});
        const Coordinate se =
            MercatorProjection::unproject(MapPoint{(c.x + 2) / 8192.0 - 1e-9, (c.y + 2) / 8192.0 - 1e-9});
        b.meta("bounds", std::to_string(nw.longitude) + "," + std::to_string(se.latitude) + "," +
                             std::to_string(se.longitude) + "," + std::to_string(nw.latitude));
    }
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const std::uint32_t colour = kColours[dy + 1][dx + 1];
            if (colour) b.tile(13, c.x + dx, TilePack::tmsRow(13, c.y + dy), solidPng(colour, 256));
        }
    return b.write(file);
}

unsigned opaque(std::uint32_t rgb) { return 0xff000000u | rgb; }

class MapViewTilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_shared<Window>(Rect{0, 0, 320, 568});
        map = std::make_shared<MapView>(Rect{0, 100, 320, 400});
        window->addSubview(map);
        // The middle of the centre tile at the middle of the map (160, 300).
        const TileKey c = centreTile();
        map->setCenterCoordinate(MercatorProjection::unproject(MapPoint{(c.x + 0.5) / 8192, (c.y + 0.5) / 8192}));
        map->setZoomLevel(13);
    }
    // The pixel at a point of the window (2 pixels a point).
    unsigned at(double x, double y) {
        window->layoutTree();
        renderer.render(*window);
        return renderer.pixel(int(x * 2), int(y * 2));
    }

    ManualMainLoop loop;
    CityTestDir dir;
    Renderer renderer{Size{320, 568}, 2};
    std::shared_ptr<Window> window;
    std::shared_ptr<MapView> map;
};

TEST_F(MapViewTilesTest, TilesComeInOnceDecodedAndMissingOnesLeaveTheBackground) {
    map->setTilesFile(writePack(dir / "city.mbtiles", true));
    ASSERT_NE(map->tileCache(), nullptr);
    EXPECT_EQ(at(160, 300), kLand) << "not decoded yet";
    map->tileCache()->drain();
    EXPECT_EQ(at(160, 300), opaque(kColours[1][1]));
    EXPECT_EQ(at(10, 300), opaque(kColours[1][0])) << "west";
    EXPECT_EQ(at(160, 160), opaque(kColours[0][1])) << "north: rows counted from the north";
    EXPECT_EQ(at(160, 440), opaque(kColours[2][1])) << "south";
    EXPECT_EQ(at(310, 300), kLand) << "the missing tile east";
    // Tile edges fall on whole pixels: no seam between neighbours.
    const double west = 160 - 128;  // the centre tile's west edge, in points
    EXPECT_EQ(at(west - 0.5, 300), opaque(kColours[1][0]));
    EXPECT_EQ(at(west, 300), opaque(kColours[1][1]));
}

TEST_F(MapViewTilesTest, ZoomLevelsOutsideThePackAreClamped) {
    struct Row {
        int zoom;
        bool bounded;
        unsigned centre;
    };
    const Row rows[] = {
        {13, true, opaque(kColours[1][1])},
        {16, true, opaque(kColours[1][1])},  // zoom-13 tiles stretched
        {12, true, opaque(kColours[1][1])},  // shrunk
        {10, true, opaque(kColours[1][1])},  // nine tiles of 32 points
        {10, false, kLand},                  // the whole world might hold tiles: too many to keep, none drawn
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("zoom " + std::to_string(r.zoom) + (r.bounded ? " bounded" : " unbounded"));
        const std::string name = std::string(r.bounded ? "b" : "u") + std::to_string(r.zoom) + ".mbtiles";
        map->setTilesFile(writePack(dir / name, r.bounded));
        map->setZoomLevel(r.zoom);
        at(160, 300);
        map->tileCache()->drain();
        EXPECT_EQ(at(160, 300), r.centre);
    }
}

TEST_F(MapViewTilesTest, LinesAndStationsAreDrawnOverTheTiles) {
    auto schematic = std::make_shared<MapSchematic>();
    // Points of the map's own bounds: its top is at 100 in the window.
    const Coordinate west = map->convertPointToCoordinate(Point{20, 200});
    const Coordinate east = map->convertPointToCoordinate(Point{300, 200});
    schematic->addLine(Color::hex(0x0000ff), 6, {west, east});
    schematic->addStation("中心站", map->convertPointToCoordinate(Point{100, 100}));
    map->setSchematic(schematic);
    map->setTilesFile(writePack(dir / "city.mbtiles", true));
    at(160, 300);
    map->tileCache()->drain();
    EXPECT_EQ(at(160, 300), 0xff0000ffu) << "the line over the tile";
    EXPECT_EQ(at(160, 320), opaque(kColours[1][1])) << "the tile beside the line";
    EXPECT_EQ(at(100, 200), 0xffffffffu) << "the station's dot over the tile";
}

TEST_F(MapViewTilesTest, AFileThatIsNoPackLeavesTheSchematicAlone) {
    std::vector<std::string> lines;
    Log::setSink([&](std::string_view l) { lines.emplace_back(l); });
    std::ofstream(dir / "notes.mbtiles") << "these are no tiles";
    map->setTilesFile(dir / "notes.mbtiles");
    Log::setSink(nullptr);
    EXPECT_EQ(map->tileCache(), nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("notes.mbtiles"), std::string::npos);
    EXPECT_EQ(at(160, 300), kLand);
    // A pack then; the same file again keeps what was decoded; none drops it.
    const std::filesystem::path pack = writePack(dir / "city.mbtiles", true);
    map->setTilesFile(pack);
    TileCache* cache = map->tileCache();
    ASSERT_NE(cache, nullptr);
    at(160, 300);
    cache->drain();
    map->setTilesFile(pack);
    EXPECT_EQ(map->tileCache(), cache);
    EXPECT_EQ(at(160, 300), opaque(kColours[1][1]));
    map->setTilesFile({});
    EXPECT_EQ(map->tileCache(), nullptr);
    EXPECT_EQ(at(160, 300), kLand);
}

// ---- the demo city ----------------------------------------------------------------------------------------

TEST(DemoCityBaseMap, StreetsAndBlocksUnderTheLines) {
    ManualMainLoop loop;
    const std::filesystem::path resources = std::filesystem::path(KEST_BUILD_DIR) / "generated/resources";
    ASSERT_TRUE(std::filesystem::exists(resources / "yanshi.mbtiles")) << "built with the demo city";
    GlobalData::setProgressEnabled(false);
    const auto network = GlobalData::loadCity((resources / "yanshi.sqlite").string());
    ASSERT_NE(network, nullptr);
    const auto schematic = MapSchematicBuilder::build(*network);
    ASSERT_FALSE(schematic->stations().empty());

    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    auto map = std::make_shared<MapView>(Rect{0, 0, 320, 568});
    window->addSubview(map);
    map->setSchematic(schematic);
    map->setZoomLevel(16);
    map->setCenterCoordinate(schematic->center());
    Renderer plain({320, 568}, 2), based({320, 568}, 2);
    window->layoutTree();
    plain.render(*window);

    map->setTilesFile(resources / "yanshi.mbtiles");
    ASSERT_NE(map->tileCache(), nullptr);
    based.render(*window);
    map->tileCache()->drain();
    window->layoutTree();
    based.render(*window);
    EXPECT_GT(keepArtefact(based, "map_demo_city_base_tiles"), 0u);

    // The base map covers the land, and every station's dot stays on top.
    int differing = 0, total = 0;
    for (int y = 0; y < plain.pixelHeight(); y += 4)
        for (int x = 0; x < plain.pixelWidth(); x += 4, ++total) differing += plain.pixel(x, y) != based.pixel(x, y);
    EXPECT_GT(differing, total * 6 / 10);
    EXPECT_GT(distinctColours(based, 4), distinctColours(plain, 4));
    // (A neighbour's name may cross a dot, its edges blended with what lies
    // below: nearly every dot, then.)
    int stations = 0, kept = 0;
    for (const MapSchematic::Station& s : schematic->stations()) {
        const Point p = map->pointForCoordinate(s.coordinate);
        if (p.x < 10 || p.x > 310 || p.y < 10 || p.y > 558) continue;
        ++stations;
        kept += based.pixel(int(p.x * 2), int(p.y * 2)) == plain.pixel(int(p.x * 2), int(p.y * 2));
    }
    EXPECT_GE(stations, 2);
    EXPECT_GE(kept * 10, stations * 9);
    EXPECT_LE(map->tileCache()->bytes(), map->tileCache()->maxBytes());

    // Zoomed out the same base map shows the whole town.
    map->setZoomLevel(13);
    window->layoutTree();
    based.render(*window);
    map->tileCache()->drain();
    based.render(*window);
    EXPECT_GT(keepArtefact(based, "map_demo_city_base_tiles_zoom13"), 0u);
    map->setTilesFile({});
    plain.render(*window);
    differing = 0;
    for (int y = 0; y < plain.pixelHeight(); y += 4)
        for (int x = 0; x < plain.pixelWidth(); x += 4) differing += plain.pixel(x, y) != based.pixel(x, y);
    EXPECT_GT(differing, total * 6 / 10);
}

}  // namespace map_view_tiles_test
}  // namespace kest
