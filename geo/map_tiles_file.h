#pragma once
// Where the map's base map comes from: the Info setting "MapTilesFile" when
// it names an existing file, else "<pinyin>.mbtiles" beside the city's
// database (Caches/<folder>/<pinyin>.mbtiles) when that exists. The map view
// itself knows no cities; the map control hands it what this finds.
// Any thread (reads the file system only).

#include <filesystem>
#include <optional>
#include <string>

namespace kest {

class MapTilesFile {
public:
    static constexpr const char* kInfoKey = "MapTilesFile";
    static constexpr const char* kExtension = ".mbtiles";

    // The tile file for the city of `pinyin`; an empty path when there is
    // none. A pinyin that is not one plain lower-case name ([a-z0-9]+)
    // finds no city file. A setting naming a missing file is logged and
    // passed over.
    static std::filesystem::path forCity(const std::optional<std::string>& pinyin);
};

}  // namespace kest
