/*
 * Implements SQLiteControl, which is bound to one SQLite file path and opens a fresh connection
 * for each operation. The init methods choose that path in one of four ways: a Caches file filled
 * from the app resource when it is missing, an explicit path, a checked copy that falls back to
 * reading the resource itself, or a checked writable store that empties the path when no sound
 * file can be made. Reads go through select, which binds the arguments, turns each row into a
 * dictionary from column name to value, and closes. Writes build their text from table and column
 * names with "?" placeholders and go through run, which steps every statement of the text. Each
 * public query and write opens, works and closes in that order, so no handle is left open when one
 * of them returns.
 */
#include "core/sqlite_control.h"

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/sqlite_statement.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <mutex>

namespace kest {

namespace {

// Binds `v` to parameter i: numbers as numbers, texts as texts, null as NULL,
// anything else as its text form.
void bindValue(sqlite3_stmt* stmt, int i, const Value& v) {
    // Booleans bind as the integers 1 and 0, and unsigned integers are cast to the signed 64-bit
    // type that SQLite stores.
    if (v.is_null()) {
        sqlite3_bind_null(stmt, i);
    } else if (v.is_number_integer()) {
        sqlite3_bind_int64(
            stmt, i,
            v.is_number_unsigned() ? static_cast<sqlite3_int64>(v.get<std::uint64_t>()) : v.get<std::int64_t>());
    } else if (v.is_number_float()) {
        sqlite3_bind_double(stmt, i, v.get<double>());
    } else if (v.is_boolean()) {
        sqlite3_bind_int(stmt, i, v.get<bool>() ? 1 : 0);
    } else {
        // Arrays and objects bind as stringValue's text of them. SQLITE_TRANSIENT makes SQLite
        // copy the bytes, which is needed because `t` is destroyed when this branch ends.
        std::string t = v.is_string() ? v.get<std::string>() : stringValue(v);
        sqlite3_bind_text(stmt, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    }
}

// Binds `args` to a statement's parameters; false when the counts differ.
bool bindAll(sqlite3_stmt* stmt, const std::vector<Value>& args) {
    // Parameter indices start at 1, so args[0] goes to parameter 1, and a text with "?" twice
    // needs two arguments. On a mismatch nothing is bound and callers treat the statement as
    // failed.
    if (sqlite3_bind_parameter_count(stmt) != static_cast<int>(args.size())) return false;
    for (std::size_t i = 0; i < args.size(); ++i) bindValue(stmt, static_cast<int>(i) + 1, args[i]);
    return true;
}

// Converts one column of the current row; `typed` chooses between a number Value and its text
// form. SQL NULL becomes the empty text in both modes, so NULL and '' read the same.
Value columnValue(sqlite3_stmt* stmt, int col, bool typed) {
    switch (sqlite3_column_type(stmt, col)) {
        case SQLITE_INTEGER: {
            // Only the low 32 bits survive in both modes: 4294967297 reads as 1 and 4294967295
            // reads as -1.
            auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(sqlite3_column_int64(stmt, col)));
            if (typed) return Value(low);
            char buf[16];
            std::snprintf(buf, sizeof buf, "%d", low);
            return Value(std::string(buf));
        }
        case SQLITE_FLOAT: {
            double d = sqlite3_column_double(stmt, col);
            // Typed floats pass through float, so 0.1 comes back as the nearest float, about
            // 0.100000001.
            if (typed) return Value(static_cast<double>(static_cast<float>(d)));
            // "%f" prints six decimals, so 1.5 gives "1.500000". 512 bytes hold even the largest
            // double, which has about 310 digits before the point.
            char buf[512];
            std::snprintf(buf, sizeof buf, "%f", d);
            return Value(std::string(buf));
        }
        case SQLITE_NULL: return Value(std::string());
        case SQLITE_TEXT: {
            // Asked for as UTF-8, whatever the database's own text encoding.
            const unsigned char* t = sqlite3_column_text(stmt, col);
            int n = sqlite3_column_bytes(stmt, col);
            return Value(t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(n))
                           : std::string());
        }
        // A blob comes back as a text holding its raw bytes; a zero-length blob gives a null
        // pointer and so the empty text.
        default: {  // BLOB: its bytes
            const void* p = sqlite3_column_blob(stmt, col);
            int n = sqlite3_column_bytes(stmt, col);
            return Value(p ? std::string(static_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string());
        }
    }
}

// Copies the resource `name` to `to` as one atomic write, so a reader never
// finds half a copy. Logs "Copy fail" when there is no such resource or the
// copy cannot be written.
void copyResource(const std::string& name, const std::filesystem::path& to) {
    std::optional<std::filesystem::path> resource = Paths::resource(name);
    std::optional<std::string> bytes = resource ? Files::read(*resource) : std::nullopt;
    if (!bytes || !Files::writeAtomic(to, *bytes)) Log::info("Copy fail");
}

// "select `c1`, `c2`, 1 from `<table>`": prepares only when every column is there.
std::string columnsQuery(const std::string& table, const std::vector<std::string>& columns) {
    // Worked example: table "city" with columns {"id","name"} gives "select `id`, `name`, 1 from
    // `city`". The trailing 1 keeps the text valid when columns is empty ("select 1 from `city`"),
    // and that query then only checks that the table exists.
    std::string sql = "select ";
    for (const std::string& column : columns) sql += "`" + column + "`, ";
    return sql + "1 from `" + table + "`";
}

// Example: ("station", "`id` = ? limit 1", no order, "name") gives "select name from `station`
// where `id` = ? limit 1". The column text is pasted without quotes, so it can be a list or an
// expression; without a column every column is selected.
std::string selectText(const std::string& table, const std::optional<SqlCondition>& situation,
                       const std::optional<std::string>& order, const std::optional<std::string>& column) {
    std::string sql = "select " + column.value_or("*") + " from `" + table + "` ";
    if (situation) sql += "where " + situation->text;
    if (order) sql += " order by " + *order;
    return sql;
}

}  // namespace

// Closing here releases any handle a caller left open through sqliteOpen.
SQLiteControl::~SQLiteControl() { sqliteClose(); }

SQLiteControl& SQLiteControl::initDatabaseWithName(const std::string& name, const std::optional<std::string>& folder) {
    std::string caches = Paths::caches().string();
    // With folder nullopt this is caches + "/" + name. With a folder, the resource to copy is
    // still looked up by `name` alone.
    path_ = folder ? caches + "/" + *folder + "/" + name : caches + "/" + name;
    readOnly_ = false;
    // A file that is already present is never compared with the resource; only a missing file is
    // copied.
    if (!Files::exists(path_)) copyResource(name, path_);
    // The open uses the create flag, so when the copy failed this test leaves an empty database at
    // path_. It is closed at once because every operation opens its own connection.
    if (!sqliteOpen()) Log::info("Can't access database");
    sqliteClose();
    return *this;
}

SQLiteControl& SQLiteControl::initDatabaseWithFullPath(const std::filesystem::path& path) {
    // Nothing is opened or checked here; a bad path shows up when the first operation tries to
    // open it.
    path_ = path.string();
    readOnly_ = false;
    return *this;
}

void SQLiteControl::repairCopy(const std::string& name, const std::filesystem::path& copy,
                               const std::function<bool(const std::filesystem::path&)>& good) {
    // One thread at a time checks and repairs a copy.
    static std::mutex* repairing = new std::mutex;
    // The mutex is allocated once and never destroyed, so it stays valid even for calls made
    // during program exit.
    std::lock_guard lock(*repairing);
    std::error_code ec;
    // symlink_status counts a symbolic link as present even when its target is missing. A link in
    // the copy's place therefore reaches `good` and can be moved aside instead of being written
    // through.
    if (std::filesystem::exists(std::filesystem::symlink_status(copy, ec)) && !good(copy)) {
        Log::error("SQLiteControl: %s is damaged; making it again from the resource", copy.c_str());
        Files::moveAside(copy);
    }
    // Runs after a move aside, or when nothing was there. A file that passed `good` is left alone,
    // and a file that moveAside could not move blocks the new copy.
    if (!std::filesystem::exists(std::filesystem::symlink_status(copy, ec))) copyResource(name, copy);
}

SQLiteControl& SQLiteControl::initResourceCopyWithName(const std::string& name, const std::string& table,
                                                       const std::vector<std::string>& columns) {
    const std::filesystem::path copy = Paths::caches() / name;
    path_ = copy.string();
    readOnly_ = false;
    // `good` rejects a symbolic link before opening it, since answersFromTable's open would follow
    // the link.
    repairCopy(name, copy, [&](const std::filesystem::path& file) {
        std::error_code ec;
        return !std::filesystem::is_symlink(file, ec) && answersFromTable(file, table, columns);
    });
    // The copy is checked again because repairCopy can fail without reporting it (Caches not
    // writable, no resource). A copy that passes keeps the read-write flags.
    if (answersFromTable(copy, table, columns)) return *this;
    // No good copy in Caches: read the resource where it is.
    if (auto resource = Paths::resource(name); resource && answersFromTable(*resource, table, columns)) {
        Log::error("SQLiteControl: reading the resource %s in place", resource->c_str());
        path_ = resource->string();
        readOnly_ = true;
    } else {
        Log::info("Can't access database");
    }
    return *this;
}

SQLiteControl& SQLiteControl::initStoreWithName(const std::string& name, const std::string& table,
                                                const std::vector<std::string>& columns) {
    const std::filesystem::path store = Paths::caches() / name;
    path_ = store.string();
    readOnly_ = false;
    repairCopy(name, store, [&](const std::filesystem::path& file) { return isWholeStore(file, table, columns); });
    if (!isWholeStore(store, table, columns)) {
        Log::info("Can't access database");
        path_.clear();  // every operation fails rather than make an empty database here
    }
    return *this;
}

bool SQLiteControl::isWholeStore(const std::filesystem::path& file, const std::string& table,
                                 const std::vector<std::string>& columns) {
    std::error_code ec;
    // Only a regular file passes; a folder, a link or an empty path fails before any open.
    // SQLITE_OPEN_NOFOLLOW on the next line also refuses a link put there after this check.
    if (std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::regular) return false;
    const SqliteConnection db = openSqlite(file.c_str(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW);
    if (!db) return false;
    // Waits up to 5 seconds for another connection's lock before the check returns busy.
    sqlite3_busy_timeout(db.get(), 5000);
    {
        SqliteStatement check(db.get(), "PRAGMA quick_check");
        const int step = check.step();
        // Another connection is writing it: a store in use is no damage.
        if (step == SQLITE_BUSY || step == SQLITE_LOCKED) return true;
        if (step != SQLITE_ROW) return false;
        const unsigned char* verdict = sqlite3_column_text(check.get(), 0);
        // quick_check returns a single row "ok" for a sound file; any other first row is a report
        // of a problem.
        if (!verdict || std::string(reinterpret_cast<const char*>(verdict)) != "ok") return false;
    }
    // "limit 0" means only preparation is tested. It fails when the table or any column is
    // missing, but an empty table passes, unlike answersFromTable.
    return SqliteStatement(db.get(), columnsQuery(table, columns) + " limit 0").ok();
}

bool SQLiteControl::answersFromTable(const std::filesystem::path& file, const std::string& table,
                                     const std::vector<std::string>& columns) {
    const SqliteConnection db = openSqlite(file.c_str(), SQLITE_OPEN_READONLY);
    if (!db) return false;
    // Needs at least one row, so a table with the right columns and no rows fails.
    SqliteStatement st(db.get(), columnsQuery(table, columns) + " limit 1");
    return st.step() == SQLITE_ROW;
}

bool SQLiteControl::sqliteOpen() {
    // Any open handle is dropped first, so calling this twice leaves a single connection.
    sqliteClose();
    if (path_.empty()) return false;
    // A read-write open also creates the file when it is missing. Only a resource bound in place
    // is opened read-only.
    const int flags = readOnly_ ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    database_ = openSqlite(path_.c_str(), flags);
    if (!database_) return false;
    sqlite3_busy_timeout(database_.get(), 5000);
    return true;
}

void SQLiteControl::sqliteClose() { database_.reset(); }

std::optional<SqlRows> SQLiteControl::select(const std::string& sql, const std::vector<Value>& args, bool typed) {
    // A failed open is the only nullopt. A failed prepare or an argument count mismatch falls
    // through and gives an empty list.
    if (!sqliteOpen()) {
        Log::info("Can't access database");
        return std::nullopt;
    }
    SqlRows rows;
    SqliteStatement query(database_.get(), sql);
    sqlite3_stmt* stmt = query.get();
    if (stmt && bindAll(stmt, args)) {
        int columns = sqlite3_column_count(stmt);
        // Stepping stops at the first result other than a row, so an error partway through returns
        // the rows read so far.
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            Value row = Value::object();
            for (int c = 0; c < columns; ++c) {
                const char* name = sqlite3_column_name(stmt, c);
                // A column without a name is stored under the empty key.
                row[name ? name : ""] = columnValue(stmt, c, typed);
            }
            rows.push_back(std::move(row));
        }
    }
    query = SqliteStatement();  // finalized before the connection closes
    sqliteClose();
    return rows;
}

std::optional<SqlRows> SQLiteControl::selectWithSql(const std::string& sql, const std::vector<Value>& args) {
    return select(sql, args, false);
}

std::optional<SqlRows> SQLiteControl::selectValueWithSql(const std::string& sql, const std::vector<Value>& args) {
    return select(sql, args, true);
}

std::optional<SqlRows> SQLiteControl::selectWithTable(const std::string& table,
                                                      const std::optional<SqlCondition>& situation,
                                                      const std::optional<std::string>& order,
                                                      const std::optional<std::string>& column) {
    // Only the condition's arguments are bound. The order and column texts take none, so a "?" in
    // them makes the counts unequal and gives an empty list.
    return select(selectText(table, situation, order, column), situation ? situation->args : std::vector<Value>{},
                  false);
}

std::optional<SqlRows> SQLiteControl::selectValueWithTable(const std::string& table,
                                                           const std::optional<SqlCondition>& situation,
                                                           const std::optional<std::string>& order,
                                                           const std::optional<std::string>& column) {
    return select(selectText(table, situation, order, column), situation ? situation->args : std::vector<Value>{},
                  true);
}

// Runs every statement of `sql` on the open database; `args` bind to the
// first statement. False (with SQLite's message) at the first failure.
bool SQLiteControl::run(const std::string& sql, const std::vector<Value>& args, std::string* error) {
    // The caller must already have opened database_. Each prepare moves `tail` to the text after
    // the statement it just compiled.
    const char* tail = sql.c_str();
    const char* end = tail + sql.size();
    bool first = true;  // no statement has taken the arguments yet
    while (tail < end) {
        SqliteStatement st(database_.get(), std::string_view(tail, static_cast<std::size_t>(end - tail)), &tail);
        if (st.prepareResult() != SQLITE_OK) {
            if (error) *error = sqlite3_errmsg(database_.get());
            return false;
        }
        if (!st.ok()) continue;  // white space or a comment
        // Only the first real statement gets `args`; later ones get none. For example, "CREATE
        // TABLE t(a); INSERT INTO t VALUES (?)" with one argument fails at the CREATE, which has
        // no parameters.
        if (!bindAll(st.get(), first ? args : std::vector<Value>{})) {
            if (error) *error = "wrong number of arguments";
            return false;
        }
        first = false;
        int rc;
        // Rows a statement returns are stepped through and discarded.
        while ((rc = st.step()) == SQLITE_ROW) {}
        if (rc != SQLITE_DONE) {
            if (error) *error = sqlite3_errmsg(database_.get());
            return false;
        }
    }
    // A text without any statement runs nothing and succeeds, unless it was
    // given arguments that nothing can take.
    if (first && !args.empty()) {
        if (error) *error = "wrong number of arguments";
        return false;
    }
    return true;
}

std::optional<std::string> SQLiteControl::textForm(const Value& v) {
    // Null gives nullopt, which the writers bind as NULL; the number 3 becomes the text "3"
    // through stringValue.
    if (v.is_null()) return std::nullopt;
    if (v.is_string()) return v.get<std::string>();
    return stringValue(v);
}

bool SQLiteControl::writeRow(const char* verb, const std::string& table, const Value& values) {
    if (!sqliteOpen()) {
        Log::info("Can't access database");
        return false;
    }
    std::string columns, marks;
    std::vector<Value> args;
    // When values is not a dictionary, both lists stay empty and the text ends in "() VALUES ()".
    // SQLite rejects that text, so the write returns false.
    if (values.is_object()) {
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (!columns.empty()) {
                columns += ", ";
                marks += ", ";
            }
            columns += "`" + it.key() + "`";
            marks += "?";
            auto text = textForm(it.value());
            args.push_back(text ? Value(*text) : Value());
        }
    }
    // Example: table "place" with values {"name":"A","n":3} gives "INSERT INTO `place` (`name`,
    // `n`) VALUES (?, ?)", bound to "A" and "3". The columns follow the dictionary's iteration
    // order.
    std::string sql = std::string(verb) + " INTO `" + table + "` (" + columns + ") VALUES (" + marks + ")";
    bool ok = run(sql, args, nullptr);
    if (!ok) Log::info("insert fail");
    sqliteClose();
    return ok;
}

bool SQLiteControl::insertWithTable(const std::string& table, const Value& values) {
    return writeRow("INSERT", table, values);
}

bool SQLiteControl::replaceWithTable(const std::string& table, const Value& values) {
    return writeRow("REPLACE", table, values);
}

bool SQLiteControl::updateWithTable(const std::string& table, const Value& values, const SqlCondition& situation) {
    if (!sqliteOpen()) {
        Log::info("Can't access database");
        return false;
    }
    std::string set;
    std::vector<Value> args;
    if (values.is_object()) {
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (!set.empty()) set += ", ";
            set += "`" + it.key() + "`=?";
            auto text = textForm(it.value());
            args.push_back(text ? Value(*text) : Value());
        }
    }
    // The SET placeholders come before the WHERE ones in the text, so the condition's arguments
    // follow the values. For example, {"n":5} with "`id` = ?" and {7} binds "5" and then 7.
    args.insert(args.end(), situation.args.begin(), situation.args.end());
    std::string sql = "UPDATE `" + table + "` SET " + set + " WHERE " + situation.text;
    Log::info("sql:%s", sql.c_str());  // placeholders only: values never reach the log
    std::string error;
    bool ok = run(sql, args, &error);
    if (!ok) Log::info("update fail:%s", error.c_str());
    sqliteClose();
    return ok;
}

bool SQLiteControl::deleteWithTable(const std::string& table, const std::optional<SqlCondition>& situation) {
    if (!sqliteOpen()) return false;
    // Without a condition there is no WHERE and every row is removed. A failed open returns false
    // without a log line.
    std::string sql = "DELETE FROM `" + table + "` " + (situation ? " WHERE " + situation->text : std::string());
    std::string error;
    bool ok = run(sql, situation ? situation->args : std::vector<Value>{}, &error);
    if (!ok) Log::info("delete fail:%s", error.c_str());
    sqliteClose();
    return ok;
}

void SQLiteControl::createTable(const std::string& table, const std::string& sql) {
    if (!sqliteOpen()) {
        Log::info("create table fail");
        return;
    }
    // `sql` is the text after the table name, such as "(`id` INTEGER, `name` TEXT)". A table that
    // already exists is left as it is.
    bool ok = run("CREATE TABLE IF NOT EXISTS `" + table + "` " + sql + ";", {}, nullptr);
    Log::info(ok ? "create table successful" : "create table fail");
    sqliteClose();
}

void SQLiteControl::dropTable(const std::string& table) {
    if (!sqliteOpen()) {
        Log::info("drop table fail");
        return;
    }
    // A missing table does not count as a failure.
    bool ok = run("DROP TABLE IF EXISTS `" + table + "`", {}, nullptr);
    Log::info(ok ? "drop table successful" : "drop table fail");
    sqliteClose();
}

bool SQLiteControl::executeSql(const std::string& sql, const std::vector<Value>& args) {
    // A failed open returns false without a log line.
    if (!sqliteOpen()) return false;
    bool ok = run(sql, args, nullptr);
    if (!ok) Log::info("sql exec fail");
    sqliteClose();
    return ok;
}

}  // namespace kest
