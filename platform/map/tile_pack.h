#pragma once
// A pack of raster map tiles in one MBTiles file (the SQLite tile-pack
// format): the table "tiles" (zoom_level, tile_column, tile_row, tile_data)
// holding PNG or JPEG images, rows counted in TMS order (row 0 at the south
// edge), and the table "metadata" (name, value) naming "minzoom", "maxzoom"
// and "bounds" ("west,south,east,north" in degrees).
//
// The file is opened read-only and never created or changed; every value in
// a statement is bound. A file that is missing, empty or not an MBTiles file
// gives no pack (open() returns null and logs why).
//
// Tiles are addressed here as the map view counts them: x east from
// longitude -180, y south from the top edge of the world (TileKey). The
// pack's zoom range comes from the metadata, else from the tiles present.
// Every call is safe from any thread (one connection, used under a lock).

#include "platform/map/coordinate.h"

#include <cstdint>
#include "platform/foundation/sqlite_statement.h"

#include <functional>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kest {

// A tile of the world at a zoom level: 2^zoom columns (x, from the west)
// and rows (y, from the north).
struct TileKey {
    int zoom = 0;
    int x = 0;
    int y = 0;
    bool operator==(const TileKey&) const = default;
};

struct TileKeyHash {
    std::size_t operator()(const TileKey& k) const {
        return std::hash<std::uint64_t>{}((std::uint64_t(std::uint32_t(k.zoom)) << 58) ^
                                          (std::uint64_t(std::uint32_t(k.x)) << 29) ^
                                          std::uint64_t(std::uint32_t(k.y)));
    }
};

// An inclusive range of tiles at one zoom level.
struct TileRange {
    int minX = 0, minY = 0, maxX = -1, maxY = -1;
    bool isEmpty() const { return maxX < minX || maxY < minY; }
    long long count() const { return isEmpty() ? 0 : (long long)(maxX - minX + 1) * (maxY - minY + 1); }
};

class TilePack {
public:
    // Tile data above this many bytes is treated as missing.
    static constexpr std::size_t kMaxTileBytes = 4 * 1024 * 1024;
    static constexpr int kMaxZoomLevel = 22;

    // Opens the file read-only; null (with a log line) when it cannot be
    // opened or is not an MBTiles file (no readable tiles table, an empty
    // file, no tiles and no zoom range in the metadata).
    static std::shared_ptr<TilePack> open(const std::filesystem::path& file);

    ~TilePack();
    TilePack(const TilePack&) = delete;
    TilePack& operator=(const TilePack&) = delete;

    const std::filesystem::path& file() const { return file_; }
    int minZoom() const { return minZoom_; }
    int maxZoom() const { return maxZoom_; }
    // The zoom level whose tiles are drawn at a map zoom level: clamped to
    // minZoom..maxZoom.
    int clampZoom(int zoom) const;

    // The area the pack covers as west/south/east/north corners, from the
    // metadata (nullopt when it names none or a malformed one).
    struct Bounds {
        Coordinate southWest;
        Coordinate northEast;
    };
    const std::optional<Bounds>& bounds() const { return bounds_; }
    // The tiles of a zoom level that the pack may hold: its bounds at that
    // level, else the whole world at it.
    TileRange coverage(int zoom) const;

    // The row of a tile in the file (TMS, from the south) for a row counted
    // from the north, and back (the same flip).
    static int tmsRow(int zoom, int y) { return (1 << zoom) - 1 - y; }

    // The stored image bytes of a tile; nullopt when the pack has no such
    // tile, its zoom is outside the pack's range, or the data is not a PNG
    // or JPEG image (a bad tile is logged once).
    std::optional<std::string> tileData(TileKey key) const;

    // Tells PNG and JPEG bytes by their signatures.
    static bool isImageData(std::string_view bytes);

private:
    TilePack(std::filesystem::path file, SqliteConnection db);
    bool readRange();

    std::filesystem::path file_;
    SqliteConnection db_;
    mutable SqliteStatement select_;  // after db_: finalized before it closes; used under mutex_
    int minZoom_ = 0, maxZoom_ = -1;
    std::optional<Bounds> bounds_;
    mutable std::mutex mutex_;  // guards the connection and badLogged_
    mutable bool badLogged_ = false;
};

}  // namespace kest
