#include "platform/ui/web/page_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

#include "platform/foundation/text_util.h"

namespace kest::web {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string charsetParameter(std::string_view text) {
    std::string low = toLower(text);
    std::size_t at = low.find("charset");
    while (at != std::string::npos) {
        std::size_t i = at + 7;
        while (i < low.size() && std::isspace(static_cast<unsigned char>(low[i]))) ++i;
        if (i < low.size() && low[i] == '=') {
            ++i;
            while (i < low.size() &&
                   (std::isspace(static_cast<unsigned char>(low[i])) || low[i] == '"' || low[i] == '\''))
                ++i;
            std::size_t end = i;
            while (end < low.size() && (std::isalnum(static_cast<unsigned char>(low[end])) || low[end] == '-' ||
                                        low[end] == '_' || low[end] == '.' || low[end] == ':'))
                ++end;
            return low.substr(i, end - i);
        }
        at = low.find("charset", at + 7);
    }
    return {};
}

namespace {

// The charset a <meta> tag in the first bytes of the body declares, if any.
std::string metaCharset(std::string_view body) {
    std::string head = toLower(body.substr(0, std::min<std::size_t>(body.size(), 4096)));
    std::size_t at = head.find("<meta");
    while (at != std::string::npos) {
        std::size_t end = head.find('>', at);
        if (end == std::string::npos) break;
        std::string found = charsetParameter(std::string_view(head).substr(at, end - at));
        if (!found.empty()) return found;
        at = head.find("<meta", end);
    }
    return {};
}

// Length and code point of the (valid) UTF-8 sequence at the start of `s`; 1 and the byte otherwise.
std::pair<std::size_t, unsigned> utf8At(std::string_view s) {
    auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned c = b(0);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || n > s.size()) return {1, c};
    unsigned cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80) return {1, c};
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    return {n, cp};
}

// Converts with iconv; at a sequence the conversion cannot take, `onBad`
// appends its stand-in and returns how many input bytes to skip.
template <class OnBad>
std::string convert(std::string_view input, const char* to, const char* from, OnBad onBad) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(input);
    std::string out;
    std::vector<char> buffer(std::max<std::size_t>(256, input.size() * 2));
    std::size_t pos = 0;
    while (pos < input.size()) {
        char* in = const_cast<char*>(input.data() + pos);
        std::size_t inLeft = input.size() - pos;
        char* dst = buffer.data();
        std::size_t dstLeft = buffer.size();
        std::size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        int err = errno;
        out.append(buffer.data(), buffer.size() - dstLeft);
        pos = input.size() - inLeft;
        if (r != static_cast<std::size_t>(-1)) break;
        if (err == E2BIG) continue;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        if (err == EINVAL) {                            // cut off at the end
            onBad(out, input.substr(pos));
            break;
        }
        pos += std::max<std::size_t>(1, onBad(out, input.substr(pos)));
    }
    iconv_close(cd);
    return out;
}

// The charset a page declares: in its Content-Type header, else in a <meta>.
std::string declaredCharset(std::string_view contentType, std::string_view body) {
    std::string declared = charsetParameter(contentType);
    return declared.empty() ? metaCharset(body) : declared;
}

// A character reference for code point `cp`, as a form sends a character
// its encoding lacks.
std::string characterReference(unsigned cp) { return "&#" + std::to_string(cp) + ";"; }

// `text` in GBK, as the Encoding standard's GBK encoder writes it.
std::string encodeGbk(std::string_view text) {
    iconv_t cd = iconv_open("GB18030", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        auto [length, cp] = utf8At(text.substr(pos));
        if (length == 1 && cp >= 0x80) cp = 0xFFFD;  // not UTF-8
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp == 0x20AC) {
            out += '\x80';
        } else {
            // GBK holds GB18030's two-byte characters but U+E5E5.
            char bytes[8];
            char* in = const_cast<char*>(text.data() + pos);
            char* dst = bytes;
            std::size_t inLeft = length, dstLeft = sizeof bytes;
            const bool converted = iconv(cd, &in, &inLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1);
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (converted && cp != 0xE5E5 && dst - bytes == 2)
                out.append(bytes, 2);
            else
                out += characterReference(cp);
        }
        pos += length;
    }
    iconv_close(cd);
    return out;
}

// UTF-16 `bytes` as UTF-8 text; a lone surrogate or a last odd byte reads
// as U+FFFD.
std::string utf16Text(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]), second = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first));
    }
    std::string text = utf16ToUtf8(units);
    if (bytes.size() % 2 != 0) text += "\xEF\xBF\xBD";
    return text;
}

}  // namespace

std::string encodingName(std::string_view label) {
    const std::string n = toLower(trim(label));
    if (n == "utf-8" || n == "utf8" || n == "unicode-1-1-utf-8" || n == "unicode11utf8" || n == "unicode20utf8" ||
        n == "x-unicode20utf8")
        return "UTF-8";
    const std::string charset = canonicalCharset(n);
    if (charset == "big5") return "Big5";
    if (charset == "gb18030") return n == "gb18030" ? "gb18030" : "GBK";
    return {};
}

std::string pageEncoding(std::string_view contentType, std::string_view body) {
    const std::string name = encodingName(declaredCharset(contentType, body));
    return name.empty() ? "UTF-8" : name;
}

std::string canonicalCharset(std::string_view name) {
    std::string n = toLower(trim(name));
    if (n == "gbk" || n == "gb2312" || n == "gb18030" || n == "gb_2312-80" || n == "x-gbk" || n == "cp936" ||
        n == "euc-cn" || n == "csgb2312" || n == "windows-936")
        return "gb18030";
    if (n == "big5" || n == "big5-hkscs" || n == "x-x-big5" || n == "cn-big5" || n == "csbig5") return "big5";
    return "utf-8";
}

std::string pageCharset(std::string_view contentType, std::string_view body) {
    return canonicalCharset(declaredCharset(contentType, body));
}

std::string decodeToUtf8(std::string_view bytes, std::string_view charset) {
    if (charset == "utf-16be" || charset == "utf-16le") return utf16Text(bytes, charset == "utf-16be");
    std::string from = canonicalCharset(charset) == "utf-8" ? "UTF-8" : toUpper(canonicalCharset(charset));
    return convert(bytes, "UTF-8", from.c_str(), [](std::string& out, std::string_view) {
        out += kReplacement;
        return std::size_t{1};
    });
}

std::string encodeFromUtf8(std::string_view text, std::string_view charset) {
    std::string to = canonicalCharset(charset);
    if (to == "utf-8") return decodeToUtf8(text, "utf-8");
    if (encodingName(charset) == "GBK") return encodeGbk(text);
    return convert(text, toUpper(to).c_str(), "UTF-8", [](std::string& out, std::string_view rest) {
        auto [length, cp] = utf8At(rest);
        out += characterReference(cp);
        return length;
    });
}

std::string formEscape(std::string_view bytes) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (unsigned char c : bytes) {
        if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

int nestingDepth(std::string_view html, int limit) {
    static const std::vector<std::string> voids = {"area",  "base",   "br",    "col",  "embed",
                                                   "hr",    "img",    "input", "link", "meta",
                                                   "param", "source", "track", "wbr",  "!doctype"};
    // Elements a browser closes when a sibling of the same kind opens.
    static const std::vector<std::string> selfClosing = {"p", "li", "td", "th", "tr", "option", "dt", "dd"};
    static const std::vector<std::string> rawText = {"script", "style", "textarea", "title"};
    std::vector<std::string> open;
    int deepest = 0;
    std::size_t i = 0;
    while ((i = html.find('<', i)) != std::string_view::npos) {
        if (html.substr(i, 4) == "<!--") {
            std::size_t end = html.find("-->", i + 4);
            if (end == std::string_view::npos) break;
            i = end + 3;
            continue;
        }
        std::size_t end = html.find('>', i);
        if (end == std::string_view::npos) break;
        bool closing = i + 1 < html.size() && html[i + 1] == '/';
        std::size_t nameStart = i + (closing ? 2 : 1);
        std::size_t nameEnd = nameStart;
        while (nameEnd < end && !std::isspace(static_cast<unsigned char>(html[nameEnd])) && html[nameEnd] != '/')
            ++nameEnd;
        std::string name = toLower(html.substr(nameStart, nameEnd - nameStart));
        bool selfEnded = end > i && html[end - 1] == '/';
        i = end + 1;
        if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '!')) continue;
        if (closing) {
            auto it = std::find(open.rbegin(), open.rend(), name);
            if (it != open.rend()) open.erase(std::next(it).base(), open.end());
            continue;
        }
        if (selfEnded || std::find(voids.begin(), voids.end(), name) != voids.end()) continue;
        if (std::find(rawText.begin(), rawText.end(), name) != rawText.end()) {
            std::size_t close = i;
            while ((close = html.find("</", close)) != std::string_view::npos &&
                   toLower(html.substr(close + 2, name.size())) != name)
                close += 2;
            if (close == std::string_view::npos) break;
            i = close;
            continue;
        }
        auto closable = [&](const std::string& n) {
            return std::find(selfClosing.begin(), selfClosing.end(), n) != selfClosing.end();
        };
        if (closable(name)) {
            // A sibling closes the open one of its kind and what is open inside it.
            for (std::size_t k = open.size(); k-- > 0 && closable(open[k]);) {
                if (open[k] == name) {
                    open.resize(k);
                    break;
                }
            }
        }
        open.push_back(name);
        deepest = std::max(deepest, static_cast<int>(open.size()));
        if (deepest > limit) return limit + 1;
    }
    return deepest;
}

}  // namespace kest::web
