#include "citydata/update_control.h"

#include "citydata/database_file_control.h"
#include "core/sqlite_control.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/user_defaults.h"

namespace kest {

bool UpdateControl::checkNewVersionDatabase(const std::string& cityPinyin) {
    std::string folder = UserDefaults::standard().stringForKey("DBFiles").value_or("DBFiles");
    // Binding would create a missing file empty; test for it first.
    if (cityPinyin.empty() || !Files::exists(DatabaseFileControl::fullPathWithPath(folder, cityPinyin))) return false;
    SQLiteControl sqlite;
    sqlite.initDatabaseWithName(cityPinyin, folder);
    auto rows = sqlite.selectWithTable("walk", std::nullopt, std::nullopt, std::string("count(*)"));
    Log::infoLine(rows ? dumpJson(Value(*rows)) : std::string("(null)"));
    return rows && !rows->empty();
}

}  // namespace kest
