// Drawing the map of the metropolis preset (about 3,200 stations and 310
// lines, the schematic built from its network as a city load does): one pan
// frame is a move of the centre by a few points and a full redraw of the
// window (320 x 568 points at 2x) holding the map with ten station pins and
// the user's dot. Measured at zoom 16 (station names drawn) and zoom 13 (a
// large part of the city in view), and the schematic's build alone.
// Target: a pan frame within 16 ms.

#include "core/global_data.h"
#include "geo/map_schematic_builder.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/map/location_source.h"
#include "platform/map/map_view.h"
#include "platform/ui/renderer.h"
#include "platform/ui/window.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

std::shared_ptr<const kest::CityNetwork> metropolis() {
    static const std::shared_ptr<const kest::CityNetwork> net = [] {
        kest::GlobalData::setProgressEnabled(false);
        const std::string path = std::string(KEST_BUILD_DIR) + "/generated/cities/metropolis";
        return std::filesystem::exists(path) ? kest::GlobalData::loadCity(path) : nullptr;
    }();
    return net;
}

void BM_MapSchematicBuild(benchmark::State& state) {
    const auto net = metropolis();
    if (!net) {
        state.SkipWithError("the metropolis database is missing (build kest_metropolis_db)");
        return;
    }
    std::size_t lines = 0;
    for (auto _ : state) {
        const auto schematic = kest::MapSchematicBuilder::build(*net);
        lines = schematic->lines().size();
        benchmark::DoNotOptimize(schematic.get());
    }
    state.counters["polylines"] = double(lines);
}
BENCHMARK(BM_MapSchematicBuild)->Unit(benchmark::kMillisecond);

void BM_MapPanFrame(benchmark::State& state) {
    const auto net = metropolis();
    if (!net) {
        state.SkipWithError("the metropolis database is missing (build kest_metropolis_db)");
        return;
    }
    const int zoom = int(state.range(0));
    kest::RunLoop::setMainThread();
    kest::RunLoop::main().setClock(std::make_shared<kest::ManualClock>(0.0));
    const auto schematic = kest::MapSchematicBuilder::build(*net);
    auto window = std::make_shared<kest::Window>(kest::Rect{0, 0, 320, 568});
    auto map = std::make_shared<kest::MapView>(kest::Rect{0, 64, 320, 504});
    window->addSubview(map);
    map->setSchematic(schematic);
    map->setZoomLevel(zoom);
    const kest::Coordinate centre = schematic->center();
    map->setCenterCoordinate(centre);
    // Ten pins of the nearest stations and the user at the centre.
    int pins = 0;
    for (const auto& s : schematic->stations()) {
        if (pins == 10) break;
        if (std::abs(s.coordinate.latitude - centre.latitude) < 0.004 &&
            std::abs(s.coordinate.longitude - centre.longitude) < 0.004) {
            map->addAnnotation(std::make_shared<kest::PointAnnotation>(s.name, s.coordinate));
            ++pins;
        }
    }
    kest::LocationSource::shared().setSimulatedLocation(centre);
    map->setShowsUserLocation(true);
    kest::RunLoop::main().runPending();

    kest::Renderer renderer(window->frame().size, 2);
    window->layoutTree();
    renderer.render(*window);  // warm the font and image caches
    int step = 0;
    for (auto _ : state) {
        // A finger moving 4 points per frame, back and forth.
        const double dx = ((step++ / 40) % 2 == 0 ? 4.0 : -4.0);
        const kest::Point middle{160 + dx, 252};
        map->setCenterCoordinate(map->convertPointToCoordinate(middle));
        window->layoutTree();
        renderer.render(*window);
        benchmark::DoNotOptimize(renderer.pixel(320, 500));
    }
    std::size_t visible = 0;
    for (const auto& s : schematic->stations()) {
        const kest::Point p = map->pointForCoordinate(s.coordinate);
        if (p.x >= 0 && p.x < 320 && p.y >= 0 && p.y < 504) ++visible;
    }
    state.counters["stations_in_view"] = double(visible);
    state.counters["pins"] = pins;
    map->setShowsUserLocation(false);
    kest::LocationSource::shared().reset();
    kest::RunLoop::main().clear();
    kest::RunLoop::main().setClock(nullptr);
}
BENCHMARK(BM_MapPanFrame)->Arg(16)->Arg(13)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
BENCHMARK_MAIN();
