#pragma once
// Selects on the installed city databases: Caches/<folder>/<pinyin>, the
// folder being the user default "DBFiles". A missing file gives nullopt and is
// never created (binding to a missing file would create it empty).

#include "core/sqlite_control.h"

#include <optional>
#include <string>

namespace kest {

class CurrentCityDatabase {
public:
    // The folder of the city databases under Caches (the user default
    // "DBFiles", "DBFiles" while that holds nothing).
    static std::string folder();
    // Binds `sqlite` to the installed database of `pinyin`; false (nothing
    // bound, nothing created) when the pinyin is empty or the file is missing.
    static bool bind(SQLiteControl& sqlite, const std::string& pinyin);

    // A typed select on the current city's database (the application
    // object's eCity).
    static std::optional<SqlRows> selectValue(const std::string& table, const std::optional<SqlCondition>& situation,
                                              const std::optional<std::string>& order,
                                              const std::optional<std::string>& column);
    // The first row's value under `key`, or nullopt.
    static std::optional<Value> firstValue(const std::optional<SqlRows>& rows, const char* key);
    // An id argument as the statements compare it: a number, or a text
    // holding a number, as that number; nullopt for anything else (no row
    // can match it).
    static std::optional<Value> idArgument(const Value& id);
};

}  // namespace kest
