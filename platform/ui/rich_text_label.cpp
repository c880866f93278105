/*
 * Parses a small HTML-like markup (font, b or strong, a, br, and character entities) into plain
 * text plus styled runs of bytes. That text is then laid out with Pango attributes for measuring,
 * drawing and hit-testing links. parse keeps a stack of styles in which each open tag starts as a
 * copy of the one below. Text gathers in a pending buffer and is flushed into a run whenever the
 * style changes. Each measuring, drawing and hit-testing call builds a fresh layout with
 * makeLayout. A touch that begins on a link fires only if it ends on the same link.
 */
#include "platform/ui/rich_text_label.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/foundation/text_util.h"
#include "platform/ui/graphics.h"
#include "platform/ui/text_metrics.h"

namespace kest {

namespace {

std::optional<Color> parseColor(std::string_view text) {
    std::string s = toLower(text);
    // Lower-casing and removing all whitespace first make " #0AF " and "#0af" the same input.
    s.erase(std::remove_if(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); }), s.end());
    if (!s.empty() && s[0] == '#') {
        std::string hex = s.substr(1);
        // Three digits expand by doubling each one: "0af" becomes "00aaff".
        if (hex.size() == 3) hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
        // Anything other than exactly six hex digits is refused.
        if (hex.size() != 6 || !std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c); }))
            return std::nullopt;
        return Color::hex(std::uint32_t(std::strtoul(hex.c_str(), nullptr, 16)));
    }
    static const std::pair<const char*, std::uint32_t> named[] = {
        {"black", 0x000000},     {"white", 0xffffff},  {"red", 0xff0000},    {"green", 0x008000},
        {"blue", 0x0000ff},      {"gray", 0x808080},   {"grey", 0x808080},   {"darkgray", 0x555555},
        {"lightgray", 0xaaaaaa}, {"orange", 0xff8000}, {"yellow", 0xffff00}, {"purple", 0x800080},
        {"brown", 0x996633},     {"cyan", 0x00ffff},   {"magenta", 0xff00ff}};
    // Names must match exactly after lower-casing; anything else gives no colour.
    for (auto& [name, rgb] : named)
        if (s == name) return Color::hex(rgb);
    return std::nullopt;
}

// Attributes of a tag body ("font size=17 color='#0066CC'"): name -> value.
std::vector<std::pair<std::string, std::string>> parseAttributes(std::string_view body) {
    // Example: " size=17 color='#0066CC'" gives ("size", "17") and ("color", "#0066CC").
    std::vector<std::pair<std::string, std::string>> attrs;
    std::size_t i = 0, n = body.size();
    auto skipSpace = [&] {
        while (i < n && std::isspace(static_cast<unsigned char>(body[i]))) ++i;
    };
    while (i < n) {
        skipSpace();
        std::size_t nameStart = i;
        while (i < n && body[i] != '=' && !std::isspace(static_cast<unsigned char>(body[i]))) ++i;
        // Names are lower-cased; values keep their case.
        std::string name = toLower(body.substr(nameStart, i - nameStart));
        skipSpace();
        std::string value;
        // An attribute without '=' is kept with an empty value.
        if (i < n && body[i] == '=') {
            ++i;
            skipSpace();
            if (i < n && (body[i] == '\'' || body[i] == '"')) {
                char quote = body[i++];
                std::size_t end = body.find(quote, i);
                if (end == std::string_view::npos) end = n;  // quote left open: up to the tag's end
                value = std::string(body.substr(i, end - i));
                i = std::min(n, end + 1);
            } else {
                // An unquoted value ends at the next whitespace.
                std::size_t start = i;
                while (i < n && !std::isspace(static_cast<unsigned char>(body[i]))) ++i;
                value = std::string(body.substr(start, i - start));
            }
        }
        // An empty name, as from a stray "=x", is dropped along with its value.
        if (!name.empty()) attrs.emplace_back(name, value);
    }
    return attrs;
}

void appendUtf8(std::string& out, unsigned long cp) {
    // NUL, values past U+10FFFF and surrogate halves append nothing.
    if (cp == 0 || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return;
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        // Example: U+00E9 gives the two bytes 0xC3 0xA9.
        out.push_back(char(0xc0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xe0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(char(0x80 | (cp & 0x3f)));
    } else {
        out.push_back(char(0xf0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3f)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(char(0x80 | (cp & 0x3f)));
    }
}

// Decodes one entity at text[i] == '&'; returns the characters consumed (0: not an entity).
std::size_t decodeEntity(std::string_view text, std::size_t i, std::string& out) {
    std::size_t semi = text.find(';', i);
    // At most ten characters may lie between '&' and ';'; a longer or unterminated run is not an
    // entity.
    if (semi == std::string_view::npos || semi - i > 10) return 0;
    std::string name(text.substr(i + 1, semi - i - 1));
    static const std::pair<const char*, const char*> named[] = {{"amp", "&"},   {"lt", "<"},   {"gt", ">"},
                                                                {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
    for (auto& [n, v] : named) {
        if (name == n) {
            out += v;
            return semi - i + 1;
        }
    }
    // Numeric forms: "&#65;" and "&#x41;" both append 'A'.
    if (name.size() >= 2 && name[0] == '#') {
        bool hex = name[1] == 'x' || name[1] == 'X';
        std::string digits = name.substr(hex ? 2 : 1);
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(),
                                           [hex](unsigned char c) { return hex ? std::isxdigit(c) : std::isdigit(c); }))
            return 0;
        appendUtf8(out, std::strtoul(digits.c_str(), nullptr, hex ? 16 : 10));
        return semi - i + 1;
    }
    // The caller then keeps the '&' as literal text.
    return 0;
}

// One entry per open tag. Each field is inherited from the entry below unless the tag sets it.
struct Style {
    std::string tag;
    std::optional<double> size;
    std::optional<Color> color;
    std::string face;
    bool bold = false;
    std::optional<std::string> href;
};

}  // namespace

// Returns (href, text) pairs in the order of the text, with the text cut from plain by each run's
// byte range.
std::vector<std::pair<std::string, std::string>> RichText::links() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& run : runs) {
        if (!run.href) continue;
        std::string text = plain.substr(run.start, run.length);
        // Neighbouring runs of one link (e.g. a bold part inside it) join.
        if (!out.empty() && out.back().first == *run.href && &run != &runs.front() && (&run - 1)->href == run.href &&
            (&run - 1)->start + (&run - 1)->length == run.start)
            out.back().second += text;
        else
            out.emplace_back(*run.href, text);
    }
    return out;
}

// The output parses back through parse() to the same text; "&#39;" is handled by the numeric
// entity path.
std::string RichTextLabel::escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\'': out += "&#39;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

RichText RichTextLabel::parse(std::string_view markup) {
    RichText result;
    // The stack starts with one base style, which closing tags never pop.
    std::vector<Style> stack{Style{}};
    std::string pending;  // text not yet put in a run

    auto flush = [&] {
        if (pending.empty()) return;
        // As it is laid out (a NUL shown as U+FFFD), so that the runs' byte
        // offsets are those of the layout's text.
        if (pending.find('\0') != std::string::npos) pending = TextMetrics::laidOutText(pending);
        const Style& s = stack.back();
        RichTextRun run;
        // Runs record byte offsets into plain, not character counts.
        run.start = result.plain.size();
        run.length = pending.size();
        run.size = s.size;
        run.color = s.color;
        run.face = s.face;
        run.bold = s.bold;
        run.href = s.href;
        result.plain += pending;
        result.runs.push_back(std::move(run));
        pending.clear();
    };

    std::size_t i = 0, n = markup.size();
    while (i < n) {
        char c = markup[i];
        if (c == '&') {
            // A decoded entity is appended straight to pending.
            std::size_t used = decodeEntity(markup, i, pending);
            if (used) {
                i += used;
                continue;
            }
            // A '&' that starts no entity is kept as text.
            pending.push_back(c);
            ++i;
            continue;
        }
        if (c != '<') {
            pending.push_back(c);
            ++i;
            continue;
        }
        std::size_t close = markup.find('>', i + 1);
        if (close == std::string_view::npos) {
            // A '<' that opens no tag is text.
            pending.append(markup.substr(i));
            break;
        }
        std::string_view body = markup.substr(i + 1, close - i - 1);
        i = close + 1;
        // A leading '/' marks a closing tag and a trailing '/' a self-closing one; both are
        // stripped before the name is read.
        bool closing = !body.empty() && body[0] == '/';
        if (closing) body.remove_prefix(1);
        bool selfClosing = !body.empty() && body.back() == '/';
        if (selfClosing) body.remove_suffix(1);
        std::size_t nameEnd = 0;
        while (nameEnd < body.size() && !std::isspace(static_cast<unsigned char>(body[nameEnd]))) ++nameEnd;
        // Lower-cased, so "<BR>" and "<br/>" both work.
        std::string name = toLower(body.substr(0, nameEnd));

        // Any br, closing forms included, adds a newline.
        if (name == "br") {
            pending.push_back('\n');
            continue;
        }
        // Unknown tags are dropped, but the text between them is kept.
        if (name != "font" && name != "b" && name != "a" && name != "strong") continue;  // unknown: ignored
        if (name == "strong") name = "b";
        if (closing) {
            // Close the innermost open tag of that name (and any left open inside it).
            auto it = std::find_if(stack.rbegin(), stack.rend() - 1, [&](const Style& s) { return s.tag == name; });
            if (it == stack.rend() - 1) continue;  // nothing to close
            flush();
            // Example: with the stack [base, font, b], "</font>" removes both font and b. The
            // flush before it gives the text so far the old style.
            stack.erase(std::next(it).base(), stack.end());
            continue;
        }
        // A self-closing known tag such as "<b/>" changes nothing.
        if (selfClosing) continue;
        // Flushed before the push, so the pending text keeps the outer style.
        flush();
        Style s = stack.back();
        s.tag = name;
        auto attrs = parseAttributes(body.substr(nameEnd));
        if (name == "b") s.bold = true;
        for (const auto& [key, value] : attrs) {
            if (name == "font" && key == "size") {
                char* end = nullptr;
                double size = std::strtod(value.c_str(), &end);
                // The size must parse and lie strictly between 0 and 200: "17" is used, while
                // "abc" or "0" keep the inherited size.
                if (end != value.c_str() && size > 0 && size < 200) s.size = size;
            } else if (name == "font" && key == "color") {
                // An unreadable colour keeps the inherited one.
                if (auto color = parseColor(value)) s.color = color;
            } else if (name == "font" && key == "face") {
                s.face = value;
            } else if (name == "a" && key == "href") {
                s.href = value;
            }
        }
        // An a tag without href still marks its text as a link, with an empty target, so the text
        // is coloured and tappable.
        if (name == "a" && !s.href) s.href = std::string();
        stack.push_back(std::move(s));
    }
    flush();  // tags left open end with the text
    return result;
}

RichTextLabel::RichTextLabel(Rect frame) : View(frame) {}

void RichTextLabel::setText(const std::string& markup) {
    markup_ = markup;
    parsed_ = parse(markup);
    // A pressed link from the old text may not exist in the new one.
    pressedLink_.reset();
    setNeedsDisplay();
}

void RichTextLabel::setFont(const Font& f) {
    font_ = f;
    setNeedsDisplay();
}

void RichTextLabel::setTextColor(const Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}

void RichTextLabel::setLinkColor(const Color& c) {
    linkColor_ = c;
    setNeedsDisplay();
}

void RichTextLabel::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}

void RichTextLabel::setLineSpacing(double points) {
    // Negative spacing is clamped to 0.
    lineSpacing_ = std::max(0.0, points);
    setNeedsDisplay();
}

PangoLayout* RichTextLabel::makeLayout(double width) const {
    PangoLayout* layout = TextMetrics::makeLayout(parsed_.plain, font_, width, 0, LineBreakMode::WordWrap, alignment_);
    // Pango measures spacing in units of PANGO_SCALE per point.
    if (lineSpacing_ > 0) pango_layout_set_spacing(layout, int(std::lround(lineSpacing_ * PANGO_SCALE)));
    PangoAttrList* list = pango_attr_list_new();
    auto add = [&](PangoAttribute* a, const RichTextRun& run) {
        // Pango attribute indices are byte offsets into the layout's text, which is why the runs
        // hold bytes of the laid-out text.
        a->start_index = guint(run.start);
        a->end_index = guint(run.start + run.length);
        pango_attr_list_insert(list, a);
    };
    // Maps 0..1 to 0..65535 after clamping: 0.5 gives 32768.
    auto channel = [](double v) { return guint16(std::lround(std::clamp(v, 0.0, 1.0) * 65535)); };
    for (const auto& run : parsed_.runs) {
        if (run.size) add(pango_attr_size_new_absolute(int(std::lround(*run.size * PANGO_SCALE))), run);
        if (run.bold) add(pango_attr_weight_new(PANGO_WEIGHT_BOLD), run);
        // A fixed fallback family is appended after a comma, so glyphs missing from the named face
        // still have a font.
        if (!run.face.empty()) add(pango_attr_family_new((run.face + ",Noto Sans CJK SC").c_str()), run);
        std::optional<Color> color = run.color;
        // A font color wins; a link without one takes linkColor_.
        if (!color && run.href) color = linkColor_;
        if (color) add(pango_attr_foreground_new(channel(color->r), channel(color->g), channel(color->b)), run);
    }
    // The layout keeps its own reference to the list, so the local one is released.
    pango_layout_set_attributes(layout, list);
    pango_attr_list_unref(list);
    return layout;
}

double RichTextLabel::optimumHeight(double width) const {
    if (parsed_.plain.empty()) return 0;
    PangoLayout* layout = makeLayout(width);
    double h = TextMetrics::layoutSize(layout).height;
    g_object_unref(layout);
    return h;
}

Size RichTextLabel::optimumSize() const {
    // Empty text measures as the frame's width and zero height.
    if (parsed_.plain.empty()) return Size{frame().width(), 0};
    PangoLayout* layout = makeLayout(frame().width());
    TextSize s = TextMetrics::layoutSize(layout);
    g_object_unref(layout);
    // A frame of zero width falls back to the width the text needs.
    return Size{frame().width() > 0 ? frame().width() : s.width, s.height};
}

Size RichTextLabel::sizeThatFits(Size limit) const {
    // A limit width of 0 or less uses the frame's width.
    double width = limit.width > 0 ? limit.width : frame().width();
    if (parsed_.plain.empty()) return Size{0, 0};
    PangoLayout* layout = makeLayout(width);
    TextSize s = TextMetrics::layoutSize(layout);
    g_object_unref(layout);
    return Size{s.width, s.height};
}

void RichTextLabel::draw(Graphics& g, Rect bounds) {
    if (parsed_.plain.empty() || bounds.width() <= 0) return;
    PangoLayout* layout = makeLayout(bounds.width());
    cairo_t* cr = g.cairo();
    cairo_save(cr);
    cairo_rectangle(cr, bounds.x(), bounds.y(), bounds.width(), bounds.height());
    cairo_clip(cr);
    // The base colour for text without a colour attribute, with its alpha multiplied by the
    // drawing alpha.
    cairo_set_source_rgba(cr, textColor_.r, textColor_.g, textColor_.b, textColor_.a * g.alpha());
    cairo_move_to(cr, bounds.x(), bounds.y());
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
}

std::optional<std::string> RichTextLabel::linkAt(Point p) const {
    if (parsed_.plain.empty()) return std::nullopt;
    PangoLayout* layout = makeLayout(bounds().width());
    int index = 0, trailing = 0;
    // The point becomes layout coordinates, relative to the bounds origin and in Pango units.
    gboolean inside = pango_layout_xy_to_index(layout, int(std::lround((p.x - bounds().x()) * PANGO_SCALE)),
                                               int(std::lround((p.y - bounds().y()) * PANGO_SCALE)), &index, &trailing);
    g_object_unref(layout);
    // A point off the text hits no link.
    if (!inside) return std::nullopt;
    for (const auto& run : parsed_.runs) {
        // The index is a byte offset and is tested against each run's byte range.
        if (run.href && std::size_t(index) >= run.start && std::size_t(index) < run.start + run.length) return run.href;
    }
    return std::nullopt;
}

bool RichTextLabel::tapAt(Point p) {
    auto link = linkAt(p);
    if (!link) return false;
    // The delegate is told first, then the handler; both run when both are set.
    if (delegate_) delegate_->richTextLabelDidSelectLink(*this, *link);
    if (linkHandler_) linkHandler_(*link);
    return true;
}

void RichTextLabel::touchesBegan(const Touch& t) {
    pressedLink_ = linkAt(t.locationIn(this));
    // A touch that does not start on a link is passed on to the view's usual handling.
    if (!pressedLink_) View::touchesBegan(t);
}

void RichTextLabel::touchesEnded(const Touch& t) {
    // Moving out of an optional leaves it engaged with a moved-from string, so it is reset
    // explicitly, and the state is clear before tapAt runs.
    auto pressed = std::move(pressedLink_);
    pressedLink_.reset();
    if (!pressed) {
        View::touchesEnded(t);
        return;
    }
    Point p = t.locationIn(this);
    // The link fires only when the touch is released over the same link it was pressed on.
    if (linkAt(p) == pressed) tapAt(p);
}

void RichTextLabel::touchesCancelled(const Touch& t) {
    pressedLink_.reset();
    View::touchesCancelled(t);
}

}  // namespace kest
