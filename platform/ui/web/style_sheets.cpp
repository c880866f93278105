#include "platform/ui/web/style_sheets.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>
#include <utility>

#include "platform/foundation/text_util.h"
#include "platform/ui/web/encoding_labels.h"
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

// Past the string opening at `at`: at its closing quote, or at a line
// break or the end, which end a string left open.
std::size_t cssStringEnd(std::string_view css, std::size_t at) {
    const char quote = css[at];
    for (++at; at < css.size(); ++at) {
        if (css[at] == '\\')
            ++at;
        else if (css[at] == quote)
            return at + 1;
        else if (css[at] == '\n')
            return at;
    }
    return css.size();
}

// Past the rule opening at `at`, read as CSS reads it: strings, comments,
// escapes and nested brackets taken whole; an at-rule ends at a ';' outside
// brackets or with its block, a style rule only with its block (or the
// sheet). `block` tells whether the rule had one; `preludeEnd` gets where
// its prelude ends.
std::size_t cssRuleEnd(std::string_view css, std::size_t at, bool atRule, bool& block, std::size_t& preludeEnd) {
    std::string closers;  // the brackets open, innermost last
    block = false;
    preludeEnd = css.size();
    while (at < css.size()) {
        const char c = css[at];
        if (c == '\\') {
            at += 2;
            continue;
        }
        if (c == '"' || c == '\'') {
            at = cssStringEnd(css, at);
            continue;
        }
        if (c == '/' && at + 1 < css.size() && css[at + 1] == '*') {
            const std::size_t end = css.find("*/", at + 2);
            at = end == std::string_view::npos ? css.size() : end + 2;
            continue;
        }
        if (c == '{' && closers.empty()) {
            block = true;
            preludeEnd = at;
        }
        if (c == '(' || c == '[' || c == '{') {
            closers += c == '(' ? ')' : c == '[' ? ']' : '}';
        } else if (!closers.empty() && c == closers.back()) {
            closers.pop_back();
            if (block && closers.empty()) return at + 1;
        } else if (c == ';' && closers.empty() && atRule) {
            preludeEnd = at;
            return at + 1;
        }
        ++at;
    }
    return css.size();
}

// Past the blanks, comments and HTML comment marks (which a sheet's top
// level passes over) from `at`.
std::size_t cssTopLevelSkip(std::string_view css, std::size_t at) {
    while (at < css.size()) {
        if (isBlank(css[at])) {
            ++at;
        } else if (css.substr(at, 2) == "/*") {
            const std::size_t end = css.find("*/", at + 2);
            at = end == std::string_view::npos ? css.size() : end + 2;
        } else if (css.substr(at, 4) == "<!--") {
            at += 4;
        } else if (css.substr(at, 3) == "-->") {
            at += 3;
        } else {
            break;
        }
    }
    return at;
}

// The charset a sheet in `encoding` (as encodingOfLabel names it) is read
// in: GBK as GB18030 (its superset), Big5, UTF-16 in either byte order, and
// every other encoding as UTF-8.
std::string readableCharset(std::string_view encoding) {
    if (encoding == "gbk" || encoding == "gb18030") return "gb18030";
    if (encoding == "big5" || encoding == "utf-16be" || encoding == "utf-16le") return std::string(encoding);
    return "utf-8";
}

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
    std::size_t at = cssTopLevelSkip(css, 0);
    while (at < css.size()) {
        const bool atRule = css[at] == '@';
        std::size_t nameEnd = at + atRule;
        while (nameEnd < css.size() &&
               (std::isalnum(static_cast<unsigned char>(css[nameEnd])) || css[nameEnd] == '-' || css[nameEnd] == '_'))
            ++nameEnd;
        const std::string name = atRule ? toLower(css.substr(at + 1, nameEnd - at - 1)) : std::string();
        bool block = false;
        std::size_t preludeEnd = 0;
        const std::size_t end = cssRuleEnd(css, nameEnd, atRule, block, preludeEnd);
        if (name == "import" && !block) {
            std::size_t from = nameEnd;
            while (from < preludeEnd && isBlank(css[from])) ++from;
            std::size_t urlEnd = from;
            if (wordAt(css, from, "url(")) {
                urlEnd = css.find(')', from);
                urlEnd = urlEnd == std::string_view::npos || urlEnd > preludeEnd ? preludeEnd : urlEnd + 1;
            } else if (from < preludeEnd && (css[from] == '"' || css[from] == '\'')) {
                urlEnd = std::min(cssStringEnd(css, from), preludeEnd);
            }
            StyleImport import{styleSheetAddress(css.substr(from, urlEnd - from), sheetUrl),
                               trim(css.substr(urlEnd, preludeEnd - urlEnd))};
            if (!import.url.empty()) imports.push_back(std::move(import));
        } else if (!(atRule && (name == "charset" || name == "import" || (name == "layer" && !block)))) {
            // Any other rule: an @import after it is no import.
            break;
        }
        at = cssTopLevelSkip(css, end);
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
    if (body.starts_with("\xEF\xBB\xBF")) return "utf-8";
    if (body.starts_with("\xFE\xFF")) return "utf-16be";
    if (body.starts_with("\xFF\xFE")) return "utf-16le";
    if (const std::string_view header = encodingOfLabel(charsetParameter(contentType)); !header.empty())
        return readableCharset(header);
    // @charset "label"; opening the sheet, within its first 1024 bytes.
    constexpr std::string_view rule = "@charset \"";
    const std::string_view head = body.substr(0, 1024);
    if (head.starts_with(rule)) {
        const std::size_t close = head.find('"', rule.size());
        if (close != std::string_view::npos && close + 1 < head.size() && head[close + 1] == ';') {
            const std::string_view named = encodingOfLabel(head.substr(rule.size(), close - rule.size()));
            // A sheet that says it is in UTF-16 is read as UTF-8, as CSS
            // reads it: its @charset rule could not be read otherwise.
            if (named == "utf-16be" || named == "utf-16le") return "utf-8";
            if (!named.empty()) return readableCharset(named);
        }
    }
    if (const std::string_view referrer = encodingOfLabel(referrerCharset); !referrer.empty())
        return readableCharset(referrer);
    return "utf-8";
}

std::string styleSheetText(std::string_view contentType, std::string_view body, std::string_view referrerCharset) {
    const std::string charset = styleSheetCharset(contentType, body, referrerCharset);
    if ((charset == "utf-16be" || charset == "utf-16le") &&
        (body.starts_with("\xFE\xFF") || body.starts_with("\xFF\xFE")))
        body.remove_prefix(2);
    std::string text = decodeToUtf8(body, charset);
    if (startsWith(text, "\xEF\xBB\xBF")) text.erase(0, 3);
    return text;
}

}  // namespace kest::web
