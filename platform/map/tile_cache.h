#pragma once
// The decoded tiles of one tile pack, for the map view's base map.
//
// A frame asks for the tiles it shows (tilesForFrame). Those already decoded
// are handed back at once; the others are read and decoded on the cache's
// own background queue, one at a time, and delivered on the main loop,
// after which the delivery callback runs (the map view redraws). A tile
// that no frame asks for any more by the time its turn comes is dropped
// undecoded, so a fast pan does not queue up the whole city.
//
// Memory: decoded tiles are kept up to a budget of bytes (4 bytes a pixel);
// beyond it the tiles drawn least recently go first, never one of the
// latest frame. A frame asking for more tiles than the budget holds
// (capacityTiles) should draw none. Tiles the pack lacks or cannot decode
// (no PNG or JPEG, a side above kMaxTileSide pixels) are remembered as
// missing and not asked again.
//
// Every call is on the main thread. Work in flight counts as background
// work (BackgroundWork), so the headless driver's settle waits for it;
// drain() waits for it directly.

#include "platform/map/tile_pack.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace kest {

class RasterImage;

class TileCache {
public:
    static constexpr std::size_t kDefaultMaxBytes = 32u << 20;
    static constexpr int kMaxTileSide = 1024;

    explicit TileCache(std::shared_ptr<TilePack> pack, std::size_t maxBytes = kDefaultMaxBytes);
    ~TileCache();
    TileCache(const TileCache&) = delete;
    TileCache& operator=(const TileCache&) = delete;

    const std::shared_ptr<TilePack>& pack() const;

    // Runs on the main loop after tiles were delivered.
    void setOnDelivery(std::function<void()> onDelivery);

    // The tiles of one frame, in the order of `keys`: a decoded tile, or
    // null while it is being decoded or when it is missing. Starts the
    // decoding of the rest.
    std::vector<std::shared_ptr<RasterImage>> tilesForFrame(const std::vector<TileKey>& keys);

    // How many tiles the budget holds (by the largest tile decoded so far;
    // 512 x 512 pixels before the first).
    std::size_t capacityTiles() const;
    std::size_t maxBytes() const;
    // Bytes and number of the decoded tiles kept.
    std::size_t bytes() const;
    std::size_t count() const;
    // Tiles waiting for or in decoding.
    std::size_t pendingCount() const;

    // Waits for every decoding queued so far and delivers the results (runs
    // the main loop's pending tasks).
    void drain();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace kest
