// kest-tilegen: writes a small MBTiles base map for a city database, the
// city's streets and blocks drawn from its own lines and stations.
//
//   kest-tilegen [--zooms MIN-MAX] [--tile-size PIXELS] CITY_DB OUTPUT
//
// Zooms default to 12-16 (at most 0-19), tiles to 512 pixels a side (256
// or 512). The output is replaced atomically. Exit status 0 on success, 1
// when the city cannot be read or the file cannot be written, 2 for a bad
// command line. The same database and options always give the same tiles.

#include "core/global_data.h"
#include "geo/map_schematic_builder.h"
#include "tools/kest-tilegen/tile_generator.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void usage() { std::fprintf(stderr, "usage: kest-tilegen [--zooms MIN-MAX] [--tile-size 256|512] CITY_DB OUTPUT\n"); }

bool parseInt(const std::string& text, int& out) {
    if (text.empty() || text.size() > 6) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (!end || *end != '\0') return false;
    out = int(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    kest::TileGenOptions options;
    std::vector<std::string> operands;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--zooms" && i + 1 < argc) {
            const std::string range = argv[++i];
            const std::size_t dash = range.find('-');
            if (dash == std::string::npos || !parseInt(range.substr(0, dash), options.minZoom) ||
                !parseInt(range.substr(dash + 1), options.maxZoom) || options.minZoom < 0 || options.maxZoom > 19 ||
                options.minZoom > options.maxZoom) {
                usage();
                return 2;
            }
        } else if (arg == "--tile-size" && i + 1 < argc) {
            if (!parseInt(argv[++i], options.tileSize) || (options.tileSize != 256 && options.tileSize != 512)) {
                usage();
                return 2;
            }
        } else if (arg.rfind("--", 0) == 0) {
            usage();
            return 2;
        } else {
            operands.push_back(arg);
        }
    }
    if (operands.size() != 2) {
        usage();
        return 2;
    }
    kest::GlobalData::setProgressEnabled(false);
    const auto network = kest::GlobalData::loadCity(operands[0]);
    if (!network) {
        std::fprintf(stderr, "cannot read %s as a city database\n", operands[0].c_str());
        return 1;
    }
    const auto city = kest::MapSchematicBuilder::build(*network);
    if (city->stations().empty()) {
        std::fprintf(stderr, "%s has no station with a position\n", operands[0].c_str());
        return 1;
    }
    const std::string name = std::filesystem::path(operands[0]).stem().string();
    const kest::TileGenResult result = kest::writeTilePack(*city, name, operands[1], options);
    if (!result.ok) {
        std::fprintf(stderr, "cannot write %s: %s\n", operands[1].c_str(), result.error.c_str());
        return 1;
    }
    std::printf("%s: %lld tiles, %lld bytes of images, zooms %d-%d\n", operands[1].c_str(), result.tiles, result.bytes,
                options.minZoom, options.maxZoom);
    return 0;
}
