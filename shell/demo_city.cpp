/*
 * Seeds an empty home with the demo city. It finds the database among the resources, copies it
 * into Caches/DBFiles unless already there, adds the base map if it is shipped, then writes and
 * synchronizes the four settings. A failure before the settings are written leaves them untouched.
 */
#include "shell/demo_city.h"

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "shell/registry.h"

namespace kest {

bool DemoCity::seedHome(std::string& error) {
    // Returns false with `error` left as it was, because a saved city is not a failure.
    if (Registry::savedCity()) return false;
    const std::optional<std::filesystem::path> source = Paths::resource(kResource);
    if (!source) {
        error.assign("the demo city database ").append(kResource).append(" is not among the resources");
        return false;
    }
    const std::filesystem::path folder = Paths::caches() / "DBFiles";
    const std::filesystem::path target = folder / kPinyin;
    // A database already at the target is kept and not copied again.
    if (!Files::createDirectories(folder) || (!Files::exists(target) && !Files::copy(*source, target))) {
        error = "cannot install the demo city database at " + target.string();
        return false;
    }
    // The base map is a comfort: without it the map draws the lines alone.
    const std::filesystem::path tiles = folder / kTilesResource;
    if (const std::optional<std::filesystem::path> map = Paths::resource(kTilesResource);
        map && !Files::exists(tiles) && !Files::copy(*map, tiles))
        Log::error("cannot install the demo city's base map at %s", tiles.string().c_str());
    // The settings are written only after the database is in place, so they never point at a
    // database that failed to install.
    Registry::setString(DefaultsKey::kDBFiles, "DBFiles");
    Registry::setString(DefaultsKey::kECity, kPinyin);
    Registry::setString(DefaultsKey::kMCity, kName);
    Registry::setBoolean(DefaultsKey::kIsOnLine, false);
    if (!Registry::synchronize()) {
        error = "cannot save the settings of the home";
        return false;
    }
    return true;
}

}  // namespace kest
