/*
 * Keeps decoded tiles in a main-thread LRU list indexed by key and decodes the others on a serial
 * background queue. tilesForFrame records the frame's keys in Impl and in the shared Wanted set,
 * answers from the index and queues each new key once. The task checks Wanted, decodes, and posts
 * deliver to the main loop, which stores the image, evicts down to the budget and may run
 * onDelivery.
 */
#include "platform/map/tile_cache.h"

#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/raster_image.h"

#include <algorithm>
#include <list>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace kest {

namespace {

// Per-tile size assumed before any decode: 512 × 512 × 4 = 1048576 bytes.
constexpr std::size_t kAssumedTileBytes = 512u * 512u * 4u;
// Remembered missing tiles beyond this many are forgotten all at once.
constexpr std::size_t kMaxMissing = 8192;

using KeySet = std::unordered_set<TileKey, TileKeyHash>;

}  // namespace

struct TileCache::Impl {
    struct Entry {
        TileKey key;
        std::shared_ptr<RasterImage> image;
        std::size_t bytes = 0;
    };
    // What the decoding thread reads: the tiles still wanted, and whether
    // the cache is gone.
    struct Wanted {
        std::mutex mutex;
        KeySet keys;
        bool closed = false;
    };

    std::shared_ptr<TilePack> pack;
    std::size_t maxBytes = 0;
    std::function<void()> onDelivery;
    // Main thread only.
    std::list<Entry> lru;  // most recently drawn first
    std::unordered_map<TileKey, std::list<Entry>::iterator, TileKeyHash> index;
    std::size_t bytes = 0;
    std::size_t largestTile = 0;  // of the tiles decoded so far
    // Keys queued for decoding and not yet delivered, so no key is queued twice.
    KeySet pending;
    KeySet missing;
    KeySet frame;  // the latest frame's tiles
    std::shared_ptr<Wanted> wanted = std::make_shared<Wanted>();
    std::unique_ptr<SerialQueue> queue;

    void deliver(TileKey key, std::shared_ptr<RasterImage> image, bool dropped);
    void evict();
};

void TileCache::Impl::deliver(TileKey key, std::shared_ptr<RasterImage> image, bool dropped) {
    // Cleared even for a dropped tile, so a later frame can queue it again.
    pending.erase(key);
    if (dropped) return;
    if (!image) {
        // At 8192 remembered keys the whole set is forgotten, so those tiles are read again when
        // next asked for.
        if (missing.size() >= kMaxMissing) missing.clear();
        missing.insert(key);
        return;
    }
    if (index.count(key)) return;
    const std::size_t size = std::size_t(image->width()) * std::size_t(image->height()) * 4;
    largestTile = std::max(largestTile, size);
    lru.push_front(Entry{key, std::move(image), size});
    index[key] = lru.begin();
    bytes += size;
    evict();
    // Only a tile of the latest frame triggers the callback, not a late one for a frame already
    // left.
    if (onDelivery && frame.count(key)) {
        // The callback may replace itself.
        const std::function<void()> call = onDelivery;
        call();
    }
}

void TileCache::Impl::evict() {
    auto it = lru.end();
    // Walks from the back (least recently drawn) toward the front; if the frame's tiles alone
    // exceed maxBytes, bytes stays above the budget.
    while (bytes > maxBytes && it != lru.begin()) {
        --it;
        if (frame.count(it->key)) continue;  // on screen: kept
        bytes -= it->bytes;
        index.erase(it->key);
        it = lru.erase(it);
    }
}

TileCache::TileCache(std::shared_ptr<TilePack> pack, std::size_t maxBytes) : impl_(std::make_shared<Impl>()) {
    impl_->pack = std::move(pack);
    impl_->maxBytes = maxBytes;
    impl_->queue = std::make_unique<SerialQueue>("kest.map.tiles");
}

TileCache::~TileCache() {
    {
        std::lock_guard<std::mutex> lock(impl_->wanted->mutex);
        impl_->wanted->closed = true;
    }
    // Runs what is queued (each task returns at once now), then joins.
    impl_->queue.reset();
}

const std::shared_ptr<TilePack>& TileCache::pack() const { return impl_->pack; }

void TileCache::setOnDelivery(std::function<void()> onDelivery) { impl_->onDelivery = std::move(onDelivery); }

std::vector<std::shared_ptr<RasterImage>> TileCache::tilesForFrame(const std::vector<TileKey>& keys) {
    Impl& d = *impl_;
    d.frame = KeySet(keys.begin(), keys.end());
    {
        std::lock_guard<std::mutex> lock(d.wanted->mutex);
        d.wanted->keys = d.frame;
    }
    std::vector<std::shared_ptr<RasterImage>> out;
    out.reserve(keys.size());
    for (const TileKey& key : keys) {
        auto found = d.index.find(key);
        if (found != d.index.end()) {
            d.lru.splice(d.lru.begin(), d.lru, found->second);
            out.push_back(found->second->image);
            continue;
        }
        out.push_back(nullptr);
        // Missing tiles are not asked for again, and insert fails for a key already pending.
        if (d.missing.count(key) || !d.pending.insert(key).second) continue;
        // Tasks hold Impl weakly, so a delivery arriving after the cache is destroyed does
        // nothing.
        std::weak_ptr<Impl> weak = impl_;
        d.queue->async([weak, key, pack = d.pack, wanted = d.wanted] {
            {
                std::lock_guard<std::mutex> lock(wanted->mutex);
                if (wanted->closed) return;
                // A tile no longer wanted is reported as dropped rather than decoded, which clears
                // it from pending.
                if (!wanted->keys.count(key)) {
                    MainQueue::async([weak, key] {
                        if (auto impl = weak.lock()) impl->deliver(key, nullptr, true);
                    });
                    return;
                }
            }
            std::shared_ptr<RasterImage> image;
            if (const std::optional<std::string> data = pack->tileData(key)) {
                image = RasterImage::decode(*data);
                // An oversized image is treated like an undecodable one and ends up in missing.
                if (image && (image->width() > kMaxTileSide || image->height() > kMaxTileSide)) image.reset();
            }
            MainQueue::async([weak, key, image = std::move(image)]() mutable {
                if (auto impl = weak.lock()) impl->deliver(key, std::move(image), false);
            });
        });
    }
    return out;
}

std::size_t TileCache::capacityTiles() const {
    // With the default 32 MiB budget: 33554432 / 1048576 = 32 tiles before any decode, 128 once a
    // 256 × 256 tile is the largest.
    const std::size_t tile = impl_->largestTile ? impl_->largestTile : kAssumedTileBytes;
    return std::max<std::size_t>(1, impl_->maxBytes / tile);
}

std::size_t TileCache::maxBytes() const { return impl_->maxBytes; }

std::size_t TileCache::bytes() const { return impl_->bytes; }

std::size_t TileCache::count() const { return impl_->lru.size(); }

std::size_t TileCache::pendingCount() const { return impl_->pending.size(); }

void TileCache::drain() {
    // The empty task waits behind every task already on the serial queue; runPending then runs the
    // deliveries they posted.
    impl_->queue->sync([] {});
    RunLoop::main().runPending();
}

}  // namespace kest
