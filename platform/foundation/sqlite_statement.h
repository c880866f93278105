#pragma once
// Owning handles of SQLite connections and prepared statements: whatever path
// a function leaves by, its statements are finalized and its connection is
// closed. The handles hold no lock; use one connection and its statements on
// one thread at a time, as SQLite's own handles.
//
//   SqliteConnection db = openSqlite(path, SQLITE_OPEN_READONLY);
//   SqliteStatement st(db.get(), "SELECT `id` FROM `lines`");
//   while (st.ok() && st.step() == SQLITE_ROW) use(sqlite3_column_int(st.get(), 0));

#include <memory>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kest {

struct SqliteClose {
    void operator()(sqlite3* db) const;
};
// An open connection; empty when the open failed.
using SqliteConnection = std::unique_ptr<sqlite3, SqliteClose>;

// Opens a connection with sqlite3_open_v2's flags. An empty handle when the
// file cannot be opened (SQLite's half-opened handle is closed).
SqliteConnection openSqlite(const char* path, int flags);

class SqliteStatement {
public:
    SqliteStatement() = default;
    // Prepares the first statement of `sql`. When `tail` is given it receives
    // where the next statement of `sql` begins. A failed prepare leaves no
    // statement (ok() is false); prepareResult() tells SQLite's code.
    SqliteStatement(sqlite3* db, std::string_view sql, const char** tail = nullptr);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    int prepareResult() const { return prepareResult_; }
    sqlite3_stmt* get() const { return stmt_; }
    // sqlite3_step's result; SQLITE_MISUSE without a statement.
    int step();

private:
    sqlite3_stmt* stmt_ = nullptr;
    int prepareResult_ = 0;
};

}  // namespace kest
