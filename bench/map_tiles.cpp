// The map with a base map, on the metropolis preset (about 3,200 stations
// and 310 lines; its base map drawn by kest-tilegen at zoom 16, 512-pixel
// tiles): one pan frame is a move of the centre by a few points and a full
// redraw of the window (320 x 568 points at 2x) holding the map with its
// tiles already decoded, the schematic over them; and a pan across the
// whole city at zoom 16, a screen's width at a time, every tile on the way
// decoded, after which the decoded tiles kept must stay within the cache's
// budget (counters: bytes kept, most bytes seen, tiles decoded).
// Target: a pan frame within 16 ms.

#include "core/global_data.h"
#include "geo/map_schematic_builder.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/map/map_view.h"
#include "platform/map/tile_cache.h"
#include "platform/ui/renderer.h"
#include "platform/ui/window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace {

const std::string kCity = std::string(KEST_BUILD_DIR) + "/generated/cities/metropolis";
const std::string kTiles = kCity + ".mbtiles";

std::shared_ptr<const kest::MapSchematic> metropolis() {
    static const std::shared_ptr<const kest::MapSchematic> schematic = [] {
        kest::GlobalData::setProgressEnabled(false);
        const auto net = std::filesystem::exists(kCity) ? kest::GlobalData::loadCity(kCity) : nullptr;
        return net ? kest::MapSchematicBuilder::build(*net) : nullptr;
    }();
    return schematic;
}

// A window holding a map of the metropolis with its base map, at zoom 16.
struct Scene {
    std::shared_ptr<kest::Window> window = std::make_shared<kest::Window>(kest::Rect{0, 0, 320, 568});
    std::shared_ptr<kest::MapView> map = std::make_shared<kest::MapView>(kest::Rect{0, 64, 320, 504});
    kest::Renderer renderer{window->frame().size, 2};

    Scene() {
        kest::RunLoop::setMainThread();
        kest::RunLoop::main().setClock(std::make_shared<kest::ManualClock>(0.0));
        window->addSubview(map);
        map->setSchematic(metropolis());
        map->setZoomLevel(16);
        map->setCenterCoordinate(metropolis()->center());
        map->setTilesFile(kTiles);
    }
    ~Scene() {
        kest::RunLoop::main().clear();
        kest::RunLoop::main().setClock(nullptr);
    }
    void frame() {
        window->layoutTree();
        renderer.render(*window);
    }
    // Renders, waits for the tiles it asked for, and renders again.
    void settledFrame() {
        frame();
        map->tileCache()->drain();
        frame();
    }
};

bool ready(benchmark::State& state) {
    if (!metropolis() || !std::filesystem::exists(kTiles)) {
        state.SkipWithError("the metropolis database or its base map is missing (build kest_metropolis_tiles)");
        return false;
    }
    return true;
}

void BM_MapTilesPanFrame(benchmark::State& state) {
    if (!ready(state)) return;
    Scene scene;
    if (!scene.map->tileCache()) {
        state.SkipWithError("the base map did not open");
        return;
    }
    // The frames below pan 160 points either way: decode those tiles first.
    const kest::Coordinate centre = scene.map->centerCoordinate();
    for (double dx : {-160.0, 0.0, 160.0}) {
        scene.map->setCenterCoordinate(scene.map->convertPointToCoordinate(kest::Point{160 + dx, 252}));
        scene.settledFrame();
        scene.map->setCenterCoordinate(centre);
    }
    scene.settledFrame();
    const std::size_t decoded = scene.map->tileCache()->count();
    int step = 0;
    for (auto _ : state) {
        // A finger moving 4 points per frame, back and forth.
        const double dx = ((step++ / 40) % 2 == 0 ? 4.0 : -4.0);
        scene.map->setCenterCoordinate(scene.map->convertPointToCoordinate(kest::Point{160 + dx, 252}));
        scene.frame();
        benchmark::DoNotOptimize(scene.renderer.pixel(320, 500));
    }
    state.counters["tiles_cached"] = double(decoded);
    state.counters["tiles_asked_during"] = double(scene.map->tileCache()->pendingCount());
    state.counters["cache_bytes"] = double(scene.map->tileCache()->bytes());
}
BENCHMARK(BM_MapTilesPanFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MapTilesPanAcrossCity(benchmark::State& state) {
    if (!ready(state)) return;
    std::size_t most = 0, kept = 0, budget = 0, screens = 0;
    for (auto _ : state) {
        Scene scene;
        kest::TileCache* cache = scene.map->tileCache();
        if (!cache) {
            state.SkipWithError("the base map did not open");
            return;
        }
        // From the west edge of the city to the east, a screen at a time.
        const kest::TilePack& pack = *cache->pack();
        const auto bounds = pack.bounds();
        const double west = bounds ? bounds->southWest.longitude : scene.map->centerCoordinate().longitude - 0.15;
        const double east = bounds ? bounds->northEast.longitude : scene.map->centerCoordinate().longitude + 0.15;
        kest::Coordinate at{scene.map->centerCoordinate().latitude, west};
        screens = 0;
        while (at.longitude < east) {
            scene.map->setCenterCoordinate(at);
            scene.settledFrame();
            most = std::max(most, cache->bytes());
            at = scene.map->convertPointToCoordinate(kest::Point{160 + 320, 252});
            ++screens;
        }
        kept = cache->bytes();
        budget = cache->maxBytes();
    }
    state.counters["screens"] = double(screens);
    state.counters["cache_bytes_after"] = double(kept);
    state.counters["cache_bytes_most"] = double(most);
    state.counters["cache_budget"] = double(budget);
}
BENCHMARK(BM_MapTilesPanAcrossCity)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
BENCHMARK_MAIN();
