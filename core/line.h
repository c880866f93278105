/*
 * Holds one line of a city database as plain fields; initWithLineName fills every field from its
 * arguments except lineId.
 */
#pragma once
// One line of a city database with its details.

#include <cstdint>
#include <string>

namespace kest {

class Line {
public:
    Line() = default;
    static Line initWithLineName(std::string name, std::string time, std::int32_t categoryId, std::int32_t companyId,
                                 std::int32_t type, std::string note, std::string fare, std::int32_t number) {
        Line l;
        l.lineName = std::move(name);
        l.time = std::move(time);
        l.categoryId = categoryId;
        l.companyId = companyId;
        l.type = type;
        l.note = std::move(note);
        l.fare = std::move(fare);
        l.number = number;
        return l;
    }

    // Not set by initWithLineName, so a line built there keeps id 0 until the caller assigns one.
    std::int32_t lineId = 0;
    std::int32_t categoryId = 0;
    std::int32_t companyId = 0;
    std::int32_t type = 0;
    std::int32_t number = 0;
    std::string lineName;
    std::string time;
    std::string note;
    std::string fare;
};

}  // namespace kest
