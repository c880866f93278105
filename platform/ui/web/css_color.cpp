#include "platform/ui/web/css_color.h"

#include <litehtml.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/ui/web/style_sheets.h"

namespace kest::web {

namespace {

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::uint8_t byteOf(double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 255.0))); }

// A number with an optional unit, as a CSS function's argument holds it.
struct Number {
    double value = 0;
    std::string unit;  // "", "%", "deg", ...
};

std::optional<Number> numberOf(std::string_view text) {
    const std::string s(trimmed(text));
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end == s.c_str() || !std::isfinite(v)) return std::nullopt;
    return Number{v, lowered(end)};
}

// The arguments of a function's body: split at commas, blanks and slashes,
// the slash kept as an argument of its own.
std::vector<std::string> argumentsOf(std::string_view body) {
    std::vector<std::string> out;
    std::string current;
    auto flush = [&] {
        if (!current.empty()) out.push_back(current);
        current.clear();
    };
    for (char c : body) {
        if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
            flush();
        } else if (c == '/') {
            flush();
            out.emplace_back("/");
        } else {
            current += c;
        }
    }
    flush();
    return out;
}

// An alpha argument: a number from 0 to 1 or a percentage.
std::optional<std::uint8_t> alphaOf(const std::string& text) {
    const auto n = numberOf(text);
    if (!n || (!n->unit.empty() && n->unit != "%")) return std::nullopt;
    const double a = n->unit == "%" ? n->value / 100 : n->value;
    return byteOf(std::clamp(a, 0.0, 1.0) * 255);
}

// The colour and alpha arguments of rgb() or hsl(): three, then an optional
// alpha after a comma or a slash.
std::optional<std::vector<std::string>> colourArguments(std::string_view body, std::string& alpha) {
    std::vector<std::string> args = argumentsOf(body);
    if (args.size() == 5 && args[3] == "/") {
        alpha = args[4];
        args.resize(3);
    } else if (args.size() == 4 && args[3] != "/") {
        alpha = args[3];
        args.resize(3);
    }
    if (args.size() != 3) return std::nullopt;
    for (const auto& a : args)
        if (a == "/") return std::nullopt;
    return args;
}

// `c` with the alpha argument `alpha` (none: opaque); nullopt where that
// is no alpha.
std::optional<CssColor> withAlpha(CssColor c, const std::string& alpha) {
    if (alpha.empty()) return c;
    const auto a = alphaOf(alpha);
    if (!a) return std::nullopt;
    c.alpha = *a;
    return c;
}

std::optional<CssColor> rgbOf(std::string_view body) {
    std::string alpha;
    const auto args = colourArguments(body, alpha);
    if (!args) return std::nullopt;
    double channels[3];
    for (int i = 0; i < 3; ++i) {
        const auto n = numberOf((*args)[std::size_t(i)]);
        if (!n || (!n->unit.empty() && n->unit != "%")) return std::nullopt;
        channels[i] = n->unit == "%" ? n->value * 2.55 : n->value;
    }
    return withAlpha(CssColor{byteOf(channels[0]), byteOf(channels[1]), byteOf(channels[2])}, alpha);
}

std::optional<CssColor> hslOf(std::string_view body) {
    std::string alpha;
    const auto args = colourArguments(body, alpha);
    if (!args) return std::nullopt;
    const auto h = numberOf((*args)[0]), s = numberOf((*args)[1]), l = numberOf((*args)[2]);
    if (!h || !s || !l) return std::nullopt;
    double hue = h->value;
    if (h->unit == "rad")
        hue = hue * 180 / M_PI;
    else if (h->unit == "grad")
        hue = hue * 0.9;
    else if (h->unit == "turn")
        hue = hue * 360;
    else if (!h->unit.empty() && h->unit != "deg")
        return std::nullopt;
    if ((!s->unit.empty() && s->unit != "%") || (!l->unit.empty() && l->unit != "%")) return std::nullopt;
    hue = std::fmod(hue, 360);
    if (hue < 0) hue += 360;
    const double sat = std::clamp(s->value / 100, 0.0, 1.0), light = std::clamp(l->value / 100, 0.0, 1.0);
    // CSS Color 4's hsl-to-rgb.
    auto channel = [&](double n) {
        const double k = std::fmod(n + hue / 30, 12);
        const double a = sat * std::min(light, 1 - light);
        return light - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
    };
    return withAlpha(CssColor{byteOf(channel(0) * 255), byteOf(channel(8) * 255), byteOf(channel(4) * 255)}, alpha);
}

std::optional<CssColor> hexOf(std::string_view digits) {
    if (digits.size() != 3 && digits.size() != 4 && digits.size() != 6 && digits.size() != 8) return std::nullopt;
    std::array<int, 8> v{};
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const char c = digits[i];
        if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
        v[i] = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    }
    if (digits.size() <= 4) {
        CssColor c{std::uint8_t(v[0] * 17), std::uint8_t(v[1] * 17), std::uint8_t(v[2] * 17)};
        if (digits.size() == 4) c.alpha = std::uint8_t(v[3] * 17);
        return c;
    }
    CssColor c{std::uint8_t(v[0] * 16 + v[1]), std::uint8_t(v[2] * 16 + v[3]), std::uint8_t(v[4] * 16 + v[5])};
    if (digits.size() == 8) c.alpha = std::uint8_t(v[6] * 16 + v[7]);
    return c;
}

// Where the function call starting at `from` (its name's first character)
// ends, one past its closing parenthesis; npos when it does not close.
std::size_t callEnd(std::string_view s, std::size_t from) {
    std::size_t open = s.find('(', from);
    if (open == std::string_view::npos) return open;
    int depth = 0;
    for (std::size_t i = open; i < s.size(); ++i) {
        if (s[i] == '(') ++depth;
        if (s[i] == ')' && --depth == 0) return i + 1;
    }
    return std::string_view::npos;
}

bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

// The words and function calls of a value, in order: each call whole.
std::vector<std::string_view> tokensOf(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        if (!isNameChar(s[i]) && s[i] != '#') {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < s.size() && isNameChar(s[end])) ++end;
        if (end < s.size() && s[end] == '(') {
            const std::size_t close = callEnd(s, i);
            end = close == std::string_view::npos ? s.size() : close;
        }
        out.push_back(s.substr(i, end - i));
        i = end;
    }
    return out;
}

// The first colour a value's tokens name, looking into the calls that are
// no colour themselves.
std::optional<CssColor> firstColourIn(std::string_view value, int depth) {
    if (depth > 8) return std::nullopt;
    for (std::string_view token : tokensOf(value)) {
        if (const auto c = readColor(token)) return c;
        const std::size_t open = token.find('(');
        if (open != std::string_view::npos && token.back() == ')')
            if (const auto c = firstColourIn(token.substr(open + 1, token.size() - open - 2), depth + 1)) return c;
    }
    return std::nullopt;
}

bool hasGradient(const std::string& lowerValue) { return lowerValue.find("gradient(") != std::string::npos; }

// Rewrites the colour tokens of a value that litehtml would misread;
// "currentColor" becomes `current` (the colour declared before it), or is
// left out where there is none. False when nothing of the value is left.
bool mendColours(std::string& value, const std::string& current) {
    std::string out;
    std::size_t copied = 0;
    const std::string lower = lowered(value);
    for (std::string_view token : tokensOf(value)) {
        const std::size_t at = std::size_t(token.data() - value.data());
        const std::string_view lowerToken = std::string_view(lower).substr(at, token.size());
        std::optional<std::string> replacement;
        if (lowerToken == "currentcolor") {
            replacement = current;
        } else if (startsWith(lowerToken, "url(")) {
            continue;
        } else if (token.front() == '#' || startsWith(lowerToken, "rgb") || startsWith(lowerToken, "hsl")) {
            if (const auto c = readColor(token)) replacement = litehtmlColor(*c);
        }
        if (!replacement) continue;
        out.append(value, copied, at - copied);
        out += *replacement;
        copied = at + token.size();
    }
    if (copied == 0) return !trimmed(value).empty();
    out.append(value, copied, std::string::npos);
    value = std::move(out);
    return !trimmed(value).empty() && lowered(trimmed(value)) != "!important";
}

// Whether a property takes colours among its values.
bool takesColours(const std::string& name) {
    return name.find("color") != std::string::npos || startsWith(name, "border") || startsWith(name, "background") ||
           startsWith(name, "outline") || startsWith(name, "text-decoration") || startsWith(name, "column-rule");
}

// Whether CSS drops a declaration whose value litehtml would misread
// rather than leave out: a negative font size (text that keeps the size it
// inherits, where litehtml would hide it), or a colour property holding a
// hash that is no colour ("#fgfgfg", which litehtml reads digit pair by
// pair as #0f0f0f), so that the colour declared before it stays.
bool invalidDeclaration(const std::string& name, const std::string& value) {
    if (name == "font-size") return startsWith(trimmed(value), "-");
    if (!takesColours(name)) return false;
    // A url() is one token, its fragment inside it.
    for (std::string_view token : tokensOf(value))
        if (token.front() == '#' && !readColor(token)) return true;
    return false;
}

// One declaration of a block: where it lies in the block (its ';' left
// out) and its name.
struct Declaration {
    std::size_t begin, end;
};

// Splits a declaration list at its semicolons, outside strings, calls and
// (in a page's source) character references.
std::vector<Declaration> declarationsOf(std::string_view block, bool inHtml) {
    std::vector<Declaration> out;
    std::size_t begin = 0;
    int depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < block.size(); ++i) {
        const char c = block[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            depth = std::max(0, depth - 1);
        } else if (c == '&' && inHtml) {
            // A character reference ends with its own semicolon.
            std::size_t j = i + 1;
            while (j < block.size() && (std::isalnum(static_cast<unsigned char>(block[j])) || block[j] == '#')) ++j;
            if (j < block.size() && block[j] == ';' && j > i + 1) i = j;
        } else if (c == ';' && depth == 0) {
            out.push_back({begin, i});
            begin = i + 1;
        }
    }
    out.push_back({begin, block.size()});
    return out;
}

// The end of the raw text of an element named `tag` that starts at `from`:
// where "</tag" begins, or the end of the source.
std::size_t rawTextEnd(std::string_view html, std::size_t from, const std::string& tag) {
    for (std::size_t i = html.find("</", from); i != std::string_view::npos; i = html.find("</", i + 2)) {
        if (lowered(html.substr(i + 2, tag.size())) != tag) continue;
        const std::size_t after = i + 2 + tag.size();
        if (after >= html.size() || !isNameChar(html[after])) return i;
    }
    return html.size();
}

}  // namespace

std::optional<CssColor> readColor(std::string_view text) {
    const std::string s = lowered(trimmed(text));
    if (s.empty()) return std::nullopt;
    if (s[0] == '#') return hexOf(std::string_view(s).substr(1));
    const std::size_t open = s.find('(');
    if (open != std::string::npos) {
        if (s.back() != ')') return std::nullopt;
        const std::string name = s.substr(0, open);
        const std::string_view body = std::string_view(s).substr(open + 1, s.size() - open - 2);
        if (name == "rgb" || name == "rgba") return rgbOf(body);
        if (name == "hsl" || name == "hsla") return hslOf(body);
        return std::nullopt;
    }
    if (s == "transparent") return CssColor{0, 0, 0, 0};
    if (s == "rebeccapurple") return CssColor{0x66, 0x33, 0x99};
    for (char c : s)
        if (!std::isalpha(static_cast<unsigned char>(c))) return std::nullopt;
    // litehtml's own list of names gives each as #rrggbb.
    const litehtml::tstring rgb = litehtml::web_color::resolve_name(s.c_str(), nullptr);
    if (rgb.empty() || rgb[0] != '#') return std::nullopt;
    return hexOf(std::string_view(rgb).substr(1));
}

std::optional<CssColor> gradientColor(std::string_view value) {
    const std::string lower = lowered(value);
    const std::size_t at = lower.find("gradient(");
    if (at == std::string::npos) return std::nullopt;
    const std::size_t end = callEnd(lower, at);
    const std::size_t open = at + std::string_view("gradient").size();
    const std::size_t close = end == std::string::npos ? lower.size() : end - 1;
    return firstColourIn(std::string_view(value).substr(open + 1, close - open - 1), 0);
}

std::string litehtmlColor(const CssColor& c) {
    char s[48];
    if (c.alpha == 255) {
        std::snprintf(s, sizeof s, "#%02x%02x%02x", c.r, c.g, c.b);
    } else {
        // litehtml keeps int(alpha * 255): a quarter step above the byte
        // gives the byte back.
        std::snprintf(s, sizeof s, "rgba(%d,%d,%d,%.6f)", c.r, c.g, c.b, (c.alpha + 0.25) / 255.0);
    }
    return s;
}

std::string usableStyle(std::string_view block, bool inHtml) {
    std::string out;
    bool backgroundBefore = false;
    bool changed = false;
    std::string colour;  // the colour declared so far, as litehtml reads it
    for (const Declaration& d : declarationsOf(block, inHtml)) {
        const std::string_view text = block.substr(d.begin, d.end - d.begin);
        const std::size_t colon = text.find(':');
        std::string kept(text);
        if (colon != std::string_view::npos) {
            const std::string name = lowered(trimmed(text.substr(0, colon)));
            std::string value(text.substr(colon + 1));
            const std::string lowerValue = lowered(value);
            const bool background = name == "background" || name == "background-color" || name == "background-image";
            if (hasGradient(lowerValue)) {
                changed = true;
                const auto first = gradientColor(value);
                const bool important = lowerValue.find("!important") != std::string::npos;
                // Left out as CSS leaves what it cannot use, where a colour was
                // given before; else the gradient's first colour stands for it.
                kept = background && !backgroundBefore && first
                           ? "background-color:" + litehtmlColor(*first) + (important ? " !important" : "")
                           : std::string();
            } else if (invalidDeclaration(name, value)) {
                kept.clear();
                changed = true;
            } else {
                const std::string before = value;
                if (!mendColours(value, colour)) {
                    kept.clear();
                    changed = true;
                } else if (value != before) {
                    kept = std::string(text.substr(0, colon + 1)) + value;
                    changed = true;
                }
            }
            if (background && !kept.empty()) backgroundBefore = true;
            if (name == "color" && !kept.empty())
                if (const auto c = readColor(kept.substr(kept.find(':') + 1))) colour = litehtmlColor(*c);
        }
        if (kept.empty()) continue;
        if (!out.empty()) out += ';';
        out += kept;
    }
    return changed ? out : std::string(block);
}

std::string usableStyleSheet(std::string_view sheet) {
    std::string out;
    std::size_t copied = 0, blockStart = std::string_view::npos;
    char quote = 0;
    for (std::size_t i = 0; i < sheet.size(); ++i) {
        const char c = sheet[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '/' && i + 1 < sheet.size() && sheet[i + 1] == '*') {
            const std::size_t close = sheet.find("*/", i + 2);
            i = close == std::string_view::npos ? sheet.size() : close + 1;
        } else if (c == '{') {
            blockStart = i + 1;
        } else if (c == '}' && blockStart != std::string_view::npos) {
            // A block with no block inside it holds declarations.
            out.append(sheet.substr(copied, blockStart - copied));
            out += usableStyle(sheet.substr(blockStart, i - blockStart));
            copied = i;
            blockStart = std::string_view::npos;
        }
    }
    out.append(sheet.substr(copied));
    return out;
}

std::string usableHtml(std::string_view html) {
    std::string out;
    std::size_t copied = 0;
    auto replace = [&](std::size_t begin, std::size_t end, const std::string& with) {
        if (html.substr(begin, end - begin) == with) return;
        out.append(html.substr(copied, begin - copied));
        out += with;
        copied = end;
    };
    std::size_t i = 0;
    while ((i = html.find('<', i)) != std::string_view::npos) {
        if (html.substr(i, 4) == "<!--") {
            const std::size_t close = html.find("-->", i + 4);
            i = close == std::string_view::npos ? html.size() : close + 3;
            continue;
        }
        if (i + 1 >= html.size() || !std::isalpha(static_cast<unsigned char>(html[i + 1]))) {
            ++i;
            continue;
        }
        // A start tag: its name, then its attributes up to '>'.
        std::size_t j = i + 1;
        while (j < html.size() && isNameChar(html[j])) ++j;
        const std::string tag = lowered(html.substr(i + 1, j - i - 1));
        while (j < html.size() && html[j] != '>') {
            if (std::isspace(static_cast<unsigned char>(html[j])) || html[j] == '/') {
                ++j;
                continue;
            }
            const std::size_t nameBegin = j;
            while (j < html.size() && !std::isspace(static_cast<unsigned char>(html[j])) && html[j] != '=' &&
                   html[j] != '>' && html[j] != '/')
                ++j;
            const std::string name = lowered(html.substr(nameBegin, j - nameBegin));
            while (j < html.size() && std::isspace(static_cast<unsigned char>(html[j]))) ++j;
            if (j >= html.size() || html[j] != '=') continue;
            ++j;
            while (j < html.size() && std::isspace(static_cast<unsigned char>(html[j]))) ++j;
            std::size_t valueBegin = j, valueEnd = j;
            if (j < html.size() && (html[j] == '"' || html[j] == '\'')) {
                const std::size_t close = html.find(html[j], j + 1);
                valueBegin = j + 1;
                valueEnd = close == std::string_view::npos ? html.size() : close;
                j = valueEnd == html.size() ? valueEnd : valueEnd + 1;
            } else {
                while (j < html.size() && !std::isspace(static_cast<unsigned char>(html[j])) && html[j] != '>') ++j;
                valueEnd = j;
            }
            if (name == "style")
                replace(valueBegin, valueEnd, usableStyle(html.substr(valueBegin, valueEnd - valueBegin), true));
        }
        i = std::min(j + 1, html.size());
        // Elements whose text is no markup: a style sheet, or text to skip.
        if (tag == "style" || tag == "script" || tag == "textarea" || tag == "title" || tag == "xmp") {
            const std::size_t end = rawTextEnd(html, i, tag);
            if (tag == "style") replace(i, end, usableStyleSheet(cssWithoutComments(html.substr(i, end - i))));
            i = end;
        }
    }
    if (copied == 0) return std::string(html);
    out.append(html.substr(copied));
    return out;
}

}  // namespace kest::web
