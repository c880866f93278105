/*
 * Decides whether typed letters match the start of a pinyin text, either as a plain prefix or as
 * the first letters of consecutive syllables, e.g. "bjz" against "beijingzhan". pinyinStartsWith
 * lowercases both texts and tries the plain prefix first; only if that fails and the typed text is
 * short enough does it run SyllableMatch. SyllableMatch walks the pinyin syllable by syllable
 * using the kSyllables table and remembers each failed pair of places so no pair is worked out
 * twice.
 */
#include "core/pinyin_prefix.h"

#include "platform/foundation/text_util.h"

#include <string>
#include <vector>

namespace kest {

namespace {

// The syllables of Mandarin without tones, ü written as "v".
constexpr std::string_view kSyllables[] = {
    "a",     "ai",    "an",    "ang",   "ao",     "ba",    "bai",    "ban",   "bang",   "bao",  "bei",   "ben",
    "beng",  "bi",    "bian",  "biao",  "bie",    "bin",   "bing",   "bo",    "bu",     "ca",   "cai",   "can",
    "cang",  "cao",   "ce",    "cen",   "ceng",   "cha",   "chai",   "chan",  "chang",  "chao", "che",   "chen",
    "cheng", "chi",   "chong", "chou",  "chu",    "chua",  "chuai",  "chuan", "chuang", "chui", "chun",  "chuo",
    "ci",    "cong",  "cou",   "cu",    "cuan",   "cui",   "cun",    "cuo",   "da",     "dai",  "dan",   "dang",
    "dao",   "de",    "dei",   "den",   "deng",   "di",    "dia",    "dian",  "diao",   "die",  "ding",  "diu",
    "dong",  "dou",   "du",    "duan",  "dui",    "dun",   "duo",    "e",     "ei",     "en",   "eng",   "er",
    "fa",    "fan",   "fang",  "fei",   "fen",    "feng",  "fo",     "fou",   "fu",     "ga",   "gai",   "gan",
    "gang",  "gao",   "ge",    "gei",   "gen",    "geng",  "gong",   "gou",   "gu",     "gua",  "guai",  "guan",
    "guang", "gui",   "gun",   "guo",   "ha",     "hai",   "han",    "hang",  "hao",    "he",   "hei",   "hen",
    "heng",  "hong",  "hou",   "hu",    "hua",    "huai",  "huan",   "huang", "hui",    "hun",  "huo",   "ji",
    "jia",   "jian",  "jiang", "jiao",  "jie",    "jin",   "jing",   "jiong", "jiu",    "ju",   "juan",  "jue",
    "jun",   "ka",    "kai",   "kan",   "kang",   "kao",   "ke",     "kei",   "ken",    "keng", "kong",  "kou",
    "ku",    "kua",   "kuai",  "kuan",  "kuang",  "kui",   "kun",    "kuo",   "la",     "lai",  "lan",   "lang",
    "lao",   "le",    "lei",   "leng",  "li",     "lia",   "lian",   "liang", "liao",   "lie",  "lin",   "ling",
    "liu",   "lo",    "long",  "lou",   "lu",     "luan",  "lue",    "lun",   "luo",    "lv",   "lve",   "ma",
    "mai",   "man",   "mang",  "mao",   "me",     "mei",   "men",    "meng",  "mi",     "mian", "miao",  "mie",
    "min",   "ming",  "miu",   "mo",    "mou",    "mu",    "na",     "nai",   "nan",    "nang", "nao",   "ne",
    "nei",   "nen",   "neng",  "ni",    "nian",   "niang", "niao",   "nie",   "nin",    "ning", "niu",   "nong",
    "nou",   "nu",    "nuan",  "nue",   "nuo",    "nv",    "nve",    "o",     "ou",     "pa",   "pai",   "pan",
    "pang",  "pao",   "pei",   "pen",   "peng",   "pi",    "pian",   "piao",  "pie",    "pin",  "ping",  "po",
    "pou",   "pu",    "qi",    "qia",   "qian",   "qiang", "qiao",   "qie",   "qin",    "qing", "qiong", "qiu",
    "qu",    "quan",  "que",   "qun",   "ran",    "rang",  "rao",    "re",    "ren",    "reng", "ri",    "rong",
    "rou",   "ru",    "rua",   "ruan",  "rui",    "run",   "ruo",    "sa",    "sai",    "san",  "sang",  "sao",
    "se",    "sen",   "seng",  "sha",   "shai",   "shan",  "shang",  "shao",  "she",    "shei", "shen",  "sheng",
    "shi",   "shou",  "shu",   "shua",  "shuai",  "shuan", "shuang", "shui",  "shun",   "shuo", "si",    "song",
    "sou",   "su",    "suan",  "sui",   "sun",    "suo",   "ta",     "tai",   "tan",    "tang", "tao",   "te",
    "teng",  "ti",    "tian",  "tiao",  "tie",    "ting",  "tong",   "tou",   "tu",     "tuan", "tui",   "tun",
    "tuo",   "wa",    "wai",   "wan",   "wang",   "wei",   "wen",    "weng",  "wo",     "wu",   "xi",    "xia",
    "xian",  "xiang", "xiao",  "xie",   "xin",    "xing",  "xiong",  "xiu",   "xu",     "xuan", "xue",   "xun",
    "ya",    "yan",   "yang",  "yao",   "ye",     "yi",    "yin",    "ying",  "yo",     "yong", "you",   "yu",
    "yuan",  "yue",   "yun",   "za",    "zai",    "zan",   "zang",   "zao",   "ze",     "zei",  "zen",   "zeng",
    "zha",   "zhai",  "zhan",  "zhang", "zhao",   "zhe",   "zhei",   "zhen",  "zheng",  "zhi",  "zhong", "zhou",
    "zhu",   "zhua",  "zhuai", "zhuan", "zhuang", "zhui",  "zhun",   "zhuo",  "zi",     "zong", "zou",   "zu",
    "zuan",  "zui",   "zun",   "zuo",
};

// Longer typed texts are matched as plain prefixes only: nobody types
// initials that long, and the split search stays small.
constexpr std::size_t kLongestSplitText = 32;

// Splits the pinyin into syllables while each takes one or more of the
// typed letters, its first ones, before the next syllable starts. Every
// (pinyin place, typed place) pair is tried once.
class SyllableMatch {
public:
    // failed_ has one flag per (pinyin place, typed place) pair with both ends included, found at
    // p * (typed size + 1) + t; e.g. 11 pinyin and 3 typed letters give 12 × 4 = 48 flags.
    SyllableMatch(std::string_view pinyin, std::string_view typed)
        : pinyin_(pinyin), typed_(typed), failed_((pinyin.size() + 1) * (typed.size() + 1), false) {}

    // The typed letters from `t` on begin the pinyin from `p` on, where a syllable starts.
    bool from(std::size_t p, std::size_t t) {
        // Every typed letter is used, so whatever pinyin remains does not matter.
        if (t == typed_.size()) return true;
        // Typed letters remain but the pinyin is used up, so nothing can take them.
        if (p == pinyin_.size()) return false;
        // failed is a proxy into failed_, so assigning it below records the pair; only failures
        // are stored, since a success returns true straight up the recursion.
        std::vector<bool>::reference failed = failed_[p * (typed_.size() + 1) + t];
        if (failed) return false;
        const std::string_view rest = pinyin_.substr(p);
        for (std::string_view syllable : kSyllables) {
            // A syllable is tried only when the pinyin from p spells all of it; several can fit at
            // one place (ji, jin, jing) and each is tried in table order.
            if (syllable[0] != rest[0] || !startsWith(rest, syllable)) continue;
            // The first k typed letters must equal the syllable's first k letters; a mismatch ends
            // this syllable, as every larger k contains it.
            for (std::size_t k = 1; k <= syllable.size() && t + k <= typed_.size(); ++k) {
                if (typed_[t + k - 1] != syllable[k - 1]) break;
                // Either the typed text ends inside this syllable, or the rest must match from the
                // next syllable's start; e.g. "bjz" on "beijingzhan" takes b from bei, j from jing
                // and z from zhan.
                if (t + k == typed_.size() || from(p + syllable.size(), t + k)) return true;
            }
        }
        // Set only after every syllable and length failed, so later calls reaching this pair
        // return at once and the work stays bounded by pairs times table size.
        failed = true;
        return false;
    }

private:
    std::string_view pinyin_;
    std::string_view typed_;
    std::vector<bool> failed_;
};

}  // namespace

bool pinyinStartsWith(std::string_view pinyin, std::string_view typed) {
    // Both sides are lowercased so case never matters; the plain prefix test also accepts full
    // spellings and an empty typed text.
    const std::string p = toLower(pinyin);
    const std::string t = toLower(typed);
    if (startsWith(p, t)) return true;
    return t.size() <= kLongestSplitText && SyllableMatch(p, t).from(0, 0);
}

}  // namespace kest
