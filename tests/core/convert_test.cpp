/*
 * Tests a converter that pairs simplified and traditional characters by their position in two
 * tables. A parameterised case list checks both directions on the same text, covering absent and
 * empty input, repeated characters, tables of unequal length and characters outside the BMP.
 * Further tests cover the setters, a folder without tables, the shipped resource tables and the
 * default-constructed converter. The helpers units and readResource serve only the resource-table
 * test: they turn each file into UTF-16 units so that positions can be compared one to one.
 */
#include "core/convert_gb_big.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace kest {
namespace {

// The lead byte decides the sequence length. For example, E8 BB 8A gives (0x8 << 12) | (0x3B << 6)
// | 0x0A = 0x8ECA, which is 車. A 4-byte lead records a failure and skips four bytes, so the
// characters after it stay aligned.
std::u16string units(const std::string& utf8) {
    std::u16string out;
    // The tables hold BMP characters only; decode 1- to 3-byte sequences.
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out.push_back(c);
            i += 1;
        } else if ((c & 0xE0) == 0xC0) {
            out.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F)));
            i += 2;
        } else if ((c & 0xF0) == 0xE0) {
            out.push_back(
                static_cast<char16_t>(((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F)));
            i += 3;
        } else {
            ADD_FAILURE() << "character outside the BMP in a table";
            i += 4;
        }
    }
    return out;
}

// Reads the whole file in binary mode, so line endings stay untouched. If the file is missing the
// string comes back empty, and the size assertion in the resource test then fails.
std::string readResource(const std::string& name) {
    std::ifstream in(std::string(KEST_SOURCE_DIR) + "/resources/" + name, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Each case gives both tables, the input and the expected output in each direction. The name
// becomes the test name, and a nullopt text stands for absent input.
struct ConvertCase {
    const char* name;
    const char* gb;
    const char* big5;
    std::optional<std::string> text;
    const char* toGb;
    const char* toBig5;
};

class ConvertTable : public ::testing::TestWithParam<ConvertCase> {};

// One converter built from the case's tables serves both directions, so one table pair must
// satisfy both expectations.
TEST_P(ConvertTable, ConvertsBothWays) {
    const ConvertCase& c = GetParam();
    convertGB_BIG converter(c.gb, c.big5);
    EXPECT_EQ(converter.big5ToGb(c.text), c.toGb);
    EXPECT_EQ(converter.gbToBig5(c.text), c.toBig5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertTable,
    ::testing::Values(
        ConvertCase{"Traditional", "车东门站", "車東門站", std::string("東門車站"), "东门车站", "東門車站"},
        ConvertCase{"Simplified", "车东门站", "車東門站", std::string("东门车站"), "东门车站", "東門車站"},
        ConvertCase{"NoTableCharacter", "车东", "車東", std::string("BRT快线 1路"), "BRT快线 1路", "BRT快线 1路"},
        ConvertCase{"Absent", "车", "車", std::nullopt, "", ""},
        ConvertCase{"Empty", "车", "車", std::string(), "", ""},
        // 乾 stands twice in the traditional table: its first pair (干) wins.
        ConvertCase{"FirstOccurrenceTraditional", "干乾", "乾乾", std::string("乾"), "干", "乾"},
        // 发 stands twice in the simplified table: 發 (first) wins the other way.
        ConvertCase{"FirstOccurrenceSimplified", "发发", "發髮", std::string("发髮"), "发发", "發髮"},
        // Positions beyond the shorter table pair with nothing.
        ConvertCase{"UnequalTables", "车", "車東門", std::string("車東門"), "车東門", "車東門"},
        // A character outside the BMP passes through whole.
        ConvertCase{"Supplementary", "车", "車", std::string("\xF0\xA0\x80\x80車"), "\xF0\xA0\x80\x80车",
                    "\xF0\xA0\x80\x80車"},
        ConvertCase{"MixedLatin", "车东", "車東", std::string("xjk東"), "xjk东", "xjk東"}),
    [](const ::testing::TestParamInfo<ConvertCase>& info) { return std::string(info.param.name); });

// After the setters run, 車 no longer converts but 門 does, so the old pairing is dropped rather
// than merged: "車門" becomes "車门".
TEST(ConvertGbBig, SettersReplaceTheTables) {
    convertGB_BIG converter("车", "車");
    EXPECT_EQ(converter.big5ToGb(std::string("車門")), "车門");
    converter.setString_BIG5("門");
    converter.setString_GB("门");
    EXPECT_EQ(converter.string_GB(), "门");
    EXPECT_EQ(converter.string_BIG5(), "門");
    EXPECT_EQ(converter.big5ToGb(std::string("車門")), "車门");
}

// A folder without tables leaves both tables empty, so any text comes back unchanged.
TEST(ConvertGbBig, MissingTablesConvertNothing) {
    convertGB_BIG converter = convertGB_BIG::fromFolder(std::string(KEST_BUILD_DIR) + "/no-such-folder");
    EXPECT_EQ(converter.string_GB(), "");
    EXPECT_EQ(converter.big5ToGb(std::string("東門車站")), "東門車站");
}

// Equal lengths keep every position paired. No traditional character may repeat, so each one maps
// back to a single simplified character. Checking against 0x3400 keeps the tables to Han
// characters.
TEST(ConvertGbBig, ResourceTablesPairHanCharactersOneToOne) {
    const std::u16string gb = units(readResource("gb.txt"));
    const std::u16string big5 = units(readResource("big5.txt"));
    ASSERT_GT(big5.size(), 2000u);
    ASSERT_EQ(gb.size(), big5.size());
    std::set<char16_t> seen;
    for (size_t i = 0; i < big5.size(); ++i) {
        EXPECT_NE(gb[i], big5[i]) << "position " << i;
        EXPECT_TRUE(seen.insert(big5[i]).second) << "traditional character twice at " << i;
        EXPECT_GE(big5[i], 0x3400) << "non-Han character at " << i;
    }
}

TEST(ConvertGbBig, ResourceConverterTurnsTraditionalNamesSimplified) {
    convertGB_BIG converter;
    EXPECT_EQ(converter.big5ToGb(std::string("東門車站")), "东门车站");
    EXPECT_EQ(converter.big5ToGb(std::string("機場巴士線")), "机场巴士线");
    EXPECT_EQ(converter.gbToBig5(std::string("东门")), "東門");
    // Every converter shares one copy of the tables.
    convertGB_BIG other;
    EXPECT_EQ(&converter.string_GB(), &other.string_GB());
    // Loading the source resources explicitly must give the same traditional table the default
    // constructor uses.
    EXPECT_EQ(convertGB_BIG::fromFolder(std::string(KEST_SOURCE_DIR) + "/resources").string_BIG5(),
              converter.string_BIG5());
}

}  // namespace
}  // namespace kest
