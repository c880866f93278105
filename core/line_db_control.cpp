/*
 * Reads line, category, company and service-time facts from the current city's database through
 * CurrentCityDatabase::selectValue, which takes a table, an optional condition, an ordering text
 * that may also carry a limit, and a column list. Arguments that are ids go through idArgument
 * first, and a rejected id ends the call with the empty result before any query runs. Single
 * values are picked with firstValue and converted with intValue or stringValue, and absent results
 * become 0, "" or nullopt.
 */
#include "core/line_db_control.h"

#include "core/current_city_database.h"
#include "platform/foundation/log.h"

#include <cmath>
#include <set>

namespace kest {

// Ordering by id descending with limit 1 leaves one row holding the largest id.
int LineDBControl::getMaxLineId() {
    auto v = CurrentCityDatabase::firstValue(
        CurrentCityDatabase::selectValue("lines", std::nullopt, std::string("id desc limit 1"), std::string("id")),
        "id");
    return v ? intValue(*v) : 0;
}

std::optional<SqlRows> LineDBControl::getLineCategoriesList() {
    auto rows = CurrentCityDatabase::selectValue("category", std::nullopt, std::string("`id`"), std::nullopt);
    if (rows) Log::infoLine(dumpJson(Value(*rows)));
    return rows;
}

std::optional<Value> LineDBControl::getMetroCategoryId() {
    auto rows = CurrentCityDatabase::selectValue("category", SqlCondition("ismetro = 1"), std::string("id asc"),
                                                 std::string("id"));
    // A failed query and a city without metro categories both give nullopt; otherwise the
    // ascending order makes the front row the lowest metro category id.
    if (!rows || rows->empty()) return std::nullopt;
    return rows->front();
}

std::vector<long long> LineDBControl::getMetroIdsByCategoryIds() {
    std::vector<long long> ids;
    auto categories = CurrentCityDatabase::selectValue("category", SqlCondition("ismetro = 1"), std::string("id asc"),
                                                       std::string("id"));
    if (!categories) return ids;
    std::set<long long> seen;
    for (const Value& category : *categories) {
        auto categoryId = CurrentCityDatabase::idArgument(member(category, "id"));
        // A category whose id is rejected, or whose line query fails, is skipped and the loop goes
        // on.
        if (!categoryId) continue;
        auto lines = CurrentCityDatabase::selectValue("lines", SqlCondition("categoryid = ?", {*categoryId}),
                                                      std::string("id asc"), std::string("id"));
        if (!lines) continue;
        for (const Value& line : *lines) {
            auto id = CurrentCityDatabase::idArgument(member(line, "id"));
            if (!id) continue;
            const double value = id->get<double>();
            // Only whole positive ids name a line.
            if (!(value >= 1) || value != std::floor(value) || value > 9e15) continue;
            // The 9e15 bound keeps the value below 2^53, where a double holds every integer
            // exactly, so this cast loses nothing.
            const auto whole = static_cast<long long>(value);
            if (seen.insert(whole).second) ids.push_back(whole);
        }
    }
    return ids;
}

std::optional<Value> LineDBControl::getLineColorsWithLineId(const Value& lineId) {
    auto id = CurrentCityDatabase::idArgument(lineId);
    if (!id) return std::nullopt;
    auto rows = CurrentCityDatabase::selectValue(
        "lines", SqlCondition("id = ?", {*id}), std::string("id asc limit 1"),
        std::string("red, green, blue, alpha, shortname, namered, namegreen, nameblue, namealpha"));
    if (!rows || rows->empty()) return std::nullopt;
    return rows->front();
}

std::optional<std::string> LineDBControl::getCompanyNameWithCompanyId(const Value& companyId) {
    auto id = CurrentCityDatabase::idArgument(companyId);
    if (!id) return std::nullopt;
    auto v = CurrentCityDatabase::firstValue(
        CurrentCityDatabase::selectValue("company", SqlCondition("id = ?", {*id}), std::string("id asc limit 1"),
                                         std::string("name")),
        "name");
    // nullopt covers a rejected id, no matching company row and a row without a name.
    if (!v) return std::nullopt;
    return stringValue(*v);
}

std::string LineDBControl::getTerminalTimeWithLineId(const Value& lineId) {
    auto id = CurrentCityDatabase::idArgument(lineId);
    if (!id) return std::string();
    auto v = CurrentCityDatabase::firstValue(
        CurrentCityDatabase::selectValue("linesothers", SqlCondition("lineid = ?", {*id}),
                                         std::string("lineid desc limit 1"), std::string("time")),
        "time");
    return v ? stringValue(*v) : std::string();
}

// The name is bound as given, without idArgument, so any text is queried.
int LineDBControl::getOriginalLineIdFromSqlWithName(const std::string& lineName) {
    auto v = CurrentCityDatabase::firstValue(
        CurrentCityDatabase::selectValue("lines", SqlCondition("name = ?", {Value(lineName)}),
                                         std::string("id desc limit 1"), std::string("id")),
        "id");
    return v ? intValue(*v) : 0;
}

}  // namespace kest
