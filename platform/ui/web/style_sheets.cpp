#include "platform/ui/web/style_sheets.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>
#include <utility>

#include "platform/foundation/text_util.h"
#include "platform/ui/web/page_encoding.h"
#include "platform/ui/web_view.h"

namespace kest::web {

namespace {

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// `at` if `text` holds `word` there, letters compared without case.
bool wordAt(std::string_view text, std::size_t at, std::string_view word) {
    if (at + word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
    return true;
}

// Where `word` next appears in `text` at or after `from`, without case; npos if nowhere.
std::size_t findWord(std::string_view text, std::string_view word, std::size_t from) {
    for (std::size_t at = from; at + word.size() <= text.size(); ++at)
        if (wordAt(text, at, word)) return at;
    return std::string_view::npos;
}

// The few entities an address in an attribute carries.
std::string decodeAttribute(std::string_view value) {
    if (value.find('&') == std::string_view::npos) return std::string(value);
    std::string out(value);
    for (auto [entity, text] :
         {std::pair{"&quot;", "\""}, {"&#39;", "'"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
        out = replaceAll(out, entity, text);
    return out;
}

// The attributes of the tag whose name ends at `at`, names in lower case,
// the first of each name kept; `at` ends past the tag's '>'.
std::map<std::string, std::string> tagAttributes(std::string_view html, std::size_t& at) {
    std::map<std::string, std::string> attributes;
    while (at < html.size()) {
        while (at < html.size() && (isBlank(html[at]) || html[at] == '/')) ++at;
        if (at >= html.size() || html[at] == '>') break;
        std::size_t nameEnd = at;
        while (nameEnd < html.size() && !isBlank(html[nameEnd]) && html[nameEnd] != '=' && html[nameEnd] != '>' &&
               html[nameEnd] != '/')
            ++nameEnd;
        if (nameEnd == at) ++nameEnd;  // a stray '=': passed over
        std::string name = toLower(html.substr(at, nameEnd - at));
        at = nameEnd;
        while (at < html.size() && isBlank(html[at])) ++at;
        std::string value;
        if (at < html.size() && html[at] == '=') {
            ++at;
            while (at < html.size() && isBlank(html[at])) ++at;
            if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
                std::size_t close = html.find(html[at], at + 1);
                if (close == std::string_view::npos) close = html.size();
                value = decodeAttribute(html.substr(at + 1, close - at - 1));
                at = std::min(close + 1, html.size());
            } else {
                std::size_t end = at;
                while (end < html.size() && !isBlank(html[end]) && html[end] != '>') ++end;
                value = decodeAttribute(html.substr(at, end - at));
                at = end;
            }
        }
        attributes.emplace(std::move(name), std::move(value));
    }
    if (at < html.size()) ++at;
    return attributes;
}

// A list of addresses in order, each once.
struct Addresses {
    std::vector<std::string> list;
    std::unordered_set<std::string> seen;

    bool add(const std::string& url) {
        if (url.empty() || !seen.insert(url).second) return false;
        list.push_back(url);
        return true;
    }
};

}  // namespace

bool isStyleSheetRel(std::string_view rel) {
    bool sheet = false, alternate = false;
    for (const std::string& word : split(toLower(rel), " ")) {
        const std::string w = trim(word);
        sheet = sheet || w == "stylesheet";
        alternate = alternate || w == "alternate";
    }
    return sheet && !alternate;
}

std::string styleSheetAddress(std::string_view asked, const std::string& base) {
    std::string s = trim(asked);
    if (wordAt(s, 0, "url(") && !s.empty() && s.back() == ')') s = trim(std::string_view(s).substr(4, s.size() - 5));
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        s = s.substr(1, s.size() - 2);
    s = trim(s);
    return s.empty() ? std::string() : WebView::resolveUrl(base, s);
}

std::vector<std::string> linkedStyleSheets(std::string_view html, const std::string& pageUrl, std::size_t* more) {
    Addresses sheets;
    // A <base href> moves the base for what follows it, as the document's
    // own base moves while it is built.
    std::string base = pageUrl;
    // How many <svg>, <math> and <template> elements are open around the
    // scan: their links are none of the page's.
    int foreign = 0;
    std::size_t at = 0;
    while ((at = html.find('<', at)) != std::string_view::npos) {
        if (html.substr(at, 4) == "<!--") {
            std::size_t end = html.find("-->", at + 4);
            at = end == std::string_view::npos ? html.size() : end + 3;
            continue;
        }
        const bool endTag = at + 1 < html.size() && html[at + 1] == '/';
        std::size_t nameStart = at + 1 + endTag, nameEnd = nameStart;
        while (nameEnd < html.size() && std::isalnum(static_cast<unsigned char>(html[nameEnd]))) ++nameEnd;
        std::string name = toLower(html.substr(nameStart, nameEnd - nameStart));
        if (name.empty()) {
            ++at;
            continue;
        }
        const bool foreignTag = name == "svg" || name == "math" || name == "template";
        at = nameEnd;
        if (endTag) {
            if (foreignTag && foreign > 0) --foreign;
            continue;
        }
        const std::size_t attributesStart = at;
        auto attributes = tagAttributes(html, at);
        const bool selfClosing = at >= 2 && html[at - 2] == '/' && at - 1 > attributesStart;
        if (foreignTag) {
            foreign += !(selfClosing && name != "template");
        } else if (name == "base" && attributes.count("href")) {
            base = WebView::resolveUrl(base, trim(attributes["href"]));
        } else if (name == "link" && foreign == 0 && isStyleSheetRel(attributes["rel"])) {
            sheets.add(styleSheetAddress(attributes["href"], base));
        } else if (name == "style" || name == "script" || name == "textarea" || name == "title") {
            // Raw text up to the element's end tag.
            std::size_t close = findWord(html, "</" + name, at);
            if (close == std::string_view::npos) close = html.size();
            if (name == "style" && foreign == 0)
                for (const StyleImport& import : styleSheetImports(html.substr(at, close - at), base))
                    sheets.add(import.url);
            at = close;
        }
    }
    if (more) *more = sheets.list.size() - std::min(sheets.list.size(), std::size_t(kMaxStyleSheets));
    if (sheets.list.size() > std::size_t(kMaxStyleSheets)) sheets.list.resize(kMaxStyleSheets);
    return std::move(sheets.list);
}

std::vector<StyleImport> styleSheetImports(std::string_view css, const std::string& sheetUrl) {
    std::vector<StyleImport> imports;
    std::size_t at = 0;
    char quote = 0;
    while (at < css.size()) {
        const char c = css[at];
        if (quote) {
            if (c == '\\')
                ++at;
            else if (c == quote || c == '\n')
                quote = 0;
            ++at;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            ++at;
            continue;
        }
        if (css.substr(at, 2) == "/*") {
            std::size_t end = css.find("*/", at + 2);
            at = end == std::string_view::npos ? css.size() : end + 2;
            continue;
        }
        if (c != '@' || !wordAt(css, at, "@import")) {
            ++at;
            continue;
        }
        at += 7;
        while (at < css.size() && isBlank(css[at])) ++at;
        std::size_t end = at;
        if (wordAt(css, at, "url(")) {
            end = css.find(')', at);
            end = end == std::string_view::npos ? css.size() : end + 1;
        } else if (at < css.size() && (css[at] == '"' || css[at] == '\'')) {
            end = css.find(css[at], at + 1);
            end = end == std::string_view::npos ? css.size() : end + 1;
        }
        StyleImport import{styleSheetAddress(css.substr(at, end - at), sheetUrl), {}};
        // The media list runs to the rule's end; it never holds '@' or a
        // block, so the search stops at the next rule.
        std::size_t ruleEnd = css.find_first_of(";{}@", end);
        if (ruleEnd == std::string_view::npos) ruleEnd = css.size();
        import.media = trim(css.substr(end, ruleEnd - end));
        if (!import.url.empty()) imports.push_back(std::move(import));
        at = std::max(ruleEnd, at + 1);
    }
    return imports;
}

std::string cssWithoutComments(std::string_view css) {
    std::string out;
    out.reserve(css.size());
    char quote = 0;
    for (std::size_t i = 0; i < css.size(); ++i) {
        const char c = css[i];
        if (quote) {
            out += c;
            if (c == '\\' && i + 1 < css.size())
                out += css[++i];
            else if (c == quote || c == '\n')
                quote = 0;
        } else if (c == '/' && i + 1 < css.size() && css[i + 1] == '*') {
            const std::size_t end = css.find("*/", i + 2);
            i = end == std::string_view::npos ? css.size() : end + 1;
        } else {
            out += c;
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '\\' && i + 1 < css.size())
                out += css[++i];
        }
    }
    return out;
}

std::string styleSheetCharset(std::string_view contentType, std::string_view body, std::string_view referrerCharset) {
    if (body.substr(0, 3) == "\xEF\xBB\xBF") return "utf-8";
    if (toLower(contentType).find("charset") != std::string::npos) return web::pageCharset(contentType, {});
    constexpr std::string_view rule = "@charset \"";
    if (body.substr(0, rule.size()) == rule) {
        std::size_t end = body.find("\";", rule.size());
        if (end != std::string_view::npos && end - rule.size() < 40) {
            const std::string name = toLower(body.substr(rule.size(), end - rule.size()));
            // A sheet that says it is in UTF-16 is read as UTF-8, as CSS
            // reads it: its @charset rule could not be read otherwise.
            return name == "utf-16be" || name == "utf-16le" ? "utf-8" : canonicalCharset(name);
        }
    }
    return canonicalCharset(referrerCharset);
}

std::string styleSheetText(std::string_view contentType, std::string_view body, std::string_view referrerCharset) {
    std::string text = decodeToUtf8(body, styleSheetCharset(contentType, body, referrerCharset));
    if (startsWith(text, "\xEF\xBB\xBF")) text.erase(0, 3);
    return text;
}

}  // namespace kest::web
