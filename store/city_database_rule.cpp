#include "store/city_database_rule.h"

#include "platform/foundation/sqlite_statement.h"

#include <sqlite3.h>

#include <cctype>
#include <system_error>

namespace kest {

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The first column of the first row as text; nullopt without a row.
std::optional<std::string> firstText(sqlite3* db, const char* sql) {
    SqliteStatement st(db, sql);
    std::optional<std::string> value;
    if (st.step() == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(st.get(), 0);
        value = text ? reinterpret_cast<const char*>(text) : "";
    }
    return value;
}

}  // namespace

std::optional<CityDatabaseRule::Schema> CityDatabaseRule::readSchema(sqlite3* db) {
    if (!db) return std::nullopt;
    SqliteStatement st(db, "SELECT `type`, `name` FROM `sqlite_master`");
    if (!st.ok()) return std::nullopt;
    sqlite3_stmt* stmt = st.get();
    Schema schema;
    int rc = SQLITE_ROW;
    while ((rc = st.step()) == SQLITE_ROW) {
        const unsigned char* type = sqlite3_column_text(stmt, 0);
        const unsigned char* name = sqlite3_column_text(stmt, 1);
        const std::string text = name ? lowerCase(reinterpret_cast<const char*>(name)) : std::string();
        const bool table = type && std::string_view(reinterpret_cast<const char*>(type)) == "table";
        (table ? schema.tables : schema.others).insert(text);
    }
    if (rc != SQLITE_DONE) return std::nullopt;
    return schema;
}

std::optional<std::string> CityDatabaseRule::loadFault(const Schema& schema) {
    for (std::string_view name : kReadTables)
        if (schema.others.count(std::string(name))) return "`" + std::string(name) + "` is not a table";
    for (std::string_view name : kNetworkTables)
        if (!schema.tables.count(std::string(name))) return "no table `" + std::string(name) + "`";
    return std::nullopt;
}

std::optional<std::string> CityDatabaseRule::fileFault(const std::filesystem::path& file, bool checkIntegrity) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) return "not a regular file";
    // Read-only: never creates the file.
    const SqliteConnection connection = openSqlite(file.c_str(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (!connection.get()) return "cannot be opened";
    if (checkIntegrity && firstText(connection.get(), "PRAGMA integrity_check") != std::optional<std::string>("ok"))
        return "fails its integrity check";
    const std::optional<Schema> schema = readSchema(connection.get());
    if (!schema) return "not a database";
    if (auto fault = loadFault(*schema)) return fault;
    if (!schema->tables.count(std::string(kCurrentFormatTable)))
        return "no table `" + std::string(kCurrentFormatTable) + "` (an older format)";
    return std::nullopt;
}

}  // namespace kest
