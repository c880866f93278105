/*
 * Looks up station and qualifier facts in the current city's database. Each method runs a typed
 * one-row select through CurrentCityDatabase with the name or id bound as the argument. It takes
 * the wanted column through firstValue and turns a missing row into 0 or the empty text.
 */
#include "core/station_db_control.h"

#include "core/current_city_database.h"

namespace kest {

int StationDBControl::getStationIdWithStationName(const std::string& stationName) {
    // Matching is exact text equality on `name`. When several rows share a name, the row SQLite
    // returns first is the one used.
    auto v = CurrentCityDatabase::firstValue(
        CurrentCityDatabase::selectValue("station", SqlCondition("`name` = ? limit 1", {Value(stationName)}),
                                         std::nullopt, std::string("id")),
        "id");
    return v ? intValue(*v) : 0;
}

std::string StationDBControl::getStationNameWithStationId(int stationId) {
    auto v = CurrentCityDatabase::firstValue(
        CurrentCityDatabase::selectValue("station", SqlCondition("`id` = ? limit 1", {Value(stationId)}), std::nullopt,
                                         std::string("name")),
        "name");
    return v ? stringValue(*v) : std::string();
}

int StationDBControl::getAstationIdWithAstationName(const std::string& astationName) {
    auto v = CurrentCityDatabase::firstValue(
        CurrentCityDatabase::selectValue("astation", SqlCondition("`astation` = ? limit 1", {Value(astationName)}),
                                         std::nullopt, std::string("id")),
        "id");
    return v ? intValue(*v) : 0;
}

}  // namespace kest
