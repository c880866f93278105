#pragma once
// The hidden text a suggestion row of the transfer and station tabs carries:
// fields separated by "|", numbered from 0 — kind, id, latitude × 100000,
// longitude × 100000 and, in the server form, the item's code.
//
// Writers produce one of five forms; the reader takes whatever fields are
// present and leaves the others at their defaults (kind 0, id 0, point 0,
// empty code). Kind 1 or more is a server place with an id and a point.
// Pure functions of their arguments, safe on any thread.

#include "platform/foundation/value.h"

#include <string>

namespace kest {

struct SuggestionPayload {
    static constexpr const char* kEmpty = "0|0|0|0";

    int kind = 0;
    int id = 0;
    float latitude = 0;   // degrees
    float longitude = 0;  // degrees
    std::string code;

    // "0|0|0|0": a row without a point.
    static std::string empty() { return kEmpty; }
    // "0|0|%f|%f": a station with a point (degrees in, 1/100000 degree written).
    static std::string station(double latitude, double longitude);
    // "%d|%d|%f|%f": a history entry; kind 1 when the place id is 1 or more.
    static std::string history(int positionId, float latitude, float longitude);
    // "%@|%@|%@|%@": a server place of the station tab ("tp", "mid", "bwd", "bjd").
    static std::string stationTabPlace(const Value& item);
    // "%@|%@|%@|%@|%@": any server item of the transfer tab: "tp", "mid",
    // "yzhan" or "bwd", "xzhan" or "bjd", "code" or "".
    static std::string serverItem(const Value& item);

    // Reads a payload text (any of the forms above).
    static SuggestionPayload parse(const std::string& text);

    bool isPlace() const { return kind >= 1; }
};

}  // namespace kest
