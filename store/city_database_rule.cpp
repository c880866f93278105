#include "store/city_database_rule.h"

#include <sqlite3.h>

#include <cctype>
#include <system_error>

namespace kest {

namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A read-only connection that never creates the file.
class ReadOnlyConnection {
public:
    explicit ReadOnlyConnection(const std::filesystem::path& file) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~ReadOnlyConnection() { sqlite3_close(db_); }
    ReadOnlyConnection(const ReadOnlyConnection&) = delete;
    ReadOnlyConnection& operator=(const ReadOnlyConnection&) = delete;
    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// The first column of the first row as text; nullopt without a row.
std::optional<std::string> firstText(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    std::optional<std::string> value;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        value = text ? reinterpret_cast<const char*>(text) : "";
    }
    sqlite3_finalize(stmt);
    return value;
}

}  // namespace

std::optional<CityDatabaseRule::Schema> CityDatabaseRule::readSchema(sqlite3* db) {
    if (!db) return std::nullopt;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT `type`, `name` FROM `sqlite_master`", -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return std::nullopt;
    }
    Schema schema;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const unsigned char* type = sqlite3_column_text(stmt, 0);
        const unsigned char* name = sqlite3_column_text(stmt, 1);
        const std::string text = name ? lowerCase(reinterpret_cast<const char*>(name)) : std::string();
        const bool table = type && std::string_view(reinterpret_cast<const char*>(type)) == "table";
        (table ? schema.tables : schema.others).insert(text);
    }
    sqlite3_finalize(stmt);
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
    ReadOnlyConnection connection(file);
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
