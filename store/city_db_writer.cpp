#include "store/city_db_writer.h"

#include "platform/foundation/sqlite_statement.h"

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <system_error>

namespace kest {

namespace {

// Runs statements on a connection it does not own; error_ keeps the text of the failure that ended
// the chain, since no step runs after one fails.
class Writer {
public:
    explicit Writer(sqlite3* db) : db_(db) {}

    // sqlite3_exec runs every semicolon-separated statement in `sql` in turn, so statements before
    // a failing one have already taken effect.
    bool exec(const char* sql) {
        char* msg = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
            // SQLite may fail without giving a message (msg stays null), hence the fixed text.
            error_ = msg ? msg : "exec failed";
            sqlite3_free(msg);
            return false;
        }
        return true;
    }

    // Prepares `sql`, then calls `bindRow(stmt, i)` for i in [0, n) and steps.
    bool rows(const char* sql, std::size_t n, const std::function<void(sqlite3_stmt*, std::size_t)>& bindRow) {
        // One statement is prepared for all n rows, so the SQL is compiled once per table. With n
        // = 0 it is still prepared, so an empty vector still needs valid SQL.
        SqliteStatement st(db_, sql);
        if (!st.ok()) {
            error_ = sqlite3_errmsg(db_);
            return false;
        }
        sqlite3_stmt* stmt = st.get();
        bool ok = true;
        for (std::size_t i = 0; i < n && ok; ++i) {
            // The reset readies the statement for its next row. Clearing the bindings turns any
            // parameter the callback leaves unbound into NULL rather than the previous row's
            // value.
            sqlite3_reset(stmt);
            sqlite3_clear_bindings(stmt);
            bindRow(stmt, i);
            // A finished INSERT steps to SQLITE_DONE. Anything else, such as a NULL in a NOT NULL
            // column, ends the loop at that row.
            if (st.step() != SQLITE_DONE) {
                error_ = sqlite3_errmsg(db_);
                ok = false;
            }
        }
        return ok;
    }

    const std::string& error() const { return error_; }

private:
    sqlite3* db_;
    std::string error_;
};

// The explicit byte length keeps the whole string, embedded NULs included. SQLITE_TRANSIENT makes
// SQLite take its own copy before the call returns.
void bindText(sqlite3_stmt* s, int i, const std::string& t) {
    sqlite3_bind_text(s, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
}

}  // namespace

bool writeCityDatabase(const CityDbContent& c, const std::string& path, std::string* error) {
    std::error_code ec;
    // A missing file is not an error, so the error code is ignored. If the old file cannot be
    // removed, the CREATE TABLE statements fail on its existing tables.
    std::filesystem::remove(path, ec);
    sqlite3* opened = nullptr;
    const int rc = sqlite3_open(path.c_str(), &opened);
    // The handle is wrapped at once, because sqlite3_open can allocate a handle even when it
    // fails, and every return path must leave it with an owner.
    const SqliteConnection db(opened);
    if (rc != SQLITE_OK) {
        // The handle's own message is used when one was allocated; otherwise a fixed text.
        if (error) *error = opened ? sqlite3_errmsg(opened) : "cannot open";
        return false;
    }
    Writer w(db.get());
    // Ids are plain integer columns (not row ids), so each table keeps the
    // order in which its rows were written; indexes on the id columns serve
    // the joins and look-ups.
    bool ok = w.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;") &&
              w.exec("CREATE TABLE station (id INTEGER NOT NULL, name TEXT NOT NULL, pinyin TEXT NOT NULL);"
                     "CREATE TABLE lines (id INTEGER NOT NULL, name TEXT, categoryid INTEGER, isshow INTEGER,"
                     " red INTEGER, green INTEGER, blue INTEGER, alpha INTEGER, shortname TEXT,"
                     " namered INTEGER, namegreen INTEGER, nameblue INTEGER, namealpha INTEGER);"
                     "CREATE TABLE stations (id INTEGER NOT NULL, stationid INTEGER, lineid INTEGER,"
                     " pm1 INTEGER, pm2 INTEGER, pm3 INTEGER);"
                     "CREATE TABLE category (id INTEGER NOT NULL, name TEXT, ismetro INTEGER);"
                     "CREATE TABLE linesothers (lineid INTEGER, time TEXT, companyid INTEGER,"
                     " lastupdate TEXT, note TEXT, fare TEXT);"
                     "CREATE TABLE company (id INTEGER, name TEXT);"
                     "CREATE TABLE astation (id INTEGER, astation TEXT);"
                     "CREATE TABLE info (lastdate TEXT);");
    // The walk rows below are inserted under the same flag, so c.walks is ignored when it is
    // false.
    if (ok && c.withWalkTable) ok = w.exec("CREATE TABLE walk (stationid INTEGER, anotherid INTEGER);");
    if (ok && c.withCoordinateTable)
        ok = w.exec("CREATE TABLE coordinate (stationsid INTEGER, x1 REAL, y1 REAL, x2 REAL, y2 REAL,"
                    " x3 REAL, y3 REAL);");

    // After a failed step, `ok &&` skips the remaining inserts, and w.error() still reports that
    // step.
    ok = ok && w.rows("INSERT INTO station (id, name, pinyin) VALUES (?, ?, ?)", c.stations.size(),
                      [&](sqlite3_stmt* s, std::size_t i) {
                          const auto& r = c.stations[i];
                          sqlite3_bind_int64(s, 1, r.id);
                          bindText(s, 2, r.name);
                          bindText(s, 3, r.pinyin);
                      });
    ok = ok && w.rows("INSERT INTO lines (id, name, categoryid, isshow, red, green, blue, alpha, shortname,"
                      " namered, namegreen, nameblue, namealpha) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
                      c.lines.size(), [&](sqlite3_stmt* s, std::size_t i) {
                          const auto& r = c.lines[i];
                          sqlite3_bind_int64(s, 1, r.id);
                          bindText(s, 2, r.name);
                          sqlite3_bind_int64(s, 3, r.categoryId);
                          sqlite3_bind_int(s, 4, r.isshow);
                          sqlite3_bind_int(s, 5, r.red);
                          sqlite3_bind_int(s, 6, r.green);
                          sqlite3_bind_int(s, 7, r.blue);
                          sqlite3_bind_int(s, 8, r.alpha);
                          bindText(s, 9, r.shortname);
                          sqlite3_bind_int(s, 10, r.namered);
                          sqlite3_bind_int(s, 11, r.namegreen);
                          sqlite3_bind_int(s, 12, r.nameblue);
                          sqlite3_bind_int(s, 13, r.namealpha);
                      });
    // Stop rows go into the table named "stations", and station rows go into "station".
    ok = ok && w.rows("INSERT INTO stations (id, stationid, lineid, pm1, pm2, pm3) VALUES (?,?,?,?,?,?)",
                      c.stops.size(), [&](sqlite3_stmt* s, std::size_t i) {
                          const auto& r = c.stops[i];
                          sqlite3_bind_int64(s, 1, r.id);
                          sqlite3_bind_int64(s, 2, r.stationId);
                          sqlite3_bind_int64(s, 3, r.lineId);
                          sqlite3_bind_int(s, 4, r.pm1);
                          sqlite3_bind_int(s, 5, r.pm2);
                          sqlite3_bind_int(s, 6, r.pm3);
                      });
    ok = ok && w.rows("INSERT INTO category (id, name, ismetro) VALUES (?,?,?)", c.categories.size(),
                      [&](sqlite3_stmt* s, std::size_t i) {
                          const auto& r = c.categories[i];
                          sqlite3_bind_int64(s, 1, r.id);
                          bindText(s, 2, r.name);
                          sqlite3_bind_int(s, 3, r.ismetro);
                      });
    if (c.withWalkTable)
        ok = ok && w.rows("INSERT INTO walk (stationid, anotherid) VALUES (?,?)", c.walks.size(),
                          [&](sqlite3_stmt* s, std::size_t i) {
                              sqlite3_bind_int64(s, 1, c.walks[i].stationId);
                              sqlite3_bind_int64(s, 2, c.walks[i].anotherId);
                          });
    if (c.withCoordinateTable)
        ok = ok && w.rows("INSERT INTO coordinate VALUES (?,?,?,?,?,?,?)", c.positions.size(),
                          [&](sqlite3_stmt* s, std::size_t i) {
                              const auto& r = c.positions[i];
                              sqlite3_bind_int64(s, 1, r.stopId);
                              // values[k] goes to parameter 2 + k. For example, k = 0 binds x1 at
                              // parameter 2, and k = 5 binds y3 at parameter 7.
                              for (int k = 0; k < 6; ++k) sqlite3_bind_double(s, 2 + k, r.values[k]);
                          });
    ok = ok && w.rows("INSERT INTO linesothers (lineid, time, companyid, lastupdate, note, fare)"
                      " VALUES (?,?,?,?,?,?)",
                      c.linesOthers.size(), [&](sqlite3_stmt* s, std::size_t i) {
                          const auto& r = c.linesOthers[i];
                          sqlite3_bind_int64(s, 1, r.lineId);
                          bindText(s, 2, r.time);
                          sqlite3_bind_int64(s, 3, r.companyId);
                          bindText(s, 4, r.lastupdate);
                          bindText(s, 5, r.note);
                          bindText(s, 6, r.fare);
                      });
    ok = ok &&
         w.rows("INSERT INTO company (id, name) VALUES (?,?)", c.companies.size(), [&](sqlite3_stmt* s, std::size_t i) {
             sqlite3_bind_int64(s, 1, c.companies[i].id);
             bindText(s, 2, c.companies[i].name);
         });
    ok = ok && w.rows("INSERT INTO astation (id, astation) VALUES (?,?)", c.astations.size(),
                      [&](sqlite3_stmt* s, std::size_t i) {
                          sqlite3_bind_int64(s, 1, c.astations[i].id);
                          bindText(s, 2, c.astations[i].astation);
                      });
    // info gets exactly one row when lastdate is set and stays empty otherwise. The row index is
    // unused because n is 1.
    if (c.lastdate)
        ok = ok && w.rows("INSERT INTO info (lastdate) VALUES (?)", 1,
                          [&](sqlite3_stmt* s, std::size_t) { bindText(s, 1, *c.lastdate); });
    // The indexes are built after all inserts, so each one is built once over the finished table
    // instead of being updated row by row.
    ok = ok && w.exec("CREATE INDEX station_id ON station (id);"
                      "CREATE INDEX lines_id ON lines (id);"
                      "CREATE INDEX lines_categoryid ON lines (categoryid);"
                      "CREATE INDEX stations_id ON stations (id);"
                      "CREATE INDEX stations_lineid ON stations (lineid);");
    // Without COMMIT, the transaction begun at the start is not completed. Either way the file
    // stays at `path`.
    ok = ok && w.exec("COMMIT;");
    // The message is copied only on failure and only when the caller passed a pointer; a null
    // `error` just skips it.
    if (!ok && error) *error = w.error();
    return ok;
}

}  // namespace kest
