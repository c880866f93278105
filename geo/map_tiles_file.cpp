/*
 * Finds the tile file for a city. An Info setting that names an existing regular file wins;
 * otherwise a pinyin-named file in the current city database folder is used; otherwise the result
 * is an empty path.
 */
#include "geo/map_tiles_file.h"

#include "core/current_city_database.h"
#include "platform/foundation/info.h"
#include "platform/foundation/log.h"
#include "store/database_file_control.h"

#include <system_error>

namespace kest {

namespace {

// The error_code overload reports a file-system error as false instead of throwing.
bool isFile(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec);
}

}  // namespace

std::filesystem::path MapTilesFile::forCity(const std::optional<std::string>& pinyin) {
    const std::string setting = Info::string(kInfoKey);
    if (!setting.empty()) {
        if (isFile(setting)) return setting;
        Log::error("map tiles: the setting %s names %s, which is not a file", kInfoKey, setting.c_str());
    }
    // An absent pinyin ends the search here with an empty path.
    if (!pinyin || !DatabaseFileControl::isSafePinyin(*pinyin)) return {};
    const std::filesystem::path beside =
        DatabaseFileControl::fullPathWithPath(CurrentCityDatabase::folder(), *pinyin + kExtension);
    return isFile(beside) ? beside : std::filesystem::path{};
}

}  // namespace kest
