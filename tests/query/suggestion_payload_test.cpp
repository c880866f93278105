/*
 * Checks SuggestionPayload's pipe-separated text in both directions. It covers the string each
 * builder writes, then how parse reads whole, short, empty and unreadable strings, and finally a
 * history payload read back through parse. Builders scale degrees by 100000 into the text, and
 * parse divides them back.
 */
#include <gtest/gtest.h>

#include "query/suggestion_payload.h"

namespace suggestion_payload_test {

using kest::SuggestionPayload;
using kest::Value;

struct WriteCase {
    const char* name;
    std::string written;
    const char* expected;
};

TEST(SuggestionPayloadTest, EachFormIsWrittenAsItsFormatSays) {
    const Value station{{"zhan", "人民广场"}, {"code", "ab12cd34"}, {"xzhan", 12147370}, {"yzhan", 3123040}};
    const Value place{{"map", "外滩"}, {"tp", 1}, {"mid", 57}, {"bwd", 3124000}, {"bjd", 12149000}};
    // history(57, 31.25f, 121.5f) writes 1|57|3125000.000000|12150000.000000: id 57 gives kind 1,
    // id 0 gives kind 0, and 31.25 × 100000 is printed with six decimals. serverItem copies the
    // service's integers as they are, latitude first (yzhan before xzhan, bwd before bjd), and
    // adds a fifth code field that a place leaves empty.
    const WriteCase cases[] = {
        {"empty", SuggestionPayload::empty(), "0|0|0|0"},
        {"nearby station", SuggestionPayload::station(31.2304, 121.4737), "0|0|3123040.000000|12147370.000000"},
        {"history station", SuggestionPayload::history(0, 0, 0), "0|0|0.000000|0.000000"},
        {"history place", SuggestionPayload::history(57, 31.25f, 121.5f), "1|57|3125000.000000|12150000.000000"},
        {"station tab place", SuggestionPayload::stationTabPlace(place), "1|57|3124000|12149000"},
        // The bus service's stations carry no "tp" and no "mid": they read as 0.
        {"server station", SuggestionPayload::serverItem(station), "0|0|3123040|12147370|ab12cd34"},
        {"server place", SuggestionPayload::serverItem(place), "1|57|3124000|12149000|"},
    };
    for (const WriteCase& c : cases) EXPECT_EQ(c.written, c.expected) << c.name;
}

struct ReadCase {
    const char* text;
    int kind;
    int id;
    float latitude;
    float longitude;
    const char* code;
};

TEST(SuggestionPayloadTest, ReadingTakesThePresentFieldsAndLeavesTheOthersAtTheirDefaults) {
    // A missing field keeps its default, so 2|9 leaves the point at 0. An unreadable field such as
    // (null) or x reads as 0, while z still fills the code. The value 3124000 reads back as 31.24.
    const ReadCase cases[] = {
        {"0|0|0|0", 0, 0, 0, 0, ""},
        {"1|57|3124000|12149000|", 1, 57, 31.24f, 121.49f, ""},
        {"0|0|3123040|12147370|ab12cd34", 0, 0, 31.2304f, 121.4737f, "ab12cd34"},
        {"1|57|3125000.000000|12150000.000000", 1, 57, 31.25f, 121.5f, ""},
        {"2|9", 2, 9, 0, 0, ""},
        {"1", 1, 0, 0, 0, ""},
        {"", 0, 0, 0, 0, ""},
        {"(null)|(null)|x|y|z", 0, 0, 0, 0, "z"},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.text);
        const SuggestionPayload p = SuggestionPayload::parse(c.text);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.id, c.id);
        EXPECT_FLOAT_EQ(p.latitude, c.latitude);
        EXPECT_FLOAT_EQ(p.longitude, c.longitude);
        EXPECT_EQ(p.code, c.code);
        // isPlace holds for any kind from 1 up, which the 2|9 case checks.
        EXPECT_EQ(p.isPlace(), c.kind >= 1);
    }
}

TEST(SuggestionPayloadTest, AWrittenHistoryPayloadReadsBackItsPlace) {
    // Id 42 writes kind 1, so the payload reads back as a place with id 42 and its point within
    // 1e-4.
    const SuggestionPayload p = SuggestionPayload::parse(SuggestionPayload::history(42, 39.9f, 116.4f));
    EXPECT_TRUE(p.isPlace());
    EXPECT_EQ(p.id, 42);
    EXPECT_NEAR(p.latitude, 39.9f, 1e-4);
    EXPECT_NEAR(p.longitude, 116.4f, 1e-4);
}

}  // namespace suggestion_payload_test
