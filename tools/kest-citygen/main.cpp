// kest-citygen: writes a deterministic city database for development, tests
// and benchmarks.
//
//   kest-citygen <preset> <seed> <output file>
//
// Presets:
//   "demo"        the demo city 演示市, about 80 stations and 15 lines;
//   "metropolis"  the benchmark city, about 3,200 stations and 310 lines laid
//                 out along streets: trunk lines across the centre, crossing
//                 lines through hubs, feeders from the side streets, a few
//                 local lines, metro lines, walking links between near stops.
//                 Like a real city it answers about 95 per cent of random
//                 pairs of stations within two transfers (kest-citystats
//                 measures this);
//   "sparse"      12,000 stations and 1,220 lines that wander locally over a
//                 grid, for tests that need many pairs without a route (about
//                 70 per cent of random pairs);
//   "dense"       the dense city, as dense as a real metropolitan bus
//                 network: about 5,200 stations and 1,300 lines (bus lines
//                 of 13 to 60 stops, 12 metro lines) laid out like the
//                 metropolis, tens of lines along each trunk road, about 10
//                 lines per stop; 98 per cent of random pairs answered within
//                 two transfers. For benchmarks of the slowest queries.
// The same preset and seed always give the same file.

#include "tools/kest-citygen/city_generator.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <demo|metropolis|sparse|dense> <seed> <output file>\n", argv[0]);
        return 2;
    }
    std::string preset = argv[1];
    char* end = nullptr;
    unsigned long long seed = std::strtoull(argv[2], &end, 10);
    if (!end || *end != '\0') {
        std::fprintf(stderr, "seed must be a decimal number: %s\n", argv[2]);
        return 2;
    }
    auto content = kest::generateCity(preset, seed);
    if (!content) {
        std::fprintf(stderr, "unknown preset: %s\n", preset.c_str());
        return 2;
    }
    std::string error;
    if (!kest::writeCityDatabase(*content, argv[3], &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[3], error.c_str());
        return 1;
    }
    std::printf("%s: %zu stations, %zu lines, %zu stop rows, %zu walking links\n", argv[3], content->stations.size(),
                content->lines.size(), content->stops.size(), content->walks.size());
    return 0;
}
