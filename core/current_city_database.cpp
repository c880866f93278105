#include "core/current_city_database.h"

#include "core/city_data.h"
#include "store/database_file_control.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/user_defaults.h"

#include <cerrno>
#include <cstdlib>

namespace kest {

std::string CurrentCityDatabase::folder() { return DatabaseFileControl::dbFolder(); }

bool CurrentCityDatabase::bind(SQLiteControl& sqlite, const std::string& pinyin) {
    std::string dir = folder();
    if (pinyin.empty() || !Files::exists(DatabaseFileControl::fullPathWithPath(dir, pinyin))) return false;
    sqlite.initDatabaseWithName(pinyin, dir);
    return true;
}

std::optional<SqlRows> CurrentCityDatabase::selectValue(const std::string& table,
                                                        const std::optional<SqlCondition>& situation,
                                                        const std::optional<std::string>& order,
                                                        const std::optional<std::string>& column) {
    CityData* app = CityData::shared();
    SQLiteControl sqlite;
    if (!bind(sqlite, app ? app->eCity().value_or("") : std::string())) return std::nullopt;
    return sqlite.selectValueWithTable(table, situation, order, column);
}

std::optional<Value> CurrentCityDatabase::firstValue(const std::optional<SqlRows>& rows, const char* key) {
    if (!rows || rows->empty() || !rows->front().contains(key)) return std::nullopt;
    return rows->front()[key];
}

std::optional<Value> CurrentCityDatabase::idArgument(const Value& id) {
    if (id.is_number()) return id;
    if (id.is_boolean()) return Value(id.get<bool>() ? 1 : 0);
    if (!id.is_string()) return std::nullopt;
    const std::string& text = id.get_ref<const std::string&>();
    std::size_t a = text.find_first_not_of(" \t");
    std::size_t b = text.find_last_not_of(" \t");
    if (a == std::string::npos) return std::nullopt;
    std::string t = text.substr(a, b - a + 1);
    if (t.find_first_of("xXpPnN") != std::string::npos) return std::nullopt;  // no hex, inf or nan forms
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(t.c_str(), &end, 10);
    if (end && *end == '\0' && errno == 0) return Value(n);
    end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    if (end && *end == '\0' && end != t.c_str()) return Value(d);
    return std::nullopt;
}

}  // namespace kest
