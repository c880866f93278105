/*
 * Checks whether a SQLite file is a city database. fileFault opens the file read-only, optionally
 * runs integrity_check, collects the lower-case schema names with readSchema, applies loadFault,
 * and then requires the current-format table and a usable id in `station` and `lines`. columnId
 * and idText turn a column value of any storage class into a positive id or 0, and hasUsableId
 * runs columnId over the rows until one passes.
 */
#include "store/city_database_rule.h"

#include "platform/foundation/sqlite_statement.h"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace kest {

namespace {

std::string lowerCase(std::string text) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The first column of the first row as text; nullopt without a row.
std::optional<std::string> firstText(sqlite3* db, const char* sql) {
    SqliteStatement st(db, sql);
    std::optional<std::string> value;
    if (st.step() == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(st.get(), 0);
        // A NULL column gives "" and still counts as a row; only a missing row gives nullopt.
        value = text ? reinterpret_cast<const char*>(text) : "";
    }
    return value;
}

long long positiveId(long long v) { return v > 0 ? v : 0; }

long long idFromReal(double d) {
    // The negated test also rejects NaN; the upper bound stays below the long long limit so the
    // cast is defined. 42.0 gives 42, while 42.5 and 0.0 give 0.
    if (!(d >= 1.0 && d < 9.0e18) || d != std::floor(d)) return 0;
    return static_cast<long long>(d);
}

// True when some row of `table` has an id the loader can use.
bool hasUsableId(sqlite3* db, std::string_view table) {
    // The name is pasted into the SQL; it is only called with fixed names.
    SqliteStatement st(db, ("SELECT `id` FROM `" + std::string(table) + "`").c_str());
    // Stops at the first usable row, so only a table with no usable id is read to the end.
    while (st.step() == SQLITE_ROW)
        if (CityDatabaseRule::columnId(st.get(), 0) > 0) return true;
    return false;
}

}  // namespace

std::optional<Value> CityDatabaseRule::idText(const std::string& text) {
    const std::size_t a = text.find_first_not_of(" \t");
    const std::size_t b = text.find_last_not_of(" \t");
    // Empty or all-blank text gives nullopt; " 12\t" is trimmed to "12".
    if (a == std::string::npos) return std::nullopt;
    const std::string t = text.substr(a, b - a + 1);
    // Rejects forms such as "0x1A", "inf" and "nan"; exponents like "1e5" pass and are read as a
    // real by strtod.
    if (t.find_first_of("xXpPnN") != std::string::npos) return std::nullopt;  // no hex, inf or nan forms
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(t.c_str(), &end, 10);
    // An integer only when the whole text was read without overflow: "12.5" stops at '.', and
    // "99999999999999999999" sets ERANGE, so both fall through to strtod.
    if (end && *end == '\0' && errno == 0) return Value(n);
    end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    // The check on end against the start rejects a text of which strtod read nothing.
    if (end && *end == '\0' && end != t.c_str()) return Value(d);
    return std::nullopt;
}

long long CityDatabaseRule::columnId(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER: return positiveId(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT: return idFromReal(sqlite3_column_double(statement, column));
        case SQLITE_TEXT: {
            const unsigned char* bytes = sqlite3_column_text(statement, column);
            const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
            const std::optional<Value> v =
                idText(bytes ? std::string(reinterpret_cast<const char*>(bytes), size) : std::string());
            if (!v) return 0;
            // An integer goes through positiveId; a real, including an overflowed integer text,
            // must pass idFromReal.
            return v->is_number_integer() ? positiveId(v->get<long long>()) : idFromReal(doubleValue(*v));
        }
        default: return 0;
    }
}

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
    // An error part-way through gives nullopt rather than a partial schema.
    if (rc != SQLITE_DONE) return std::nullopt;
    return schema;
}

std::optional<std::string> CityDatabaseRule::loadFault(const Schema& schema) {
    // A read table that exists as a view, index or trigger is reported before any missing network
    // table.
    for (std::string_view name : kReadTables)
        if (schema.others.count(std::string(name))) return "`" + std::string(name) + "` is not a table";
    for (std::string_view name : kNetworkTables)
        if (!schema.tables.count(std::string(name))) return "no table `" + std::string(name) + "`";
    return std::nullopt;
}

std::optional<std::string> CityDatabaseRule::fileFault(const std::filesystem::path& file, bool checkIntegrity) {
    std::error_code ec;
    // symlink_status keeps a symbolic link from being followed; a status error also gives "not a
    // regular file".
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) return "not a regular file";
    // Read-only: never creates the file.
    const SqliteConnection connection = openSqlite(file.c_str(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (!connection.get()) return "cannot be opened";
    // Anything but a single "ok", no row included, fails.
    if (checkIntegrity && firstText(connection.get(), "PRAGMA integrity_check") != std::optional<std::string>("ok"))
        return "fails its integrity check";
    const std::optional<Schema> schema = readSchema(connection.get());
    if (!schema) return "not a database";
    if (auto fault = loadFault(*schema)) return fault;
    if (!schema->tables.count(std::string(kCurrentFormatTable)))
        return "no table `" + std::string(kCurrentFormatTable) + "` (an older format)";
    // Only these two tables need a usable id.
    for (std::string_view table : {std::string_view("station"), std::string_view("lines")})
        if (!hasUsableId(connection.get(), table)) return "no row of `" + std::string(table) + "` has a usable id";
    return std::nullopt;
}

}  // namespace kest
