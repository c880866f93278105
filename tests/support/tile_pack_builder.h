#pragma once
// Builds small MBTiles files for tests.
//
//   TilePackBuilder b;
//   b.meta("minzoom", "12").meta("maxzoom", "14");
//   b.tile(13, 6810, TilePack::tmsRow(13, 3395), solidPng(0x336699));
//   b.write(dir / "city.mbtiles");
//
// tile() takes the row as the file stores it (TMS, from the south).

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kest {

class TilePackBuilder {
public:
    TilePackBuilder& meta(std::string name, std::string value);
    TilePackBuilder& tile(int zoom, int column, int tmsRow, std::string data);
    // Leaves out the metadata table.
    TilePackBuilder& withoutMetadata();
    // Writes the file (replacing one there). Fails the current test when
    // it cannot be written.
    std::filesystem::path write(const std::filesystem::path& file) const;

private:
    struct Tile {
        int zoom, column, row;
        std::string data;
    };
    std::vector<std::pair<std::string, std::string>> meta_;
    std::vector<Tile> tiles_;
    bool metadata_ = true;
};

// PNG and JPEG bytes of a square image of one colour (0xRRGGBB).
std::string solidPng(std::uint32_t rgb, int side = 64);
std::string solidJpeg(std::uint32_t rgb, int side = 64);

}  // namespace kest
