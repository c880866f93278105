/*
 * Checks the text helpers. Three URL escapers differ in which ASCII punctuation they keep, and
 * unescape is their inverse. The file also covers whole-text regex matching, printf and
 * Objective-C style formatting, UTF-16 length, conversion and substrings, UTF-8 repair, and small
 * string utilities. Most cases are tables walked under SCOPED_TRACE, so a failure names its input.
 */
#include "platform/foundation/text_util.h"

#include <gtest/gtest.h>

namespace kest {
namespace {

TEST(TextUtilTest, EscapingVariants) {
    struct Case {
        std::string in;
        std::string allButUnreserved;
        std::string keepingReserved;
        std::string form;
    };
    // Columns follow the rows: keepingReserved leaves the reserved punctuation and % as they are,
    // form also escapes the tilde, and every variant escapes non-ASCII bytes one by one in
    // upper-case hex, so the three bytes of 中 give three triplets.
    const Case cases[] = {
        {"abcXYZ019", "abcXYZ019", "abcXYZ019", "abcXYZ019"},
        {"-._~", "-._~", "-._~", "-._%7E"},
        {"a b", "a%20b", "a%20b", "a%20b"},
        {"k=v&x=1", "k%3Dv%26x%3D1", "k=v&x=1", "k%3Dv%26x%3D1"},
        {":/?#[]@", "%3A%2F%3F%23%5B%5D%40", ":/?#[]@", "%3A%2F%3F%23%5B%5D%40"},
        {"!$'()*+,;", "%21%24%27%28%29%2A%2B%2C%3B", "!$'()*+,;", "%21%24%27%28%29%2A%2B%2C%3B"},
        {"100%", "100%25", "100%", "100%25"},
        {"\"<>\\^`{|}", "%22%3C%3E%5C%5E%60%7B%7C%7D", "%22%3C%3E%5C%5E%60%7B%7C%7D", "%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"中", "%E4%B8%AD", "%E4%B8%AD", "%E4%B8%AD"},
        {"\n\x7f", "%0A%7F", "%0A%7F", "%0A%7F"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(escapeAllButUnreserved(c.in), c.allButUnreserved);
        EXPECT_EQ(escapeKeepingReserved(c.in), c.keepingReserved);
        EXPECT_EQ(escapeFormValue(c.in), c.form);
        // unescape must restore the input from both fully escaped outputs, so each escaper
        // round-trips.
        EXPECT_EQ(unescape(c.allButUnreserved), c.in);
        EXPECT_EQ(unescape(c.form), c.in);
    }
}

TEST(TextUtilTest, EscapeWithAllowedKeepsLettersDigitsAndTheGivenSet) {
    // Letters and digits are kept and the second argument lists further characters to keep, so
    // with "/" only the space and the colon are escaped.
    EXPECT_EQ(escapeWithAllowed("a/b c:d", "/"), "a/b%20c%3Ad");
    EXPECT_EQ(escapeWithAllowed("a/b c:d", ""), "a%2Fb%20c%3Ad");
    EXPECT_EQ(escapeWithAllowed("x y", " "), "x y");
    // Non-ASCII bytes are escaped even when listed.
    EXPECT_EQ(escapeWithAllowed("中", "中"), "%E4%B8%AD");
}

// unescape decodes only a percent sign followed by two hex digits, in either case, and leaves a
// plus sign as it is rather than turning it into a space.
TEST(TextUtilTest, UnescapeLeavesBrokenSequencesAlone) {
    EXPECT_EQ(unescape("%"), "%");
    EXPECT_EQ(unescape("%4"), "%4");
    // The broken "%zz" stays as text while the valid "%41" after it still decodes to A.
    EXPECT_EQ(unescape("%zz%41"), "%zzA");
    EXPECT_EQ(unescape("a+b"), "a+b");
    EXPECT_EQ(unescape("%e4%b8%ad"), "中");
}

// regexFullMatch holds the pattern to the whole text, so ^ and $ change nothing. Property classes
// such as \p{Han} work, a dot matches one character rather than one byte, and a pattern that does
// not compile gives false.
TEST(TextUtilTest, RegexMatchesWholeText) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    };
    const Case cases[] = {
        {"13812345678", "^1[0-9]{10}$", true},
        {"13812345678", "1[0-9]{10}", true},
        {"x13812345678", "1[0-9]{10}", false},  // whole text, not a search
        {"138123456789", "1[0-9]{10}", false},
        {"中文", "\\p{Han}+", true},  // Unicode classes
        {"中a", "\\p{Han}+", false},
        {"中文", "..", true},  // a character, not a byte
        {"abc@example.com", "[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}", true},
        {"abc", "(", false},  // bad pattern
        {"", "a*", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(regexFullMatch(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
    }
}

TEST(TextUtilTest, PrintfFormat) {
    // 1.005 is held as a double slightly below 1.005, so %.2f rounds it down to 1.00.
    EXPECT_EQ(format("%d-%s-%.2f", 7, "x", 1.005), "7-x-1.00");
    std::string longText(1000, 'z');
    // A 1000-character argument checks that long output comes back whole.
    EXPECT_EQ(format("<%s>", longText.c_str()), "<" + longText + ">");
}

// formatObjc takes typed arguments of mixed kinds. %@ prints each one as text, a bool as 1 and an
// empty Value as (null), while numeric conversions such as %d, %02x and %.1f format as printf
// would, even from a text holding a number.
TEST(TextUtilTest, FormatObjcAcceptsObjectConversions) {
    EXPECT_EQ(formatObjc("当前城市(%@)", std::string("北京")), "当前城市(北京)");
    EXPECT_EQ(formatObjc("%@?act=save&appId=%d&token=%@", "http://h/softer.php", 739206158, "<ab cd>"),
              "http://h/softer.php?act=save&appId=739206158&token=<ab cd>");
    EXPECT_EQ(formatObjc("%@ %@ %@", 3, 1.5, true), "3 1.5 1");
    EXPECT_EQ(formatObjc("%02x%02X", 10, 255u), "0aFF");
    // 2.25 is exact in binary, so %.1f meets a true tie and rounds to the even digit, giving 2.2.
    EXPECT_EQ(formatObjc("%.1f km", 2.25f), "2.2 km");
    EXPECT_EQ(formatObjc("%5d|%-3s|", 42, "a"), "   42|a  |");
    EXPECT_EQ(formatObjc("%ld %lld %lu", 1L, 2LL, 3UL), "1 2 3");
    EXPECT_EQ(formatObjc("100%%"), "100%");
    EXPECT_EQ(formatObjc("%@/%@", Value("a"), Value(2)), "a/2");
    EXPECT_EQ(formatObjc("%@", Value()), "(null)");
    // Numbers given as texts still format with numeric conversions.
    EXPECT_EQ(formatObjc("%d", std::string("12")), "12");
    // Missing arguments print nothing; extra ones are ignored.
    EXPECT_EQ(formatObjc("a%@b%dc"), "abc");
    EXPECT_EQ(formatObjc("x", 1, 2), "x");
    // A dangling or unknown conversion stays as it is.
    EXPECT_EQ(formatObjc("50%", 1), "50%");
    EXPECT_EQ(formatObjc("%k", 1), "%k");
}

// Lengths are counted in UTF-16 code units: each Chinese character is one unit, and the four-byte
// sequence after 'a' is a surrogate pair of two, giving 3.
TEST(TextUtilTest, Utf16Measures) {
    struct Case {
        std::string utf8;
        std::size_t units;
    };
    const Case cases[] = {{"", 0}, {"abc", 3}, {"中文", 2}, {"a\xF0\x9F\x98\x80", 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(utf16Length(c.utf8), c.units) << c.utf8;
        std::u16string u = utf8ToUtf16(c.utf8);
        EXPECT_EQ(u.size(), c.units);
        EXPECT_EQ(utf16ToUtf8(u), c.utf8);
    }
    // An invalid UTF-8 byte or a lone surrogate becomes the replacement character in either
    // direction.
    EXPECT_EQ(utf8ToUtf16("\xff"), u"\uFFFD");
    EXPECT_EQ(utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
    // utf16Substr takes a start and an optional length in UTF-16 units. Start 1 with length 2
    // gives the second and third characters, no length runs to the end, and a start past the end
    // gives an empty text.
    EXPECT_EQ(utf16Substr("北京西站", 1, 2), "京西");
    EXPECT_EQ(utf16Substr("北京西站", 2), "西站");
    EXPECT_EQ(utf16Substr("abc", 5, 1), "");
    // On a 20-unit ASCII text, start 8 with length 8 gives characters 8 through 15.
    EXPECT_EQ(utf16Substr("0123456789abcdef0123", 8, 8), "89abcdef");
}

// In these rows each byte that cannot be decoded gets its own replacement character, so a
// three-byte surrogate gives three. The embedded NUL passes through because the strings carry
// their length.
TEST(TextUtilTest, ValidUtf8ReplacesInvalidSequences) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"abc 站名 \xf0\x9f\x9a\x8c \xef\xbf\xbd", "abc 站名 \xf0\x9f\x9a\x8c \xef\xbf\xbd"},  // valid: unchanged
        {"\xff\xfe", "\xef\xbf\xbd\xef\xbf\xbd"},                                              // stray bytes
        {"南\xe4\xb8", "南\xef\xbf\xbd\xef\xbf\xbd"},                                          // cut at the end
        {"\xe4\xb8"
         "a",
         "\xef\xbf\xbd\xef\xbf\xbd"
         "a"},                                                                     // cut before another character
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                                  // overlong form
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},                  // a surrogate
        {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // above U+10FFFF
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(validUtf8(c.in), c.out) << c.in;
}

TEST(TextUtilTest, SmallHelpers) {
    EXPECT_EQ(trim("  a b \t\r\n"), "a b");
    EXPECT_EQ(trim(" \n "), "");
    // split keeps empty fields, returns one empty field for empty input and accepts a separator of
    // several characters.
    EXPECT_EQ(split("a,,b", ","), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(split("", ","), (std::vector<std::string>{""}));
    EXPECT_EQ(split("1|2|", "|"), (std::vector<std::string>{"1", "2", ""}));
    EXPECT_EQ(split("a<>b", "<>"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(join({"a", "b", "c"}, ", "), "a, b, c");
    EXPECT_EQ(join({}, ","), "");
    EXPECT_EQ(join(split("x-y-z", "-"), "-"), "x-y-z");
    EXPECT_TRUE(startsWith("Line/1路", "Line/"));
    EXPECT_FALSE(startsWith("Li", "Line/"));
    EXPECT_TRUE(endsWith("a.bus", ".bus"));
    EXPECT_FALSE(endsWith("bus", ".bus"));
    EXPECT_TRUE(contains("a:b", ":"));
    EXPECT_FALSE(contains("ab", ":"));
    EXPECT_EQ(replaceAll("a:b:c", ":", ""), "abc");
    // replaceAll does not rescan what it inserted, so "aaa" with a to aa gives six a's, and an
    // empty search text leaves the input unchanged.
    EXPECT_EQ(replaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
    // Case mapping changes ASCII letters only; the Chinese character passes through.
    EXPECT_EQ(toLower("AbC中"), "abc中");
    EXPECT_EQ(toUpper("AbC中"), "ABC中");
}

}  // namespace
}  // namespace kest
