/*
 * Finds the current city's database file under the database folder, binds a SQLiteControl to it
 * only if the file exists, and runs selects there. It also has helpers that read the first value
 * of a result and normalize id arguments.
 */
#include "core/current_city_database.h"

#include "core/city_data.h"
#include "store/city_database_rule.h"
#include "store/database_file_control.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/user_defaults.h"

namespace kest {

std::string CurrentCityDatabase::folder() { return DatabaseFileControl::dbFolder(); }

bool CurrentCityDatabase::bind(SQLiteControl& sqlite, const std::string& pinyin) {
    std::string dir = folder();
    // The empty pinyin is rejected before any path is built from it.
    if (pinyin.empty() || !Files::exists(DatabaseFileControl::fullPathWithPath(dir, pinyin))) return false;
    sqlite.initDatabaseWithName(pinyin, dir);
    return true;
}

std::optional<SqlRows> CurrentCityDatabase::selectValue(const std::string& table,
                                                        const std::optional<SqlCondition>& situation,
                                                        const std::optional<std::string>& order,
                                                        const std::optional<std::string>& column) {
    CityData* app = CityData::shared();
    // Each select binds a new local connection, so nothing stays bound between calls.
    SQLiteControl sqlite;
    // With no application object, or no eCity, the pinyin is empty, bind refuses it, and the
    // select gives nullopt.
    if (!bind(sqlite, app ? app->eCity().value_or("") : std::string())) return std::nullopt;
    return sqlite.selectValueWithTable(table, situation, order, column);
}

std::optional<Value> CurrentCityDatabase::firstValue(const std::optional<SqlRows>& rows, const char* key) {
    // Only the first row is looked at, and any later rows are ignored.
    if (!rows || rows->empty() || !rows->front().contains(key)) return std::nullopt;
    return rows->front()[key];
}

std::optional<Value> CurrentCityDatabase::idArgument(const Value& id) {
    if (id.is_number()) return id;
    // A boolean becomes 1 for true and 0 for false.
    if (id.is_boolean()) return Value(id.get<bool>() ? 1 : 0);
    if (!id.is_string()) return std::nullopt;
    // Whether a text id is accepted depends on CityDatabaseRule::idText.
    return CityDatabaseRule::idText(id.get_ref<const std::string&>());
}

}  // namespace kest
