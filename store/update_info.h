#pragma once
// One answer of the update server: for the application (isSoftware) or for
// one city database. A plain value; texts are never absent (empty instead).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kest {

struct UpdateInfo {
    bool isSucceed = false;                             // a reply was parsed
    bool isSoftware = false;                            // true: application check; false: city database
    bool hasUpdate = false;                             // "update"
    bool appstorehasUpdate = false;                     // "appstoreupdate" (application check)
    std::string currentVersion;                         // the version the request sent
    std::string newestVersion;                          // "ver"
    std::string appstoreNewestVersion;                  // "appstorever"
    int32_t size = 0;                                   // "size", bytes (truncated to 32 bits)
    int32_t zipsize = 0;                                // application: "zipsize"; city: "size"
    std::string mCity;                                  // the Chinese city name (city check)
    std::string eCity;                                  // the city pinyin sent (city check)
    std::string URL;                                    // "url"
    std::string appstoreURL;                            // "appstoreurl" (application check)
    std::optional<std::vector<std::string>> changelog;  // "changelog"; nullopt when absent
};

}  // namespace kest
