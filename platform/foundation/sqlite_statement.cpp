/*
 * Implements the owning SQLite handles. openSqlite turns a failed sqlite3_open_v2 into an empty
 * handle, and SqliteStatement finalizes its prepared statement when destroyed or moved over.
 */
#include "platform/foundation/sqlite_statement.h"

#include <sqlite3.h>

#include <utility>

namespace kest {

void SqliteClose::operator()(sqlite3* db) const { sqlite3_close(db); }

SqliteConnection openSqlite(const char* path, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path, &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return SqliteConnection(db);
}

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql, const char** tail) {
    // Passing the byte length lets `sql` be a view that is not NUL-terminated.
    prepareResult_ = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, tail);
    if (prepareResult_ != SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : stmt_(std::exchange(other.stmt_, nullptr)), prepareResult_(other.prepareResult_) {}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(stmt_);
        stmt_ = std::exchange(other.stmt_, nullptr);
        prepareResult_ = other.prepareResult_;
    }
    return *this;
}

int SqliteStatement::step() { return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE; }

}  // namespace kest
