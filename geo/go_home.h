#pragma once
// One saved place of the go-home feature and the small store that keeps the
// four of them: "家", "公司", "学校" and "其他".
//
// The store is the SQLite file "gohome" (no extension) at the top of the
// Caches folder, copied from the resource template of that name when it is
// missing. A store that is damaged (not a whole database with that table
// and its four columns, a folder or a link in its place) is moved aside and
// made again from the template, so the four places come back unset. Its table `gohome` holds one row per place, every
// column a text: `title` (the row's key), `address` ("" while the place is unset), `lat` and `lng` (degrees written
// "%f"; "0" while unset).
//
// Every call opens the file, runs its statements and closes it again;
// nothing is cached. Values are bound to the statements, so an address is
// stored exactly as given. Main thread (any single thread will do).

#include "platform/map/coordinate.h"

#include <string>
#include <vector>

namespace kest {

class GoHome {
public:
    static constexpr const char* kDatabaseName = "gohome";
    static constexpr const char* kTableName = "gohome";

    std::string title;    // one of getPlaceName()
    std::string address;  // empty while the place is unset
    Coordinate coord;     // latitude, longitude in degrees; 0, 0 while unset

    // The four titles, in their fixed order.
    static std::vector<std::string> getPlaceName();

    // Every row of the table, in table order. An empty table first receives
    // one unset row per title (and only an empty one: a table holding rows
    // is never topped up). Coordinates are read back in single precision, so
    // a stored 23.123456 comes back as 23.123455047607422. A file that
    // cannot be opened, or a missing table, gives an empty list.
    static std::vector<GoHome> getAll();

    // Updates the row titled like this record with its title, address and
    // coordinate. A title matching no row changes nothing; failures are
    // logged by the access layer and not reported.
    void writeToFile() const;
};

}  // namespace kest
