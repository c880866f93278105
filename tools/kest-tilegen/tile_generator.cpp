/*
 * Draws a street-map base layer for a city and stores it as an MBTiles SQLite file. writeTilePack
 * takes the map area from the station positions (areaOf), lists every tile that covers it at each
 * zoom, and paints the tiles on a few threads, each with its own TilePainter. writeFile then
 * stores the metadata and the PNGs in a temporary file, which is renamed over the output. A
 * painter draws its layers in a fixed order: land, blocks, river, side streets (zoom 14 and up),
 * then main roads along the bus lines. Block colours come only from blockHash, so the same city
 * and options always give the same images.
 */
#include "tools/kest-tilegen/tile_generator.h"

#include "platform/map/projection.h"
#include "platform/ui/raster_image.h"

#include <cairo.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <thread>
#include <vector>

namespace kest {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The Earth's circumference at the equator. Divided into cos(latitude), it turns metres into world
// units in areaOf.
constexpr double kEquator = 40075016.686;  // metres
constexpr double kMargin = 1000;           // metres around the stations
constexpr double kBuiltMargin = 300;       // metres of town around the stations
// The period of the block grid. The same grid also places the side streets.
constexpr double kBlock = 180;             // metres between side streets
constexpr double kSideStreet = 9;          // metres wide
constexpr double kMainRoad = 18;
constexpr double kRiver = 70;

struct Rgb {
    double r, g, b;
};
// Splits 0xRRGGBB into three channels in 0..1, as cairo expects. For example, 0xffffff gives 1, 1,
// 1.
constexpr Rgb rgb(std::uint32_t hex) {
    return Rgb{((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0};
}
const Rgb kLand = rgb(0xe9eddb);
const Rgb kBuiltA = rgb(0xe4ded3);
const Rgb kBuiltB = rgb(0xddd6c9);
const Rgb kPark = rgb(0xc6e3b0);
const Rgb kSquare = rgb(0xece7df);
const Rgb kWater = rgb(0xaad3df);
const Rgb kStreet = rgb(0xffffff);
const Rgb kRoadCasing = rgb(0xd9b970);
const Rgb kRoad = rgb(0xfce5a4);

void setColor(cairo_t* cr, const Rgb& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

// A fixed mix of a block's column and row (the same on every machine).
std::uint32_t blockHash(long long i, long long j) {
    // Only i, j and fixed constants feed this unsigned 64-bit mix. A block therefore gets the same
    // colour on every tile and zoom that shows it, and neighbouring tiles match at their edges.
    std::uint64_t h = std::uint64_t(i) * 0x9E3779B97F4A7C15ull ^ (std::uint64_t(j) + 0x632BE59BD9B4E019ull);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return std::uint32_t(h);
}

// The city in world units (the unit square of the projection).
struct Area {
    // The station box grown by kMargin.
    MapPoint lo, hi;            // the whole map
    // The station box grown by kBuiltMargin.
    MapPoint builtLo, builtHi;  // the town
    double metre = 0;           // world units per metre at the city's latitude
    // The river's centre y, the half height of its swing and its wavelength, all in world units.
    double riverY = 0, riverAmplitude = 0, riverWave = 0;
};

Area areaOf(const MapSchematic& city) {
    // These start at the opposite corners of the unit square, so the first station sets both. The
    // caller has already checked that there is at least one station.
    MapPoint lo{1, 1}, hi{0, 0};
    for (const MapSchematic::Station& s : city.stations()) {
        lo = MapPoint{std::min(lo.x, s.point.x), std::min(lo.y, s.point.y)};
        hi = MapPoint{std::max(hi.x, s.point.x), std::max(hi.y, s.point.y)};
    }
    Area a;
    const double latitude = MercatorProjection::unproject(MapPoint{0, (lo.y + hi.y) / 2}).latitude;
    // Mercator stretches distances by 1/cos(latitude). At 60°, cos is 0.5, so one metre is
    // 2/kEquator, about 5.0e-8 world units.
    a.metre = 1 / (kEquator * std::cos(latitude * kPi / 180));
    const double m = kMargin * a.metre, b = kBuiltMargin * a.metre;
    a.lo = MapPoint{lo.x - m, lo.y - m};
    a.hi = MapPoint{hi.x + m, hi.y + m};
    a.builtLo = MapPoint{lo.x - b, lo.y - b};
    a.builtHi = MapPoint{hi.x + b, hi.y + b};
    // A river winding west to east a little south of the middle.
    a.riverY = lo.y + (hi.y - lo.y) * 0.62;
    a.riverAmplitude = 260 * a.metre;
    a.riverWave = 3200 * a.metre;
    return a;
}

class TilePainter {
public:
    // Holds references to the city and the area, so both must outlive the painter. Each thread
    // makes its own painter because paint() writes the mutable tile fields.
    TilePainter(const MapSchematic& city, const Area& area, int tileSize) : city_(city), area_(area), size_(tileSize) {}

    // The PNG of one tile (empty when it cannot be encoded).
    std::string paint(int zoom, int x, int y) const {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size_, size_);
        cairo_t* cr = cairo_create(surface);
        // 2^zoom tiles across the world. Tile (x, y) covers world x from x/2^zoom, one span_ wide.
        // At zoom 14 with 512-pixel tiles, scale_ is 2^14·512 = 8,388,608 pixels per world unit.
        const double across = std::ldexp(1.0, zoom);
        scale_ = across * size_;
        ox_ = x / across;
        oy_ = y / across;
        span_ = 1 / across;
        setColor(cr, kLand);
        cairo_paint(cr);
        // Each layer is drawn over the one before it, so the roads come last and lie across blocks
        // and river.
        blocks(cr);
        river(cr);
        if (zoom >= 14) sideStreets(cr);
        mainRoads(cr);
        cairo_destroy(cr);
        return RasterImage(surface).pngData();  // takes the surface over
    }

private:
    // Maps world units to pixels within this tile. Points off the tile give pixels outside
    // 0..size, which cairo clips.
    double px(double worldX) const { return (worldX - ox_) * scale_; }
    double py(double worldY) const { return (worldY - oy_) * scale_; }
    // Metres as pixels at this zoom, at least `least`.
    double width(double metres, double least) const { return std::max(least, metres * area_.metre * scale_); }

    void blocks(cairo_t* cr) const {
        // Cells are counted from the world origin, not from the tile, so the grid lines up across
        // tiles. A tile beside the town gets an empty index range, or blocks that the clip below
        // removes.
        const double cell = kBlock * area_.metre;
        // The street gap is kSideStreet metres in pixels but at most 40% of a cell, so at low
        // zooms each block still fills at least 60% of its cell.
        const double street = std::min(kSideStreet * area_.metre * scale_, 0.4 * cell * scale_);
        const long long i0 = (long long)std::floor(std::max(ox_, area_.builtLo.x) / cell);
        const long long i1 = (long long)std::floor(std::min(ox_ + span_, area_.builtHi.x) / cell);
        const long long j0 = (long long)std::floor(std::max(oy_, area_.builtLo.y) / cell);
        const long long j1 = (long long)std::floor(std::min(oy_ + span_, area_.builtHi.y) / cell);
        // The town ends where its streets end.
        cairo_save(cr);
        cairo_rectangle(cr, px(area_.builtLo.x), py(area_.builtLo.y), (area_.builtHi.x - area_.builtLo.x) * scale_,
                        (area_.builtHi.y - area_.builtLo.y) * scale_);
        cairo_clip(cr);
        for (long long j = j0; j <= j1; ++j)
            for (long long i = i0; i <= i1; ++i) {
                const std::uint32_t h = blockHash(i, j);
                // Values 0–8 give parks (9%) and 9–12 squares (4%). The rest are built blocks,
                // split between two shades by bit 8 of the hash.
                const int kind = int(h % 100);
                setColor(cr, kind < 9 ? kPark : kind < 13 ? kSquare : ((h >> 8) & 1) ? kBuiltA : kBuiltB);
                // Each block is inset by half a street on every side, so neighbours are a full
                // street apart. The side streets drawn at zoom 14 and up run in these gaps.
                const double x0 = px(i * cell) + street / 2, y0 = py(j * cell) + street / 2;
                const double side = cell * scale_ - street;
                cairo_rectangle(cr, x0, y0, side, side);
                cairo_fill(cr);
            }
        cairo_restore(cr);
    }

    void river(cairo_t* cr) const {
        const double margin = 2 * (area_.riverAmplitude + kRiver * area_.metre);
        // Skips a tile lying farther than twice (swing + river width) from the centre line. The
        // sampled x range reaches an eighth of a tile past each edge, so the cut ends of the
        // stroke fall off the tile, and it stops at the map's edge.
        if (oy_ > area_.riverY + margin || oy_ + span_ < area_.riverY - margin) return;
        const double from = std::max(area_.lo.x, ox_ - span_ / 8), to = std::min(area_.hi.x, ox_ + span_ * 9 / 8);
        if (from >= to) return;
        const int steps = 64;
        for (int k = 0; k <= steps; ++k) {
            const double wx = from + (to - from) * k / steps;
            // The curve depends only on world x, so neighbouring tiles trace the same river. Each
            // tile draws 64 straight segments of it, whatever the zoom.
            const double wy = area_.riverY + area_.riverAmplitude * std::sin(2 * kPi * wx / area_.riverWave);
            if (k == 0)
                cairo_move_to(cr, px(wx), py(wy));
            else
                cairo_line_to(cr, px(wx), py(wy));
        }
        setColor(cr, kWater);
        cairo_set_line_width(cr, width(kRiver, 1.5));
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    }

    void sideStreets(cairo_t* cr) const {
        const double cell = kBlock * area_.metre;
        const double x0 = std::max(ox_, area_.builtLo.x), x1 = std::min(ox_ + span_, area_.builtHi.x);
        const double y0 = std::max(oy_, area_.builtLo.y), y1 = std::min(oy_ + span_, area_.builtHi.y);
        if (x0 >= x1 || y0 >= y1) return;
        // ceil picks the first grid line at or after x0. Every line goes into one path and is
        // stroked once.
        for (long long i = (long long)std::ceil(x0 / cell); i * cell <= x1; ++i) {
            cairo_move_to(cr, px(i * cell), py(y0));
            cairo_line_to(cr, px(i * cell), py(y1));
        }
        for (long long j = (long long)std::ceil(y0 / cell); j * cell <= y1; ++j) {
            cairo_move_to(cr, px(x0), py(j * cell));
            cairo_line_to(cr, px(x1), py(j * cell));
        }
        setColor(cr, kStreet);
        cairo_set_line_width(cr, width(kSideStreet, 1));
        cairo_stroke(cr);
    }

    // Roads where the bus lines run (metro lines run below ground).
    void mainRoads(cairo_t* cr) const {
        // Segments within 40 metres plus 16 pixels of the tile are still drawn, so a road just off
        // the edge still shows its width and casing on the tile. The test is on each line's box
        // first, then on each segment's box.
        const double reach = 40 * area_.metre + 16 / scale_;
        const double lx = ox_ - reach, hx = ox_ + span_ + reach, ly = oy_ - reach, hy = oy_ + span_ + reach;
        bool any = false;
        for (const MapSchematic::Line& line : city_.lines()) {
            if (line.width > 3) continue;
            if (line.max.x < lx || line.min.x > hx || line.max.y < ly || line.min.y > hy) continue;
            for (std::size_t k = 1; k < line.points.size(); ++k) {
                const MapPoint& a = line.points[k - 1];
                const MapPoint& b = line.points[k];
                if (std::max(a.x, b.x) < lx || std::min(a.x, b.x) > hx || std::max(a.y, b.y) < ly ||
                    std::min(a.y, b.y) > hy)
                    continue;
                cairo_move_to(cr, px(a.x), py(a.y));
                cairo_line_to(cr, px(b.x), py(b.y));
                any = true;
            }
        }
        if (!any) return;
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // Roads are capped at 28 pixels. The casing is stroked first, 2 pixels wider (0.5 for thin
        // roads), and stroke_preserve keeps the path for the inner stroke, leaving a thin border
        // on each side.
        const double road = std::min(width(kMainRoad, 1.5), 28.0);
        setColor(cr, kRoadCasing);
        cairo_set_line_width(cr, road + (road > 3 ? 2 : 0.5));
        cairo_stroke_preserve(cr);
        setColor(cr, kRoad);
        cairo_set_line_width(cr, road);
        cairo_stroke(cr);
    }

    const MapSchematic& city_;
    const Area& area_;
    const int size_;
    // The tile being painted (paint() is called on one thread per painter).
    mutable double scale_ = 0, ox_ = 0, oy_ = 0, span_ = 0;
};

// png stays empty until the tile is painted. An empty png after painting means encoding failed.
struct Tile {
    int zoom, x, y;
    std::string png;
};

// One SQLite statement run to its end; false on failure (`error` set).
bool exec(sqlite3* db, const char* sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    // The message is allocated by SQLite, so it is copied into error before sqlite3_free.
    error = message ? message : "SQLite error";
    sqlite3_free(message);
    return false;
}

// Both tables are created, filled and indexed in one transaction, with no rollback journal. The
// file is a temporary one, and the caller deletes it on any failure. The unique index is built
// after the inserts.
bool writeFile(const std::filesystem::path& file, const std::vector<Tile>& tiles,
               const std::vector<std::pair<std::string, std::string>>& metadata, std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // Open can fail without a handle when memory runs out. A handle, if there is one, is
        // closed either way.
        error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return false;
    }
    bool ok = exec(db,
                   "PRAGMA journal_mode = OFF; BEGIN;"
                   "CREATE TABLE metadata (name TEXT, value TEXT);"
                   "CREATE TABLE tiles (zoom_level INTEGER, tile_column INTEGER, tile_row INTEGER, tile_data BLOB);",
                   error);
    sqlite3_stmt* meta = nullptr;
    sqlite3_stmt* tile = nullptr;
    ok = ok &&
         sqlite3_prepare_v2(db, "INSERT INTO metadata (name, value) VALUES (?1, ?2)", -1, &meta, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_prepare_v2(db,
                                  "INSERT INTO tiles (zoom_level, tile_column, tile_row, tile_data) "
                                  "VALUES (?1, ?2, ?3, ?4)",
                                  -1, &tile, nullptr) == SQLITE_OK;
    for (const auto& [name, value] : metadata) {
        if (!ok) break;
        sqlite3_reset(meta);
        sqlite3_bind_text(meta, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(meta, 2, value.c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(meta) == SQLITE_DONE;
    }
    for (const Tile& t : tiles) {
        if (!ok) break;
        sqlite3_reset(tile);
        sqlite3_bind_int(tile, 1, t.zoom);
        sqlite3_bind_int(tile, 2, t.x);
        // For example, at zoom 2 the top row y = 0 is stored as row 3.
        sqlite3_bind_int(tile, 3, (1 << t.zoom) - 1 - t.y);  // rows count from the south
        // SQLITE_STATIC lets SQLite read the bytes in place. This works because tiles outlives
        // each step.
        sqlite3_bind_blob(tile, 4, t.png.data(), int(t.png.size()), SQLITE_STATIC);
        ok = sqlite3_step(tile) == SQLITE_DONE;
    }
    // A message already set by exec is kept. Otherwise the connection's last error is reported.
    if (!ok && error.empty()) error = sqlite3_errmsg(db);
    sqlite3_finalize(meta);
    sqlite3_finalize(tile);
    ok = ok && exec(db, "CREATE UNIQUE INDEX tile_index ON tiles (zoom_level, tile_column, tile_row); COMMIT;", error);
    // A failed close is reported only when nothing failed before it, so the first error is the one
    // returned.
    if (sqlite3_close(db) != SQLITE_OK && ok) {
        error = "cannot close the file";
        ok = false;
    }
    return ok;
}

std::string formatDegrees(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", v);
    return text;
}

}  // namespace

// result.ok stays false, and tiles 0, unless every step succeeds. For each zoom the tile range is
// floor(coordinate·2^z), clamped to 0..2^z−1. For example, lo.x = 0.8123 at zoom 12 gives 3327.
TileGenResult writeTilePack(const MapSchematic& city, const std::string& name, const std::filesystem::path& output,
                            const TileGenOptions& options) {
    TileGenResult result;
    if (city.stations().empty()) {
        result.error = "the city has no station with a position";
        return result;
    }
    const Area area = areaOf(city);
    std::vector<Tile> tiles;
    for (int z = options.minZoom; z <= options.maxZoom; ++z) {
        const double across = std::ldexp(1.0, z);
        const int last = (1 << z) - 1;
        const int x0 = std::clamp(int(std::floor(area.lo.x * across)), 0, last);
        const int x1 = std::clamp(int(std::floor(area.hi.x * across)), 0, last);
        const int y0 = std::clamp(int(std::floor(area.lo.y * across)), 0, last);
        const int y1 = std::clamp(int(std::floor(area.hi.y * across)), 0, last);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) tiles.push_back(Tile{z, x, y, {}});
    }

    // Painted on a few threads; written in one transaction.
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    // options.threads is used when positive. Otherwise the count is at most 4, capped by
    // hardware_concurrency, which may report 0 (hence the max). The calling thread is one of the
    // workers, so threads − 1 more are started.
    const unsigned threads = options.threads > 0 ? unsigned(options.threads) : std::min(4u, hardware);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        TilePainter painter(city, area, options.tileSize);
        // The atomic counter hands each index to exactly one worker. Each worker writes only its
        // own tiles[k].png, and every thread is joined before the PNGs are read.
        for (std::size_t k = next++; k < tiles.size(); k = next++)
            tiles[k].png = painter.paint(tiles[k].zoom, tiles[k].x, tiles[k].y);
    };
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();
    for (const Tile& t : tiles) {
        if (t.png.empty()) {
            result.error = "a tile could not be encoded";
            return result;
        }
        result.bytes += (long long)t.png.size();
    }

    // bounds is written west, south, east, north. The center's zoom is 14 clamped into the chosen
    // range; zooms 15–19, for example, give 15.
    const Coordinate nw = MercatorProjection::unproject(area.lo);
    const Coordinate se = MercatorProjection::unproject(area.hi);
    const Coordinate middle = city.center();
    const std::vector<std::pair<std::string, std::string>> metadata = {
        {"name", name},
        {"type", "baselayer"},
        {"version", "1"},
        {"description", "Streets and blocks drawn for " + name},
        {"format", "png"},
        {"bounds", formatDegrees(nw.longitude) + "," + formatDegrees(se.latitude) + "," + formatDegrees(se.longitude) +
                       "," + formatDegrees(nw.latitude)},
        {"center", formatDegrees(middle.longitude) + "," + formatDegrees(middle.latitude) + "," +
                       std::to_string(std::clamp(14, options.minZoom, options.maxZoom))},
        {"minzoom", std::to_string(options.minZoom)},
        {"maxzoom", std::to_string(options.maxZoom)},
    };
    // The temporary file sits beside the output and carries the process id, so the rename replaces
    // the output in one step. On any failure it is removed, and the old output stays.
    std::filesystem::path temporary = output;
    temporary += ".tmp-" + std::to_string(::getpid());
    std::error_code ec;
    std::filesystem::remove(temporary, ec);
    if (!writeFile(temporary, tiles, metadata, result.error)) {
        std::filesystem::remove(temporary, ec);
        return result;
    }
    std::filesystem::rename(temporary, output, ec);
    if (ec) {
        result.error = ec.message();
        std::filesystem::remove(temporary, ec);
        return result;
    }
    result.ok = true;
    result.tiles = (long long)tiles.size();
    return result;
}

}  // namespace kest
