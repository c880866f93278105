#include "citydata/change_city_view_controller.h"

#include "core/current_city_database.h"
#include "platform/foundation/paths.h"

#include <filesystem>

namespace kest {

std::vector<std::string> ChangeCityViewController::getDownloadedCityData() {
    const std::string folder = CurrentCityDatabase::folder();
    std::vector<std::string> cities;
    for (const auto& entry : Files::listRecursive(Paths::caches() / folder)) {
        // Entries are relative names ("beijing", "old/tianjin"); the extension is the last part's.
        std::filesystem::path p(entry);
        if (entry.empty() || p.has_extension() || entry == "Snapshots" || entry.find('_') != std::string::npos)
            continue;
        cities.push_back(entry);
    }
    return cities;
}

}  // namespace kest
