/*
 * Serves raster map tiles from a read-only SQLite tile pack. open() checks the file, prepares the
 * one tile query and reads the zoom range and bounds through readRange() before any pack is handed
 * out. tileData() flips the caller's north-counted row to the stored south-counted row, runs the
 * shared statement under mutex_, and drops bytes that are empty, oversized or not PNG/JPEG.
 * coverage() turns the metadata bounds into a tile rectangle for one zoom level.
 */
#include "platform/map/tile_pack.h"

#include "platform/foundation/log.h"
#include "platform/map/projection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace kest {

namespace {

// A whole number of text or integer type; nullopt for anything else.
std::optional<long long> wholeNumber(sqlite3_stmt* s, int column) {
    // Accepts INTEGER columns and base-10 text with nothing after the digits: "12" gives 12, while
    // "12a", "", a REAL such as 3.0 or NULL give nullopt.
    switch (sqlite3_column_type(s, column)) {
        case SQLITE_INTEGER: return sqlite3_column_int64(s, column);
        case SQLITE_TEXT: {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
            if (!text || !*text) return std::nullopt;
            char* end = nullptr;
            // strtoll reports overflow only through errno, so it is cleared first.
            errno = 0;
            const long long v = std::strtoll(text, &end, 10);
            if (errno != 0 || !end || *end != '\0') return std::nullopt;
            return v;
        }
        default: return std::nullopt;
    }
}

// "west,south,east,north" in degrees; nullopt unless four numbers in range
// with west < east and south < north.
std::optional<TilePack::Bounds> parseBounds(const std::string& text) {
    double v[4];
    const char* p = text.c_str();
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        // strtod skips leading whitespace itself; trailing spaces are skipped just below, so
        // "-180, -85 ,180,85" parses.
        v[i] = std::strtod(p, &end);
        if (end == p || !std::isfinite(v[i])) return std::nullopt;
        while (*end == ' ') ++end;
        if (i < 3) {
            if (*end != ',') return std::nullopt;
            ++end;
        } else if (*end != '\0') {
            return std::nullopt;
        }
        p = end;
    }
    const double west = v[0], south = v[1], east = v[2], north = v[3];
    if (west < -180 || east > 180 || south < -90 || north > 90 || !(west < east) || !(south < north))
        return std::nullopt;
    // Coordinate takes latitude first, so "-10,40,20,60" gives southWest (40,-10) and northEast
    // (60,20).
    return TilePack::Bounds{Coordinate{south, west}, Coordinate{north, east}};
}

}  // namespace

std::shared_ptr<TilePack> TilePack::open(const std::filesystem::path& file) {
    std::error_code ec;
    // Checking for a regular file first gives a clearer log line than a failed SQLite open.
    if (!std::filesystem::is_regular_file(file, ec)) {
        Log::error("map tiles: %s is not a file; no base map", file.string().c_str());
        return nullptr;
    }
    // SQLite would treat an empty file as an empty database, so it is refused here.
    if (std::filesystem::file_size(file, ec) == 0 || ec) {
        Log::error("map tiles: %s is empty; no base map", file.string().c_str());
        return nullptr;
    }
    sqlite3* opened = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &opened, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // The handle is wrapped before rc is checked, so one handed back on failure is also held by
    // db.
    SqliteConnection db(opened);
    if (rc != SQLITE_OK) {
        Log::error("map tiles: cannot open %s (%s); no base map", file.string().c_str(),
                   opened ? sqlite3_errmsg(opened) : "out of memory");
        return nullptr;
    }
    std::shared_ptr<TilePack> pack(new TilePack(file, std::move(db)));
    const char* sql = "SELECT tile_data FROM tiles WHERE zoom_level = ?1 AND tile_column = ?2 AND tile_row = ?3";
    // Preparing this query fails when there is no tiles table with these columns, which is how a
    // non-MBTiles file is recognised.
    pack->select_ = SqliteStatement(pack->db_.get(), sql);
    if (!pack->select_.ok()) {
        Log::error("map tiles: %s is not an MBTiles file (%s); no base map", file.string().c_str(),
                   sqlite3_errmsg(pack->db_.get()));
        return nullptr;
    }
    // Runs after select_ is prepared, so a pack is returned only with its statement and zoom range
    // both ready.
    if (!pack->readRange()) {
        Log::error("map tiles: %s holds no tiles and names no zoom levels; no base map", file.string().c_str());
        return nullptr;
    }
    return pack;
}

TilePack::TilePack(std::filesystem::path file, SqliteConnection db) : file_(std::move(file)), db_(std::move(db)) {}

TilePack::~TilePack() = default;

bool TilePack::readRange() {
    // The metadata table is optional; without it the tiles tell the range.
    std::optional<long long> minZoom, maxZoom;
    // The statement is scoped to this if, so it is finalized before the tiles-table fallback runs.
    if (SqliteStatement metadata(db_.get(), "SELECT value FROM metadata WHERE name = ?1"); metadata.ok()) {
        sqlite3_stmt* s = metadata.get();
        auto read = [&](const char* name) -> std::optional<std::string> {
            // Each lookup resets and rebinds the one statement; SQLITE_STATIC is fine because
            // every name passed is a string literal.
            sqlite3_reset(s);
            sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
            if (sqlite3_step(s) != SQLITE_ROW) return std::nullopt;
            const unsigned char* text = sqlite3_column_text(s, 0);
            return text ? std::optional<std::string>(reinterpret_cast<const char*>(text)) : std::nullopt;
        };
        auto number = [&](const char* name) -> std::optional<long long> {
            sqlite3_reset(s);
            sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
            if (sqlite3_step(s) != SQLITE_ROW) return std::nullopt;
            return wholeNumber(s, 0);
        };
        minZoom = number("minzoom");
        maxZoom = number("maxzoom");
        // Bounds are read even when the zoom names are unusable; a malformed value leaves bounds_
        // empty.
        if (const std::optional<std::string> bounds = read("bounds")) bounds_ = parseBounds(*bounds);
    }
    // The metadata range is used only when both names are whole numbers with 0 <= min <= max <=
    // 22; otherwise both are discarded.
    const bool named = minZoom && maxZoom && *minZoom >= 0 && *minZoom <= *maxZoom && *maxZoom <= kMaxZoomLevel;
    if (!named) {
        minZoom.reset();
        maxZoom.reset();
        // On an empty tiles table MIN and MAX are NULL, so wholeNumber yields nullopt and the pack
        // is refused.
        SqliteStatement range(db_.get(), "SELECT MIN(zoom_level), MAX(zoom_level) FROM tiles");
        if (range.step() == SQLITE_ROW) {
            minZoom = wholeNumber(range.get(), 0);
            maxZoom = wholeNumber(range.get(), 1);
        }
        if (!minZoom || !maxZoom) return false;
        minZoom = std::clamp<long long>(*minZoom, 0, kMaxZoomLevel);
        // Clamping max against the clamped min keeps min <= max: tiles at zoom 30..31 give 22..22,
        // and tiles at 3..25 give 3..22.
        maxZoom = std::clamp<long long>(*maxZoom, *minZoom, kMaxZoomLevel);
    }
    minZoom_ = int(*minZoom);
    maxZoom_ = int(*maxZoom);
    return true;
}

int TilePack::clampZoom(int zoom) const { return std::clamp(zoom, minZoom_, maxZoom_); }

TileRange TilePack::coverage(int zoom) const {
    // Out-of-range zooms give the default TileRange, which is empty.
    if (zoom < 0 || zoom > kMaxZoomLevel) return TileRange{};
    const int last = (1 << zoom) - 1;
    if (!bounds_) return TileRange{0, 0, last, last};
    // At zoom 2, n = 4 and last = 3; a projected x of 0.6 lands in column floor(2.4) = 2, and
    // anything outside the world is clamped to 0..3.
    const double n = double(1 << zoom);
    // The north-west corner gives the smallest x and y, because y counts south from the top edge.
    const MapPoint nw =
        MercatorProjection::project(Coordinate{bounds_->northEast.latitude, bounds_->southWest.longitude});
    const MapPoint se =
        MercatorProjection::project(Coordinate{bounds_->southWest.latitude, bounds_->northEast.longitude});
    auto cell = [&](double v) { return std::clamp(int(std::floor(v * n)), 0, last); };
    return TileRange{cell(nw.x), cell(nw.y), cell(se.x), cell(se.y)};
}

bool TilePack::isImageData(std::string_view bytes) {
    static constexpr std::string_view kPng("\x89PNG\r\n\x1a\n", 8);
    static constexpr std::string_view kJpeg("\xff\xd8\xff", 3);
    // substr stops at the end of shorter input, so a 2-byte buffer simply fails both comparisons.
    return bytes.substr(0, kPng.size()) == kPng || bytes.substr(0, kJpeg.size()) == kJpeg;
}

std::optional<std::string> TilePack::tileData(TileKey key) const {
    // The key is checked before taking the lock, so out-of-range requests never touch the
    // database.
    if (key.zoom < minZoom_ || key.zoom > maxZoom_) return std::nullopt;
    const int side = 1 << key.zoom;
    if (key.x < 0 || key.y < 0 || key.x >= side || key.y >= side) return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    sqlite3_reset(select_.get());
    sqlite3_bind_int(select_.get(), 1, key.zoom);
    sqlite3_bind_int(select_.get(), 2, key.x);
    // Rows are stored from the south: at zoom 3, y = 0 is stored as row 7.
    sqlite3_bind_int(select_.get(), 3, tmsRow(key.zoom, key.y));
    std::optional<std::string> data;
    bool found = false;
    if (select_.step() == SQLITE_ROW) {
        found = true;
        const int type = sqlite3_column_type(select_.get(), 0);
        const bool blobOrText = type == SQLITE_BLOB || type == SQLITE_TEXT;
        // For TEXT, sqlite3_column_blob returns the text's bytes, so both storage classes are read
        // as raw data.
        const void* bytes = blobOrText ? sqlite3_column_blob(select_.get(), 0) : nullptr;
        const int size = bytes ? sqlite3_column_bytes(select_.get(), 0) : 0;
        // Data of zero bytes or more than kMaxTileBytes is left empty and counts as a bad tile
        // below.
        if (size > 0 && std::size_t(size) <= kMaxTileBytes)
            data.emplace(static_cast<const char*>(bytes), std::size_t(size));
    }
    // The reset comes after the bytes are copied, because it invalidates the pointer returned by
    // sqlite3_column_blob.
    sqlite3_reset(select_.get());
    if (data && !isImageData(*data)) data.reset();
    // Only a row that exists but gives no image is logged; a missing row returns nullopt silently.
    // badLogged_ is still guarded by the lock taken above.
    if (found && !data && !badLogged_) {
        // One line per pack: a broken pack could otherwise fill the log.
        badLogged_ = true;
        Log::error("map tiles: %s holds a tile that is no PNG or JPEG image (zoom %d, column %d, row %d); such tiles "
                   "are left out",
                   file_.string().c_str(), key.zoom, key.x, tmsRow(key.zoom, key.y));
    }
    return data;
}

}  // namespace kest
