/*
 * Builds the CSS declarations that stand for an element's presentational attributes. Hints appends
 * "property:value;" only when an attribute's reader (html_numbers or legacyColor) yields a value.
 * Table cells look up their table's cellpadding through tableOf. alignedByAncestors walks up from
 * the parent to the nearest ancestor that aligns its descendants (descendantsAlignOf). It reports
 * that ancestor's alignment only when that ancestor's own text-align still matches and no element
 * in between sets its own.
 */
#include "platform/ui/web/presentational_hints.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/foundation/text_util.h"
#include "platform/ui/web/css_color.h"

namespace kest::web {

namespace {

std::string lowerName(const char* s) { return s ? toLower(s) : std::string(); }

std::string px(double value) {
    char s[32];
    // %g drops trailing zeros: 12 gives "12px" and 2.5 gives "2.5px".
    std::snprintf(s, sizeof s, "%gpx", value);
    return s;
}

std::string lengthOf(const Dimension& d) {
    if (!d.percent) return px(d.value);
    char s[32];
    std::snprintf(s, sizeof s, "%g%%", d.value);
    return s;
}

// A colour by the standard's rules for parsing a legacy colour value: a
// name or #rgb as CSS reads them, else every other text as hexadecimal
// digits, junk read as 0, in three equal parts ("ff0000", "#1234567").
std::optional<CssColor> legacyColor(const char* text) {
    if (!text) return std::nullopt;
    std::string s = trim(text);
    const std::string lower = toLower(s);
    if (s.empty() || lower == "transparent") return std::nullopt;
    // CSS names are tried first. Text with '(' skips CSS, so "rgb(1,2,3)" falls through to the hex
    // reading.
    if (s[0] != '#' && s.find('(') == std::string::npos)
        if (const auto named = readColor(s)) return named;
    // Only a four-character #rgb is read as CSS; "#abcd" takes the hex path below.
    if (s.size() == 4 && s[0] == '#' &&
        std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
        return readColor(s);
    if (s.size() > 128) s.resize(128);
    if (s[0] == '#') s.erase(0, 1);
    for (char& c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) c = '0';
    while (s.empty() || s.size() % 3 != 0) s.push_back('0');
    std::size_t length = s.size() / 3;
    std::string parts[3] = {s.substr(0, length), s.substr(length, length), s.substr(2 * length, length)};
    // Parts longer than 8 keep only their last 8 digits.
    if (length > 8) {
        for (std::string& p : parts) p.erase(0, length - 8);
        length = 8;
    }
    // Shared leading zeros are stripped while the parts are over 2 long. "00ff00ff00ff" goes from
    // "00ff" through "0ff" to "ff" in each part, which is white.
    while (length > 2 && parts[0][0] == '0' && parts[1][0] == '0' && parts[2][0] == '0') {
        for (std::string& p : parts) p.erase(0, 1);
        --length;
    }
    CssColor c;
    // Each channel is the part's first two digits, so "123", "456" and "700" give 0x12, 0x45 and
    // 0x70.
    c.r = std::uint8_t(std::stoul(parts[0].substr(0, 2), nullptr, 16));
    c.g = std::uint8_t(std::stoul(parts[1].substr(0, 2), nullptr, 16));
    c.b = std::uint8_t(std::stoul(parts[2].substr(0, 2), nullptr, 16));
    return c;
}

// The CSS font size of a <font size> of 1 to 7: the size keywords, and for
// 7 (xxx-large, which litehtml lacks) three times the default size of
// 16 px.
std::string fontSizeOf(int legacySize) {
    static constexpr const char* kSizes[] = {"x-small", "small", "medium", "large", "x-large", "xx-large", "48px"};
    // Out-of-range sizes clamp to 1 or 7: 3 gives "medium", and 9 gives "48px".
    return kSizes[std::clamp(legacySize, 1, 7) - 1];
}

// A font list from a <font face>: left out where it could reach past its
// declaration.
std::optional<std::string> faceList(const char* text) {
    if (!text) return std::nullopt;
    const std::string face = trim(text);
    // Any of these characters could close the declaration or the rule, or escape out of it.
    if (face.empty() || face.find_first_of(";{}\\!<>") != std::string::npos) return std::nullopt;
    return face;
}

// A url() holding a background attribute's address.
std::optional<std::string> urlOf(const char* text) {
    if (!text) return std::nullopt;
    const std::string address = trim(text);
    if (address.empty()) return std::nullopt;
    std::string out = "url(\"";
    for (const char c : address) {
        // Quotes and backslashes are escaped and line breaks dropped, since either could end the
        // quoted string early.
        if (c == '"' || c == '\\') out.push_back('\\');
        if (c == '\n' || c == '\r' || c == '\f') continue;
        out.push_back(c);
    }
    return out + "\")";
}

// Whether `tag` is a part of a table that an align attribute aligns
// (text and blocks alike).
bool isTablePart(const std::string& tag) {
    return tag == "td" || tag == "th" || tag == "tr" || tag == "thead" || tag == "tbody" || tag == "tfoot";
}

// The alignment an element's align attribute gives its text ("" for none).
std::string textAlignOf(const std::string& tag, const char* align) {
    if (!align) return "";
    const std::string a = toLower(trim(align));
    // Heading means "h1" to "h6" exactly.
    const bool heading = tag.size() == 2 && tag[0] == 'h' && tag[1] >= '1' && tag[1] <= '6';
    if (tag != "div" && tag != "p" && !heading && !isTablePart(tag)) return "";
    if (a == "middle" || a == "center") return "center";
    // justify applies only to div, p and headings, never to table parts.
    if (a == "left" || a == "right" || ((tag == "div" || tag == "p" || heading) && a == "justify")) return a;
    return "";
}

// The alignment an element gives the blocks inside it ("" for none).
std::string descendantsAlignOf(const litehtml::element& el) {
    const std::string tag = lowerName(el.get_tagName());
    if (tag == "center") return "center";
    if (tag != "div" && tag != "p" && !isTablePart(tag)) return "";
    const std::string a = textAlignOf(tag, el.get_attr("align"));
    // justify aligns text but not the blocks inside.
    return a == "justify" ? "" : a;
}

class Hints {
public:
    // Declarations are appended in call order, so a later one for the same property overrides an
    // earlier one.
    void add(const char* property, const std::string& value) { css_ += std::string(property) + ":" + value + ";"; }
    void dimension(const char* property, const char* attribute, bool zeroToo = false) {
        const auto d = htmlDimension(attribute);
        // A zero length is left out unless zeroToo is set.
        if (d && (d->value > 0 || zeroToo)) add(property, lengthOf(*d));
    }
    void pixels(const char* property, const char* attribute) {
        if (const auto n = htmlNonNegative(attribute)) add(property, px(*n));
    }
    void color(const char* property, const char* attribute) {
        if (const auto c = legacyColor(attribute)) add(property, litehtmlColor(*c));
    }
    void background(const char* attribute) {
        if (const auto url = urlOf(attribute)) add("background-image", *url);
    }
    const std::string& css() const { return css_; }

private:
    std::string css_;
};

// The nearest table holding a cell, through its row and row group.
litehtml::element::ptr tableOf(const litehtml::element& cell) {
    for (auto p = cell.parent(); p; p = p->parent()) {
        const std::string tag = lowerName(p->get_tagName());
        if (tag == "table") return p;
        // Any element other than a row or row group stops the search, so a cell inside some other
        // wrapper gets no table.
        if (tag != "tr" && tag != "thead" && tag != "tbody" && tag != "tfoot") return nullptr;
    }
    return nullptr;
}

}  // namespace

std::string presentationalHints(const litehtml::element& el) {
    const std::string tag = lowerName(el.get_tagName());
    auto attr = [&el](const char* name) { return el.get_attr(name); };
    Hints h;
    if (const std::string align = textAlignOf(tag, attr("align")); !align.empty()) h.add("text-align", align);
    if (tag == "td" || tag == "th") {
        if (const auto table = tableOf(el))
            if (const auto padding = htmlNonNegative(table->get_attr("cellpadding"))) h.add("padding", px(*padding));
    }
    if (tag == "table" || tag == "td" || tag == "th") {
        // litehtml passes a width on as written; junk or 0 stands for none.
        if (attr("width")) h.add("width", "auto");
        h.dimension("width", attr("width"));
    }
    if (tag == "table" || tag == "td" || tag == "th" || tag == "tr") h.dimension("height", attr("height"));
    if (tag == "body" || tag == "table" || tag == "td" || tag == "th" || tag == "tr")
        h.color("background-color", attr("bgcolor"));
    if (tag == "body" || tag == "table") h.background(attr("background"));
    if (tag == "body") {
        // The first name wins: marginheight over topmargin, and marginwidth over leftmargin.
        auto either = [&](const char* first, const char* second) { return attr(first) ? attr(first) : attr(second); };
        h.pixels("margin-top", either("marginheight", "topmargin"));
        h.pixels("margin-right", either("marginwidth", "rightmargin"));
        h.pixels("margin-bottom", either("marginheight", "bottommargin"));
        h.pixels("margin-left", either("marginwidth", "leftmargin"));
    }
    if (tag == "font") {
        // A size that reads as none leaves the size inherited, where litehtml
        // would read its digits' value, or 0.
        if (attr("size")) {
            const auto size = htmlLegacyFontSize(attr("size"));
            // An unreadable size gives 1em, which is the inherited size.
            h.add("font-size", size ? fontSizeOf(*size) : std::string("1em"));
        }
        if (const auto face = faceList(attr("face"))) h.add("font-family", *face);
        h.color("color", attr("color"));
    }
    if (tag == "img") {
        if (const auto border = htmlNonNegative(attr("border"))) {
            h.add("border-width", px(*border));
            h.add("border-style", "solid");
        }
        if (const auto hspace = htmlDimension(attr("hspace"))) {
            h.add("margin-left", lengthOf(*hspace));
            h.add("margin-right", lengthOf(*hspace));
        }
        if (const auto vspace = htmlDimension(attr("vspace"))) {
            h.add("margin-top", lengthOf(*vspace));
            h.add("margin-bottom", lengthOf(*vspace));
        }
    }
    if (tag == "hr") {
        const auto color = legacyColor(attr("color"));
        if (color || attr("noshade")) {
            // Dark grey (a9a9a9) is used when only noshade is given.
            const std::string shade = litehtmlColor(color.value_or(CssColor{0xa9, 0xa9, 0xa9}));
            h.add("border-style", "solid");
            h.add("border-color", shade);
            h.add("background-color", shade);
        }
        if (const auto size = htmlNonNegative(attr("size"))) {
            // A size of 0 or 1 removes the bottom border. Otherwise the height is size minus 2, so
            // size 10 gives 8px.
            if (*size <= 1)
                h.add("border-bottom-width", "0");
            else
                h.add("height", px(*size - 2));
        }
        if (const auto width = htmlDimension(attr("width")))
            h.add("width", width->value == 0 ? std::string("1px") : lengthOf(*width));
        const std::string align = toLower(trim(attr("align") ? attr("align") : ""));
        if (align == "left") h.add("margin-left", "0"), h.add("margin-right", "auto");
        if (align == "right") h.add("margin-left", "auto"), h.add("margin-right", "0");
        if (align == "center") h.add("margin-left", "auto"), h.add("margin-right", "auto");
    }
    return h.css();
}

std::optional<std::string> alignedByAncestors(const litehtml::element& el) {
    const litehtml::element::ptr parent = el.parent();
    if (!parent) return std::nullopt;
    // Only an inherited center or right can come from an aligning ancestor.
    const std::string inherited = toLower(trim(parent->get_style_property("text-align", true, "left")));
    if (inherited != "center" && inherited != "right") return std::nullopt;
    // An element that aligns its own descendants, or a table with its own align, is not aligned
    // from above.
    if (!descendantsAlignOf(el).empty() || (lowerName(el.get_tagName()) == "table" && el.get_attr("align")))
        return std::nullopt;
    for (auto a = parent; a; a = a->parent()) {
        // Only a text-align set on this element itself, not an inherited one.
        const char* own = a->get_style_property("text-align", false, nullptr);
        const std::string aligns = descendantsAlignOf(*a);
        if (!aligns.empty()) {
            // If the aligning ancestor's own text-align differs from its attribute, a page rule
            // has overridden it, so nothing is reported.
            if (!own || toLower(trim(own)) != aligns) return std::nullopt;
            return aligns;
        }
        // An element in between that sets its own text-align stops the ancestor's alignment from
        // reaching further.
        if (own) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace kest::web
