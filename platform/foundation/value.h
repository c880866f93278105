#pragma once
// Dynamic values: the JSON-like dictionaries, lists, numbers and texts that the
// app passes around (service replies, user defaults, settings), plus the loose
// conversions the app uses to read them.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace kest {

// A dynamic value. Objects keep their keys in insertion order.
using Value = nlohmann::ordered_json;

// Loose conversions of a value.
//   number  -> the number (truncated toward zero for the integer forms,
//              saturated at the limits of the result type)
//   bool    -> 0 / 1
//   text    -> the text conversions below
//   others  -> 0 / false
int intValue(const Value& v);
long long longLongValue(const Value& v);
float floatValue(const Value& v);
double doubleValue(const Value& v);
bool boolValue(const Value& v);
// Text of a value: a text as is; an integer in decimal; a real number in its
// shortest exact form without a trailing ".0" for whole numbers ("2", "1.5");
// a bool as "1" / "0"; null as ""; arrays and objects as compact JSON.
std::string stringValue(const Value& v);

// Loose conversions of a text: leading white space is skipped, then the
// leading number is read ("12abc" -> 12, "3.9" -> 3 for the integer forms,
// " -1.5e2x" -> -150.0); no leading number gives 0. Integers saturate.
int intValue(std::string_view text);
long long longLongValue(std::string_view text);
float floatValue(std::string_view text);
double doubleValue(std::string_view text);
// True when, after white space, an optional sign and leading zeros, the text
// starts with Y, y, T, t or a digit 1-9 ("YES", "true", "1", "007").
bool boolValue(std::string_view text);

// Overloads so that texts given as std::string or literals pick the text rules.
inline int intValue(const std::string& t) { return intValue(std::string_view(t)); }
inline int intValue(const char* t) { return intValue(std::string_view(t ? t : "")); }
inline long long longLongValue(const std::string& t) { return longLongValue(std::string_view(t)); }
inline long long longLongValue(const char* t) { return longLongValue(std::string_view(t ? t : "")); }
inline float floatValue(const std::string& t) { return floatValue(std::string_view(t)); }
inline float floatValue(const char* t) { return floatValue(std::string_view(t ? t : "")); }
inline double doubleValue(const std::string& t) { return doubleValue(std::string_view(t)); }
inline double doubleValue(const char* t) { return doubleValue(std::string_view(t ? t : "")); }
inline bool boolValue(const std::string& t) { return boolValue(std::string_view(t)); }
inline bool boolValue(const char* t) { return boolValue(std::string_view(t ? t : "")); }

// Shortest text that reads back as exactly the same double ("0.1", "2", "1e+300").
std::string numberText(double d);

// Deepest nesting of arrays and objects that parseJson accepts. Texts from
// outside (service replies, files) may nest without end; everything that
// walks a value recursively (dumping, copying, redacting) relies on this bound.
inline constexpr std::size_t kMaxJsonDepth = 256;

// True when the arrays and objects of a JSON text nest at most `maxDepth`
// levels deep. A cheap scan of the text (brackets inside strings do not
// count) that builds nothing; it says nothing about the text's validity.
bool jsonNestingWithin(std::string_view text, std::size_t maxDepth = kMaxJsonDepth);

// Parses JSON text. Returns nullopt for anything that is not one complete JSON
// value (empty text, trailing garbage, invalid UTF-8, nesting deeper than
// kMaxJsonDepth ...). Never throws; the depth is checked before any value is
// built.
std::optional<Value> parseJson(std::string_view text);

// Compact (indent < 0) or indented JSON text. Invalid UTF-8 in texts is
// replaced by U+FFFD instead of throwing.
std::string dumpJson(const Value& v, int indent = -1);

// Member access that never throws: the member `key` of an object, or a shared
// null value when `v` is not an object or has no such member.
const Value& member(const Value& v, std::string_view key);
// Element access that never throws: a shared null value when out of range.
const Value& element(const Value& v, std::size_t index);

}  // namespace kest
