/*
 * Tests the conversions around the JSON value type Value. They cover reading numbers and bools
 * from texts and Values, the shortest exact text for a number, and JSON parsing that gives an
 * empty optional instead of throwing. They also cover a nesting bound checked before parsing,
 * UTF-8 repair on dump, and member and element lookups that give null on a miss.
 */
#include "platform/foundation/value.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace kest {
namespace {

// One row per text, with what each conversion should give for it.
struct TextCase {
    const char* text;
    int asInt;
    long long asLongLong;
    double asDouble;
    bool asBool;
};

TEST(ValueTest, TextConversionsReadTheLeadingNumber) {
    // After leading white space, conversions read an optional sign and the digits that follow, and
    // ignore the rest. The integer readers stop at the decimal point, so "3.9" gives 3, while
    // doubleValue also reads the fraction and exponent: "-1.5e2x" gives -150. There is no hex, so
    // "0x1A" reads as 0.
    const TextCase cases[] = {
        {"12abc", 12, 12, 12.0, true},
        {"  42", 42, 42, 42.0, true},
        {"-7", -7, -7, -7.0, true},
        {"+5x", 5, 5, 5.0, true},
        {"3.9", 3, 3, 3.9, true},
        {" -1.5e2x", -1, -1, -150.0, true},
        {".5", 0, 0, 0.5, false},
        {"abc", 0, 0, 0.0, false},
        {"", 0, 0, 0.0, false},
        {"YES", 0, 0, 0.0, true},
        {"yes", 0, 0, 0.0, true},
        {"true", 0, 0, 0.0, true},
        {"NO", 0, 0, 0.0, false},
        {"false", 0, 0, 0.0, false},
        {"0", 0, 0, 0.0, false},
        {"007", 7, 7, 7.0, true},
        {"-0", 0, 0, 0.0, false},
        {"0x1A", 0, 0, 0.0, false},
        {"1e", 1, 1, 1.0, true},
        {"99999999999", INT_MAX, 99999999999LL, 99999999999.0, true},
        {"-99999999999", INT_MIN, -99999999999LL, -99999999999.0, true},
        {"99999999999999999999", INT_MAX, LLONG_MAX, 1e20, true},
    };
    // boolValue is true for YES, yes or true, and otherwise only when the leading integer is
    // nonzero, so ".5" and "-0" are false.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(intValue(c.text), c.asInt);
        EXPECT_EQ(longLongValue(c.text), c.asLongLong);
        EXPECT_DOUBLE_EQ(doubleValue(c.text), c.asDouble);
        EXPECT_FLOAT_EQ(floatValue(c.text), static_cast<float>(c.asDouble));
        EXPECT_EQ(boolValue(c.text), c.asBool);
        // A std::string and a Value holding the text read the same way.
        EXPECT_EQ(intValue(std::string(c.text)), c.asInt);
        EXPECT_EQ(intValue(Value(c.text)), c.asInt);
        EXPECT_EQ(boolValue(Value(c.text)), c.asBool);
    }
}

// By kind: doubles truncate toward zero as ints and bools read as 1 and 0. Null, arrays and
// objects give zero and false. stringValue prints numbers in their shortest form, containers as
// compact JSON and null as an empty text, and numbers beyond int clamp to INT_MAX.
TEST(ValueTest, ValueConversionsByKind) {
    struct Case {
        Value v;
        int asInt;
        double asDouble;
        bool asBool;
        const char* asText;
    };
    const Case cases[] = {
        {Value(12), 12, 12.0, true, "12"},
        {Value(-3), -3, -3.0, true, "-3"},
        {Value(2.75), 2, 2.75, true, "2.75"},
        {Value(-2.75), -2, -2.75, true, "-2.75"},
        {Value(2.0), 2, 2.0, true, "2"},
        {Value(0.1), 0, 0.1, true, "0.1"},
        {Value(0.0), 0, 0.0, false, "0"},
        {Value(true), 1, 1.0, true, "1"},
        {Value(false), 0, 0.0, false, "0"},
        {Value("8"), 8, 8.0, true, "8"},
        {Value(nullptr), 0, 0.0, false, ""},
        {Value::array({1, 2}), 0, 0.0, false, "[1,2]"},
        {Value{{"a", 1}}, 0, 0.0, false, "{\"a\":1}"},
        {Value(1e300), INT_MAX, 1e300, true, "1e+300"},
        {Value(18446744073709551615ULL), INT_MAX, 18446744073709551615.0, true, "18446744073709551615"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v.dump());
        EXPECT_EQ(intValue(c.v), c.asInt);
        EXPECT_DOUBLE_EQ(doubleValue(c.v), c.asDouble);
        EXPECT_EQ(boolValue(c.v), c.asBool);
        EXPECT_EQ(stringValue(c.v), c.asText);
    }
    // longLongValue clamps at both ends: the largest unsigned 64-bit value gives LLONG_MAX and
    // -1e30 gives LLONG_MIN.
    EXPECT_EQ(longLongValue(Value(18446744073709551615ULL)), LLONG_MAX);
    EXPECT_EQ(longLongValue(Value(-1e30)), LLONG_MIN);
}

// numberText gives a text that parses back to exactly the same double, and whole numbers get no
// fraction.
TEST(ValueTest, NumberTextIsShortestExact) {
    for (double d : {0.1, 1.0 / 3.0, 123456.789, -2.5e-7, 6.02214076e23}) {
        std::string text = numberText(d);
        EXPECT_EQ(std::stod(text), d) << text;
    }
    EXPECT_EQ(numberText(3.0), "3");
    EXPECT_EQ(numberText(-40.0), "-40");
    EXPECT_EQ(numberText(0.5), "0.5");
}

TEST(ValueTest, ParseJsonRejectsInvalidTextWithoutThrowing) {
    auto ok = parseJson(R"({"b":1,"a":[true,"x"]})");
    ASSERT_TRUE(ok.has_value());
    // Key order is kept.
    EXPECT_EQ(ok->begin().key(), "b");
    // Dumping is compact, with no spaces, and keeps the parsed key order.
    EXPECT_EQ(dumpJson(*ok), R"({"b":1,"a":[true,"x"]})");
    // Each bad text, whether empty, cut short, followed by trailing text or not UTF-8, gives an
    // empty optional.
    for (const char* bad : {"", "{", "{\"a\":}", "[1,2", "nul", "{} trailing", "\xff\xfe"}) {
        EXPECT_FALSE(parseJson(bad).has_value()) << bad;
    }
}

// "{"a":{"a":...1...}}" nested `depth` objects deep.
std::string nestedObjects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
    text += "1";
    return text + std::string(depth, '}');
}

// jsonNestingWithin counts bracket depth without parsing. It ignores brackets inside strings,
// including after an escaped quote, and must agree with parseJson on every case. Exactly
// kMaxJsonDepth levels pass and one more fails, the 100000-level inputs are refused, and wide but
// shallow input passes.
TEST(ValueTest, NestingDeeperThanTheBoundIsRefusedBeforeParsing) {
    const std::string bracketsInString = "[\"" + std::string(1000, '[') + "\"]";
    std::string siblings = "[[]";
    for (int i = 0; i < 5000; ++i) siblings += ",[]";
    siblings += "]";
    const std::string escapedQuote = "[\"\\\"" + std::string(1000, '{') + "\"]";  // ["\"{{{..."]
    struct Case {
        std::string name;
        std::string text;
        bool parses;
    };
    const Case cases[] = {
        {"arrays at the bound", std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']'), true},
        {"arrays past the bound", std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'), false},
        {"objects at the bound", nestedObjects(kMaxJsonDepth), true},
        {"objects past the bound", nestedObjects(kMaxJsonDepth + 1), false},
        {"100000 arrays", std::string(100000, '[') + std::string(100000, ']'), false},
        {"100000 unclosed objects", std::string(100000, '{'), false},
        {"brackets inside a string", bracketsInString, true},
        {"an escaped quote does not end the string", escapedQuote, true},
        {"many shallow siblings", siblings, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseJson(c.text).has_value(), c.parses) << c.name;
        EXPECT_EQ(jsonNestingWithin(c.text), c.parses) << c.name;
    }
    // The bound can be given: [[1]] is two levels deep, so it passes at 2 and fails at 1. Text
    // that is not JSON passes the depth check and is left to the parser.
    EXPECT_TRUE(jsonNestingWithin("[[1]]", 2));
    EXPECT_FALSE(jsonNestingWithin("[[1]]", 1));
    EXPECT_TRUE(jsonNestingWithin("not json at all"));
}

TEST(ValueTest, DumpReplacesInvalidUtf8) {
    // The stray byte comes out in the dump as the replacement character.
    Value v = std::string("a\xff");
    EXPECT_EQ(dumpJson(v), "\"a\xEF\xBF\xBD\"");
}

// member and element give null for a missing key, an index past the end or a Value of the wrong
// kind.
TEST(ValueTest, MemberAndElementNeverThrow) {
    Value v = {{"list", {10, 20}}, {"name", "x"}};
    EXPECT_EQ(member(v, "name"), "x");
    EXPECT_TRUE(member(v, "missing").is_null());
    EXPECT_TRUE(member(Value(3), "name").is_null());
    EXPECT_EQ(element(member(v, "list"), 1), 20);
    EXPECT_TRUE(element(member(v, "list"), 2).is_null());
    EXPECT_TRUE(element(v, 0).is_null());
}

}  // namespace
}  // namespace kest
