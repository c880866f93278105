/*
 * Builds and reads the "|"-separated suggestion payload texts. The writers scale degrees by kScale
 * and print them with %f, and they copy server fields as text through field and fieldOr, which
 * turn a missing value into "0". parse splits the text back and divides the points by the same
 * scale, so a written point reads back as a float.
 */
#include "query/suggestion_payload.h"

#include "platform/foundation/text_util.h"

namespace kest {

namespace {

constexpr double kScale = 100000.0;

// The text of a server value; a missing one reads as 0.
std::string field(const Value& item, const char* key) {
    const Value& v = member(item, key);
    return v.is_null() ? std::string("0") : stringValue(v);
}

// The first of two keys the item holds, as text.
std::string fieldOr(const Value& item, const char* key, const char* fallback) {
    // Only the presence of key is checked. A present key wins even when fallback is also present,
    // and when neither is present the result is "0".
    return member(item, key).is_null() ? field(item, fallback) : field(item, key);
}

}  // namespace

std::string SuggestionPayload::station(double latitude, double longitude) {
    // Example: latitude 39.9 is written as "3990000.000000"; parse divides it back by kScale.
    return format("0|0|%f|%f", latitude * kScale, longitude * kScale);
}

std::string SuggestionPayload::history(int positionId, float latitude, float longitude) {
    // Any positionId of 0 or less gives kind 0, but the id is still printed as given.
    return format("%d|%d|%f|%f", positionId >= 1 ? 1 : 0, positionId, double(latitude) * kScale,
                  double(longitude) * kScale);
}

std::string SuggestionPayload::stationTabPlace(const Value& item) {
    return field(item, "tp") + "|" + field(item, "mid") + "|" + field(item, "bwd") + "|" + field(item, "bjd");
}

std::string SuggestionPayload::serverItem(const Value& item) {
    const Value& code = member(item, "code");
    // A missing code gives an empty fifth field rather than "0", and parse reads it back as an
    // empty code.
    return field(item, "tp") + "|" + field(item, "mid") + "|" + fieldOr(item, "yzhan", "bwd") + "|" +
           fieldOr(item, "xzhan", "bjd") + "|" + (code.is_null() ? std::string() : stringValue(code));
}

SuggestionPayload SuggestionPayload::parse(const std::string& text) {
    SuggestionPayload p;
    const std::vector<std::string> parts = split(text, "|");
    // Each field is read only if it is present, so "0|0|0|0" or a shorter text leaves the rest at
    // the defaults. The point fields go through doubleValue because the writers print them with
    // decimals.
    if (parts.size() > 0) p.kind = intValue(parts[0]);
    if (parts.size() > 1) p.id = intValue(parts[1]);
    if (parts.size() > 2) p.latitude = float(doubleValue(parts[2]) / kScale);
    if (parts.size() > 3) p.longitude = float(doubleValue(parts[3]) / kScale);
    if (parts.size() > 4) p.code = parts[4];
    return p;
}

}  // namespace kest
