/*
 * Reads the saved go-home places from the `gohome` table. On first use it creates the table, and
 * fills an empty table with the four default titles before reading it back, ordered by id.
 */
#include "location/go_home.h"

#include "core/sqlite_control.h"

namespace kest {

std::vector<GoHome> GoHome::getAll() {
    SQLiteControl db;
    db.initDatabaseWithName(kDatabaseName);
    db.executeSql(
        "create table if not exists gohome (id integer primary key autoincrement, title text, address text, "
        "latitude real, longitude real)");
    auto rows = db.selectValueWithTable("gohome", std::nullopt, std::string("id"));
    // Seeding happens only when the select succeeded and returned no rows. A failed select
    // (nullopt) skips seeding, and the function returns an empty vector.
    if (rows && rows->empty()) {
        for (const char* title : {"家", "公司", "学校", "其他"})
            db.insertWithTable("gohome", Value{{"title", title}, {"address", ""}, {"latitude", 0}, {"longitude", 0}});
        rows = db.selectValueWithTable("gohome", std::nullopt, std::string("id"));
    }
    std::vector<GoHome> places;
    if (!rows) return places;
    for (const Value& row : *rows) {
        GoHome place;
        place.title = stringValue(row.value("title", Value()));
        place.address = stringValue(row.value("address", Value()));
        place.coord = Coordinate{doubleValue(row.value("latitude", Value())), doubleValue(row.value("longitude", Value()))};
        places.push_back(std::move(place));
    }
    return places;
}

}  // namespace kest
