/*
 * Implements the loose conversions and JSON helpers declared in value.h. The text conversions
 * share two private scanners. leadingInteger builds an unsigned magnitude digit by digit and
 * checks for overflow. leadingReal finds where a decimal number ends by hand, then lets
 * std::from_chars convert that span. The Value overloads switch on the JSON type and pass texts to
 * the text forms, so a stored "12abc" reads as 12. parseJson first bounds the nesting with a plain
 * text scan, then parses with exceptions turned off.
 */
#include "platform/foundation/value.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kest {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view skipSpace(std::string_view t) {
    std::size_t i = 0;
    while (i < t.size() && isSpace(t[i])) ++i;
    return t.substr(i);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

template <typename I>
I saturate(double d) {
    // NaN maps to 0 because no integer stands for it. The tests use >= and <= because a limit
    // converted to double can round outward. For example, LLONG_MAX becomes 2^63, which would
    // itself be out of range for the cast below.
    if (std::isnan(d)) return 0;
    if (d >= static_cast<double>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    if (d <= static_cast<double>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    return static_cast<I>(d);  // truncates toward zero
}

template <typename I>
I saturate(long long v) {
    if (v > static_cast<long long>(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    if (v < static_cast<long long>(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    return static_cast<I>(v);
}

// Skips an optional "+" or "-" at t[i]; true for "-".
bool takeSign(std::string_view t, std::size_t& i) {
    // Only one sign is taken, so "+-5" reads as 0.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) return t[i++] == '-';
    return false;
}

// Leading integer of a text, saturated to the long long range.
long long leadingInteger(std::string_view text) {
    std::string_view t = skipSpace(text);
    std::size_t i = 0;
    bool negative = takeSign(t, i);
    unsigned long long magnitude = 0;
    bool overflow = false;
    // The limit is one larger for negatives. So "-9223372036854775808" reaches LLONG_MIN exactly,
    // while the same digits without the sign saturate to LLONG_MAX.
    const unsigned long long limit = negative
                                         ? static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + 1ULL
                                         : static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    for (; i < t.size() && isDigit(t[i]); ++i) {
        unsigned digit = static_cast<unsigned>(t[i] - '0');
        // The test magnitude > (limit - digit) / 10 is the same as magnitude * 10 + digit > limit,
        // but it cannot wrap the unsigned arithmetic. Once it trips, the remaining digits are
        // still consumed but ignored.
        if (overflow || magnitude > (limit - digit) / 10) {
            overflow = true;
            continue;
        }
        magnitude = magnitude * 10 + digit;
    }
    if (overflow) magnitude = limit;
    if (negative) {
        // A magnitude of 2^63 cannot be negated as a long long, so the minimum is returned
        // directly.
        if (magnitude == static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + 1ULL)
            return std::numeric_limits<long long>::min();
        return -static_cast<long long>(magnitude);
    }
    return static_cast<long long>(magnitude);
}

// Leading decimal real number of a text ("-1.5e2x" -> -150); 0 when none.
double leadingReal(std::string_view text) {
    std::string_view t = skipSpace(text);
    std::size_t i = 0;
    bool negative = takeSign(t, i);
    std::size_t start = i;
    std::size_t digits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) ++i, ++digits;
    }
    if (digits == 0) return 0.0;
    std::size_t end = i;
    // An exponent is taken only when digits follow it. So "2e" and "2e+" read as 2, and "-1.5e2x"
    // reads as -150.
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-')) ++j;
        if (j < t.size() && isDigit(t[j])) {
            while (j < t.size() && isDigit(t[j])) ++j;
            end = j;
        }
    }
    double result = 0.0;
    // from_chars rejects a leading '+', so it starts after the sign that was already consumed, and
    // the sign is applied at the end.
    auto r = std::from_chars(t.data() + start, t.data() + end, result);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small: decide by the exponent's sign.
        std::string_view num = t.substr(start, end - start);
        std::size_t e = num.find_first_of("eE");
        // from_chars reports out of range for both overflow and underflow. A '-' right after the
        // exponent marker means the value is too small. So "1e-400" gives 0, "1e400" gives +inf,
        // and "-1e400" gives -inf.
        bool tiny = e != std::string_view::npos && e + 1 < num.size() && num[e + 1] == '-';
        result = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (r.ec != std::errc()) {
        return 0.0;
    }
    return negative ? -result : result;
}

}  // namespace

int intValue(std::string_view text) { return saturate<int>(leadingInteger(text)); }
long long longLongValue(std::string_view text) { return leadingInteger(text); }
float floatValue(std::string_view text) { return static_cast<float>(leadingReal(text)); }
double doubleValue(std::string_view text) { return leadingReal(text); }

bool boolValue(std::string_view text) {
    std::string_view t = skipSpace(text);
    std::size_t i = 0;
    takeSign(t, i);
    while (i < t.size() && t[i] == '0') ++i;
    if (i >= t.size()) return false;
    char c = t[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

long long longLongValue(const Value& v) {
    switch (v.type()) {
        case Value::value_t::number_integer: return v.get<std::int64_t>();
        case Value::value_t::number_unsigned: {
            auto u = v.get<std::uint64_t>();
            // Unsigned values above LLONG_MAX saturate rather than wrap to negative.
            return u > static_cast<std::uint64_t>(std::numeric_limits<long long>::max())
                       ? std::numeric_limits<long long>::max()
                       : static_cast<long long>(u);
        }
        case Value::value_t::number_float: return saturate<long long>(v.get<double>());
        case Value::value_t::boolean: return v.get<bool>() ? 1 : 0;
        case Value::value_t::string: return longLongValue(std::string_view(v.get_ref<const std::string&>()));
        default: return 0;
    }
}

int intValue(const Value& v) {
    if (v.is_number_float()) return saturate<int>(v.get<double>());
    return saturate<int>(longLongValue(v));
}

double doubleValue(const Value& v) {
    switch (v.type()) {
        case Value::value_t::number_integer: return static_cast<double>(v.get<std::int64_t>());
        case Value::value_t::number_unsigned: return static_cast<double>(v.get<std::uint64_t>());
        case Value::value_t::number_float: return v.get<double>();
        case Value::value_t::boolean: return v.get<bool>() ? 1.0 : 0.0;
        case Value::value_t::string: return doubleValue(std::string_view(v.get_ref<const std::string&>()));
        default: return 0.0;
    }
}

float floatValue(const Value& v) { return static_cast<float>(doubleValue(v)); }

bool boolValue(const Value& v) {
    switch (v.type()) {
        case Value::value_t::boolean: return v.get<bool>();
        case Value::value_t::number_integer: return v.get<std::int64_t>() != 0;
        case Value::value_t::number_unsigned: return v.get<std::uint64_t>() != 0;
        case Value::value_t::number_float: return v.get<double>() != 0.0;
        case Value::value_t::string: return boolValue(std::string_view(v.get_ref<const std::string&>()));
        default: return false;
    }
}

std::string numberText(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    // -0.0 compares equal to 0.0, so it also prints as "0".
    if (d == 0.0) return "0";
    // Whole numbers under 1e15 in magnitude go through long long, so they print as plain digits
    // with no fraction or exponent: 2.0 gives "2". Everything else uses the shortest round-trip
    // form from to_chars.
    if (std::trunc(d) == d && std::fabs(d) < 1e15) {
        return std::to_string(static_cast<long long>(d));
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

std::string stringValue(const Value& v) {
    switch (v.type()) {
        case Value::value_t::string: return v.get<std::string>();
        case Value::value_t::number_integer: return std::to_string(v.get<std::int64_t>());
        case Value::value_t::number_unsigned: return std::to_string(v.get<std::uint64_t>());
        case Value::value_t::number_float: return numberText(v.get<double>());
        case Value::value_t::boolean: return v.get<bool>() ? "1" : "0";
        case Value::value_t::null: return "";
        default: return dumpJson(v);
    }
}

bool jsonNestingWithin(std::string_view text, std::size_t maxDepth) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // The character after a backslash is skipped. So in the string "a\"[" the escaped
            // quote does not close the string, and the '[' is not counted.
            if (c == '\\')
                ++i;  // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                // With maxDepth 1, "[[1]]" fails at the second '['.
                if (++depth > maxDepth) return false;
                break;
            case ']':
            case '}':
                // Unmatched closers never take depth below zero. Whether the brackets actually
                // balance is left to the parser.
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return true;
}

std::optional<Value> parseJson(std::string_view text) {
    // The cheap depth scan runs first, so a deeply nested text is rejected before the recursive
    // parser builds anything.
    if (!jsonNestingWithin(text)) return std::nullopt;
    // With allow_exceptions false, a parse error yields a discarded value instead of throwing.
    // That value is tested on the next line.
    Value v = Value::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (v.is_discarded()) return std::nullopt;
    return v;
}

// error_handler_t::replace substitutes invalid UTF-8 instead of throwing during the dump.
std::string dumpJson(const Value& v, int indent) { return v.dump(indent, ' ', false, Value::error_handler_t::replace); }

const Value& member(const Value& v, std::string_view key) {
    // A function-local static null lets misses return a reference. It lives for the whole program.
    static const Value null;
    if (!v.is_object()) return null;
    auto it = v.find(key);
    return it == v.end() ? null : *it;
}

const Value& element(const Value& v, std::size_t index) {
    static const Value null;
    if (!v.is_array() || index >= v.size()) return null;
    return v[index];
}

}  // namespace kest
