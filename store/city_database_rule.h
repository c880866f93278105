#pragma once
// What makes a file a city database, in one place. The loader of core/ tests
// a schema with it before it reads a row; the installation of a downloaded
// package and the import of packages from Documents test the new file with
// it before it may replace the installed one.
//
// The loader reads the tables `station`, `lines`, `stations`, `category`,
// `walk` and `coordinate`; each of them that exists must be a real table (a
// view could make a read run without bound). Without `station`, `lines` and
// `stations` a file holds no network. A city database of the current format
// also has the table `walk` (the usable test), at least one row of `station`
// and one of `lines` with an id the loader can use (columnId: it skips the
// rows without one, so a file with none would load as a city without
// stations or lines), and a file that comes from a package must pass PRAGMA
// integrity_check too.
//
// Stateless; every call runs on the caller's thread. Files are opened
// read-only and never created.

#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kest {

class CityDatabaseRule {
public:
    // The tables the loader reads.
    static constexpr std::array<std::string_view, 6> kReadTables = {"station",  "lines", "stations",
                                                                    "category", "walk",  "coordinate"};
    // Without these the file holds no network.
    static constexpr std::array<std::string_view, 3> kNetworkTables = {"station", "lines", "stations"};
    // The table of the current format.
    static constexpr std::string_view kCurrentFormatTable = "walk";

    // The names in a database's schema, lower case: real tables, and
    // everything else (views, indexes, triggers).
    struct Schema {
        std::set<std::string> tables;
        std::set<std::string> others;
    };

    // The schema of an open database; nullopt when it cannot be read.
    static std::optional<Schema> readSchema(sqlite3* db);
    // Why the loader cannot read a network from a file of this schema; nullopt
    // when it can.
    static std::optional<std::string> loadFault(const Schema& schema);
    // Why the file is not a city database of the current format (see the top
    // of this file); nullopt when it is one. `checkIntegrity` adds PRAGMA
    // integrity_check, which reads the whole file: for new files only.
    static std::optional<std::string> fileFault(const std::filesystem::path& file, bool checkIntegrity);
    static bool isCityDatabase(const std::filesystem::path& file, bool checkIntegrity) {
        return !fileFault(file, checkIntegrity);
    }

    // The id a column of the current row holds, as the loader takes it: a
    // positive integer, stored as an integer, as a whole real or as a text
    // holding one (idText); 0 for anything else (the row is skipped).
    static long long columnId(sqlite3_stmt* statement, int column);
    // A text holding a number, as ids are compared: the number (an integer
    // when it is written as one, else a real), spaces and tabs around it
    // allowed; nullopt for anything else, hexadecimal, infinity and NaN
    // forms included.
    static std::optional<Value> idText(const std::string& text);
};

}  // namespace kest
