#pragma once
// Access to one small SQLite file under the Caches folder. Every operation
// opens the file, runs one statement and closes it again; no connection stays
// open between calls.
//
// Values and condition arguments are always bound, never pasted into the
// statement text, so the stored text equals the value given (quotes included).
// Table, column, order and fixed condition texts come from the code.

#include "platform/foundation/sqlite_statement.h"
#include "platform/foundation/value.h"

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace kest {

// Result rows: each a dictionary from the column's name to its value.
using SqlRows = std::vector<Value>;

// A condition (the text after "where"): a fixed text, or a text with "?"
// placeholders and the arguments bound to them in order.
struct SqlCondition {
    std::string text;
    std::vector<Value> args;

    SqlCondition(const char* fixed) : text(fixed) {}
    SqlCondition(std::string fixed) : text(std::move(fixed)) {}
    SqlCondition(std::string withPlaceholders, std::vector<Value> arguments)
        : text(std::move(withPlaceholders)), args(std::move(arguments)) {}
};

class SQLiteControl {
public:
    SQLiteControl() = default;
    ~SQLiteControl();
    SQLiteControl(const SQLiteControl&) = delete;
    SQLiteControl& operator=(const SQLiteControl&) = delete;

    // Binds to Caches/<name> (folder nullopt) or Caches/<folder>/<name>. When
    // no file is there, copies the resource of exactly that name (logging
    // "Copy fail" when that fails), then opens the file once as a test.
    SQLiteControl& initDatabaseWithName(const std::string& name,
                                        const std::optional<std::string>& folder = std::nullopt);
    // Binds to an explicit full path (no resource copy).
    SQLiteControl& initDatabaseWithFullPath(const std::filesystem::path& path);
    // Binds to Caches/<name>, the app's read-only copy of the resource of that
    // name (the city list). The copy is checked first: when it is not a
    // database whose `table` has every one of `columns` and a row (damaged,
    // empty, other columns, a folder or a symbolic link in its place,
    // unreadable), it is moved aside (Files::moveAside) and copied again.
    // When no good copy can be made there (Caches not writable), the
    // resource itself is bound, opened read-only.
    SQLiteControl& initResourceCopyWithName(const std::string& name, const std::string& table,
                                            const std::vector<std::string>& columns = {});
    // Binds to Caches/<name>, a small store the app writes (saved places,
    // feedback), made from the resource template of that name. The store is
    // checked first: when it is not a whole SQLite database whose `table`
    // has every one of `columns` (truncated, zero bytes, garbage, a folder or
    // a symbolic link in its place, unreadable), it is moved aside
    // (Files::moveAside) and a fresh copy of the template takes its place.
    // When no good store can be made, the operations fail as for a file that
    // cannot be opened ("Can't access database").
    SQLiteControl& initStoreWithName(const std::string& name, const std::string& table,
                                     const std::vector<std::string>& columns);

    const std::string& path() const { return path_; }
    void setPath(std::string path) { path_ = std::move(path); }

    // Opens `path`; true on success. The handle stays open until close().
    bool sqliteOpen();
    void sqliteClose();

    // Text rows: integers as "%d" of their low 32 bits, floats as "%f",
    // texts as they are, NULL as "". nullopt when the file cannot be opened;
    // an empty list when the statement cannot be prepared.
    std::optional<SqlRows> selectWithSql(const std::string& sql, const std::vector<Value>& args = {});
    // Typed rows: integers as their low 32 bits (signed), floats narrowed to
    // single precision, texts as they are, NULL as "".
    std::optional<SqlRows> selectValueWithSql(const std::string& sql, const std::vector<Value>& args = {});

    // "select <column or *> from `<table>` [where <situation>][ order by <order>]"
    std::optional<SqlRows> selectWithTable(const std::string& table,
                                           const std::optional<SqlCondition>& situation = std::nullopt,
                                           const std::optional<std::string>& order = std::nullopt,
                                           const std::optional<std::string>& column = std::nullopt);
    std::optional<SqlRows> selectValueWithTable(const std::string& table,
                                                const std::optional<SqlCondition>& situation = std::nullopt,
                                                const std::optional<std::string>& order = std::nullopt,
                                                const std::optional<std::string>& column = std::nullopt);

    // Writes. `values` is a dictionary column name -> value (in its order);
    // values are bound as their text form (numbers in decimal, null as NULL).
    bool insertWithTable(const std::string& table, const Value& values);
    bool replaceWithTable(const std::string& table, const Value& values);
    bool updateWithTable(const std::string& table, const Value& values, const SqlCondition& situation);
    // Without a condition every row goes.
    bool deleteWithTable(const std::string& table, const std::optional<SqlCondition>& situation = std::nullopt);
    void createTable(const std::string& table, const std::string& sql);
    void dropTable(const std::string& table);
    // Runs every statement of a text (args bind to a single statement only).
    bool executeSql(const std::string& sql, const std::vector<Value>& args = {});

    // Text form of a value as it is written to the database.
    static std::optional<std::string> textForm(const Value& v);

private:
    std::optional<SqlRows> select(const std::string& sql, const std::vector<Value>& args, bool typed);
    bool run(const std::string& sql, const std::vector<Value>& args, std::string* error);
    bool writeRow(const char* verb, const std::string& table, const Value& values);
    // True when `file` opens read-only and `table` gives a row with every
    // one of `columns`.
    static bool answersFromTable(const std::filesystem::path& file, const std::string& table,
                                 const std::vector<std::string>& columns);
    // True when `file` is a regular file (no link) that opens read-only,
    // passes SQLite's quick check and has `table` with every one of `columns`.
    static bool isWholeStore(const std::filesystem::path& file, const std::string& table,
                             const std::vector<std::string>& columns);
    // Moves whatever is at `copy` aside when it is there and fails `good`,
    // then copies the resource `name` there when nothing is left.
    static void repairCopy(const std::string& name, const std::filesystem::path& copy,
                           const std::function<bool(const std::filesystem::path&)>& good);

    std::string path_;
    bool readOnly_ = false;  // opened read-only (a bound resource file)
    SqliteConnection database_;
};

}  // namespace kest
