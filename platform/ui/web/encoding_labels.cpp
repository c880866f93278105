/*
 * Maps an encoding label to the encoding's standard name through a table of rows, each holding an
 * encoding's name and its labels as one blank-separated string. The first lookup splits the rows
 * into a hash map from each label to its encoding, built once and kept for the program's run;
 * later lookups only trim, lower-case and find. Every key and value is a view into the table's
 * string literals, so what encodingOfLabel returns stays valid after its argument is gone.
 */
#include "platform/ui/web/encoding_labels.h"

#include <string>
#include <unordered_map>

#include "platform/foundation/text_util.h"

namespace kest::web {

namespace {

// Each encoding and its labels, blank-separated.
struct EncodingLabels {
    std::string_view encoding;
    // Lower case, one blank between labels; each row's labels include its own encoding's name, so
    // looking up a name returns it unchanged.
    std::string_view labels;
};

// Row order matters only for a label written in two rows: emplace keeps the first row's encoding.
constexpr EncodingLabels kEncodings[] = {
    {"utf-8", "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8"},
    {"ibm866", "866 cp866 csibm866 ibm866"},
    {"iso-8859-2", "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {"iso-8859-3", "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {"iso-8859-4", "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {"iso-8859-5", "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988"},
    {"iso-8859-6",
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e iso-8859-6-i "
     "iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {"iso-8859-7", "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 iso_8859-7 "
                   "iso_8859-7:1987 sun_eu_greek"},
    {"iso-8859-8",
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 iso_8859-8 "
     "iso_8859-8:1988 visual"},
    {"iso-8859-8-i", "csiso88598i iso-8859-8-i logical"},
    {"iso-8859-10", "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6"},
    {"iso-8859-13", "iso-8859-13 iso8859-13 iso885913"},
    {"iso-8859-14", "iso-8859-14 iso8859-14 iso885914"},
    {"iso-8859-15", "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
    {"iso-8859-16", "iso-8859-16"},
    {"koi8-r", "cskoi8r koi koi8 koi8-r koi8_r"},
    {"koi8-u", "koi8-ru koi8-u"},
    {"macintosh", "csmacintosh mac macintosh x-mac-roman"},
    {"windows-874", "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {"windows-1250", "cp1250 windows-1250 x-cp1250"},
    {"windows-1251", "cp1251 windows-1251 x-cp1251"},
    {"windows-1252",
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 iso_8859-1 "
     "iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252"},
    {"windows-1253", "cp1253 windows-1253 x-cp1253"},
    {"windows-1254", "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 "
                     "windows-1254 x-cp1254"},
    {"windows-1255", "cp1255 windows-1255 x-cp1255"},
    {"windows-1256", "cp1256 windows-1256 x-cp1256"},
    {"windows-1257", "cp1257 windows-1257 x-cp1257"},
    {"windows-1258", "cp1258 windows-1258 x-cp1258"},
    {"x-mac-cyrillic", "x-mac-cyrillic x-mac-ukrainian"},
    {"gbk", "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk"},
    {"gb18030", "gb18030"},
    {"big5", "big5 big5-hkscs cn-big5 csbig5 x-x-big5"},
    {"euc-jp", "cseucpkdfmtjapanese euc-jp x-euc-jp"},
    {"iso-2022-jp", "csiso2022jp iso-2022-jp"},
    {"shift_jis", "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis"},
    {"euc-kr",
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 windows-949"},
    {"replacement", "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement"},
    {"utf-16be", "unicodefffe utf-16be"},
    {"utf-16le", "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le"},
    {"x-user-defined", "x-user-defined"},
};

// The longest label is shorter than this.
constexpr std::size_t kMaxLabel = 32;

const std::unordered_map<std::string_view, std::string_view>& encodingsByLabel() {
    // A function-local static whose initializer runs once; C++ makes that first run thread-safe,
    // so concurrent first lookups share one map.
    static const std::unordered_map<std::string_view, std::string_view> byLabel = [] {
        std::unordered_map<std::string_view, std::string_view> map;
        for (const EncodingLabels& e : kEncodings) {
            std::string_view rest = e.labels;
            while (!rest.empty()) {
                // For "koi8-ru koi8-u", the first pass finds the blank at 7 and keys "koi8-ru";
                // the second finds none, substr takes the rest, "koi8-u", and rest becomes empty,
                // ending the loop.
                const std::size_t blank = rest.find(' ');
                map.emplace(rest.substr(0, blank), e.encoding);
                rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
            }
        }
        return map;
    }();
    return byLabel;
}

// The five ASCII blanks; a vertical tab is not one, so it stays in the label and the label then
// names nothing.
bool isLabelBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

std::string_view encodingOfLabel(std::string_view label) {
    while (!label.empty() && isLabelBlank(label.front())) label.remove_prefix(1);
    while (!label.empty() && isLabelBlank(label.back())) label.remove_suffix(1);
    // An empty label, or one of kMaxLabel characters or more, can match no key, so it is refused
    // before any lower-case copy is made.
    if (label.empty() || label.size() >= kMaxLabel) return {};
    // Keys are lower case, so this makes the match case-blind: "  Latin1\n" trims to "Latin1",
    // lowers to "latin1" and finds "windows-1252".
    const std::string lower = toLower(label);
    const auto& byLabel = encodingsByLabel();
    const auto found = byLabel.find(lower);
    // The found value points into kEncodings, not into lower, so it outlives this call.
    return found == byLabel.end() ? std::string_view() : found->second;
}

}  // namespace kest::web
