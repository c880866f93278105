// The beginning of a pinyin text, typed whole or syllable by syllable.

#include "core/pinyin_prefix.h"

#include <gtest/gtest.h>

#include <string>

namespace kest {
namespace {

struct PrefixCase {
    const char* pinyin;
    const char* typed;
    bool begins;
};

TEST(PinyinPrefixTest, TypedLettersBeginThePinyinWholeOrBySyllables) {
    const PrefixCase cases[] = {
        // Plain prefixes, as before.
        {"nanjing", "nan", true},
        {"nanjing", "nanjing", true},
        {"nanjing", "", true},
        // The first letters of the syllables, or more of each.
        {"nanjing", "nj", true},
        {"nanjing", "nji", true},
        {"nanjing", "nanj", true},
        {"nanjing", "n", true},
        {"shenzhen", "sz", true},
        {"shenzhen", "shz", true},
        {"shijiazhuang", "sjz", true},
        {"huhehaote", "hhht", true},
        // Either split of an ambiguous pinyin: "xian" or "xi an".
        {"xian", "xa", true},
        {"xian", "xi", true},
        {"xianggang", "xg", true},
        // Case does not matter.
        {"NANJING", "nj", true},
        {"nanjing", "NJ", true},
        {"XINJIEKOU", "xjk", true},
        // Letters that skip or reorder syllables, or run past the pinyin.
        {"nanjing", "jn", false},
        {"nanjing", "ng", false},
        {"nanjing", "njx", false},
        {"nanjing", "nja", false},
        {"beijing", "nj", false},
        {"nanjing", "a", false},
        // A pinyin that is no chain of syllables matches as a plain prefix only.
        {"brt", "br", true},
        {"brt", "bt", false},
    };
    for (const PrefixCase& c : cases)
        EXPECT_EQ(pinyinStartsWith(c.pinyin, c.typed), c.begins) << c.pinyin << " / " << c.typed;
}

TEST(PinyinPrefixTest, ALongTypedTextIsOnlyAPlainPrefix) {
    std::string pinyin;
    for (int i = 0; i < 40; ++i) pinyin += "an";
    EXPECT_TRUE(pinyinStartsWith(pinyin, pinyin.substr(0, 60)));
    // One initial per syllable "an": split up to 32 letters, not beyond.
    EXPECT_TRUE(pinyinStartsWith(pinyin, std::string(32, 'a')));
    EXPECT_FALSE(pinyinStartsWith(pinyin, std::string(33, 'a')));
}

}  // namespace
}  // namespace kest
