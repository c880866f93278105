#pragma once
// The city list (resource database `trovucity`) and facts about a city's
// downloaded database. Values are bound, so names holding quotes are found.

#include "core/sqlite_control.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kest {

class CityDBControl {
public:
    // 北京 上海 广州 深圳 南京 天津 重庆 成都 武汉 香港 澳门, in that order.
    static std::vector<std::string> getHotCityNames();
    // One row {"kind"} per listed province, larger `zx` first, then by `ky`.
    static std::optional<SqlRows> getAllProvinces();
    // The listed city rows of a province, larger `sh` first, then by `ecity`.
    static std::optional<SqlRows> getAllCitiesWithProvince(const std::string& province);
    static std::optional<std::string> getPinyinWithCityName(const std::string& cityName);
    static std::optional<std::string> getCityNameWithPinyin(const std::string& pinyin);
    // The city's id as text.
    static std::optional<std::string> getCityIdWithPinyin(const std::string& pinyin);
    // `lastdate` of the city database's `info` table; nullopt when the file
    // is missing (it is not created) or has no such row.
    static std::optional<std::string> getVersionWithCityPinyin(const std::string& pinyin);
    // True when the city's databases carry station positions.
    static bool haveCoordinateOrNot(const std::string& cityName);
    // Size in bytes of the city's database file; 0 when there is none.
    static std::int32_t getFileSizeWithCityName(const std::string& cityName);

    // The cities whose databases hold positions, "|"-separated with bars at both ends.
    static const char* const kCoordinateCities;
};

}  // namespace kest
