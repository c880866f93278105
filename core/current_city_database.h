#pragma once
// Selects on the current city's database (the application object's eCity, in
// the folder named by the user default "DBFiles"). A missing file gives
// nullopt and is never created.

#include "core/sqlite_control.h"

#include <optional>
#include <string>

namespace kest {

class CurrentCityDatabase {
public:
    static std::optional<SqlRows> selectValue(const std::string& table, const std::optional<SqlCondition>& situation,
                                              const std::optional<std::string>& order,
                                              const std::optional<std::string>& column);
    // The first row's value under `key`, or nullopt.
    static std::optional<Value> firstValue(const std::optional<SqlRows>& rows, const char* key);
};

}  // namespace kest
