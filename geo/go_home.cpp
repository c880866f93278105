/*
 * Keeps the saved go-home places in a SQLite table through SQLiteControl. getAll opens the store
 * and, when the table has no rows, seeds one unset row per title in getPlaceName order. It then
 * turns every row into a GoHome. writeToFile opens the store again and updates the row whose title
 * matches. Coordinates travel as text: degrees writes them and singlePrecision reads them back.
 */
#include "geo/go_home.h"

#include "core/sqlite_control.h"

#include <charconv>
#include <cstdio>

namespace kest {

namespace {

// A stored coordinate text read as a single-precision number, then widened.
double singlePrecision(const std::string& text) {
    // An unparsable or out-of-range text (for example "" or "abc") leaves `parsed` at 0, so such a
    // coordinate reads as 0.
    float parsed = 0;
    const char* begin = text.data();
    while (begin != text.data() + text.size() && *begin == ' ') ++begin;
    // from_chars accepts neither leading spaces nor a '+', so both are skipped first, and only one
    // '+'.
    if (begin != text.data() + text.size() && *begin == '+') ++begin;
    std::from_chars(begin, text.data() + text.size(), parsed);
    return static_cast<double>(parsed);
}

std::string degrees(double value) {
    char text[64];
    // "%f" writes six decimals, so 0 is stored as "0.000000" rather than the seeded "0", and
    // 23.1234567 becomes "23.123457".
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

// Binds `db` to the store, made again from its template when damaged.
void openStore(SQLiteControl& db) {
    db.initStoreWithName(GoHome::kDatabaseName, GoHome::kTableName, {"title", "address", "lat", "lng"});
}

}  // namespace

std::vector<std::string> GoHome::getPlaceName() { return {"家", "公司", "学校", "其他"}; }

std::vector<GoHome> GoHome::getAll() {
    SQLiteControl db;
    openStore(db);
    std::vector<GoHome> places;
    const auto counted =
        db.selectWithTable(kTableName, std::nullopt, std::nullopt, std::string("count(*) as homeCount"));
    if (!counted) return places;  // the file cannot be opened
    int count = 0;
    if (!counted->empty()) count = intValue(counted->front().value("homeCount", Value()));
    // Seeding happens only at zero rows, so a table with fewer than four rows keeps its gaps.
    if (count == 0) {
        for (const std::string& title : getPlaceName())
            db.insertWithTable(kTableName, Value{{"title", title}, {"address", ""}, {"lat", "0"}, {"lng", "0"}});
    }
    const auto rows = db.selectWithTable(kTableName);
    if (!rows) return places;
    for (const Value& row : *rows) {
        GoHome place;
        place.title = stringValue(row.value("title", Value()));
        place.address = stringValue(row.value("address", Value()));
        place.coord = Coordinate{singlePrecision(stringValue(row.value("lat", Value()))),
                                 singlePrecision(stringValue(row.value("lng", Value())))};
        places.push_back(std::move(place));
    }
    return places;
}

void GoHome::writeToFile() const {
    SQLiteControl db;
    openStore(db);
    db.updateWithTable(kTableName,
                       Value{{"title", title},
                             {"address", address},
                             {"lat", degrees(coord.latitude)},
                             {"lng", degrees(coord.longitude)}},
                       SqlCondition("title = ?", {Value(title)}));
}

}  // namespace kest
