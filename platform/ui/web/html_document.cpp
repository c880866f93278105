#include "platform/ui/web/html_document.h"

#include <cairo.h>
#include <litehtml.h>
#include <litehtml/el_link.h>
#include <litehtml/el_text.h>
#include <pango/pangocairo.h>
#include <unicode/locid.h>
#include <unicode/stringoptions.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

#include "platform/foundation/log.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/border_shape.h"
#include "platform/ui/font.h"
#include "platform/ui/graphics.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/web/contained_drawing.h"
#include "platform/ui/web/control_element.h"
#include "platform/ui/web/font_capped.h"
#include "platform/ui/web/css_color.h"
#include "platform/ui/web/default_style_sheet.h"
#include "platform/ui/web/html_document_probe.h"
#include "platform/ui/web/line_breaks.h"
#include "platform/ui/web/list_item.h"
#include "platform/ui/web/page_forms.h"
#include "platform/ui/web/page_grid.h"
#include "platform/ui/web/page_lengths.h"
#include "platform/ui/web/page_pictures.h"
#include "platform/ui/web/page_styles.h"
#include "platform/ui/web/select_options.h"
#include "platform/ui/web/web_image.h"
#include "platform/ui/web_view.h"

namespace kest::web {

namespace {

// The names of a font family list tried for a font: the first few, as a
// browser's fallback stops at the first face it has. A page's list of
// thousands of names would otherwise be handed whole to the font engine,
// which tries each (47 s for 100,000).
constexpr int kFontNamesTried = 16;

// The first kFontNamesTried names of a font family list, as written
// (blank ones left out), without reading the list on.
std::vector<std::string> leadingFontNames(std::string_view list) {
    std::vector<std::string> names;
    while (!list.empty() && int(names.size()) < kFontNamesTried) {
        const std::size_t comma = list.find(',');
        std::string name(list.substr(0, comma));
        if (!trim(name).empty()) names.push_back(std::move(name));
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    return names;
}

constexpr const char* kFamily = "Noto Sans CJK SC";

struct FontHandle {
    Font font;
    bool italic = false;
    unsigned decoration = 0;
    int ascent = 0;
    int height = 0;
};

// How far a line of text reaches above and below its baseline, in px.
struct LineReach {
    double above = 0, below = 0;
};

// What a text on one line in a font measures: its width in px,
// unrounded, and the reach of the faces it is set in.
struct Measured {
    double width = 0;
    LineReach reach;
};

// The faces the generic monospace and serif families are set in: the
// Latin ones a browser takes from the fonts Kest needs (fonts-dejavu-core),
// then the CJK face of the same kind. Left to fontconfig, which takes the
// Chinese the layout is asked in for the text's language, figures, marks
// and blanks would be set in the CJK face's narrower Latin. Null for
// another family.
const char* genericFaces(const std::string& family) {
    const std::string name = lowerCase(family.c_str());
    if (name == "monospace") return "DejaVu Sans Mono,Noto Sans Mono CJK SC";
    if (name == "serif") return "DejaVu Serif,Noto Serif CJK SC";
    return nullptr;
}

Color colorOf(const litehtml::web_color& c) { return Color::rgb255(c.red, c.green, c.blue, c.alpha / 255.0); }

Rect rectOf(const litehtml::position& p) { return Rect{double(p.x), double(p.y), double(p.width), double(p.height)}; }

PageGrid::Box boxOf(const litehtml::position& p) {
    return PageGrid::Box{pageSum({p.x}), pageSum({p.y}), pageSum({p.x, p.width}), pageSum({p.y, p.height})};
}

// An attribute read as the HTML standard reads a non-negative integer:
// blanks, an optional "+", then digits up to the first non-digit; nullopt
// where there is no digit or a minus sign.
std::optional<std::size_t> nonNegativeInteger(std::string_view text) {
    std::size_t i = text.find_first_not_of(" \t\n\f\r");
    if (i == std::string_view::npos) return std::nullopt;
    if (text[i] == '+') ++i;
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    std::size_t n = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        n = std::min<std::size_t>(n * 10 + std::size_t(text[i] - '0'), 1u << 30);
    return n;
}

bool shown(const litehtml::border& e) {
    return e.width > 0 && e.style != litehtml::border_style_none && e.style != litehtml::border_style_hidden;
}

// How a side is drawn; grooves, ridges, insets and outsets are solid bands
// in shades of the side's colour (shadeOf).
BorderStyle styleOf(litehtml::border_style style) {
    switch (style) {
        case litehtml::border_style_dashed: return BorderStyle::Dashed;
        case litehtml::border_style_dotted: return BorderStyle::Dotted;
        case litehtml::border_style_double: return BorderStyle::Double;
        default: return BorderStyle::Solid;
    }
}

bool isShaded(litehtml::border_style style) {
    return style == litehtml::border_style_groove || style == litehtml::border_style_ridge ||
           style == litehtml::border_style_inset || style == litehtml::border_style_outset;
}

// The darker or the lighter of the two shades a browser draws a groove,
// ridge, inset or outset side in, as Chromium works them out: each channel
// scaled with the brightest, down by a third of full or up by a third; a
// colour too dark to be darkened (no farther from black than #202020) is
// lightened once for the dark shade and twice for the light one. A side
// whose colour the page left out (kShadedGreys) is in Chromium's two
// greys.
litehtml::web_color shadeOf(const litehtml::web_color& c, bool dark) {
    if (isShadedGreys(c)) return dark ? kShadedDarkGrey : kShadedLightGrey;
    auto scaled = [&c](bool lighten) {
        const double v = std::max({c.red, c.green, c.blue}) / 255.0;
        if (v == 0) return lighten ? litehtml::web_color(0x54, 0x54, 0x54, c.alpha) : c;
        const double by = lighten ? std::min(1.0, v + 0.33) / v : std::max(0.0, (v - 0.33) / v);
        auto channel = [by](int x) { return litehtml::byte(std::min(255.0, by * x / 255.0 * 255.99998)); };
        return litehtml::web_color(channel(c.red), channel(c.green), channel(c.blue), c.alpha);
    };
    const bool white = c.red == 255 && c.green == 255 && c.blue == 255;
    const int fromBlack = c.red * c.red + c.green * c.green + c.blue * c.blue;
    if (fromBlack <= 3 * 32 * 32) {
        const litehtml::web_color once = scaled(true);
        return dark ? once : shadeOf(once, false);
    }
    if (dark) return white ? litehtml::web_color(0xab, 0xab, 0xab, c.alpha) : scaled(false);
    return scaled(true);
}

// Whether a side's outer band is its dark shade: the top and left of an
// inset or a groove (whose inner band is an outset's), the bottom and right
// of an outset or a ridge.
bool darkOutside(litehtml::border_style style, int side) {
    const bool topOrLeft = side == 0 || side == 3;
    const bool insetOutside = style == litehtml::border_style_inset || style == litehtml::border_style_groove;
    return topOrLeft == insetOutside;
}

}  // namespace

// A <link>: where it links a style sheet the page applies, the page's
// styles file it (page_styles.h); litehtml's own reading of a link is left
// out, as it would hand the sheet over at every link.
class LinkElement : public FontCapped<litehtml::el_link> {
public:
    LinkElement(const std::shared_ptr<litehtml::document>& doc, PageStyles& styles)
        : FontCapped(doc), styles_(styles) {}

protected:
    void parse_attributes() override { styles_.linkReached(*this); }

private:
    PageStyles& styles_;
};

// What litehtml measured of a word or a space (an el_text): the text, as
// transformed, and its width, which the document sets (placeWords). The
// class only names el_text's own members.
class MeasuredText : public litehtml::el_text {
public:
    static const char* of(litehtml::el_text& t) {
        return (t.*&MeasuredText::m_use_transformed ? t.*&MeasuredText::m_transformed_text : t.*&MeasuredText::m_text)
            .c_str();
    }
    static int& width(litehtml::el_text& t) { return (t.*&MeasuredText::m_size).width; }
};

struct HtmlDocument::Impl : public litehtml::document_container, public WordFonts {
    std::string pageUrl;  // the page's own address
    std::string baseUrl;
    std::unique_ptr<PageStyles> styles;  // the page's rules, served to litehtml (page_styles.h)
    litehtml::context context;
    litehtml::document::ptr doc;
    double viewportWidth = 320, viewportHeight = 480;
    std::vector<std::shared_ptr<ControlElement>> controlElements;
    std::vector<HtmlControl> controls;
    std::vector<HtmlForm> forms;
    std::vector<std::string> imageOrder;                                     // each address once
    std::unordered_set<std::string> imagesAsked;                             // of imageOrder
    std::unordered_map<std::string, std::shared_ptr<WebImage>> images;       // null: failed
    std::unordered_map<std::string, std::shared_ptr<const Image>> pictures;  // of `images`, as drawn
    std::shared_ptr<PagePictures> pagePictures;                              // the others, null for none
    std::unordered_map<std::string, Measured> textCache;                     // by font and text
    // The fonts grown for words set in taller faces (wordFont), by the font
    // grown, ascent and height.
    std::map<std::tuple<litehtml::uint_ptr, int, int>, std::unique_ptr<FontHandle>> grownFonts;
    // placeWords and settleLineBreaks ran since litehtml last read the
    // page's styles.
    bool stylesSettled = false;
    std::vector<HtmlWord> fragments;
    bool recording = false;
    bool fragmentsValid = false;
    std::shared_ptr<ListWork> listWork = std::make_shared<ListWork>();
    bool libraryElements = false;     // litehtml makes every element (HtmlDocumentProbe)
    ProbedDrawing* probed = nullptr;  // what a probing pass hands over, instead of drawing it
    std::vector<int> clipDepth;
    std::vector<PangoLogAttr> breaks;  // split_text's, kept between texts

    // Where to draw: none while the words are recorded.
    Graphics* graphics(litehtml::uint_ptr hdc) const { return recording ? nullptr : reinterpret_cast<Graphics*>(hdc); }

    std::string resolve(const char* src, const char* base) const {
        std::string b = base && *base ? base : baseUrl;
        return WebView::resolveUrl(b, trim(src ? src : ""));
    }

    // --- fonts and text -------------------------------------------------
    litehtml::uint_ptr create_font(const char* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override {
        auto* f = new FontHandle;
        std::string faces;
        double fontSize = size > 0 ? std::min(size, kMaxFontSize) : 0;
        for (auto& part : leadingFontNames(faceName ? faceName : "")) {
            std::string face = trim(part);
            face.erase(std::remove(face.begin(), face.end(), '"'), face.end());
            face.erase(std::remove(face.begin(), face.end(), '\''), face.end());
            if (face.empty()) continue;
            // A button's content in a browser's font for controls: Arial,
            // its default size a browser's.
            if (face == kControlFontFamily) {
                face = "Arial";
                if (size == 13) fontSize = kControlFontSize;
            } else if (const char* named = genericFaces(face)) {
                face = named;
            }
            if (!faces.empty()) faces += ",";
            faces += face;
        }
        f->font = Font{fontSize, weight >= 600, faces};
        f->italic = italic == litehtml::fontStyleItalic;
        f->decoration = decoration;
        if (zeroSized(*f)) {
            if (fm) *fm = litehtml::font_metrics{};
            return reinterpret_cast<litehtml::uint_ptr>(f);
        }
        // The line's metrics are those of the face the list resolves to, as
        // a browser takes its first available font's: Latin letters are laid
        // out in it, where a Chinese one would bring in the CJK fallback's
        // taller ascent and descent. The height is rounded to the nearest
        // pixel, as Chromium rounds a line's, and so is the descent, so that
        // a descender keeps its room below the baseline.
        //
        // The face's line gap counts too, half above and half below, as a
        // browser adds it to a line of `line-height: normal` (Liberation
        // Sans, where pages name Arial, has one; DejaVu and Noto CJK have
        // none).
        PangoLayout* layout = makeLayout("Xg", *f);
        setLine(*f, lineOf(layout));
        g_object_unref(layout);
        if (fm) {
            *fm = metricsOf(*f);
            fm->draw_spaces = f->italic || decoration != 0;
        }
        return reinterpret_cast<litehtml::uint_ptr>(f);
    }

    // The reach of the faces the runs of `layout` are set in: each face's
    // ascent and descent with half its line gap (what its line height
    // holds beyond them) on either side, as a browser adds it to a line of
    // `line-height: normal`.
    static LineReach lineOf(PangoLayout* layout) {
        LineReach reach;
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
        for (GSList* run = line ? line->runs : nullptr; run; run = run->next) {
            auto* item = static_cast<PangoGlyphItem*>(run->data);
            PangoFont* font = item->item->analysis.font;
            if (!font) continue;
            PangoRectangle logical;
            pango_glyph_string_extents(item->glyphs, font, nullptr, &logical);
            PangoFontMetrics* metrics = pango_font_get_metrics(font, nullptr);
            const int gap =
                std::max(0, pango_font_metrics_get_height(metrics) - pango_font_metrics_get_ascent(metrics) -
                                pango_font_metrics_get_descent(metrics));
            pango_font_metrics_unref(metrics);
            reach.above = std::max(reach.above, (-logical.y + gap / 2.0) / PANGO_SCALE);
            reach.below = std::max(reach.below, (logical.y + logical.height + gap / 2.0) / PANGO_SCALE);
        }
        return reach;
    }

    // A font's line from its reach: the height rounded to the nearest
    // pixel, as Chromium rounds a line's, and so is the descent, so that a
    // descender keeps its room below the baseline.
    static void setLine(FontHandle& f, const LineReach& reach) {
        f.height = int(std::lround(reach.above + reach.below));
        f.ascent = f.height - int(std::lround(reach.below));
    }

    static litehtml::font_metrics metricsOf(const FontHandle& f) {
        litehtml::font_metrics fm;
        fm.ascent = f.ascent;
        fm.descent = f.height - f.ascent;
        fm.height = f.height;
        fm.x_height = int(f.font.size * 0.5);
        fm.draw_spaces = f.italic || f.decoration != 0;
        return fm;
    }

    litehtml::uint_ptr wordFont(litehtml::uint_ptr font, const std::string& text, litehtml::font_metrics& fm) override {
        const auto* f = reinterpret_cast<const FontHandle*>(font);
        if (!f || zeroSized(*f)) return font;
        const LineReach reach = measured(text.c_str(), font).reach;
        FontHandle grown = *f;
        setLine(grown, reach);
        const int below = std::max(f->height - f->ascent, grown.height - grown.ascent);
        grown.ascent = std::max(f->ascent, grown.ascent);
        grown.height = grown.ascent + below;
        if (grown.height == f->height && grown.ascent == f->ascent) return font;
        auto& kept = grownFonts[{font, grown.ascent, grown.height}];
        if (!kept) kept = std::make_unique<FontHandle>(grown);
        fm = metricsOf(*kept);
        fm.draw_spaces = false;
        return reinterpret_cast<litehtml::uint_ptr>(kept.get());
    }

    // A font at a size of 0 (kZeroFontSize): its text takes no room and
    // draws nothing.
    static bool zeroSized(const FontHandle& f) { return f.font.size <= 0; }

    static PangoLayout* makeLayout(std::string_view text, const FontHandle& f) {
        PangoLayout* layout = TextMetrics::makeLayout(text, f.font, 0, 0, LineBreakMode::Clip);
        if (f.italic) {
            PangoFontDescription* d = pango_font_description_copy(pango_layout_get_font_description(layout));
            pango_font_description_set_style(d, PANGO_STYLE_ITALIC);
            pango_layout_set_font_description(layout, d);
            pango_font_description_free(d);
        }
        return layout;
    }

    void delete_font(litehtml::uint_ptr hFont) override { delete reinterpret_cast<FontHandle*>(hFont); }

    // The width of `text` alone, rounded: a list marker's number, a
    // control's label, and each word and space as litehtml first measures
    // them (placeWords then gives those their places in their run).
    int text_width(const char* text, litehtml::uint_ptr hFont) override {
        return int(std::min(std::round(exactWidth(text, hFont)), double(PageGrid::kLimit)));
    }

    // Gives every word and space of the page its width in whole pixels as
    // the step between the rounded sums of the exact widths before and
    // after it within its run of text (the words and spaces that follow
    // one another in one element), so that the fractions carry from one to
    // the next and a line's width is within a pixel of its exact width:
    // rounding each alone would add up along the line (a 3.1 px space
    // counted as 4 costs a word in every 25). A run's sums start afresh, so
    // that a box depends on its own text alone, never on text elsewhere in
    // the page or on how often the page was measured before. Called after
    // litehtml has read the page's styles (when it measures each word
    // alone) and before it lays the page out.
    void placeWords(const litehtml::element::ptr& el) {
        double run = 0;
        for (std::size_t i = 0; i < el->get_children_count(); ++i) {
            const litehtml::element::ptr child = el->get_child(int(i));
            auto* text = dynamic_cast<litehtml::el_text*>(child.get());
            if (!text) {
                run = 0;
                placeWords(child);
                continue;
            }
            if (text->is_break()) continue;
            const double width = exactWidth(MeasuredText::of(*text), text->get_font());
            const double before = run;
            run += width;
            MeasuredText::width(*text) = int(std::min(std::round(run) - std::round(before), double(PageGrid::kLimit)));
        }
    }

    double exactWidth(const char* text, litehtml::uint_ptr hFont) { return measured(text, hFont).width; }

    const Measured& measured(const char* text, litehtml::uint_ptr hFont) {
        static const Measured nothing;
        auto* f = reinterpret_cast<FontHandle*>(hFont);
        if (zeroSized(*f)) return nothing;
        std::string key = std::to_string(hFont) + '\x1f' + text;
        auto it = textCache.find(key);
        if (it != textCache.end()) return it->second;
        PangoLayout* layout = makeLayout(text, *f);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        // Pango sums a line's width in an int of 1/1024 px, which wraps past
        // about two million pixels: such a width is summed here instead.
        long long glyphs = 0;
        for (GSList* line = pango_layout_get_lines_readonly(layout); line; line = line->next)
            for (GSList* run = static_cast<PangoLayoutLine*>(line->data)->runs; run; run = run->next) {
                const PangoGlyphString* s = static_cast<PangoGlyphItem*>(run->data)->glyphs;
                for (int i = 0; i < s->num_glyphs; ++i) glyphs += s->glyphs[i].geometry.width;
            }
        Measured m;
        m.width = (glyphs > (1LL << 30) ? double(glyphs) : double(logical.width)) / PANGO_SCALE;
        m.reach = lineOf(layout);
        g_object_unref(layout);
        return textCache.emplace(std::move(key), m).first->second;
    }

    void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr hFont, litehtml::web_color color,
                   const litehtml::position& pos) override {
        auto* f = reinterpret_cast<FontHandle*>(hFont);
        if (zeroSized(*f)) return;
        if (probed) {
            probed->texts.push_back({text, rectOf(pos), colorOf(color), f->font.bold,
                                     (f->decoration & litehtml::font_decoration_underline) != 0, f->font.size,
                                     double(pos.y) + f->ascent});
            return;
        }
        if (recording) {
            std::string t = trim(text);
            if (!t.empty()) fragments.push_back({t, rectOf(pos)});
            return;
        }
        Graphics* g = graphics(hdc);
        if (!g) return;
        releaseBackgrounds();
        // Glyphs reach past their box by less than their size.
        const double size = f->font.size;
        if (!g->reachesClip(Rect{pos.x - size, pos.y - size, pos.width + 2 * size, pos.height + 2 * size})) return;
        const Color c = colorOf(color);
        PangoLayout* layout = makeLayout(text, *f);
        // litehtml puts the box's top the font's ascent above the line's
        // baseline. The layout's own baseline lies as far below its top as
        // the tallest face Pango picked for the text (a fallback face for a
        // mark or a Chinese character), so the layout is placed by its
        // baseline: every face's letters stand on the line's.
        const double top = double(pos.y) + f->ascent - double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
        const TextDrawn drawn = g->drawLayout(layout, Point{double(pos.x), top}, c);
        g_object_unref(layout);
        switch (drawn.leftOut) {
            case TextDrawn::LeftOut::Nothing: break;
            case TextDrawn::LeftOut::TooLarge:
                report("text too large for the font engine at this scale is left out");
                return;
            case TextDrawn::LeftOut::FailedFont:
                report(std::string("text in a font that failed is left out: ") + drawn.fontError);
                return;
        }
        // Each word draws its piece of the line: thin pieces at one height
        // and of one thickness, so they make one band under the whole text.
        double baseline = double(pos.y) + f->ascent;
        double thickness = std::max(1.0, f->font.size / 16);
        auto line = [&](double y) { g->fillRect(Rect{double(pos.x), y, double(pos.width), thickness}, c); };
        if (f->decoration & litehtml::font_decoration_underline) line(baseline + thickness);
        if (f->decoration & litehtml::font_decoration_linethrough) line(double(pos.y) + f->height * 0.55);
        if (f->decoration & litehtml::font_decoration_overline) line(pos.y);
    }

    // A text's words end where Unicode's line-breaking rules (UAX #14, which
    // Pango applies to every label) let a line break: a closing mark stays
    // on the line of the character before it, an opening mark with the one
    // after it, a Latin word or a number stays whole, and Chinese still
    // breaks between characters; but not after a soft hyphen. Each blank is
    // a space of its own.
    void split_text(const char* text, const std::function<void(const char*)>& on_word,
                    const std::function<void(const char*)>& on_space) override {
        std::string_view s(text);
        // The parser hands over UTF-8; anything else is mended before Pango
        // reads it.
        std::unique_ptr<gchar, decltype(&g_free)> mended(nullptr, g_free);
        if (!g_utf8_validate(s.data(), gssize(s.size()), nullptr)) {
            mended.reset(g_utf8_make_valid(s.data(), gssize(s.size())));
            s = mended.get();
        }
        const int chars = int(g_utf8_strlen(s.data(), gssize(s.size())));
        breaks.resize(std::size_t(chars) + 1);
        static PangoLanguage* const chinese = pango_language_from_string("zh-cn");
        pango_get_log_attrs(s.data(), int(s.size()), -1, chinese, breaks.data(), chars + 1);
        std::string word;
        auto flush = [&] {
            if (!word.empty()) on_word(word.c_str());
            word.clear();
        };
        const char* at = s.data();
        for (int i = 0; i < chars; ++i) {
            const char* next = g_utf8_next_char(at);
            const std::string character(at, next);
            if (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r' || *at == '\f') {
                flush();
                on_space(character.c_str());
            } else {
                // The page cannot show a hyphen only where its line breaks,
                // so a soft hyphen (U+00AD) is no place to break: it stays
                // inside its word and, laid out whole, draws nothing.
                const bool afterSoftHyphen = word.size() >= 2 && word.compare(word.size() - 2, 2, "\xC2\xAD") == 0;
                if (breaks[std::size_t(i)].is_line_break && !afterSoftHyphen) flush();
                word += character;
            }
            at = next;
        }
        flush();
    }

    // A colour litehtml's own reading does not know (it asks here before it
    // takes one for black): CSS's other colour syntaxes, and a gradient,
    // which it takes for a colour, as the gradient's first colour.
    litehtml::tstring resolve_color(const litehtml::tstring& color) const override {
        if (const auto c = readColor(color)) return litehtmlColor(*c);
        if (const auto c = gradientColor(color)) return litehtmlColor(*c);
        return {};
    }

    int pt_to_px(int pt) const override { return int(std::lround(pt * 96.0 / 72.0)); }
    int get_default_font_size() const override { return 16; }
    const char* get_default_font_name() const override { return kFamily; }

    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override {
        if (probed) {
            probed->markers.push_back({markerKind(marker.marker_type), rectOf(marker.pos)});
            return;
        }
        Graphics* g = graphics(hdc);
        if (!g) return;
        releaseBackgrounds();
        Rect r = rectOf(marker.pos);
        // A list-style-image, once it is there, takes the marker's place.
        if (!marker.image.empty())
            if (const Image* picture =
                    pictureAt(resolve(marker.image.c_str(), marker.baseurl),
                              gridOn ? grid.place(boxOf(marker.pos))[0].length() : int(std::ceil(r.width())),
                              gridOn ? grid.place(boxOf(marker.pos))[1].length() : int(std::ceil(r.height())))) {
                if (!gridOn) {
                    g->drawImage(*picture, r);
                    return;
                }
                const PageGrid::Pixels p = grid.place(boxOf(marker.pos));
                const Rect copy{double(p[0].begin), double(p[1].begin), double(p[0].length()), double(p[1].length())};
                g->fillTilePixels(*picture, p, Graphics::Tiling{copy, false, false});
                return;
            }
        Color c = colorOf(marker.color);
        switch (marker.marker_type) {
            case litehtml::list_style_type_circle:
                g->strokeRoundedRect(r.insetBy(0.5, 0.5), r.width() / 2, c, 1);
                break;
            case litehtml::list_style_type_disc: g->fillEllipse(r, c); break;
            case litehtml::list_style_type_square: g->fillRect(r, c); break;
            case litehtml::list_style_type_none: break;
            // A list item's numbers are drawn as text (ListItem); a number
            // litehtml could not write, on a box of another tag shown as a
            // list item, is a disc.
            default: g->fillEllipse(r, c);
        }
    }

    static std::string markerKind(litehtml::list_style_type type) {
        switch (type) {
            case litehtml::list_style_type_disc: return "disc";
            case litehtml::list_style_type_circle: return "circle";
            case litehtml::list_style_type_square: return "square";
            case litehtml::list_style_type_none: return "none";
            default: return "other";
        }
    }

    // --- images ---------------------------------------------------------
    void load_image(const char* src, const char* baseurl, bool) override {
        std::string url = resolve(src, baseurl);
        if (url.empty() || !imagesAsked.insert(url).second) return;
        imageOrder.push_back(url);
    }

    WebImage* imageFor(const char* src, const char* baseurl) const {
        auto it = images.find(resolve(src, baseurl));
        return it == images.end() ? nullptr : it->second.get();
    }

    void get_image_size(const char* src, const char* baseurl, litehtml::size& sz) override {
        if (!naturalSize(resolve(src, baseurl), sz.width, sz.height)) sz.width = sz.height = 0;
    }

    // A picture's own size, false while it is missing.
    bool naturalSize(const std::string& url, int& width, int& height) const {
        if (const auto held = images.find(url); held != images.end()) {
            if (!held->second) return false;
            width = held->second->width();
            height = held->second->height();
            return true;
        }
        return pagePictures && pagePictures->naturalSize(url, width, height);
    }

    // On the page's grid a box's backgrounds wait for its border, which
    // litehtml draws after them (an <img> paints its picture before its
    // border too): once the border is placed they fill the pixels it left
    // inside and under it. Anything else drawn first lets them go on the
    // pixels the grid holds so far.
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override {
        Graphics* g = graphics(hdc);
        if (!g) return;
        if (!gridOn) {
            paintBackground(*g, bg, std::nullopt);
            return;
        }
        if (!heldBackgrounds.empty() && !sameBox(heldBackgrounds.front().border_box, bg.border_box))
            releaseBackgrounds();
        heldBackgrounds.push_back(bg);
    }

    static bool sameBox(const litehtml::position& a, const litehtml::position& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }

    // The border a held background lies in, once placed.
    struct PlacedBorder {
        PageGrid::Box box;
        PageGrid::Widths widths;
        PageGrid::Placement placement;
        BoxBorder sides;
    };

    void releaseBackgrounds(const std::optional<PlacedBorder>& border = std::nullopt) {
        if (heldBackgrounds.empty() || !currentGraphics) return;
        std::vector<litehtml::background_paint> held;
        held.swap(heldBackgrounds);
        for (const auto& bg : held) paintBackground(*currentGraphics, bg, border);
    }

    // The pixels a background placed at `pixels` covers, with the corners of
    // its border box less how far its edges lie inside that box's (one
    // clipped to the padding box follows the border's inner curve). With
    // `reach`, a rounded fill that meets or passes the inner edge of an
    // opaque line running on along it ends a pixel under that line, so that
    // no page shows between the line's curve and the fill's: under a solid
    // band, the band; under a double one, its inner line where the fill is
    // clipped to the padding box, else its outer line, so that the gap
    // between the lines shows the box's background as a square box's does.
    // A line two pixels or more thick keeps the fill out of its outer soft
    // edge; under a line of one pixel the fill reaches that edge and tinges
    // it a little.
    borders::RoundedPixels roundedBackground(const litehtml::background_paint& bg, const PageGrid::Pixels& pixels,
                                             const std::optional<PlacedBorder>& border, bool reach) const {
        const PageGrid::Pixels outer = border ? border->placement.outer : grid.place(boxOf(bg.border_box));
        const CornerRadii radii = borders::fitRadii(outer, cornersOf(bg.border_radius));
        if (radii.isSquare()) return {pixels, {}};
        borders::Thickness in{pixels[1].begin - outer[1].begin, outer[0].end - pixels[0].end,
                              outer[1].end - pixels[1].end, pixels[0].begin - outer[0].begin};
        if (reach && border) {
            const borders::Thickness band = borders::thicknessOf(border->placement.outer, border->placement.inner);
            const BorderSide* sides[] = {&border->sides.top, &border->sides.right, &border->sides.bottom,
                                         &border->sides.left};
            for (int s = 0; s < 4; ++s) {
                const bool runsOn = sides[s]->style == BorderStyle::Solid || sides[s]->style == BorderStyle::Double;
                if (in[s] > band[s] || !runsOn || sides[s]->color.a < 1) continue;
                const borders::DoubleLines lines = borders::doubleLines(band[s]);
                const bool twoLines = sides[s]->style == BorderStyle::Double && lines.gap > 0;
                // The line the fill's edge lies under: for a double band whose
                // fill starts outside its inner line, the outer line.
                in[s] = twoLines && in[s] < band[s] - lines.inner ? std::max(in[s], lines.outer - 1) : band[s] - 1;
            }
        }
        for (int& i : in) i = std::max(0, i);
        return borders::inset(outer, radii, in);
    }

    void paintBackground(Graphics& graphics, const litehtml::background_paint& bg,
                         const std::optional<PlacedBorder>& border) {
        Graphics* g = &graphics;
        Rect clip = rectOf(bg.clip_box);
        // On the page's grid, a box's fill and images use the pixels its
        // edges were given, with the corners of its border.
        std::optional<PageGrid::Pixels> pixels;
        if (gridOn && !clip.isEmpty())
            pixels = border ? grid.placeWithin(boxOf(bg.clip_box), border->box, border->widths, border->placement)
                            : grid.place(boxOf(bg.clip_box));
        const borders::RoundedPixels rounded =
            pixels ? roundedBackground(bg, *pixels, border, false) : borders::RoundedPixels{};
        if (bg.color.alpha > 0) {
            if (pixels) {
                const borders::RoundedPixels fill = roundedBackground(bg, *pixels, border, true);
                g->fillPixels(fill.rect, colorOf(bg.color), fill.radii);
            } else {
                g->fillRoundedRect(clip, bg.border_radius.top_left_x, colorOf(bg.color));
            }
        }
        if (bg.image.empty()) return;
        const std::string url = resolve(bg.image.c_str(), bg.baseurl.c_str());
        int ownWidth = 0, ownHeight = 0;
        if (!naturalSize(url, ownWidth, ownHeight)) {
            // A missing image keeps its box, outlined as browsers do.
            if (images.find(url) == images.end() || bg.repeat != litehtml::background_repeat_no_repeat ||
                clip.isEmpty())
                return;
            const Color grey = Color::grey(0.75);
            if (pixels) {
                const BorderSide line{1, grey};
                g->fillBorder(*pixels, insetBy(*pixels, grid.thickness(0, 1), grid.thickness(1, 1)),
                              BoxBorder{line, line, line, line});
            } else {
                g->strokeRect(clip, grey, 1);
            }
            return;
        }
        const int w = bg.image_size.width > 0 ? bg.image_size.width : ownWidth;
        const int h = bg.image_size.height > 0 ? bg.image_size.height : ownHeight;
        if (w <= 0 || h <= 0 || clip.isEmpty()) return;
        const int x = bg.position_x, y = bg.position_y;
        const bool repeatX =
            bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
        const bool repeatY =
            bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
        if (!pixels) {
            const Image* picture = pictureAt(url, w, h);
            if (!picture) return;
            g->save();
            g->clipToRect(clip);
            g->fillTiles(*picture, clip,
                         Graphics::Tiling{Rect{double(x), double(y), double(w), double(h)}, repeatX, repeatY});
            g->restore();
            return;
        }
        // On the grid the first copy lies on the pixels its box is given,
        // and the copies that repeat follow it at the scale's pace, so that
        // no copy drifts from where the layout put it. A picture that fills
        // its box (an <img>) fills its box's pixels.
        const bool fillsBox = !repeatX && !repeatY && x == bg.clip_box.x && y == bg.clip_box.y &&
                              w == bg.clip_box.width && h == bg.clip_box.height;
        const PageGrid::Pixels first =
            fillsBox ? *pixels : grid.place(PageGrid::Box{x, y, pageSum({x, w}), pageSum({y, h})});
        auto length = [&](int axis, bool repeat, int from, int size) {
            return repeat ? grid.device(axis, double(from) + size) - grid.device(axis, from)
                          : double(first[std::size_t(axis)].length());
        };
        const Graphics::Tiling tiling{
            Rect{double(first[0].begin), double(first[1].begin), length(0, repeatX, x, w), length(1, repeatY, y, h)},
            repeatX, repeatY};
        const Image* picture =
            pictureAt(url, int(std::ceil(tiling.tile.width())), int(std::ceil(tiling.tile.height())));
        if (!picture) return;
        g->save();
        if (!rounded.radii.isSquare()) g->clipToPixels(rounded.rect, rounded.radii);
        g->fillTilePixels(*picture, rounded.rect, tiling);
        g->restore();
    }

    // The picture Graphics draws for the page's image at `url`, drawn at
    // `width` x `height` device pixels: one given by setImage is made once
    // and kept, with its rasters, while the image is; the page's pictures
    // hold the others. Null while the image is missing.
    const Image* pictureAt(const std::string& url, int width, int height) {
        const auto held = images.find(url);
        if (held == images.end())
            return pagePictures ? pagePictures->pictureAt(url, std::max(1, width), std::max(1, height)) : nullptr;
        if (!held->second) return nullptr;
        auto& picture = pictures[url];
        if (!picture) picture = Image::fromRaster(held->second, url);
        return picture.get();
    }

    static PageGrid::Pixels insetBy(const PageGrid::Pixels& p, int across, int down) {
        auto inset = [](const Graphics::PixelSpan& s, int by) {
            const int begin = std::min(s.begin + by, s.end);
            return Graphics::PixelSpan{begin, std::max(begin, s.end - by)};
        };
        return PageGrid::Pixels{inset(p[0], across), inset(p[1], down)};
    }

    // A box's border is drawn as one piece, its sides meeting at every
    // corner whatever the scale. On the page's grid its sides lie against
    // the edges decided before them and mark the others (page_grid.h), its
    // corners are rounded on the pixels it was given, its sides drawn in
    // their styles, and the box's held backgrounds fill what it leaves.
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& pos,
                      bool) override {
        Graphics* g = graphics(hdc);
        if (!g) return;
        const std::array<const litehtml::border*, 4> edges{&b.top, &b.right, &b.bottom, &b.left};
        // A side, in the shade of its outer band or of its inner one.
        auto side = [&edges](int s, bool outside) {
            const litehtml::border& e = *edges[std::size_t(s)];
            if (!shown(e)) return BorderSide{};
            const litehtml::web_color c =
                isShaded(e.style) ? shadeOf(e.color, darkOutside(e.style, s) == outside) : e.color;
            return BorderSide{double(e.width), colorOf(c), styleOf(e.style)};
        };
        const BoxBorder border{side(0, true), side(1, true), side(2, true), side(3, true)};
        if (!gridOn) {
            g->strokeBorder(rectOf(pos), border);
            return;
        }
        if (!heldBackgrounds.empty() && !sameBox(heldBackgrounds.front().border_box, pos)) releaseBackgrounds();
        auto width = [](const litehtml::border& e) { return shown(e) ? pageSum({e.width}) : 0; };
        const PageGrid::Widths widths{width(b.top), width(b.right), width(b.bottom), width(b.left)};
        const PlacedBorder placed{boxOf(pos), widths, grid.placeBorder(boxOf(pos), widths), border};
        releaseBackgrounds(placed);
        const CornerRadii radii = borders::fitRadii(placed.placement.outer, cornersOf(b.radius));
        // A groove or a ridge two pixels thick or more is two bands, its
        // outer one the larger half on the top and left, the smaller on the
        // bottom and right, as a browser splits it; a thinner one is a band
        // in the side's own colour (the light grey where the page left the
        // colour out).
        const PageGrid::Pixels& outer = placed.placement.outer;
        const borders::Thickness t = borders::thicknessOf(outer, placed.placement.inner);
        PageGrid::Pixels middle = placed.placement.inner;
        BoxBorder outerBands = border, innerBands;
        BorderSide* outerSides[] = {&outerBands.top, &outerBands.right, &outerBands.bottom, &outerBands.left};
        BorderSide* innerSides[] = {&innerBands.top, &innerBands.right, &innerBands.bottom, &innerBands.left};
        bool split = false;
        for (int s = 0; s < 4; ++s) {
            const litehtml::border& e = *edges[std::size_t(s)];
            if (!shown(e) || (e.style != litehtml::border_style_groove && e.style != litehtml::border_style_ridge))
                continue;
            if (t[std::size_t(s)] < 2) {
                outerSides[s]->color = colorOf(isShadedGreys(e.color) ? kShadedLightGrey : e.color);
                continue;
            }
            split = true;
            *innerSides[s] = side(s, false);
            const int outside = s == 0 || s == 3 ? (t[std::size_t(s)] + 1) / 2 : t[std::size_t(s)] / 2;
            if (s == 0) middle[1].begin = outer[1].begin + outside;
            if (s == 1) middle[0].end = outer[0].end - outside;
            if (s == 2) middle[1].end = outer[1].end - outside;
            if (s == 3) middle[0].begin = outer[0].begin + outside;
        }
        if (!split) {
            g->fillBorder(outer, placed.placement.inner, outerBands, radii);
            return;
        }
        // The inner bands' outer curve is the outer bands' inner one.
        const borders::Thickness in = borders::thicknessOf(outer, middle);
        auto less = [](const CornerRadii::Corner& c, int across, int down) {
            return CornerRadii::Corner{std::max(0.0, c.x - across), std::max(0.0, c.y - down)};
        };
        const CornerRadii middleRadii{less(radii.topLeft, in[3], in[0]), less(radii.topRight, in[1], in[0]),
                                      less(radii.bottomRight, in[1], in[2]), less(radii.bottomLeft, in[3], in[2])};
        g->fillBorder(outer, middle, outerBands, radii);
        g->fillBorder(middle, placed.placement.inner, innerBands, middleRadii);
    }

    // A box's corner radii, as litehtml gives them in CSS pixels, on the
    // device at the page's scale.
    CornerRadii cornersOf(const litehtml::border_radiuses& r) const {
        const double x = grid.device(0, 1) - grid.device(0, 0), y = grid.device(1, 1) - grid.device(1, 0);
        return CornerRadii{{r.top_left_x * x, r.top_left_y * y},
                           {r.top_right_x * x, r.top_right_y * y},
                           {r.bottom_right_x * x, r.bottom_right_y * y},
                           {r.bottom_left_x * x, r.bottom_left_y * y}};
    }

    // --- the rest of the container --------------------------------------
    void set_caption(const char*) override {}
    void set_base_url(const char* base) override {
        if (base && *base) baseUrl = WebView::resolveUrl(baseUrl, base);
    }
    // Sheets are served by the page's own link elements (page_styles.h).
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
    void on_anchor_click(const char*, const litehtml::element::ptr&) override {}
    void set_cursor(const char*) override {}
    // Case mapping over the whole of Unicode, as CSS asks: uppercase may
    // lengthen a text ("ß" becomes "SS"), and capitalize makes the first
    // letter of each word its title case and leaves the rest as it is.
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override {
        if (tt == litehtml::text_transform_none) return;
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
        const icu::Locale& root = icu::Locale::getRoot();
        switch (tt) {
            case litehtml::text_transform_uppercase: u.toUpper(root); break;
            case litehtml::text_transform_lowercase: u.toLower(root); break;
            case litehtml::text_transform_capitalize: u.toTitle(nullptr, root, U_TITLECASE_NO_LOWERCASE); break;
            default: return;
        }
        text.clear();
        u.toUTF8String(text);
    }
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override {
        if (styles)
            styles->importCss(text, url, baseurl);
        else
            text.clear();
    }
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radii, bool, bool) override {
        // Clips from litehtml come and go in pairs around overflow boxes,
        // rounded as the box's inner curve.
        releaseBackgrounds();
        clipDepth.push_back(0);
        if (currentGraphics && !recording) {
            currentGraphics->save();
            if (gridOn)
                currentGraphics->clipToPixels(grid.place(boxOf(pos)), cornersOf(radii));
            else
                currentGraphics->clipToRect(rectOf(pos));
            clipDepth.back() = 1;
        }
    }
    void del_clip() override {
        releaseBackgrounds();
        if (clipDepth.empty()) return;
        if (clipDepth.back() && currentGraphics) currentGraphics->restore();
        clipDepth.pop_back();
    }
    void get_client_rect(litehtml::position& client) const override {
        client = litehtml::position(0, 0, int(viewportWidth), int(viewportHeight));
    }

    std::shared_ptr<litehtml::element> create_element(const char* tag, const litehtml::string_map& attributes,
                                                      const std::shared_ptr<litehtml::document>& d) override {
        if (libraryElements) return nullptr;
        std::string name = lowerCase(tag);
        if (name == "style" && styles) return styles->createStyleElement(d);
        if (name == "link" && styles) return std::make_shared<LinkElement>(d, *styles);
        if (name != "input" && name != "textarea" && name != "select" && name != "button") {
            auto el = cappedElement(name, d);
            if (el) {
                el->set_tagName(tag);
                for (const auto& [k, v] : attributes) el->set_attr(k.c_str(), v.c_str());
                addListStyleHint(name, *el);
            }
            return el;
        }
        auto el = std::make_shared<ControlElement>(d, name, attributes, int(controlElements.size()));
        el->fontOf = [](litehtml::uint_ptr handle) {
            return handle ? reinterpret_cast<const FontHandle*>(handle)->font : Font{};
        };
        if (el->kind() == HtmlControl::Kind::Image)
            if (const char* src = el->get_attr("src"); src && *src) load_image(src, nullptr, true);
        controlElements.push_back(el);
        return el;
    }

    void get_media_features(litehtml::media_features& media) const override {
        media.type = litehtml::media_type_screen;
        media.width = media.device_width = int(viewportWidth);
        media.height = media.device_height = int(viewportHeight);
        media.color = 8;
        media.monochrome = 0;
        media.color_index = 256;
        media.resolution = 192;
    }
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
        language = "zh";
        culture = "zh-CN";
    }

    // Says in the log, once for the page, what of it was left out.
    void report(const std::string& what) {
        if (reported.insert(what).second) Log::info("web page: %s", what.c_str());
    }
    std::set<std::string> reported;

    Graphics* currentGraphics = nullptr;
    // Where the page's coordinates fall on the pixels in the last drawing
    // pass, when its transform kept rectangles upright (`gridOn`), and the
    // backgrounds of the box whose border comes next.
    PageGrid grid;
    bool gridOn = false;
    std::vector<litehtml::background_paint> heldBackgrounds;

    // --- after parsing ----------------------------------------------------
    // Whether a disabled <fieldset> holds `el`, other than in its first
    // <legend>, which stays usable as a browser keeps it.
    static bool inDisabledFieldset(const litehtml::element::ptr& el) {
        litehtml::element::ptr below = el;
        for (auto p = el->parent(); p; below = p, p = p->parent()) {
            if (lowerCase(p->get_tagName()) != "fieldset" || !p->get_attr("disabled")) continue;
            litehtml::element::ptr legend;
            for (int i = 0; i < int(p->get_children_count()) && !legend; ++i)
                if (lowerCase(p->get_child(i)->get_tagName()) == "legend") legend = p->get_child(i);
            if (below != legend) return true;
        }
        return false;
    }

    void collectControls() {
        const PageForms pageForms(
            doc ? doc->root() : nullptr, [this](const char* url) { return resolve(url, nullptr); }, pageUrl);
        forms = pageForms.forms();
        for (const auto& el : controlElements) {
            HtmlControl c;
            c.kind = el->kind();
            auto attr = [&](const char* n) {
                const char* v = el->get_attr(n);
                return std::string(v ? v : "");
            };
            c.type = el->get_tagName() == std::string("input") ? toLower(trim(attr("type"))) : "";
            c.id = attr("id");
            c.name = attr("name");
            c.placeholder = attr("placeholder");
            c.checked = el->get_attr("checked") != nullptr;
            if (c.kind == HtmlControl::Kind::TextArea) {
                std::string text;
                for (const auto& child : el->aside()) {
                    litehtml::tstring t;
                    child->get_text(t);
                    text += t;
                }
                if (!text.empty() && text.front() == '\n') text.erase(0, 1);
                c.value = text;
            } else if (c.kind == HtmlControl::Kind::Select) {
                c.multiple = el->get_attr("multiple") != nullptr;
                c.options = selectOptions(el->aside(), c.multiple, std::atoi(attr("size").c_str()));
            } else {
                const char* v = el->get_attr("value");
                c.value =
                    v ? v : (c.kind == HtmlControl::Kind::Checkbox || c.kind == HtmlControl::Kind::Radio ? "on" : "");
                // A text field's value holds no line breaks.
                if (c.kind == HtmlControl::Kind::Text || c.kind == HtmlControl::Kind::Password)
                    std::erase_if(c.value, [](char ch) { return ch == '\n' || ch == '\r'; });
                c.label = el->buttonLabel();
                c.drawnByPage = el->laysOutContent();
                // A submit <input> without a value sends its label, as a
                // browser sends its default label; a <button> sends its
                // value attribute only.
                if (!v && c.kind == HtmlControl::Kind::Submit && lowerCase(el->get_tagName()) == "input")
                    c.value = el->defaultLabel();
            }
            if (c.kind == HtmlControl::Kind::Image) c.imageUrl = resolve(el->get_attr("src"), nullptr);
            pageForms.readSubmitterChoices(el, c);
            c.disabled = el->get_attr("disabled") != nullptr || inDisabledFieldset(el);
            c.readOnly = el->get_attr("readonly") != nullptr &&
                         (c.kind == HtmlControl::Kind::Text || c.kind == HtmlControl::Kind::Password ||
                          c.kind == HtmlControl::Kind::TextArea);
            c.required = el->get_attr("required") != nullptr;
            if (c.kind == HtmlControl::Kind::Text || c.kind == HtmlControl::Kind::Password ||
                c.kind == HtmlControl::Kind::TextArea)
                c.maxLength = nonNegativeInteger(attr("maxlength"));
            c.form = pageForms.ownerOf(el);
            controls.push_back(std::move(c));
        }
    }

    void placeControls() {
        for (std::size_t i = 0; i < controlElements.size(); ++i) {
            const auto& el = controlElements[i];
            HtmlControl& c = controls[i];
            bool visible =
                c.kind != HtmlControl::Kind::Hidden && el->is_visible() && el->get_display() != litehtml::display_none;
            for (auto p = el->parent(); visible && p; p = p->parent())
                if (p->get_display() == litehtml::display_none || !p->is_visible()) visible = false;
            const litehtml::position content = el->get_placement();
            const litehtml::margins padding = el->get_paddings(), edge = el->get_borders();
            litehtml::position border = content;
            border.x = pageSum({content.x, -padding.left, -edge.left});
            border.y = pageSum({content.y, -padding.top, -edge.top});
            border.width = pageSum({content.width, padding.left, padding.right, edge.left, edge.right});
            border.height = pageSum({content.height, padding.top, padding.bottom, edge.top, edge.bottom});
            c.shown = visible && border.width > 0 && border.height > 0;
            // The UI layer's control draws its own frame over the border box
            // of a control the page left unstyled; over a styled one it takes
            // the content box, inside what the page drew.
            c.styled = el->styled();
            c.frame = c.shown ? rectOf(c.styled || c.kind == HtmlControl::Kind::Image ? content : border) : Rect{};
            c.border = c.shown ? rectOf(border) : Rect{};
            // The text's look follows the page where it styles the control;
            // elsewhere the control keeps its own.
            c.color = c.styled || el->ownProperty("color") ? std::optional(colorOf(el->get_color("color", true)))
                                                           : std::nullopt;
            c.font = el->textFont();
        }
    }

    // Records where every word went (once per layout), for finding texts.
    void recordFragments() {
        if (fragmentsValid || !doc) return;
        fragments.clear();
        recording = true;
        litehtml::position all(0, 0, std::max(1, doc->width()), std::max(1, doc->height()));
        doc->draw(0, 0, 0, &all);
        recording = false;
        clipDepth.clear();
        fragmentsValid = true;
    }

    litehtml::element::ptr elementAt(Point p) const {
        if (!doc || !doc->root()) return nullptr;
        int x = int(p.x), y = int(p.y);
        return doc->root()->get_element_by_point(x, y, x, y);
    }

    litehtml::element::ptr findAnchor(const litehtml::element::ptr& el, const std::string& fragment) const {
        if (!el) return nullptr;
        const char* id = el->get_attr("id");
        if (id && fragment == id) return el;
        const char* name = el->get_attr("name");
        if (name && fragment == name && lowerCase(el->get_tagName()) == "a") return el;
        for (std::size_t i = 0; i < el->get_children_count(); ++i)
            if (auto found = findAnchor(el->get_child(int(i)), fragment)) return found;
        return nullptr;
    }
};

HtmlDocument::HtmlDocument(const std::string& utf8Html, const std::string& baseUrl, StyleSheets sheets)
    : impl_(std::make_unique<Impl>()) {
    impl_->pageUrl = baseUrl;
    impl_->baseUrl = baseUrl;
    impl_->styles = std::make_unique<PageStyles>(std::move(sheets), impl_->baseUrl);
    impl_->context.load_master_stylesheet(defaultStyleSheet());
    // What litehtml would misread in the page's CSS is mended first (css_color.h).
    impl_->doc = litehtml::document::createFromUTF8(usableHtml(utf8Html).c_str(), impl_.get(), &impl_->context);
    impl_->collectControls();
}

HtmlDocument::~HtmlDocument() {
    // The document's elements refer to the container: drop them first.
    impl_->controlElements.clear();
    impl_->doc.reset();
}

double HtmlDocument::layout(double width, double viewportHeight) {
    Impl& d = *impl_;
    d.viewportWidth = std::max(1.0, width);
    d.viewportHeight = std::max(1.0, viewportHeight);
    if (!d.doc) return 0;
    // litehtml reads the styles again where a media query's answer changed,
    // and measures each word alone and sets each <br> up again as it does.
    if (d.doc->media_changed() || !d.stylesSettled) {
        if (d.doc->root()) {
            d.placeWords(d.doc->root());
            settleLineBreaks(d.doc->root());
        }
        d.stylesSettled = true;
    }
    if (!d.libraryElements) numberListItems(d.doc->root(), d.listWork);
    d.doc->render(int(d.viewportWidth));
    d.placeControls();
    d.fragmentsValid = false;
    return height();
}

double HtmlDocument::width() const { return impl_->doc ? std::min(impl_->doc->width(), PageGrid::kLimit) : 0; }

double HtmlDocument::height() const { return impl_->doc ? std::min(impl_->doc->height(), PageGrid::kLimit) : 0; }

void HtmlDocument::draw(Graphics& window, const Rect& clip) {
    Impl& d = *impl_;
    if (!d.doc) return;
    // Whatever the page makes cairo refuse stays in its own context and
    // surface: what was drawn before stays, the rest of the page is left
    // out, and the window draws on.
    ContainedDrawing page(window, clip);
    if (!page.graphics()) {
        if (const std::string error = page.end(); !error.empty()) d.report("not drawn: " + error);
        return;
    }
    Graphics& g = *page.graphics();
    // The page ends at its limit: text, boxes, borders and images past it
    // are left out alike, and what reaches across it is cut there.
    constexpr double kLimit = PageGrid::kLimit;
    g.clipToRect(Rect{-kLimit, -kLimit, 2 * kLimit, 2 * kLimit});
    d.currentGraphics = &g;
    litehtml::position c(int(std::floor(clip.minX())), int(std::floor(clip.minY())), int(std::ceil(clip.width())) + 1,
                         int(std::ceil(clip.height())) + 1);
    const auto mapping = g.uprightMapping();
    d.gridOn = mapping.has_value();
    if (d.gridOn)
        d.grid.reset(PageGrid::Axis{(*mapping)[0].scale, (*mapping)[0].origin},
                     PageGrid::Axis{(*mapping)[1].scale, (*mapping)[1].origin});
    d.doc->draw(reinterpret_cast<litehtml::uint_ptr>(&g), 0, 0, &c);
    d.releaseBackgrounds();
    while (!d.clipDepth.empty()) d.del_clip();
    d.currentGraphics = nullptr;
    if (const std::string error = page.end(); !error.empty()) d.report("partly not drawn: " + error);
}

Rect HtmlDocument::placedRect(const Rect& box) const {
    const Impl& d = *impl_;
    if (!d.gridOn) return box;
    auto whole = [](double v) { return int(std::lround(std::clamp<double>(v, -PageGrid::kLimit, PageGrid::kLimit))); };
    const PageGrid::Box page{whole(box.minX()), whole(box.minY()), whole(box.maxX()), whole(box.maxY())};
    const PageGrid::Pixels p = d.grid.place(page);
    const double x0 = d.grid.page(0, p[0].begin), y0 = d.grid.page(1, p[1].begin);
    return Rect{x0, y0, d.grid.page(0, p[0].end) - x0, d.grid.page(1, p[1].end) - y0};
}

std::optional<std::string> HtmlDocument::linkAt(Point p) const {
    for (auto el = impl_->elementAt(p); el; el = el->parent()) {
        if (lowerCase(el->get_tagName()) != "a") continue;
        const char* href = el->get_attr("href");
        if (!href) return std::nullopt;
        return impl_->resolve(href, nullptr);
    }
    return std::nullopt;
}

std::optional<int> HtmlDocument::labelledControlAt(Point p) const {
    for (auto el = impl_->elementAt(p); el; el = el->parent()) {
        if (lowerCase(el->get_tagName()) != "label") continue;
        const char* target = el->get_attr("for");
        for (std::size_t i = 0; i < impl_->controlElements.size(); ++i) {
            const auto& c = impl_->controlElements[i];
            bool match = target ? impl_->controls[i].id == target : c->is_ancestor(el);
            if (match) return int(i);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> HtmlDocument::anchorTop(std::string_view fragment) const {
    if (!impl_->doc || fragment.empty()) return std::nullopt;
    auto el = impl_->findAnchor(impl_->doc->root(), std::string(fragment));
    if (!el) return std::nullopt;
    return el->get_placement().y;
}

std::optional<Rect> HtmlDocument::rectOfText(std::string_view text) const {
    std::string wanted;
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) wanted.push_back(c);
    if (wanted.empty()) return std::nullopt;
    impl_->recordFragments();
    std::string flat;
    std::vector<std::size_t> starts;
    for (const auto& f : impl_->fragments) {
        starts.push_back(flat.size());
        for (char c : f.text)
            if (!std::isspace(static_cast<unsigned char>(c))) flat.push_back(c);
    }
    std::size_t at = flat.find(wanted);
    if (at == std::string::npos) return std::nullopt;
    std::size_t end = at + wanted.size();
    std::optional<Rect> box;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        std::size_t fEnd = i + 1 < starts.size() ? starts[i + 1] : flat.size();
        if (fEnd <= at || starts[i] >= end || fEnd == starts[i]) continue;
        box = box ? box->unionWith(impl_->fragments[i].box) : impl_->fragments[i].box;
    }
    return box;
}

const std::vector<HtmlWord>& HtmlDocument::words() const {
    impl_->recordFragments();
    return impl_->fragments;
}

const std::vector<HtmlForm>& HtmlDocument::forms() const { return impl_->forms; }

const std::vector<HtmlControl>& HtmlDocument::controls() const { return impl_->controls; }

std::vector<std::string> HtmlDocument::imageUrls() const { return impl_->imageOrder; }

std::unique_ptr<HtmlDocument> HtmlDocumentProbe::withLibraryElements(const std::string& utf8Html) {
    auto page = std::make_unique<HtmlDocument>("", "");
    HtmlDocument::Impl& d = *page->impl_;
    d.doc.reset();
    d.libraryElements = true;
    d.doc = litehtml::document::createFromUTF8(utf8Html.c_str(), &d, &d.context);
    return page;
}

std::vector<ProbedBox> HtmlDocumentProbe::boxes(const HtmlDocument& doc) {
    std::vector<ProbedBox> all;
    std::function<void(const litehtml::element::ptr&)> walk = [&](const litehtml::element::ptr& el) {
        if (!el) return;
        const char* id = el->get_attr("id");
        const litehtml::position p = el->get_placement();
        const int left = el->padding_left() + el->border_left(), top = el->padding_top() + el->border_top();
        const Rect border{double(p.x - left), double(p.y - top),
                          double(p.width + left + el->padding_right() + el->border_right()),
                          double(p.height + top + el->padding_bottom() + el->border_bottom())};
        all.push_back({lowerCase(el->get_tagName()), id ? id : "", border});
        for (std::size_t i = 0; i < el->get_children_count(); ++i) walk(el->get_child(int(i)));
    };
    if (doc.impl_->doc) walk(doc.impl_->doc->root());
    return all;
}

ProbedListWork HtmlDocumentProbe::listWork(const HtmlDocument& doc) {
    const ListWork& work = *doc.impl_->listWork;
    return ProbedListWork{work.itemsNumbered, work.markersMade};
}

std::vector<ProbedStyleSheet> HtmlDocumentProbe::styleSheets(const HtmlDocument& doc) {
    std::vector<ProbedStyleSheet> handed;
    if (doc.impl_->styles)
        for (const auto& h : doc.impl_->styles->handed()) handed.push_back({h.base, h.media, h.text});
    return handed;
}

ProbedDrawing HtmlDocumentProbe::drawing(HtmlDocument& doc) {
    HtmlDocument::Impl& d = *doc.impl_;
    ProbedDrawing drawn;
    if (!d.doc) return drawn;
    d.probed = &drawn;
    litehtml::position all(0, 0, std::max(1, d.doc->width()), std::max(1, d.doc->height()));
    d.doc->draw(0, 0, 0, &all);
    d.probed = nullptr;
    d.clipDepth.clear();
    return drawn;
}

void HtmlDocument::setPagePictures(std::shared_ptr<PagePictures> pictures) {
    impl_->pagePictures = std::move(pictures);
}

void HtmlDocument::setImage(const std::string& url, std::shared_ptr<WebImage> image) {
    impl_->images[url] = std::move(image);
    impl_->pictures.erase(url);
}

}  // namespace kest::web
