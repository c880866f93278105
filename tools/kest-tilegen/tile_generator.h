#pragma once
// Draws a base map for a city and writes it as an MBTiles file (see
// main.cpp): the city's streets and blocks, drawn with cairo from the
// city's own network, so that a generated city has a street map that fits
// its lines.
//
// The map: a land background; a grid of side streets (every 180 m) with
// blocks between them, most built up, some parks and squares, chosen by a
// hash of the block, so the same city always gives the same tiles; a river
// across the city; and main roads along every line's course between its
// stops. The area is the city's stations with a margin of a kilometre.

#include "platform/map/map_view.h"

#include <filesystem>
#include <string>

namespace kest {

struct TileGenOptions {
    int minZoom = 12;
    int maxZoom = 16;
    int tileSize = 512;  // pixels a side (256 points on the map: sharp at 2x)
    int threads = 0;     // 0: up to four, by the machine
};

struct TileGenResult {
    bool ok = false;
    std::string error;  // when not ok
    long long tiles = 0;
    long long bytes = 0;  // of all tile images
};

// Writes `output` (replaced atomically: a temporary file renamed over it)
// with the tiles of the schematic's area at every zoom of the options.
TileGenResult writeTilePack(const MapSchematic& city, const std::string& name, const std::filesystem::path& output,
                            const TileGenOptions& options);

}  // namespace kest
