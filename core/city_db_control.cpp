/*
 * Answers the city chooser from the bundled city list and reads facts about a city's downloaded
 * database. Each list query goes through cityList, which sets up the `trovucity` resource table on
 * every call, so no state is shared and calls need no order. firstText reduces a result to the
 * first row's text.
 */
#include "core/city_db_control.h"

#include "core/current_city_database.h"
#include "store/database_file_control.h"
#include "platform/foundation/paths.h"

namespace kest {

// Each name sits between two bars, so haveCoordinateOrNot matches a whole name such as "南京" but
// never a fragment such as "京".
const char* const CityDBControl::kCoordinateCities =
    "|北京|上海|沈阳|青岛|哈尔滨|东莞|南京|天津|昆明|广州|大连|厦门|成都|武汉|苏州|深圳|重庆|合肥|宁波|无锡|镇江|温州|"
    "珠海|太原|南宁|桂林|中山|佛山|惠州|江门|丹东|本溪|自贡|十堰|孝感|西安|济南|石家庄|长沙|杭州|福州|潜江|";

namespace {

// A nullopt from the select is passed through unchanged, and firstText treats it like an empty
// result.
std::optional<SqlRows> cityList(const std::optional<SqlCondition>& situation, const std::optional<std::string>& order,
                                const std::optional<std::string>& column) {
    SQLiteControl sqlite;
    sqlite.initResourceCopyWithName("trovucity", "trovucity", {"id", "city", "ecity", "kind", "ky", "zx", "sh"});
    return sqlite.selectWithTable("trovucity", situation, order, column);
}

// Only the first row counts. A missing result, no rows or a null column all give nullopt, so a
// caller cannot tell a failed query from an unknown city.
std::optional<std::string> firstText(const std::optional<SqlRows>& rows, const char* key) {
    if (!rows || rows->empty()) return std::nullopt;
    const Value& v = member(rows->front(), key);
    if (v.is_null()) return std::nullopt;
    return stringValue(v);
}

}  // namespace

std::vector<std::string> CityDBControl::getHotCityNames() {
    return {"北京", "上海", "广州", "深圳", "南京", "天津", "重庆", "成都", "武汉", "香港", "澳门"};
}

std::optional<SqlRows> CityDBControl::getAllProvinces() {
    // Selecting "distinct kind" yields one row per province, and rows with an empty `ky` are left
    // out.
    return cityList(SqlCondition("ky != ''"), std::string("zx desc, ky"), std::string("distinct kind"));
}

std::optional<SqlRows> CityDBControl::getAllCitiesWithProvince(const std::string& province) {
    return cityList(SqlCondition("kind = ? and ky != ''", {Value(province)}), std::string("sh desc, ecity"),
                    std::nullopt);
}

std::optional<std::string> CityDBControl::getPinyinWithCityName(const std::string& cityName) {
    return firstText(cityList(SqlCondition("city = ?", {Value(cityName)}), std::nullopt, std::string("ecity")),
                     "ecity");
}

std::optional<std::string> CityDBControl::getCityNameWithPinyin(const std::string& pinyin) {
    return firstText(cityList(SqlCondition("ecity = ?", {Value(pinyin)}), std::nullopt, std::string("city")), "city");
}

std::optional<std::string> CityDBControl::getCityIdWithPinyin(const std::string& pinyin) {
    return firstText(cityList(SqlCondition("`ecity` = ?", {Value(pinyin)}), std::nullopt, std::string("id")), "id");
}

std::optional<std::string> CityDBControl::getVersionWithCityPinyin(const std::string& pinyin) {
    SQLiteControl sqlite;
    if (!CurrentCityDatabase::bind(sqlite, pinyin)) return std::nullopt;  // a missing file is not created
    return firstText(sqlite.selectWithTable("info", std::nullopt, std::nullopt, std::string("lastdate")), "lastdate");
}

bool CityDBControl::haveCoordinateOrNot(const std::string& cityName) {
    return std::string(kCoordinateCities).find("|" + cityName + "|") != std::string::npos;
}

std::int32_t CityDBControl::getFileSizeWithCityName(const std::string& cityName) {
    auto pinyin = getPinyinWithCityName(cityName);
    if (!pinyin) return 0;
    // Both a city absent from the list and a file that Files::size cannot measure give 0.
    auto size = Files::size(DatabaseFileControl::fullPathWithPath("DBFiles", *pinyin));
    return size ? static_cast<std::int32_t>(*size) : 0;
}

}  // namespace kest
