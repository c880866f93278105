/*
 * Builds SQLite files that differ from what the city loader expects: fixed untyped schemas,
 * endless views, and a seeded generator that writes a fresh random city on each call. writeNext
 * first picks the kind of file. For a city, it draws every cell as an SQL literal through
 * idLiteral, numberLiteral, positionLiteral and nameLiteral, lets table damage each table, and
 * writes the joined SQL with writeSqlDatabase; some files are then cut short. nameLiteral records
 * each drawn name in names_, which writeNext resets first, so names() describes only the last
 * file. Every choice comes from rng_, so one seed repeats the same files with the same standard
 * library.
 */
#include "tests/core/malformed_city_db.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <fstream>

namespace kest {

// The same six tables and column lists that writeNext writes, so both produce databases of one
// shape.
const char* const kUntypedCitySchema = "CREATE TABLE station (id, name, pinyin);"
                                       "CREATE TABLE lines (id, name, categoryid, isshow);"
                                       "CREATE TABLE stations (id, stationid, lineid, pm1, pm2, pm3);"
                                       "CREATE TABLE category (id, name, ismetro);"
                                       "CREATE TABLE walk (stationid, anotherid);"
                                       "CREATE TABLE coordinate (stationsid, x1, y1, x2, y2, x3, y3);";

// The recursive CTE has no end condition, so reading all of station never finishes; walk exists
// and is empty, and coordinate is absent.
const char* const kEndlessStationView =
    "CREATE VIEW station AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
    "SELECT i AS id, 'S' || i AS name, 'S' AS pinyin FROM n;"
    "CREATE TABLE lines (id, name, categoryid, isshow); CREATE TABLE stations (id, stationid, lineid, pm1, pm2, pm3);"
    "CREATE TABLE category (id, name, ismetro); CREATE TABLE walk (stationid, anotherid);";
// One real station, and a walk view that pairs station 1 with 1, 2, 3 and onwards without end;
// category and coordinate are absent.
const char* const kEndlessWalkView =
    "CREATE TABLE station (id, name, pinyin); INSERT INTO station VALUES (1, 'S1', 'S');"
    "CREATE TABLE lines (id, name, categoryid, isshow); CREATE TABLE stations (id, stationid, lineid, pm1, pm2, pm3);"
    "CREATE VIEW walk AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) "
    "SELECT 1 AS stationid, i AS anotherid FROM n;";

std::filesystem::path writeSqlDatabase(const std::filesystem::path& path, const std::string& sql) {
    std::error_code ec;
    // Any old file is removed first, so the schema is created fresh rather than added to an
    // existing database; the error_code overload keeps a missing file from throwing.
    std::filesystem::remove(path, ec);
    sqlite3* db = nullptr;
    // sqlite3_open may hand back a connection even when it fails, so it is closed before
    // returning; the path is returned on both paths.
    if (sqlite3_open(path.string().c_str(), &db) != SQLITE_OK) {
        ADD_FAILURE() << "cannot create " << path;
        sqlite3_close(db);
        return path;
    }
    char* error = nullptr;
    // No journal and no syncing: a test file only needs to be complete once closed.
    const std::string all = "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;" + sql + ";COMMIT;";
    // sqlite3_exec stops at the first failing statement; the failure carries SQLite's message and
    // the whole sql for tracing.
    if (sqlite3_exec(db, all.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        ADD_FAILURE() << "cannot write " << path << ": " << (error ? error : "?") << "\n" << sql;
    }
    // error stays null when no message was set, and sqlite3_free accepts null.
    sqlite3_free(error);
    sqlite3_close(db);
    return path;
}

// A hex blob cast to text keeps every byte, including invalid UTF-8, quotes and newlines, without
// any escaping. For example, "S1" gives CAST(X'5331' AS TEXT).
std::string sqlText(const std::string& bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "CAST(X'";
    for (unsigned char c : bytes) {
        // High nibble first: the byte 0xE4 writes E, then 4.
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out + "' AS TEXT)";
}

MalformedCityGenerator::MalformedCityGenerator(unsigned seed) : rng_(seed) {}

int MalformedCityGenerator::pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
// True for exactly percent of the 100 outcomes, so 0 is never and 100 always.
bool MalformedCityGenerator::chance(int percent) { return pick(1, 100) <= percent; }

// An id in one of the forms a damaged database may hold it in.
std::string MalformedCityGenerator::idLiteral(long long id) {
    const std::string n = std::to_string(id);
    // Of twenty outcomes, 11 to 19 (nine of twenty) write the plain number; each other case writes
    // one damaged form. For id 6, case 0 gives '6' and case 2 gives 6.0.
    switch (pick(0, 19)) {
        case 0:
        case 1: return "'" + n + "'";
        case 2: return n + ".0";
        case 3: return "-" + n;
        case 4: return "'-" + n + "'";
        case 5: return "NULL";
        case 6: return "'x" + n + "'";
        case 7: return "0";
        case 8: return "' " + n + " '";
        // Cases 9 and 10 draw again, so each of their four forms comes one time in forty.
        case 9: return chance(50) ? "9223372036854775807" : "'99999999999999999999'";
        case 10: return chance(50) ? "X'0102'" : "1.5";
        default: return n;
    }
}

// A stop position or flag.
std::string MalformedCityGenerator::numberLiteral(long long value) {
    // Sixteen outcomes: seven damaged forms, and nine that write the plain value.
    switch (pick(0, 15)) {
        case 0: return "'" + std::to_string(value) + "'";
        case 1: return "NULL";
        case 2: return "-" + std::to_string(value);
        case 3: return "2147483647";
        case 4: return "1e300";
        case 5: return "'junk'";
        case 6: return "-9223372036854775808";
        default: return std::to_string(value);
    }
}

// A coordinate value (1e-5 degree).
std::string MalformedCityGenerator::positionLiteral(double value) {
    char buf[64];
    // %.0f prints the rounded value with no exponent or decimal point, so the plain form is an
    // integer literal.
    std::snprintf(buf, sizeof buf, "%.0f", value);
    switch (pick(0, 13)) {
        case 0: return std::string("'") + buf + "'";
        case 1: return "NULL";
        case 2: return "1e308";
        case 3: return "-1e308";
        case 4: return "'abc'";
        case 5: return "0";
        case 6: return "-5";
        default: return buf;
    }
}

// A station name: mostly plain, sometimes repeated, empty, NULL, with
// quotes and backslashes, or bytes that are no UTF-8.
std::string MalformedCityGenerator::nameLiteral(int index) {
    std::string name;
    // Twenty outcomes, twelve of them the plain name S followed by the index; case 4 gives the
    // same text as the plain name for index 1.
    switch (pick(0, 19)) {
        case 0:
            name = "\xff\xfe"
                   "S" +
                   std::to_string(index);
            break;
        case 1: name = "S" + std::to_string(index) + "\xe4\xb8"; break;  // cut in the middle of a character
        case 2:
            name = "\xc0\xaf"
                   "S" +
                   std::to_string(index);
            break;  // overlong form
        case 3: name = "S\"" + std::to_string(index) + "\\"; break;
        case 4: name = "S1"; break;  // a repeated name
        // Returns before names_ is updated, so a NULL name is never listed in names().
        case 5: return "NULL";
        case 6: name = ""; break;
        case 7: name = "站\n\t" + std::to_string(index); break;
        default: name = "S" + std::to_string(index); break;
    }
    // Recorded as raw bytes before the hex conversion, so names() gives the same bytes the
    // database holds.
    names_.push_back(name);
    return sqlText(name);
}

// One table in a random state: whole, without one of its columns, with an
// extra column, missing, or a view over its rows (which the loader refuses).
std::string MalformedCityGenerator::table(const char* name, const std::vector<const char*>& columns,
                                          const std::vector<std::vector<std::string>>& rows, std::string& what) {
    // Copies, because a dropped or added column changes both the column list and every row.
    std::vector<const char*> cols = columns;
    std::vector<std::vector<std::string>> data = rows;
    // One draw picks the table's state: 0–3 missing, 4–6 one column dropped, 7–8 an extra column,
    // 9–10 a view when there are rows, and the rest whole.
    const int state = pick(0, 99);
    if (state < 4) {
        what += std::string(" no-") + name;
        return "";
    }
    if (state < 7) {
        // The dropped index is uniform over the columns, and each row loses the value at that same
        // index, so rows still fit the column list.
        const auto drop = static_cast<std::size_t>(pick(0, static_cast<int>(cols.size()) - 1));
        what += std::string(" ") + name + "-without-" + cols[drop];
        cols.erase(cols.begin() + static_cast<std::ptrdiff_t>(drop));
        for (auto& r : data) r.erase(r.begin() + static_cast<std::ptrdiff_t>(drop));
    } else if (state < 9) {
        what += std::string(" ") + name + "-extra-column";
        cols.push_back("extra");
        for (auto& r : data) r.push_back("'more'");
    }
    std::string head;
    for (std::size_t c = 0; c < cols.size(); ++c) head += (c ? ", " : "") + std::string(cols[c]);
    std::string values;
    for (const auto& r : data) {
        std::string row;
        for (std::size_t c = 0; c < r.size(); ++c) row += (c ? ", " : "") + r[c];
        // values becomes "(a, b), (c, d)", the list form used both by INSERT and by the VALUES
        // subquery of a view.
        values += (values.empty() ? "(" : ", (") + row + ")";
    }
    if (state >= 9 && state < 11 && !data.empty()) {
        what += std::string(" ") + name + "-view";
        std::string select;
        for (std::size_t c = 0; c < cols.size(); ++c)
            select += (c ? ", " : "") + std::string("column") + std::to_string(c + 1) + " AS " + cols[c];
        return std::string("CREATE VIEW ") + name + " AS SELECT " + select + " FROM (VALUES " + values + ");";
    }
    std::string sql = std::string("CREATE TABLE ") + name + " (" + head + ");";
    // A table with no rows gets only its CREATE TABLE, since an INSERT needs at least one value
    // list.
    if (!data.empty()) sql += std::string("INSERT INTO ") + name + " VALUES " + values + ";";
    return sql;
}

std::string MalformedCityGenerator::writeNext(const std::filesystem::path& path) {
    // names_ starts with "nowhere" and the empty text, before any station name is drawn.
    names_.clear();
    names_.push_back("nowhere");
    names_.push_back("");
    std::error_code ec;
    std::filesystem::remove(path, ec);
    const int kind = pick(0, 99);
    // Kinds: 0–2 an empty file, 3–5 random bytes, 6–11 a city cut short afterwards, 12–99 a whole
    // city.
    if (kind < 3) {
        std::ofstream(path, std::ios::binary).flush();
        return "empty file";
    }
    if (kind < 6) {
        std::ofstream out(path, std::ios::binary);
        const int size = pick(1, 3000);
        for (int i = 0; i < size; ++i) out.put(static_cast<char>(pick(0, 255)));
        return "no database";
    }

    std::string what = "city";
    // Zero stations or zero lines can be drawn, giving tables with no rows.
    const int stations = pick(0, 12);
    const int lines = pick(0, 4);
    std::vector<std::vector<std::string>> stationRows, lineRows, stopRows, categoryRows, walkRows, positionRows;
    for (int s = 1; s <= stations; ++s) {
        // Station ids are multiples of 3 (3, 6, up to 36), so stop and walk rows multiply by 3 the
        // same way to name existing stations.
        stationRows.push_back({idLiteral(s * 3), nameLiteral(s), chance(10) ? "NULL" : "'S'"});
        // The copy repeats the same literals, so it has the same id and name; names_ holds that
        // name once.
        if (chance(8)) stationRows.push_back(stationRows.back());  // a repeated row
    }
    categoryRows.push_back({idLiteral(1), "'公交线路'", numberLiteral(0)});
    categoryRows.push_back({idLiteral(2), "'地铁线路'", numberLiteral(1)});
    int stopId = 0;
    for (int l = 1; l <= lines; ++l) {
        // Line ids are multiples of 7; the name may end in a byte that is no UTF-8, and the
        // category id is drawn from 1 to 3 although only categories 1 and 2 are written.
        lineRows.push_back({idLiteral(l * 7), sqlText("L" + std::to_string(l) + (chance(10) ? "\xff" : "")),
                            idLiteral(pick(1, 3)), numberLiteral(chance(15) ? 1 : 0)});
        const int length = pick(1, 8);
        for (int k = 1; k <= length; ++k) {
            // Mostly existing stations; now and then one that is not there.
            const long long station = chance(10) ? 1000 + k : pick(1, std::max(stations, 1)) * 3;
            const long long line = chance(5) ? 999 : l * 7;
            // stopId runs on across all lines, so stop ids differ before idLiteral damages them.
            ++stopId;
            // pm1 counts up from 1 and pm2 down to 1. With length 3, stop 1 gets 1 and 3, and stop
            // 3 gets 3 and 1; pm3 is k or 0.
            stopRows.push_back({idLiteral(stopId), idLiteral(station), idLiteral(line), numberLiteral(k),
                                numberLiteral(length - k + 1), numberLiteral(chance(30) ? k : 0)});
            // About six stops in ten get a coordinate row, keyed by the stop id.
            if (chance(60)) {
                positionRows.push_back({idLiteral(stopId), positionLiteral(12100000 + k * 100),
                                        positionLiteral(3100000 + k * 100), positionLiteral(0), positionLiteral(0),
                                        positionLiteral(12000000), positionLiteral(3000000)});
            }
        }
    }
    // One walk per station; its target is an existing station or, one time in ten, 2000, which no
    // multiple of 3 equals.
    for (int w = 0; w < stations; ++w) {
        walkRows.push_back({idLiteral(pick(1, std::max(stations, 1)) * 3),
                            idLiteral(chance(10) ? 2000 : pick(1, std::max(stations, 1)) * 3)});
    }

    std::string sql;
    // A missing table adds an empty string, so it simply does not appear in the file.
    sql += table("station", {"id", "name", "pinyin"}, stationRows, what);
    sql += table("lines", {"id", "name", "categoryid", "isshow"}, lineRows, what);
    sql += table("stations", {"id", "stationid", "lineid", "pm1", "pm2", "pm3"}, stopRows, what);
    sql += table("category", {"id", "name", "ismetro"}, categoryRows, what);
    sql += table("walk", {"stationid", "anotherid"}, walkRows, what);
    sql += table("coordinate", {"stationsid", "x1", "y1", "x2", "y2", "x3", "y3"}, positionRows, what);
    writeSqlDatabase(path, sql);

    // keep is below the file size, so a truncated file always loses at least its last byte; a keep
    // of 0 leaves an empty file.
    if (kind < 12) {
        const auto size = std::filesystem::file_size(path, ec);
        if (!ec && size > 0) {
            const auto keep = static_cast<std::uintmax_t>(pick(0, static_cast<int>(size) - 1));
            std::filesystem::resize_file(path, keep, ec);
            what += " truncated to " + std::to_string(keep);
        }
    }
    return what;
}

}  // namespace kest
