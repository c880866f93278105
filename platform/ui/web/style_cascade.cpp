/*
 * Works out, from the page's sources and the sheets fetched for them, which rule texts to hand the
 * layout engine at each source and the media each applies within. Planner walks the sources
 * backwards and places each (sheet, media) pair the first time it meets it. It then reverses each
 * source's list, so that imports come before their importer. mediaWithin conjoins an import's
 * media with its importer's as the walk goes down. A last budget pass walks the placements in
 * cascade order, adds up their bytes and their selectors (counted by CssSelectorCounter), and cuts
 * at the first placement that passes a bound.
 */
#include "platform/ui/web/style_cascade.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/foundation/text_util.h"

namespace kest::web {

namespace {

// A media list with more queries than this, as conjoining lists multiplies
// them, is left as its inner list.
constexpr std::size_t kMaxMediaQueries = 32;

// Case and white space at the ends do not count: " ALL " stands for all media, as an empty list
// does.
bool isAll(std::string_view media) {
    const std::string m = toLower(trim(media));
    return m.empty() || m == "all";
}

// One media query: its type ("" for any) and its conditions, each "(...)".
struct MediaQuery {
    bool negated = false;
    std::string type;
    std::vector<std::string> conditions;
};

// Splits on `separator` only outside parentheses, so the space inside "(min-width: 40em)" does not
// split it. Each part is trimmed, and separators in a row give empty parts, which readQuery drops.
// A stray ')' never takes the depth below 0.
std::vector<std::string> splitTopLevel(std::string_view text, char separator) {
    std::vector<std::string> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '(') ++depth;
        if (i < text.size() && text[i] == ')') depth = std::max(0, depth - 1);
        if (i == text.size() || (text[i] == separator && depth == 0)) {
            parts.push_back(trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    return parts;
}

// Reads "only screen and (color)" as type "screen" with the condition "(color)". A leading "not"
// sets `negated`, "only" is dropped, a first word not opening with '(' is the type, and every
// later word but "and" is a condition. Type "all" is cleared, so that it conjoins as no type does.
MediaQuery readQuery(const std::string& query) {
    MediaQuery q;
    std::vector<std::string> words;
    for (const std::string& part : splitTopLevel(query, ' '))
        if (!part.empty()) words.push_back(part);
    std::size_t i = 0;
    if (i < words.size() && toLower(words[i]) == "not") {
        q.negated = true;
        ++i;
    } else if (i < words.size() && toLower(words[i]) == "only") {
        ++i;
    }
    if (i < words.size() && words[i].front() != '(') q.type = toLower(words[i++]);
    if (q.type == "all") q.type.clear();
    for (; i < words.size(); ++i)
        if (toLower(words[i]) != "and") q.conditions.push_back(words[i]);
    return q;
}

// Negation is not written, as mediaWithin returns before writing a negated query. A query with
// neither type nor conditions is written "all".
std::string writeQuery(const MediaQuery& q) {
    std::string out = q.type;
    for (const std::string& c : q.conditions) out += (out.empty() ? "" : " and ") + c;
    return out.empty() ? "all" : out;
}

// Counts selectors as `css` is read a character at a time: the parts of
// each selector list, counted at the block it opens.
struct CssSelectorCounter {
    std::size_t count = 0;
    std::size_t commas = 0;
    int parens = 0;
    char quote = 0;

    // Reads css[i] (and moves `i` past an escaped character); returns the
    // character where it is markup ('{', '}', ';'), else 0.
    char step(std::string_view css, std::size_t& i) {
        const char c = css[i];
        // Inside a string, braces and commas do not count, and an escaped quote does not end it.
        if (quote) {
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
            return 0;
        }
        switch (c) {
            case '"':
            case '\'': quote = c; return 0;
            case '\\': ++i; return 0;
            case '(': ++parens; return 0;
            case ')': parens = std::max(0, parens - 1); return 0;
            // Only commas outside parentheses part selectors, so "a, b:not(c, d) {" counts 2.
            case ',': commas += parens == 0; return 0;
            // Each '{' adds the selectors before it, an at-rule's block included. '}' and ';' end
            // a prelude that opened no block, so its commas are forgotten.
            case '{':
                count += commas + 1;
                commas = 0;
                parens = 0;
                return c;
            case '}':
            case ';':
                commas = 0;
                parens = 0;
                return c;
            default: return 0;
        }
    }
};

// Places the page's sources and what they import, each sheet's imports
// read once.
class Planner {
public:
    Planner(const std::vector<StyleSource>& sources, const StyleSheets& sheets) : sources_(sources), sheets_(sheets) {}

    StylePlan plan() {
        // Walked backwards, the first place met of a (sheet, media) pair is
        // its last in the cascade; an earlier one is passed over with all it
        // imports, whose own last places come within the later one.
        StylePlan plan;
        plan.bySource.resize(sources_.size());
        for (std::size_t s = sources_.size(); s-- > 0;) {
            const StyleSource& source = sources_[s];
            std::vector<StylePlacement>& placed = plan.bySource[s];
            if (!source.url.empty()) {
                visitSheet(source.url, source.media, 1, placed);
            } else {
                // A <style>'s own text is pushed before its imports, so that after the reversal it
                // comes after them. It is not checked against placedOnce_.
                placed.push_back(StylePlacement{source.text, {}, isAll(source.media) ? "" : trim(source.media)});
                const auto imports = styleSheetImports(source.text, source.base);
                for (auto i = imports.rbegin(); i != imports.rend(); ++i)
                    visitSheet(i->url, mediaWithin(source.media, i->media), 1, placed);
            }
        }
        // Puts each source's list, built backwards, into cascade order: each import before its
        // importer.
        for (auto& placed : plan.bySource) std::reverse(placed.begin(), placed.end());
        applyBudget(plan);
        return plan;
    }

private:
    // Places `url` (asked at `depth`) and what it imports, in reverse.
    void visitSheet(const std::string& url, const std::string& media, int depth, std::vector<StylePlacement>& placed) {
        auto found = sheets_.find(url);
        // A sheet that did not arrive, or that lies deeper than kMaxStyleSheetDepth, is not
        // placed, and nothing it imports is placed through it.
        if (found == sheets_.end() || depth > kMaxStyleSheetDepth) return;
        const StyleSheet& sheet = found->second;
        if (std::find(chain_.begin(), chain_.end(), sheet.url) != chain_.end()) return;  // a loop
        // Keyed by the sheet's own address and its media, so the same sheet under other media is
        // placed again. It is inserted before the imports are walked, so the sheet is skipped if
        // it is met again below.
        if (!placedOnce_.insert(sheet.url + '\n' + media).second) return;
        placed.push_back(StylePlacement{sheet.text, sheet.url, isAll(media) ? "" : media});
        auto cached = imports_.find(sheet.url);
        if (cached == imports_.end())
            cached = imports_.emplace(sheet.url, styleSheetImports(sheet.text, sheet.url)).first;
        // chain_ holds only the sheets now being walked down. A sheet imported along two branches
        // is therefore no loop, as it is popped once its imports are placed.
        chain_.push_back(sheet.url);
        const std::vector<StyleImport>& imports = cached->second;
        for (auto i = imports.rbegin(); i != imports.rend(); ++i)
            visitSheet(i->url, mediaWithin(media, i->media), depth + 1, placed);
        chain_.pop_back();
    }

    // Keeps running totals in cascade order. The first placement that would pass either bound is
    // cut to its last whole rule within what is left, or dropped if no rule fits. Every placement
    // after it, in its own source and in all later ones, is dropped, because overBudget empties
    // each list at its first step.
    static void applyBudget(StylePlan& plan) {
        std::size_t bytes = 0, rules = 0;
        for (auto& placed : plan.bySource) {
            for (std::size_t i = 0; i < placed.size(); ++i) {
                if (plan.overBudget) {
                    placed.resize(i);
                    break;
                }
                const std::size_t n = cssSelectorCount(placed[i].text);
                if (bytes + placed[i].text.size() <= kMaxStyleBytes && rules + n <= kMaxStyleRules) {
                    bytes += placed[i].text.size();
                    rules += n;
                    continue;
                }
                plan.overBudget = true;
                placed[i].text = placed[i].text.substr(
                    0, cssPrefixWithin(placed[i].text, kMaxStyleBytes - bytes, kMaxStyleRules - rules));
                if (placed[i].text.empty()) {
                    placed.resize(i);
                    break;
                }
                placed.resize(i + 1);
                break;
            }
        }
    }

    // The longest prefix of `css` ending after a whole rule, within `bytes`
    // and holding at most `rules` selectors.
    static std::size_t cssPrefixWithin(std::string_view css, std::size_t bytes, std::size_t rules) {
        std::size_t best = 0;
        CssSelectorCounter counter;
        int depth = 0;
        for (std::size_t i = 0; i < css.size() && i < bytes; ++i) {
            const char c = counter.step(css, i);
            if (c == '{') ++depth;
            if (c == '}') depth = std::max(0, depth - 1);
            // A rule ends at a '}' or ';' outside any block (as after an @import). By then the
            // count already holds the selectors of the block just closed.
            if ((c == '}' || c == ';') && depth == 0) {
                // Example, with "a{x}b,c{y}" and 2 selectors left: at the first '}' the count is
                // 1, so best becomes 4. The second '{' brings the count to 3, so its '}' breaks
                // and 4 is returned.
                if (counter.count > rules) break;
                best = i + 1;
            }
        }
        return best;
    }

    const std::vector<StyleSource>& sources_;
    const StyleSheets& sheets_;
    std::unordered_set<std::string> placedOnce_;
    std::unordered_map<std::string, std::vector<StyleImport>> imports_;
    std::vector<std::string> chain_;  // the sheets importing the one being placed
};

}  // namespace

std::string mediaWithin(std::string_view outer, std::string_view inner) {
    // Where either side is all, the other side stands alone.
    if (isAll(outer)) return isAll(inner) ? std::string() : trim(inner);
    if (isAll(inner)) return trim(outer);
    const std::vector<std::string> outers = splitTopLevel(outer, ','), inners = splitTopLevel(inner, ',');
    // Conjoining multiplies the queries: 6 outer ones by 6 inner ones would make 36, over
    // kMaxMediaQueries, so the inner list stands.
    if (outers.size() * inners.size() > kMaxMediaQueries) return trim(inner);
    std::vector<std::string> both;
    for (const std::string& o : outers) {
        for (const std::string& i : inners) {
            MediaQuery a = readQuery(o), b = readQuery(i);
            if (a.negated || b.negated) return trim(inner);
            // No device is both "screen" and "print". Where every pair is like this, the result is
            // "not all", which matches nothing.
            if (!a.type.empty() && !b.type.empty() && a.type != b.type) continue;  // never both
            // The outer conditions come first. For example, "screen, print" around "(min-width:
            // 40em)" gives "screen and (min-width: 40em), print and (min-width: 40em)".
            MediaQuery q{false, a.type.empty() ? b.type : a.type, a.conditions};
            q.conditions.insert(q.conditions.end(), b.conditions.begin(), b.conditions.end());
            both.push_back(writeQuery(q));
        }
    }
    if (both.empty()) return "not all";
    std::string out;
    for (const std::string& q : both) out += (out.empty() ? "" : ", ") + q;
    return out;
}

// Counts over the whole text with no byte bound, as applyBudget weighs a whole placement.
std::size_t cssSelectorCount(std::string_view css) {
    CssSelectorCounter counter;
    for (std::size_t i = 0; i < css.size(); ++i) counter.step(css, i);
    return counter.count;
}

StylePlan planStyles(const std::vector<StyleSource>& sources, const StyleSheets& sheets) {
    return Planner(sources, sheets).plan();
}

}  // namespace kest::web
