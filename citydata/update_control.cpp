#include "citydata/update_control.h"

#include "core/current_city_database.h"
#include "core/sqlite_control.h"
#include "platform/foundation/log.h"

namespace kest {

bool UpdateControl::checkNewVersionDatabase(const std::string& cityPinyin) {
    // Binding would create a missing file empty; a missing file is not usable.
    SQLiteControl sqlite;
    if (!CurrentCityDatabase::bind(sqlite, cityPinyin)) return false;
    auto rows = sqlite.selectWithTable("walk", std::nullopt, std::nullopt, std::string("count(*)"));
    Log::infoLine(rows ? dumpJson(Value(*rows)) : std::string("(null)"));
    return rows && !rows->empty();
}

}  // namespace kest
