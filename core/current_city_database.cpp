#include "core/current_city_database.h"

#include "core/city_data.h"
#include "citydata/database_file_control.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/user_defaults.h"

namespace kest {

std::optional<SqlRows> CurrentCityDatabase::selectValue(const std::string& table,
                                                        const std::optional<SqlCondition>& situation,
                                                        const std::optional<std::string>& order,
                                                        const std::optional<std::string>& column) {
    CityData* app = CityData::shared();
    std::string city = app ? app->eCity().value_or("") : std::string();
    std::string folder = UserDefaults::standard().stringForKey("DBFiles").value_or("DBFiles");
    if (city.empty() || !Files::exists(DatabaseFileControl::fullPathWithPath(folder, city))) return std::nullopt;
    SQLiteControl sqlite;
    sqlite.initDatabaseWithName(city, folder);
    return sqlite.selectValueWithTable(table, situation, order, column);
}

std::optional<Value> CurrentCityDatabase::firstValue(const std::optional<SqlRows>& rows, const char* key) {
    if (!rows || rows->empty() || !rows->front().contains(key)) return std::nullopt;
    return rows->front()[key];
}

}  // namespace kest
