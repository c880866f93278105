#include "platform/ui/text_metrics.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace kest {

namespace {

// The face every text falls back to: it covers Chinese and Latin script.
constexpr const char* kSystemFamily = "Noto Sans CJK SC";

// A CSS generic family, which fontconfig resolves through its aliases.
bool isGenericFamily(std::string_view family) {
    static constexpr std::string_view kGeneric[] = {"serif",   "sans-serif", "sans",     "monospace",
                                                    "cursive", "fantasy",    "system-ui"};
    while (!family.empty() && family.front() == ' ') family.remove_prefix(1);
    while (!family.empty() && family.back() == ' ') family.remove_suffix(1);
    for (std::string_view g : kGeneric)
        if (family.size() == g.size() && g_ascii_strncasecmp(family.data(), g.data(), g.size()) == 0) return true;
    return false;
}

// The face list a text is laid out in: the asked-for faces, then the
// system face. A list that names a generic family ends there instead:
// fontconfig binds the faces it expands a generic family to weakly, and a
// face named after it outranks them all, so "monospace,Noto Sans CJK SC"
// would draw every Latin letter in the proportional CJK face. Left alone,
// the generic family resolves as in a browser (DejaVu Sans Mono for
// monospace), and characters that face lacks fall back, through the
// layout's Chinese language, to a CJK face of the same kind.
std::string familyList(const std::string& face) {
    if (face.empty()) return kSystemFamily;
    std::string_view rest = face;
    for (;;) {
        const std::size_t comma = rest.find(',');
        if (isGenericFamily(rest.substr(0, comma))) return face;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return face + "," + kSystemFamily;
}

// One layout context per thread (the default Pango font map is per thread).
// Hinting and glyph rounding are off, so a layout has the same size in points
// whatever the scale it is later drawn at.
PangoContext* threadContext() {
    struct Holder {
        PangoContext* context = nullptr;
        ~Holder() {
            if (context) g_object_unref(context);
        }
    };
    thread_local Holder holder;
    if (!holder.context) {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        holder.context = pango_font_map_create_context(map);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(holder.context, options);
        cairo_font_options_destroy(options);
        pango_cairo_context_set_resolution(holder.context, 72.0);
        pango_context_set_round_glyph_positions(holder.context, FALSE);
        pango_context_set_language(holder.context, pango_language_from_string("zh-cn"));
    }
    return holder.context;
}

PangoFontDescription* describe(const Font& font) {
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, familyList(font.face).c_str());
    pango_font_description_set_weight(desc, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    double size = font.size > 0 ? font.size : 17;
    pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
    return desc;
}

thread_local unsigned long layoutsMadeHere = 0;

}  // namespace

// Pango ends its copy of a text at the first NUL, and a caret or a click
// asked past it reads past the layout's end. A NUL is shown as the
// replacement character rather than left out, so that the characters laid
// out are one for one those of the text: a caret position in the text is
// the same position in the layout.
std::string TextMetrics::laidOutText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t from = 0;;) {
        const std::size_t nul = text.find('\0', from);
        out.append(text.substr(from, nul - from));
        if (nul == std::string_view::npos) return out;
        out += "\uFFFD";
        from = nul + 1;
    }
}

unsigned long TextMetrics::layoutsMade() { return layoutsMadeHere; }

PangoLayout* TextMetrics::makeLayout(std::string_view text, const Font& font, double maxWidth, int maxLines,
                                     LineBreakMode mode, TextAlignment alignment) {
    PangoLayout* layout = pango_layout_new(threadContext());
    PangoFontDescription* desc = describe(font);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);
    if (text.find('\0') == std::string_view::npos) {
        pango_layout_set_text(layout, text.data(), int(text.size()));
    } else {
        const std::string laidOut = laidOutText(text);
        pango_layout_set_text(layout, laidOut.data(), int(laidOut.size()));
    }
    ++layoutsMadeHere;

    if (maxWidth > 0) {
        pango_layout_set_width(layout, int(std::lround(std::min(maxWidth, kLongest) * PANGO_SCALE)));
        pango_layout_set_wrap(layout, mode == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
        PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
        switch (mode) {
            case LineBreakMode::TruncateHead: ellipsize = PANGO_ELLIPSIZE_START; break;
            case LineBreakMode::TruncateTail: ellipsize = PANGO_ELLIPSIZE_END; break;
            case LineBreakMode::TruncateMiddle: ellipsize = PANGO_ELLIPSIZE_MIDDLE; break;
            default: break;
        }
        if (ellipsize != PANGO_ELLIPSIZE_NONE && maxLines > 0) {
            pango_layout_set_ellipsize(layout, ellipsize);
            pango_layout_set_height(layout, -maxLines);
        }
    }
    switch (alignment) {
        case TextAlignment::Left: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
        case TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
        case TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    }
    return layout;
}

TextSize TextMetrics::layoutSize(PangoLayout* layout, int maxLines) {
    TextSize size;
    if (pango_layout_get_character_count(layout) == 0) return size;
    int total = pango_layout_get_line_count(layout);
    int lines = maxLines > 0 ? std::min(total, maxLines) : total;
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    double width = 0;
    double bottom = 0;
    int index = 0;
    do {
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        width = std::max(width, double(logical.width) / PANGO_SCALE);
        bottom = double(logical.y + logical.height) / PANGO_SCALE;
        ++index;
    } while (index < lines && pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    size.width = width;
    size.height = bottom;
    size.lines = lines;
    return size;
}

TextSize TextMetrics::measure(std::string_view text, const Font& font, double maxWidth, int maxLines,
                              LineBreakMode mode) {
    if (text.empty()) return {};
    PangoLayout* layout = makeLayout(text, font, maxWidth, maxLines, mode);
    TextSize size = layoutSize(layout, maxLines);
    g_object_unref(layout);
    return size;
}

double TextMetrics::width(std::string_view text, const Font& font) {
    return measure(text, font, 0, 0, LineBreakMode::Clip).width;
}

int TextMetrics::lineCount(std::string_view text, const Font& font, double maxWidth, LineBreakMode mode) {
    // Truncation limits lines only when a line limit is given; here none is.
    return measure(text, font, maxWidth, 0, mode).lines;
}

double TextMetrics::fittingFontSize(std::string_view text, const Font& font, double maxWidth, double minimumSize) {
    Font f = font;
    if (maxWidth <= 0 || text.empty()) return font.size;
    double w = width(text, f);
    if (w <= maxWidth) return font.size;
    // Width grows linearly with the size; start from the proportional guess
    // and step down half a point until it fits.
    double size = std::floor(font.size * maxWidth / w * 2) / 2;
    size = std::clamp(size, minimumSize, font.size);
    for (; size > minimumSize; size -= 0.5) {
        f.size = size;
        if (width(text, f) <= maxWidth) return size;
    }
    return std::max(minimumSize, 1.0);
}

}  // namespace kest
