#pragma once
// Text helpers: percent-escaping, Unicode regular expressions, printf-style
// formatting (also with "%@"), UTF-16 measures and small string utilities.
// All texts are UTF-8 unless said otherwise.

#include "platform/foundation/value.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kest {

// ---- Percent-escaping (upper-case hex digits, over the text's bytes) ----

// Escapes every byte but the RFC 3986 unreserved characters A-Z a-z 0-9 - . _ ~
std::string escapeAllButUnreserved(std::string_view s);
// Escapes what may not stand in a URL (controls, space, " < > \ ^ ` { | },
// DEL and every non-ASCII byte) and keeps the unreserved characters, the
// reserved delimiters : / ? # [ ] @ ! $ & ' ( ) * + , ; = and "%".
std::string escapeKeepingReserved(std::string_view s);
// Keeps ASCII letters and digits and the characters of `allowed`; escapes
// every other byte.
std::string escapeWithAllowed(std::string_view s, std::string_view allowed);
// Form-field value escaping: keeps ASCII letters, digits, "-", "_" and ".".
std::string escapeFormValue(std::string_view s);
// Decodes every valid %XX; anything else (a lone "%", bad digits) stays as it is.
// "+" is left alone.
std::string unescape(std::string_view s);

// ---- Regular expressions ----

// True when the whole text matches the ICU regular expression `pattern`.
// A pattern that does not compile gives false.
bool regexFullMatch(std::string_view text, std::string_view pattern);

// ---- Formatting ----

// printf-style formatting into a std::string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// One argument of formatObjc.
class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Real, Text, Pointer };
    template <typename T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
    FormatArg(T v) : kind_(Kind::Signed), i_(v) {}
    template <typename T,
              std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>, int> = 0>
    FormatArg(T v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(bool v) : kind_(Kind::Signed), i_(v ? 1 : 0) {}
    FormatArg(float v) : kind_(Kind::Real), d_(v) {}
    FormatArg(double v) : kind_(Kind::Real), d_(v) {}
    FormatArg(const char* v) : kind_(Kind::Text), s_(v ? v : "(null)") {}
    FormatArg(const std::string& v) : kind_(Kind::Text), s_(v) {}
    FormatArg(std::string_view v) : kind_(Kind::Text), s_(v) {}
    // A value formats as stringValue(v) ("(null)" for null).
    FormatArg(const Value& v);
    FormatArg(const void* p) : kind_(Kind::Pointer), p_(p) {}

    Kind kind() const { return kind_; }
    long long i() const { return i_; }
    unsigned long long u() const { return u_; }
    double d() const { return d_; }
    const std::string& s() const { return s_; }
    const void* p() const { return p_; }

private:
    Kind kind_;
    long long i_ = 0;
    unsigned long long u_ = 0;
    double d_ = 0;
    std::string s_;
    const void* p_ = nullptr;
};

// Formats with printf conversions (flags, width, precision and length
// modifiers as in printf: %d %ld %lld %u %x %02x %f %.1f %g %s %c %p %%)
// plus "%@", which prints any argument as text (numbers plainly: 3, 1.5).
// Arguments are converted to what each conversion asks for; a missing
// argument prints nothing, extra arguments are ignored.
std::string formatArgs(std::string_view fmt, std::initializer_list<FormatArg> args);
template <typename... A>
std::string formatObjc(std::string_view fmt, const A&... args) {
    return formatArgs(fmt, {FormatArg(args)...});
}

// ---- UTF-8 / UTF-16 ----

// Invalid UTF-8 bytes become U+FFFD.
std::u16string utf8ToUtf16(std::string_view s);
// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view s);
// The text with every invalid UTF-8 sequence (stray or truncated bytes,
// overlong forms, surrogates, code points above U+10FFFF) replaced by U+FFFD,
// one for each of its bytes, as utf8ToUtf16 and utf16Length count them; a
// valid text comes back unchanged.
std::string validUtf8(std::string_view s);
// Number of UTF-16 code units of a UTF-8 text (the length the UI counts in).
std::size_t utf16Length(std::string_view s);
// The part of a UTF-8 text from UTF-16 index `pos`, `len` units long
// (clamped to the text's end).
std::string utf16Substr(std::string_view s, std::size_t pos, std::size_t len = std::u16string::npos);

// ---- Small helpers ----

// Removes leading and trailing ASCII white space and newlines.
std::string trim(std::string_view s);
// Splits at every occurrence of `sep`; empty pieces are kept ("a,,b" -> a,"",b;
// "" -> one empty piece). An empty `sep` gives the whole text as one piece.
std::vector<std::string> split(std::string_view s, std::string_view sep);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
bool contains(std::string_view s, std::string_view part);
// Replaces every occurrence of `from` (non-empty) with `to`.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);
// ASCII case mapping; other bytes unchanged.
std::string toLower(std::string_view s);
std::string toUpper(std::string_view s);

}  // namespace kest
