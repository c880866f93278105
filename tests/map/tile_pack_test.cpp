// Tile packs (MBTiles files) and their decoded-tile cache: which files open,
// how tiles are addressed (rows stored from the south), zoom clamping, tiles
// that are no image, and the cache's delivery on the main loop within its
// memory budget.

#include "platform/map/tile_pack.h"

#include "platform/foundation/log.h"
#include "platform/map/projection.h"
#include "platform/map/tile_cache.h"
#include "platform/ui/raster_image.h"
#include "tests/support/city_db_builder.h"
#include "tests/support/manual_main_loop.h"
#include "tests/support/tile_pack_builder.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kest {
namespace tile_pack_test {

// Only used to place the test tiles; every key below is taken relative to the tile under this
// point.
constexpr Coordinate kCentre{31.2304, 121.4737};
constexpr std::uint32_t kRed = 0xcc2200, kBlue = 0x2255cc, kGreen = 0x22aa44, kYellow = 0xeecc22;

// The zoom-13 tile under kCentre.
TileKey centreTile(int zoom = 13) {
    // Scaling the projected point by the 2^zoom tiles per side and truncating gives the tile's
    // column and its row counted from the north.
    const MapPoint p = MercatorProjection::project(kCentre);
    // At zoom 13 this is 8192 tiles per side.
    const double across = double(1 << zoom);
    return TileKey{zoom, int(p.x * across), int(p.y * across)};
}

// Log lines written while the object lives.
class LogCapture {
public:
    LogCapture() {
        // The sink captures this, so the destructor clears it; otherwise later log lines would
        // write into a destroyed object.
        Log::setSink([this](std::string_view line) { lines.emplace_back(line); });
    }
    ~LogCapture() { Log::setSink(nullptr); }
    bool has(const std::string& part) const {
        // A substring match, so a caller can look for part of a message or a file path.
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

// The centre pixel of decoded tile bytes as 0xRRGGBB.
std::optional<std::uint32_t> centreColour(const std::optional<std::string>& data) {
    // Missing bytes and bytes that do not decode both give nullopt, so callers cannot tell these
    // two cases apart.
    if (!data) return std::nullopt;
    const auto image = RasterImage::decode(*data);
    if (!image) return std::nullopt;
    // Cairo needs a flush before its pixel data is read directly.
    cairo_surface_flush(image->surface());
    const unsigned char* pixels = cairo_image_surface_get_data(image->surface());
    const int stride = cairo_image_surface_get_stride(image->surface());
    // Rows are stride bytes apart, which may be more than four bytes per pixel times the width, so
    // the middle row is found by stride.
    const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + stride * (image->height() / 2));
    // Masking drops the top byte of the 32-bit pixel and leaves 0xRRGGBB.
    return row[image->width() / 2] & 0xffffff;
}

// Each 8-bit channel may differ by up to 6, because a decoded JPEG need not keep the exact colour;
// 0x2255cc against 0x2458c9 differs by 2, 3 and 3 and passes.
bool near(std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16}) {
        const int d = int((a >> shift) & 0xff) - int((b >> shift) & 0xff);
        if (d > 6 || d < -6) return false;
    }
    return true;
}

// ---- which files are packs ----------------------------------------------------------------------------

struct FileCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    bool opens;
    // Null for the cases that open.
    const char* logged;  // part of the log line when it does not open
    // Checked only when the file opens.
    int minZoom = 0, maxZoom = 0;
};
// Lets gtest print a failing parameter by its name.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

const FileCase kFileCases[] = {
    {"CityDatabaseIsNoPack",
     [](const std::filesystem::path& f) {
         // A file written by CityDbBuilder, holding a category, a line and a station, must still
         // be refused as a pack.
         CityDbBuilder b;
         b.category(1, "公交线路").line(1, "1路").station(1, "甲站").stop(1, 1, 1);
         b.write(f);
     },
     false, "is not an MBTiles file"},
    {"EmptyFile", [](const std::filesystem::path& f) { std::ofstream(f).flush(); }, false, "is empty"},
    {"TextFile", [](const std::filesystem::path& f) { std::ofstream(f) << "zoom_level,tile_column\n1,2\n"; }, false,
     "is not an MBTiles file"},
    {"MissingFile", [](const std::filesystem::path&) {}, false, "is not a file"},
    {"NoTilesAndNoZooms", [](const std::filesystem::path& f) { TilePackBuilder().write(f); }, false, "holds no tiles"},
    {"ZoomsFromMetadata",
     [](const std::filesystem::path& f) {
         // The metadata range wins over the only tile's zoom 12, giving 10 to 15.
         TilePackBuilder().meta("minzoom", "10").meta("maxzoom", "15").tile(12, 1, 1, solidPng(kRed)).write(f);
     },
     true, nullptr, 10, 15},
    {"ZoomsFromTilesWithoutMetadata",
     [](const std::filesystem::path& f) {
         // Without metadata, the range comes from the lowest and highest tile zooms, 12 and 14.
         TilePackBuilder().withoutMetadata().tile(12, 1, 1, solidPng(kRed)).tile(14, 1, 1, solidPng(kRed)).write(f);
     },
     true, nullptr, 12, 14},
    {"MalformedZoomsFallBackToTiles",
     [](const std::filesystem::path& f) {
         // Neither value is taken, not even 99, which does parse as a number; both bounds fall
         // back to the only tile's zoom, 13.
         TilePackBuilder().meta("minzoom", "twelve").meta("maxzoom", "99").tile(13, 1, 1, solidPng(kRed)).write(f);
     },
     true, nullptr, 13, 13},
};

class TilePackFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(TilePackFileTest, Opens) {
    const FileCase& c = GetParam();
    CityTestDir dir;
    const std::filesystem::path file = dir / "pack.mbtiles";
    // For MissingFile nothing is written, so the path does not exist.
    c.make(file);
    // Capture starts after the file is made, so only lines logged by open are checked.
    LogCapture log;
    const std::shared_ptr<TilePack> pack = TilePack::open(file);
    ASSERT_EQ(pack != nullptr, c.opens);
    if (pack) {
        EXPECT_EQ(pack->minZoom(), c.minZoom);
        EXPECT_EQ(pack->maxZoom(), c.maxZoom);
        EXPECT_TRUE(log.lines.empty());
    } else {
        EXPECT_TRUE(log.has(c.logged)) << (log.lines.empty() ? "no log line" : log.lines.front());
        // A refusal's log line must also name the file's path.
        EXPECT_TRUE(log.has(file.string()));
    }
    // Opening must leave an existing file in place and must not create a missing one.
    if (std::string(c.name) != "MissingFile") {
        EXPECT_TRUE(std::filesystem::exists(file));
    } else {
        EXPECT_FALSE(std::filesystem::exists(file)) << "opening creates nothing";
    }
}

// Each instance is named after its case, for example TilePack/TilePackFileTest.Opens/EmptyFile.
INSTANTIATE_TEST_SUITE_P(TilePack, TilePackFileTest, ::testing::ValuesIn(kFileCases),
                         [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// ---- tiles of one pack ------------------------------------------------------------------------------------

// Zooms 12 to 14 over a small area around kCentre. At zoom 13 around the
// centre tile (x, y): red at (x, y) stored at its flipped row; blue at
// (x + 1) stored at the unflipped row y; text where (x, y + 1) belongs;
// green JPEG at (x + 2, y); a yellow tile at zoom 15, beyond the range.
class TilePackTiles : public ::testing::Test {
protected:
    // The pack is built once for the suite; dir_ is a static pointer because SetUpTestSuite is
    // static, and it lives until TearDownTestSuite.
    static void SetUpTestSuite() {
        dir_ = new CityTestDir();
        const TileKey c = centreTile();
        // The yellow zoom-15 tile at 4·x, 4·y lies inside the centre tile's area, so only the zoom
        // range can keep it out.
        TilePackBuilder()
            .meta("minzoom", "12")
            .meta("maxzoom", "14")
            .meta("bounds", "121.40,31.18,121.55,31.28")
            .tile(13, c.x, TilePack::tmsRow(13, c.y), solidPng(kRed))
            .tile(13, c.x + 1, c.y, solidPng(kBlue))
            .tile(13, c.x, TilePack::tmsRow(13, c.y + 1), "not an image at all")
            .tile(13, c.x + 2, TilePack::tmsRow(13, c.y), solidJpeg(kGreen))
            .tile(15, 4 * c.x, TilePack::tmsRow(15, 4 * c.y), solidPng(kYellow))
            .write(*dir_ / "city.mbtiles");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::filesystem::path file() { return *dir_ / "city.mbtiles"; }

    static CityTestDir* dir_;
};
CityTestDir* TilePackTiles::dir_ = nullptr;

struct TileCase {
    const char* name;
    int dx, dy;      // from the centre tile (zoom 13)
    int zoom;        // 0: 13
    bool storedRow;  // look the row up as stored, unflipped
    // Nullopt means no tile is expected.
    std::optional<std::uint32_t> colour;
};

TEST_F(TilePackTiles, AddressingTable) {
    const TileCase cases[] = {
        {"row counted from the north finds the flipped row", 0, 0, 0, false, kRed},
        {"a tile stored at the unflipped row is not that tile", 1, 0, 0, false, std::nullopt},
        {"...it is the tile of the mirrored row", 1, 0, 0, true, kBlue},
        {"text where a tile belongs is missing", 0, 1, 0, false, std::nullopt},
        {"a JPEG tile", 2, 0, 0, false, kGreen},
        {"no row at all", 5, 0, 0, false, std::nullopt},
        {"above the pack's zoom levels", 0, 0, 15, false, std::nullopt},
    };
    LogCapture log;
    const auto pack = TilePack::open(file());
    ASSERT_NE(pack, nullptr);
    for (const TileCase& c : cases) {
        SCOPED_TRACE(c.name);
        TileKey key = centreTile(c.zoom ? c.zoom : 13);
        key.x += c.dx;
        key.y += c.dy;
        // Turns the row into its stored form first, so the lookup's own flip lands on row c.y,
        // where blue was stored.
        if (c.storedRow) key.y = TilePack::tmsRow(key.zoom, key.y);
        const std::optional<std::uint32_t> colour = centreColour(pack->tileData(key));
        // Presence must match before any colour is compared.
        ASSERT_EQ(colour.has_value(), c.colour.has_value());
        if (colour) {
            EXPECT_TRUE(near(*colour, *c.colour)) << std::hex << *colour;
        }
    }
    // Outside the world: no query at all.
    EXPECT_FALSE(pack->tileData(TileKey{13, -1, 0}));
    EXPECT_FALSE(pack->tileData(TileKey{13, 0, 1 << 13}));
    // The bad tile is told once, with its address.
    int told = 0;
    for (const std::string& l : log.lines) told += l.find("no PNG or JPEG") != std::string::npos;
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(pack->tileData(TileKey{13, centreTile().x, centreTile().y + 1}));
    told = 0;
    for (const std::string& l : log.lines) told += l.find("no PNG or JPEG") != std::string::npos;
    EXPECT_EQ(told, 1);
}

TEST_F(TilePackTiles, ZoomClampingAndCoverage) {
    const auto pack = TilePack::open(file());
    ASSERT_NE(pack, nullptr);
    // Zooms below the metadata range draw at 12, zooms above it draw at 14, and zooms inside it
    // are kept.
    const std::pair<int, int> clamps[] = {{3, 12}, {11, 12}, {12, 12}, {13, 13}, {14, 14}, {16, 14}, {19, 14}};
    for (const auto& [zoom, drawn] : clamps) EXPECT_EQ(pack->clampZoom(zoom), drawn) << "zoom " << zoom;
    // The bounds string is read as west, south, east, north, as the checked corners show.
    ASSERT_TRUE(pack->bounds());
    EXPECT_DOUBLE_EQ(pack->bounds()->southWest.longitude, 121.40);
    EXPECT_DOUBLE_EQ(pack->bounds()->northEast.latitude, 31.28);
    // The bounds at zoom 13 hold the centre tile and are a few tiles wide.
    const TileRange r = pack->coverage(13);
    const TileKey c = centreTile();
    EXPECT_TRUE(r.minX <= c.x && c.x <= r.maxX && r.minY <= c.y && c.y <= r.maxY);
    // The bounds reach from column 6858 at 121.40 to column 6861 at 121.55, since a zoom-13 column
    // is 360/8192 degrees wide; the rows span a few more.
    EXPECT_GE(r.count(), 4);
    EXPECT_LE(r.count(), 16);
    // Without bounds the whole world may hold tiles.
    CityTestDir dir;
    // write returns the file's path, which is passed straight to open.
    const auto open = TilePack::open(TilePackBuilder().tile(2, 0, 0, solidPng(kRed)).write(dir / "w.mbtiles"));
    ASSERT_NE(open, nullptr);
    // With no bounds, zoom 2 covers its whole 4 by 4 grid.
    EXPECT_EQ(open->coverage(2).count(), 16);
}

// ---- the cache --------------------------------------------------------------------------------------------

TEST_F(TilePackTiles, CacheDeliversDecodedTilesOnTheMainLoop) {
    ManualMainLoop loop;
    // No budget is given, so the cache keeps its default.
    TileCache cache(TilePack::open(file()));
    int deliveries = 0;
    cache.setOnDelivery([&] { ++deliveries; });
    const TileKey red = centreTile();
    const TileKey text{13, red.x, red.y + 1};
    const TileKey absent{13, red.x + 5, red.y};
    const std::vector<TileKey> frame = {red, text, absent};

    // A first request gives an empty slot for each key and queues all three.
    auto first = cache.tilesForFrame(frame);
    EXPECT_EQ(first, std::vector<std::shared_ptr<RasterImage>>(3)) << "nothing decoded yet";
    EXPECT_EQ(cache.pendingCount(), 3u);
    EXPECT_EQ(deliveries, 0) << "delivered on the main loop only";
    cache.drain();
    EXPECT_EQ(deliveries, 1) << "one decoded tile of the frame";
    EXPECT_EQ(cache.pendingCount(), 0u);

    auto second = cache.tilesForFrame(frame);
    ASSERT_NE(second[0], nullptr);
    // The solid test tiles are 64 pixels wide.
    EXPECT_EQ(second[0]->width(), 64);
    EXPECT_EQ(second[1], nullptr) << "not an image: missing";
    EXPECT_EQ(second[2], nullptr);
    // The text tile and the absent tile are remembered as missing, so the second request queues
    // nothing.
    EXPECT_EQ(cache.pendingCount(), 0u) << "missing tiles are not asked again";
    EXPECT_EQ(cache.count(), 1u);
    // 64 × 64 × 4 = 16384 bytes: four bytes a pixel for the one decoded tile, with nothing counted
    // for missing ones.
    EXPECT_EQ(cache.bytes(), 64u * 64u * 4u);
}

TEST(TileCacheBudget, KeepsWithinItsBytesAndKeepsTheFrame) {
    ManualMainLoop loop;
    CityTestDir dir;
    TilePackBuilder b;
    b.meta("minzoom", "14").meta("maxzoom", "14");
    // Columns 100 to 119 at zoom 14; colours cycle through 15 multiples of 0x101010, so
    // neighbouring tiles differ.
    for (int x = 0; x < 20; ++x) b.tile(14, 100 + x, TilePack::tmsRow(14, 200), solidPng(0x101010u * (x % 15 + 1)));
    const std::size_t tileBytes = 64 * 64 * 4;
    // A budget of five decoded tiles, 81920 bytes.
    TileCache cache(TilePack::open(b.write(dir / "row.mbtiles")), 5 * tileBytes);
    // Two tiles a frame along the row, as a pan would.
    for (int x = 0; x + 1 < 20; ++x) {
        const std::vector<TileKey> frame = {{14, 100 + x, 200}, {14, 101 + x, 200}};
        cache.tilesForFrame(frame);
        cache.drain();
        // After drain, both tiles of the current frame are there, even though older tiles were
        // evicted to stay within the budget.
        const auto shown = cache.tilesForFrame(frame);
        EXPECT_NE(shown[0], nullptr) << x;
        EXPECT_NE(shown[1], nullptr) << x;
        EXPECT_LE(cache.bytes(), 5 * tileBytes) << x;
    }
    // Twenty tiles were decoded but only five are kept; capacityTiles is the budget divided by one
    // tile's bytes.
    EXPECT_EQ(cache.count(), 5u);
    EXPECT_EQ(cache.capacityTiles(), 5u);
}

}  // namespace tile_pack_test
}  // namespace kest
