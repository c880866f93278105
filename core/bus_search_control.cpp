#include "core/bus_search_control.h"

#include "core/city_data.h"
#include "core/convert_gb_big.h"
#include "core/global_data.h"
#include "platform/foundation/text_util.h"

#include <algorithm>
#include <set>

namespace kest {

namespace {

// Decodes the code point starting at byte i (valid UTF-8 assumed; a stray
// byte counts as itself).
char32_t codePointAt(std::string_view s, size_t i) {
    const unsigned char lead = static_cast<unsigned char>(s[i]);
    size_t extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 3 ? lead & 0x07 : extra == 2 ? lead & 0x0F : extra == 1 ? lead & 0x1F : lead;
    for (size_t k = 1; k <= extra && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    return cp;
}

// UTF-16 order of code points: the BMP characters above the surrogates
// (U+E000..U+FFFF) sort after every supplementary character.
char32_t utf16Key(char32_t cp) { return cp >= 0xE000 && cp <= 0xFFFF ? cp + 0x200000 : cp; }

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Names that start with the text first, then the rest; each part in plain order.
template <typename T, typename NameOf>
void orderPrefixFirst(std::vector<T>& items, const std::string& text, NameOf nameOf) {
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
        const std::string& na = nameOf(a);
        const std::string& nb = nameOf(b);
        const bool pa = startsWith(na, text);
        const bool pb = startsWith(nb, text);
        if (pa != pb) return pa;
        return BusSearchControl::plainLess(na, nb);
    });
}

}  // namespace

bool BusSearchControl::plainLess(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    if (i == n) return a.size() < b.size();
    // Back to the start of the code point in which the texts differ.
    while (i > 0 && (isContinuation(a[i]) || isContinuation(b[i]))) --i;
    return utf16Key(codePointAt(a, i)) < utf16Key(codePointAt(b, i));
}

std::string BusSearchControl::searchTextWithText(const std::string& text) {
    const convertGB_BIG converter;
    return converter.big5ToGb(toUpper(text));
}

std::vector<std::string> BusSearchControl::searchStationsWithText(const std::string& text) {
    const std::string t = searchTextWithText(text);
    std::vector<std::string> answer;
    // An empty text matches nothing (the callers show the history instead).
    if (t.empty()) return answer;
    // One snapshot for the whole search, so a reload cannot mix two cities.
    const std::shared_ptr<const CityNetwork> network = GlobalData::current();

    if (t[0] >= 'A' && t[0] <= 'Z') {
        std::set<std::string_view> names;
        const IdTexts& pinyins = network->cityStationsIdToPinyin;
        for (int id = pinyins.firstId(); id < pinyins.endId(); ++id) {
            const std::string* pinyin = pinyins.find(id);
            if (pinyin && startsWith(*pinyin, t)) names.insert(network->stationName(id));
        }
        if (!names.empty()) {
            answer.assign(names.begin(), names.end());
            std::sort(answer.begin(), answer.end(), plainLess);
            return answer;
        }
    }

    std::set<std::string_view> names;
    const IdTexts& stationNames = network->cityStationsIdToName;
    for (int id = stationNames.firstId(); id < stationNames.endId(); ++id) {
        const std::string* name = stationNames.find(id);
        if (name && name->find(t) != std::string::npos) names.insert(*name);
    }
    answer.assign(names.begin(), names.end());
    orderPrefixFirst(answer, t, [](const std::string& s) -> const std::string& { return s; });
    return answer;
}

std::vector<Value> BusSearchControl::searchLinesWithText(const std::string& text) {
    const std::string t = searchTextWithText(text);
    std::vector<Value> answer;
    const CityData* app = CityData::shared();
    if (!app || t.empty()) return answer;
    std::set<Value> matches;
    app->searchLineWithString(t, matches);
    answer.assign(matches.begin(), matches.end());
    const char* key = app->localDB() ? "name" : "busw";
    // Entries without a text under the key sort as the empty name.
    std::vector<std::pair<std::string, Value>> named;
    named.reserve(answer.size());
    for (Value& entry : answer) {
        const Value& name = member(entry, key);
        named.emplace_back(name.is_string() ? name.get<std::string>() : std::string(), std::move(entry));
    }
    orderPrefixFirst(named, t, [](const std::pair<std::string, Value>& p) -> const std::string& { return p.first; });
    answer.clear();
    for (auto& [name, entry] : named) answer.push_back(std::move(entry));
    return answer;
}

}  // namespace kest
