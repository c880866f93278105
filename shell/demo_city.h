#pragma once
// The demo city 演示市 (pinyin "yanshi"), shipped among the resources as
// "yanshi.sqlite": a home without a city can start on it offline. Its base
// map "yanshi.mbtiles", when among the resources, goes beside its database.

#include <string>

namespace kest {

class DemoCity {
public:
    static constexpr const char* kPinyin = "yanshi";
    static constexpr const char* kName = "演示市";
    static constexpr const char* kResource = "yanshi.sqlite";
    static constexpr const char* kTilesResource = "yanshi.mbtiles";

    // When the home has no saved city: installs the demo database as a
    // downloaded city (Caches/DBFiles/yanshi, kept when already there) and
    // saves it as the current city in offline mode. Returns true when it
    // chose the demo city, false when the home already had a city or the
    // database could not be installed (`error` says why).
    static bool seedHome(std::string& error);
};

}  // namespace kest
