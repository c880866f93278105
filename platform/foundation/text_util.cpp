/*
 * Provides percent-escaping, ICU regular expression matching, printf-style formatting and
 * UTF-8/UTF-16 conversion over byte strings. Every escape function runs escapeBytes with its own
 * predicate of bytes to keep, and unescape decodes the %XX they produce. formatArgs parses each
 * conversion spec itself and converts its FormatArg through the argAs helpers. It then rebuilds a
 * one-conversion format string and hands it to vsnprintf through formatOne. The UTF routines share
 * decodeUtf8 and appendUtf8, so invalid input becomes U+FFFD the same way when converting,
 * cleaning and counting.
 */
#include "platform/foundation/text_util.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace kest {

namespace {

const char kHex[] = "0123456789ABCDEF";

bool isAsciiAlnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Keeps each byte for which keep(c) is true and writes every other byte as %XX with upper-case
// hex, so byte 0xE9 becomes "%E9".
template <typename Keep>
std::string escapeBytes(std::string_view s, Keep keep) {
    std::string out;
    out.reserve(s.size() * 3 / 2 + 4);
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (keep(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Decodes one code point from UTF-8 at s[i]; advances i. Invalid -> U+FFFD, one byte.
char32_t decodeUtf8(std::string_view s, std::size_t& i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t n = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // The lead byte gives the length n, its payload bits and min, the smallest code point that
    // needs n bytes. Continuation bytes 0x80-0xBF and leads 0xF8-0xFF fall to the else branch.
    if ((b0 & 0xE0) == 0xC0)
        n = 2, cp = b0 & 0x1F, min = 0x80;
    else if ((b0 & 0xF0) == 0xE0)
        n = 3, cp = b0 & 0x0F, min = 0x800;
    else if ((b0 & 0xF8) == 0xF0)
        n = 4, cp = b0 & 0x07, min = 0x10000;
    else {
        ++i;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the text costs only its lead byte, so the bytes after it
    // are decoded on their own.
    if (i + n > s.size()) {
        ++i;
        return 0xFFFD;
    }
    for (std::size_t k = 1; k < n; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        // Each continuation byte adds six payload bits. For E2 82 AC: cp starts at 2, then (2 <<
        // 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below min 0x80), values past U+10FFFF and
    // surrogate values. Each costs one byte and yields one U+FFFD.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += n;
    return cp;
}

// Writes cp as one to four bytes, chosen by the thresholds 0x80, 0x800 and 0x10000. Every caller
// here passes values up to U+10FFFF.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Formats into a 256-byte stack buffer first. vsnprintf reports the full length, so only longer
// results need a second pass into a string of exactly that size.
std::string vformat(const char* fmt, va_list ap) {
    va_list copy;
    // The first pass consumes a copy, so ap is still unread for the second vsnprintf call.
    va_copy(copy, ap);
    char small[256];
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof small) return std::string(small, static_cast<std::size_t>(n));
    // The extra byte is room for vsnprintf's terminating NUL, which the resize cuts off again.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, ap);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The conversion is taken as a C string: va_start must not name a reference parameter.
std::string formatOne(const char* conversion, ...) {
    va_list ap;
    va_start(ap, conversion);
    std::string s = vformat(conversion, ap);
    va_end(ap);
    return s;
}

// Reads any argument as a signed integer for %d, %c, widths and precisions. Reals are truncated
// toward zero, text is parsed by longLongValue, and a pointer gives its address value.
long long argAsSigned(const FormatArg& a) {
    switch (a.kind()) {
        case FormatArg::Kind::Signed: return a.i();
        case FormatArg::Kind::Unsigned: return static_cast<long long>(a.u());
        case FormatArg::Kind::Real: return static_cast<long long>(a.d());
        case FormatArg::Kind::Text: return longLongValue(std::string_view(a.s()));
        case FormatArg::Kind::Pointer: return static_cast<long long>(reinterpret_cast<std::uintptr_t>(a.p()));
    }
    return 0;
}

// A pointer has no numeric reading and formats as 0 in real conversions.
double argAsReal(const FormatArg& a) {
    switch (a.kind()) {
        case FormatArg::Kind::Signed: return static_cast<double>(a.i());
        case FormatArg::Kind::Unsigned: return static_cast<double>(a.u());
        case FormatArg::Kind::Real: return a.d();
        case FormatArg::Kind::Text: return doubleValue(std::string_view(a.s()));
        case FormatArg::Kind::Pointer: return 0.0;
    }
    return 0.0;
}

// Gives the text that %@ and %s print: integers in decimal, reals through numberText and pointers
// as %p shows them.
std::string argAsText(const FormatArg& a) {
    switch (a.kind()) {
        case FormatArg::Kind::Signed: return std::to_string(a.i());
        case FormatArg::Kind::Unsigned: return std::to_string(a.u());
        case FormatArg::Kind::Real: return numberText(a.d());
        case FormatArg::Kind::Text: return a.s();
        case FormatArg::Kind::Pointer: return formatOne("%p", a.p());
    }
    return {};
}

}  // namespace

// For example "a b/c" becomes "a%20b%2Fc".
std::string escapeAllButUnreserved(std::string_view s) {
    return escapeBytes(s,
                       [](unsigned char c) { return isAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~'; });
}

std::string escapeKeepingReserved(std::string_view s) {
    // Keeping '%' leaves existing escapes as they are, so "%20" stays "%20" rather than becoming
    // "%2520".
    static const std::string_view kept = "-._~:/?#[]@!$&'()*+,;=%";
    return escapeBytes(s, [](unsigned char c) {
        return isAsciiAlnum(c) || (c < 0x80 && kept.find(static_cast<char>(c)) != std::string_view::npos);
    });
}

std::string escapeWithAllowed(std::string_view s, std::string_view allowed) {
    return escapeBytes(s, [allowed](unsigned char c) {
        // Bytes from 0x80 up are escaped even if `allowed` lists them, so non-ASCII bytes are
        // always escaped.
        return isAsciiAlnum(c) || (c < 0x80 && allowed.find(static_cast<char>(c)) != std::string_view::npos);
    });
}

std::string escapeFormValue(std::string_view s) { return escapeWithAllowed(s, "-_."); }

std::string unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Both hex digits must lie inside the text: a final "%4" or "%G1" is copied literally,
        // while "%41" decodes to 'A'.
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hexDigit(s[i + 1]);
            int lo = hexDigit(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                // Any byte value may result, including NUL and bytes that are not valid UTF-8 on
                // their own.
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// Compiles the pattern on every call. matches() requires the whole text to match. A failure in
// compiling, in building the matcher or in matching gives false.
bool regexFullMatch(std::string_view text, std::string_view pattern) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString p =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    // compile and matcher return objects the caller owns, and the unique_ptrs delete them on every
    // return path.
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(p, 0, status));
    if (U_FAILURE(status) || !compiled) return false;
    icu::UnicodeString t =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(t, status));
    if (U_FAILURE(status) || !matcher) return false;
    UBool ok = matcher->matches(status);
    return U_SUCCESS(status) && ok;
}

std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string s = vformat(fmt, ap);
    va_end(ap);
    return s;
}

// s_ is set from stringValue for every value, but only the Text kind reads it. Null, strings,
// arrays and objects stay Text, while numbers and booleans switch kind below.
FormatArg::FormatArg(const Value& v) : kind_(Kind::Text), s_(v.is_null() ? "(null)" : stringValue(v)) {
    // Unsigned integers are sent to the Unsigned branch, so they are read with get<unsigned long
    // long> rather than as signed.
    if (v.is_number_integer() && !v.is_number_unsigned()) {
        kind_ = Kind::Signed;
        i_ = v.get<long long>();
    } else if (v.is_number_unsigned()) {
        kind_ = Kind::Unsigned;
        u_ = v.get<unsigned long long>();
    } else if (v.is_number_float()) {
        kind_ = Kind::Real;
        d_ = v.get<double>();
    } else if (v.is_boolean()) {
        kind_ = Kind::Signed;
        i_ = v.get<bool>() ? 1 : 0;
    }
}

// Walks fmt once and copies plain bytes. At each '%' it parses flags, width, precision and length
// modifiers, then formats one argument. Example: "%05.1f" with 3.14159 builds head "%05.1" and
// prints "003.1".
std::string formatArgs(std::string_view fmt, std::initializer_list<FormatArg> args) {
    std::string out;
    auto next = args.begin();
    // Hands out arguments in order, one for each '*' and each conversion. After the last one it
    // returns null, which every caller treats as a missing argument.
    auto take = [&]() -> const FormatArg* { return next == args.end() ? nullptr : &*next++; };
    std::size_t i = 0;
    while (i < fmt.size()) {
        char c = fmt[i];
        if (c != '%') {
            out.push_back(c);
            ++i;
            continue;
        }
        std::size_t start = i++;
        std::string flags;
        while (i < fmt.size() && std::string_view("-+ #0'").find(fmt[i]) != std::string_view::npos)
            flags.push_back(fmt[i++]);
        std::string width;
        if (i < fmt.size() && fmt[i] == '*') {
            ++i;
            const FormatArg* w = take();
            // A '*' width takes the next argument as a number and writes it into head as digits,
            // so "%*d" with 4 and 7 gives "   7". A missing argument becomes 0.
            width = std::to_string(w ? argAsSigned(*w) : 0);
        } else {
            while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') width.push_back(fmt[i++]);
        }
        std::string precision;
        if (i < fmt.size() && fmt[i] == '.') {
            precision.push_back(fmt[i++]);
            if (i < fmt.size() && fmt[i] == '*') {
                ++i;
                const FormatArg* pr = take();
                precision += std::to_string(pr ? argAsSigned(*pr) : 0);
            } else {
                while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') precision.push_back(fmt[i++]);
            }
        }
        while (i < fmt.size() && std::string_view("hlLqjzt").find(fmt[i]) != std::string_view::npos) ++i;
        // Length modifiers were skipped above because each case appends its own. A spec cut off by
        // the end of fmt is copied as it stands.
        if (i >= fmt.size()) {
            out.append(fmt.substr(start));
            break;
        }
        char conv = fmt[i++];
        // head is the spec without its length modifiers and conversion character. Each case below
        // appends what its converted argument type needs.
        std::string head = "%" + flags + width + precision;
        // %% takes no argument, and any flags or width between the two '%' are dropped.
        if (conv == '%') {
            out.push_back('%');
            continue;
        }
        const FormatArg* a = nullptr;
        switch (conv) {
            case '@':
                if ((a = take())) out += argAsText(*a);
                break;
            case 'd':
            case 'i':
                if ((a = take())) out += formatOne((head + "lld").c_str(), argAsSigned(*a));
                break;
            case 'u':
            case 'x':
            case 'X':
            case 'o':
                if ((a = take()))
                    out += formatOne((head + "ll" + conv).c_str(), static_cast<unsigned long long>(argAsSigned(*a)));
                break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                // Integer and text arguments are converted to double first, so "%.1f" with 2
                // prints 2.0.
                if ((a = take())) out += formatOne((head + conv).c_str(), argAsReal(*a));
                break;
            case 'c':
                if ((a = take())) out += formatOne((head + 'c').c_str(), static_cast<int>(argAsSigned(*a)));
                break;
            case 's':
                // The text is passed as a C string, so it ends at its first NUL byte.
                if ((a = take())) out += formatOne((head + 's').c_str(), argAsText(*a).c_str());
                break;
            case 'p':
                if ((a = take()))
                    out += formatOne((head + 'p').c_str(), a->kind() == FormatArg::Kind::Pointer ? a->p() : nullptr);
                break;
            // An unknown conversion character is copied with its whole spec and uses no argument,
            // so "%k" prints "%k".
            default: out.append(fmt.substr(start, i - start)); break;
        }
    }
    return out;
}

std::u16string utf8ToUtf16(std::string_view s) {
    std::u16string out;
    // One unit per byte is always enough, because a sequence of k bytes yields at most k units.
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t cp = decodeUtf8(s, i);
        // Code points from U+10000 are split into a surrogate pair. U+1F600 minus 0x10000 is
        // 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view s) {
    std::string out;
    // Three bytes per unit is enough: a single unit needs at most three, and a pair of two units
    // needs four.
    out.reserve(s.size() * 3);
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t u = s[i];
        // A high surrogate followed by a low one combines into one code point. Any other
        // surrogate, such as a high one at the end, becomes U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

std::string validUtf8(std::string_view s) {
    // Valid sequences decode to their code point and encode back to the same bytes.
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) appendUtf8(out, decodeUtf8(s, i));
    return out;
}

// Counts the units utf8ToUtf16 would emit without building the string: two for code points from
// U+10000, one for anything else, including each U+FFFD.
std::size_t utf16Length(std::string_view s) {
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < s.size()) n += decodeUtf8(s, i) >= 0x10000 ? 2 : 1;
    return n;
}

// Converts to UTF-16 so pos and len count the same units as utf16Length, and substr clamps len to
// the end. A cut through a surrogate pair leaves an unpaired half, which comes back as U+FFFD.
std::string utf16Substr(std::string_view s, std::size_t pos, std::size_t len) {
    std::u16string u = utf8ToUtf16(s);
    // A pos at or past the end gives an empty text instead of letting substr throw.
    if (pos >= u.size()) return {};
    return utf16ToUtf8(std::u16string_view(u).substr(pos, len));
}

// Only the six ASCII white space bytes are trimmed; non-ASCII spaces stay.
std::string trim(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && isAsciiSpace(s[b])) ++b;
    while (e > b && isAsciiSpace(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// Each separator found ends one piece, so n separators give n + 1 pieces: "a,b," split at ","
// gives a, b and an empty last piece.
std::vector<std::string> split(std::string_view s, std::string_view sep) {
    std::vector<std::string> parts;
    if (sep.empty()) {
        parts.emplace_back(s);
        return parts;
    }
    std::size_t start = 0;
    while (true) {
        std::size_t at = s.find(sep, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(s.substr(start));
            return parts;
        }
        parts.emplace_back(s.substr(start, at - start));
        // The search resumes after the whole separator, so matches never overlap: "aaa" split at
        // "aa" gives "" and "a".
        start = at + sep.size();
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out.append(sep);
        out.append(parts[i]);
    }
    return out;
}

// substr clamps to the text's length, so a prefix longer than s just compares unequal.
bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The size check must come first, because s.size() - suffix.size() would wrap around for a longer
// suffix.
bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    // An empty `from` would match at every position without advancing `start`, so the text is
    // returned unchanged instead.
    if (from.empty()) return std::string(s);
    std::string out;
    std::size_t start = 0;
    while (true) {
        std::size_t at = s.find(from, start);
        if (at == std::string_view::npos) break;
        out.append(s.substr(start, at - start));
        out.append(to);
        // Matches are found left to right without overlap, and inserted text is never searched
        // again, so replacing "a" with "aa" in "aa" gives "aaaa".
        start = at + from.size();
    }
    out.append(s.substr(start));
    return out;
}

// Works byte by byte, so non-ASCII letters in UTF-8 are left unchanged.
std::string toLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string toUpper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace kest
