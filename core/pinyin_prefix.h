#pragma once
// Whether typed Latin letters begin a pinyin text ("nanjing", "XINJIEKOU"):
// as its plain prefix ("nan", "nanji"), or syllable by syllable, each group
// of typed letters beginning the next syllable ("nj", "nji", "nanj" all
// begin "nanjing"). A pinyin is split into the syllables of Mandarin; where
// several splits exist ("xian" is one syllable or "xi an") any split may
// match. Latin letters compare without case; a pinyin that is no chain of
// syllables matches as a plain prefix only. Stateless, any thread.

#include <string_view>

namespace kest {

bool pinyinStartsWith(std::string_view pinyin, std::string_view typed);

}  // namespace kest
