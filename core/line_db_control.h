#pragma once
// Line facts read from the current city's database. Ids are the database's own.

#include "core/sqlite_control.h"

#include <optional>
#include <string>
#include <vector>

namespace kest {

class LineDBControl {
public:
    // The largest line id; 0 when there are no lines.
    static int getMaxLineId();
    // Every category row in id order (also logged); nullopt when the
    // database cannot be opened.
    static std::optional<SqlRows> getLineCategoriesList();
    // The first metro category's row ({"id": ...}); nullopt when none.
    static std::optional<Value> getMetroCategoryId();
    // The ids of the lines of every metro category ("ismetro = 1"), in
    // category id order and then line id order, each once; empty when
    // there are none or the database cannot be read.
    static std::vector<long long> getMetroIdsByCategoryIds();
    // {"red", "green", "blue", "alpha", "shortname", "namered", "namegreen",
    // "nameblue", "namealpha"} of a line; nullopt when none. Ids may be
    // numbers or texts holding digits.
    static std::optional<Value> getLineColorsWithLineId(const Value& lineId);
    static std::optional<std::string> getCompanyNameWithCompanyId(const Value& companyId);
    // The line's service times; "" when none.
    static std::string getTerminalTimeWithLineId(const Value& lineId);
    // The largest id of the lines of that name; 0 when none.
    static int getOriginalLineIdFromSqlWithName(const std::string& lineName);
};

}  // namespace kest
