#pragma once
// The page's elements with their font sizes capped: litehtml's own element
// classes under FontCapped, which cuts a font size where litehtml works it
// out. Included only by the web view's sources. Main thread only, as the
// page is.

#include <litehtml.h>
#include <litehtml/el_before_after.h>
#include <litehtml/el_image.h>
#include <litehtml/el_table.h>
#include <litehtml/el_text.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "platform/foundation/text_util.h"
#include "platform/ui/web/box_fallbacks.h"
#include "platform/ui/web/line_breaks.h"
#include "platform/ui/web/monospace_size.h"
#include "platform/ui/web/presentational_hints.h"
#include "platform/ui/web/selector_match.h"

namespace kest::web {

// The largest font size a page gets, in CSS pixels: where litehtml works
// out an element's font size, a larger one is cut to it (FontCapped), as
// browsers cap a computed font size, so that its lengths in em, its line
// height and its children's sizes follow. At the window's largest scale, 4,
// it is 40,000 device pixels, well within what the font engine holds
// (Graphics::kFontEngineLimit), with room left for a view's transform; no
// page's text is meant to be larger.
constexpr int kMaxFontSize = 10000;

// The size a font is asked for at when CSS gives it 0: litehtml's document
// takes a size of 0 for its default size, but passes any other on.
// create_font makes a font of this size that measures 0 and draws nothing.
constexpr int kZeroFontSize = -1;

// The two greys Chromium draws a shaded side in (an inset, an outset, a
// groove or a ridge) whose colour the page leaves out, whatever the text
// colour: its dark band and its light one. A band too thin to split is in
// the light grey.
inline const litehtml::web_color kShadedDarkGrey(0x9a, 0x9a, 0x9a);
inline const litehtml::web_color kShadedLightGrey(0xee, 0xee, 0xee);

// The colour a groove or ridge side is given where the page leaves its
// colour out: it stands for the two greys above, which the container draws
// its bands in, and is never drawn itself. Its alpha of 1 keeps it apart
// from any colour a page would write.
inline const litehtml::web_color kShadedGreys(0x9a, 0xee, 0x9a, 0x01);

inline bool isShadedGreys(const litehtml::web_color& c) {
    return c.red == kShadedGreys.red && c.green == kShadedGreys.green && c.blue == kShadedGreys.blue &&
           c.alpha == kShadedGreys.alpha;
}

// A name or keyword of the page in lower case ("" for none).
inline std::string lowerCase(const char* s) { return s ? toLower(s) : std::string(); }

// Whether a CSS value is a number 0 written without a unit ("0", "0.0").
inline bool unitlessZero(const char* value) {
    if (!value) return false;
    const std::string v = trim(value);
    char* end = nullptr;
    const double number = std::strtod(v.c_str(), &end);
    return !v.empty() && end == v.c_str() + v.size() && number == 0;
}

// The fonts a word of the page is set in (the document container): the
// font its element asks for, grown where the word's glyphs come from faces
// standing taller or deeper than that font's (a Chinese character in a
// Latin face is set in the CJK fallback).
class WordFonts {
public:
    // The font for `text` in `font`: `font` itself (with `fm` left as it
    // is) where every face the text is set in fits the font's line, else a
    // font of the same face with the ascent and descent of all of them.
    virtual litehtml::uint_ptr wordFont(litehtml::uint_ptr font, const std::string& text,
                                        litehtml::font_metrics& fm) = 0;

protected:
    ~WordFonts() = default;
};

// A word of the page's text. Where its line height is normal, it takes the
// height and baseline of every face its glyphs are set in, as a browser
// sizes a line of `line-height: normal` by each face its text uses: a line
// holding Chinese in a Latin face is as tall as the CJK face's line, and no
// glyph stands out of it. With a line height given, the line is that
// height whatever the faces, as in a browser.
class PageWord : public litehtml::el_text {
public:
    using el_text::el_text;

    void parse_styles(bool is_reparse) override {
        el_text::parse_styles(is_reparse);
        font_ = 0;
        const litehtml::element::ptr parent = this->parent();
        auto* fonts = dynamic_cast<WordFonts*>(get_document()->container());
        if (!parent || !fonts || lowerCase(parent->get_style_property("line-height", true, "normal")) != "normal")
            return;
        litehtml::font_metrics fm;
        const litehtml::uint_ptr own = parent->get_font(&fm);
        const litehtml::uint_ptr word = fonts->wordFont(own, m_use_transformed ? m_transformed_text : m_text, fm);
        if (word == own) return;
        font_ = word;
        metrics_ = fm;
    }
    litehtml::uint_ptr get_font(litehtml::font_metrics* fm) override {
        if (!font_) return el_text::get_font(fm);
        if (fm) *fm = metrics_;
        return font_;
    }
    int line_height() const override { return font_ ? metrics_.height : el_text::line_height(); }
    // Drawn in its own font, as el_text draws in its element's.
    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
        const litehtml::element::ptr parent = this->parent();
        if (!font_ || !parent) return el_text::draw(hdc, x, y, clip);
        litehtml::position pos = m_pos;
        pos.x += x;
        pos.y += y;
        if (!pos.does_intersect(clip)) return;
        const auto doc = get_document();
        doc->container()->draw_text(hdc, (m_use_transformed ? m_transformed_text : m_text).c_str(), font_,
                                    parent->get_color("color", true, doc->get_def_color()), pos);
    }

private:
    litehtml::uint_ptr font_ = 0;  // none: the element's own
    litehtml::font_metrics metrics_;
};

// An element of litehtml's class `Tag` whose font size is cut to
// kMaxFontSize where litehtml works it out (init_font, before the element
// reads its lengths in em and its line height, and before its children read
// it as the size they inherit or take a part of). Its font, made at the size
// asked, is cut the same way where it is made (create_font).
//
// Its font is also made again where litehtml's document would make it
// otherwise than CSS asks: monospace text takes a browser's size for it
// (monospace_size.h); a size of 0 (or under a pixel) is taken there
// for the default size, so such a font is asked for at kZeroFontSize, which
// takes no room; and numeric weights up to 700 are taken for normal, so
// 600 and 700 are asked for as bold.
//
// litehtml makes an element's ::before and ::after itself, as html_tag,
// with the size its style asks: where that is above the cap, the
// pseudo-element is styled again at the cap, so that its lengths in em
// follow the capped size as every other element's do.
template <class Tag>
class FontCapped : public Tag {
public:
    using Tag::Tag;
    void init_font() override {
        Tag::init_font();
        const int made = std::min(this->m_font_size, kMaxFontSize);
        this->m_font_size = std::min(browserFontSize(*this, this->m_font_size), kMaxFontSize);
        // litehtml takes a size of 0 without a unit for no size; CSS allows
        // it for any length.
        if (unitlessZero(this->get_style_property("font-size", false, nullptr))) this->m_font_size = 0;
        const char* weight = this->get_style_property("font-weight", true, "normal");
        const bool bold = weight && (std::strcmp(weight, "600") == 0 || std::strcmp(weight, "700") == 0);
        if (this->m_font_size > 0 && !bold && this->m_font_size == made) return;
        this->m_font = this->get_document()->get_font(
            this->get_style_property("font-family", true, "inherit"),
            this->m_font_size > 0 ? this->m_font_size : kZeroFontSize, bold ? "bold" : weight,
            this->get_style_property("font-style", true, "normal"),
            this->get_style_property("text-decoration", true, "none"), &this->m_font_metrics);
    }

    // HTML's presentational attributes, mapped to CSS below the page's own
    // rules (presentational_hints.h).
    void parse_attributes() override {
        Tag::parse_attributes();
        if (const std::string hints = presentationalHints(*this); !hints.empty()) this->add_style(hints, "");
    }

    // A box taller than its max-height is cut to it, which litehtml 0.6
    // leaves out (box_fallbacks.h).
    int render(int x, int y, int max_width, bool second_pass = false) override {
        const int width = Tag::render(x, y, max_width, second_pass);
        if constexpr (!std::is_same_v<Tag, litehtml::el_image>)
            this->m_pos.height = heightWithinMax(*this, this->m_pos.height, this->m_css_max_height,
                                                 this->m_css_min_height, this->m_box_sizing, this->m_font_size);
        return width;
    }

    // A table's rows go into its grid, which litehtml lays out in order,
    // with the rows of its foot last, wherever the foot is written, as a
    // browser places them. Everything else keeps the page's order.
    void init() override {
        if constexpr (std::is_same_v<Tag, litehtml::el_table>) {
            const litehtml::elements_vector written = this->m_children;
            std::stable_partition(
                this->m_children.begin(), this->m_children.end(),
                [](const litehtml::element::ptr& c) { return lowerCase(c->get_tagName()) != "tfoot"; });
            Tag::init();
            this->m_children = written;
        } else {
            Tag::init();
        }
    }

    // A table cell is drawn over its row group's background and then its
    // row's, each clipped to the cell's border box, as a browser paints
    // them: litehtml 0.6 leaves rows and row groups without a box, and
    // never draws a row group's background. Between the cells, in the
    // border spacing, the table shows through.
    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
        if (this->get_display() == litehtml::display_table_cell) drawPartBackgrounds(hdc, x, y, clip);
        Tag::draw(hdc, x, y, clip);
    }

    // A row's background is its cells' to paint (above); litehtml's own
    // painting of it, on boxes it works out from the row's cells, is left
    // out, so that it shows once.
    void draw_background(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
        if (this->get_display() == litehtml::display_table_row) return;
        Tag::draw_background(hdc, x, y, clip);
    }

    // Its selectors are matched as selector_match.h says: litehtml's
    // answers, each part once an element in a pass over the page's rules
    // and each element's place among its siblings found once, and `$=`
    // (with `^=` and `*=` of an empty value) as CSS reads it.
    int select(const litehtml::css_selector& selector, bool applyPseudo = true) override {
        return matchSelector(*this, selector, applyPseudo);
    }
    int select(const litehtml::css_element_selector& part, bool applyPseudo = true) override {
        if (!hasMendedConditions(part)) return Tag::select(part, applyPseudo);
        litehtml::css_element_selector rest;
        return meetsMendedConditions(*this, part, rest) ? Tag::select(rest, applyPseudo) : litehtml::select_no_match;
    }
    bool is_nth_child(const litehtml::element::ptr& el, int num, int off, bool ofType) const override {
        return el && isNthChild(*this, *el, num, off, ofType);
    }
    bool is_nth_last_child(const litehtml::element::ptr& el, int num, int off, bool ofType) const override {
        return el && isNthLastChild(*this, *el, num, off, ofType);
    }
    bool is_only_child(const litehtml::element::ptr& el, bool ofType) const override {
        return el && isOnlyChild(*this, *el, ofType);
    }
    // A pass over the page's rules (or a restyle, below) is one matching
    // pass.
    void apply_stylesheet(const litehtml::css& sheet) override {
        const MatchingPass pass;
        Tag::apply_stylesheet(sheet);
    }
    bool find_styles_changes(litehtml::position::vector& redrawBoxes, int x, int y) override {
        const MatchingPass pass;
        return Tag::find_styles_changes(redrawBoxes, x, y);
    }
    // litehtml's restyle takes the element's ::before and ::after away
    // before its children are restyled and makes them again after: what
    // the pass found of those children's places is then dropped.
    void refresh_styles() override {
        const MatchingPass pass;
        const bool generated = hasGeneratedChild();
        Tag::refresh_styles();
        if (generated || hasGeneratedChild()) forgetMatches();
    }

    // A block takes the top margin of its first child where the two meet,
    // as CSS collapses them. litehtml takes it after laying the child out,
    // but where it placed the block it counted the block's own margin
    // alone, and it adds the margin taken on top: <div><h3> at the top of
    // the body started the h3's margin below the body's. So the margin is
    // taken here, before the block is placed, from its first child's
    // (itself taken so), where litehtml takes it: a block or list item
    // whose top margin meets its content (no border or padding there).
    void calc_outlines(int parent_width) override {
        Tag::calc_outlines(parent_width);
        const litehtml::style_display display = this->get_display();
        if ((display != litehtml::display_block && display != litehtml::display_list_item) ||
            !this->collapse_top_margin())
            return;
        for (const litehtml::element::ptr& child : this->m_children) {
            if (passedOver(*child)) continue;
            const litehtml::style_display d = child->get_display();
            if (d != litehtml::display_block && d != litehtml::display_list_item && d != litehtml::display_table)
                return;
            child->calc_outlines(parent_width - this->content_margins_left() - this->content_margins_right());
            this->m_margins.top = std::max(this->m_margins.top, child->margin_top());
            return;
        }
    }

    // A <br> that opens a blank line (line_breaks.h) is placed twice: the
    // line it starts first ends empty, and what follows it starts the next.
    int place_element(const litehtml::element::ptr& el, int max_width) override {
        if (el->is_break())
            if (const auto* br = dynamic_cast<const LineBreak*>(el.get()); br && br->opensBlankLine)
                Tag::place_element(el, max_width);
        return Tag::place_element(el, max_width);
    }

    // Its words are the page's own (PageWord); spaces stay litehtml's.
    bool appendChild(const litehtml::element::ptr& el) override {
        if (!el || typeid(*el) != typeid(litehtml::el_text)) return Tag::appendChild(el);
        litehtml::tstring text;
        el->get_text(text);
        return Tag::appendChild(std::make_shared<PageWord>(text.c_str(), this->get_document()));
    }

    void parse_styles(bool is_reparse) override {
        Tag::parse_styles(is_reparse);
        // A flex, grid or -webkit-box display is laid out as the nearest
        // one litehtml knows (box_fallbacks.h).
        this->m_display = knownDisplay(this->m_display, this->get_style_property("display", false, nullptr));
        alignAsAncestorsAsk();
        settleBorders();
        if (this->get_display() == litehtml::display_table_cell) countCellFrameInHeight();
        for (const auto& child : this->m_children) {
            auto* pseudo = dynamic_cast<litehtml::el_before_after_base*>(child.get());
            if (!pseudo || pseudo->get_font_size() <= kMaxFontSize) continue;
            pseudo->html_tag::add_style("font-size:" + std::to_string(kMaxFontSize) + "px !important", "");
            pseudo->parse_styles(true);
        }
    }

private:
    // Whether it holds a ::before or ::after (its first or last child).
    bool hasGeneratedChild() const {
        const auto generated = [](const litehtml::element::ptr& e) {
            return dynamic_cast<const litehtml::el_before_after_base*>(e.get()) != nullptr;
        };
        return !this->m_children.empty() && (generated(this->m_children.front()) || generated(this->m_children.back()));
    }

    // Whether an element is a table's row, or a group of its rows.
    static bool isRow(const litehtml::element::ptr& e) { return e && e->get_display() == litehtml::display_table_row; }
    static bool isRowGroup(const litehtml::element::ptr& e) {
        if (!e) return false;
        const litehtml::style_display d = e->get_display();
        return d == litehtml::display_table_row_group || d == litehtml::display_table_header_group ||
               d == litehtml::display_table_footer_group;
    }

    // The border box of a cell drawn at (x, y).
    static litehtml::position borderBox(litehtml::element& cell, int x, int y) {
        litehtml::position box = cell.get_position();
        box.x += x;
        box.y += y;
        box += cell.get_paddings();
        box += cell.get_borders();
        return box;
    }

    // The smallest box holding both.
    static litehtml::position spanOf(const litehtml::position& a, const litehtml::position& b) {
        if (a.width <= 0 && a.height <= 0) return b;
        if (b.width <= 0 && b.height <= 0) return a;
        const int left = std::min(a.left(), b.left()), top = std::min(a.top(), b.top());
        return litehtml::position(left, top, std::max(a.right(), b.right()) - left,
                                  std::max(a.bottom(), b.bottom()) - top);
    }

    // The box a row's background picture is placed in: the span of its
    // cells (empty where it has none).
    static litehtml::position rowArea(const litehtml::element::ptr& row, int x, int y) {
        litehtml::position area;
        for (int i = 0; i < int(row->get_children_count()); ++i) {
            const litehtml::element::ptr cell = row->get_child(i);
            if (cell && cell->get_display() == litehtml::display_table_cell)
                area = spanOf(area, borderBox(*cell, x, y));
        }
        return area;
    }

    // The box a row group's background picture is placed in: from its
    // first row to its last (so that drawing a cell costs two rows, not
    // the group).
    static litehtml::position groupArea(const litehtml::element::ptr& group, int x, int y) {
        litehtml::element::ptr first, last;
        for (int i = 0; i < int(group->get_children_count()); ++i) {
            const litehtml::element::ptr row = group->get_child(i);
            if (!isRow(row)) continue;
            if (!first) first = row;
            last = row;
        }
        if (!first) return litehtml::position();
        return first == last ? rowArea(first, x, y) : spanOf(rowArea(first, x, y), rowArea(last, x, y));
    }

    // Paints the row group's background, then the row's, on this cell's
    // border box, through the container as the cell's own (so that on the
    // page's grid they wait for the cell's border and fill the pixels it
    // leaves), with the cell's corners. A picture is placed in the row's
    // or the group's box, as a browser places it.
    void drawPartBackgrounds(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) {
        const litehtml::element::ptr row = this->parent();
        if (!isRow(row)) return;
        const litehtml::element::ptr group = row->parent();
        const litehtml::position cell = borderBox(*this, x, y);
        if (!cell.does_intersect(clip)) return;
        auto paint = [&](const litehtml::element::ptr& part, bool isGroup) {
            const litehtml::background* bg = part->get_background(true);
            if (!bg) return;
            // init_background_paint places a picture in the padding box of
            // the position it is given: the part's box, less this cell's
            // padding. A colour alone needs no box but the cell's.
            litehtml::position at = bg->m_image.empty() ? cell : isGroup ? groupArea(part, x, y) : rowArea(part, x, y);
            at -= this->m_padding;
            litehtml::background_paint bgPaint;
            this->init_background_paint(at, bgPaint, bg);
            bgPaint.border_box = cell;
            bgPaint.clip_box = cell;
            bgPaint.border_radius = this->m_css_borders.radius.calc_percents(cell.width, cell.height);
            bgPaint.is_root = false;
            this->get_document()->container()->draw_background(hdc, bgPaint);
        };
        if (isRowGroup(group)) paint(group, true);
        paint(row, false);
    }

    // Its borders as a browser reads them where litehtml reads otherwise.
    // A width given by keyword (thin, medium, which is the initial width,
    // or thick) is 1, 3 or 5 px, where litehtml takes it for 0. A colour
    // left out (or written currentColor, which the page's CSS has lost by
    // now, css_color.h) is the element's text colour; a shaded side in it
    // is drawn as Chromium draws one, in kShadedDarkGrey where it is dark
    // and kShadedLightGrey where light, whatever the text colour: an inset
    // or outset side is one band in one of them, a groove or ridge side is
    // given kShadedGreys for the container to split. Round a table whose
    // border attribute asks for one, and its cells, an inset or outset is
    // shaded from the text colour itself.
    void settleBorders() {
        struct Side {
            const char* name;
            litehtml::css_border& css;
            int& width;
            int index;  // top, right, bottom, left
        };
        const Side sides[] = {{"top", this->m_css_borders.top, this->m_borders.top, 0},
                              {"right", this->m_css_borders.right, this->m_borders.right, 1},
                              {"bottom", this->m_css_borders.bottom, this->m_borders.bottom, 2},
                              {"left", this->m_css_borders.left, this->m_borders.left, 3}};
        for (const Side& side : sides) {
            litehtml::css_border& b = side.css;
            if (b.style == litehtml::border_style_none || b.style == litehtml::border_style_hidden) continue;
            if (b.width.is_predefined()) {
                static constexpr int kKeywordWidths[] = {1, 3, 5};  // thin, medium, thick
                const int keyword = std::clamp(b.width.predef(), 0, 2);
                b.width.set_value(float(kKeywordWidths[keyword]), litehtml::css_units_px);
                side.width = kKeywordWidths[keyword];
            }
            const std::string property = std::string("border-") + side.name + "-color";
            if (this->get_style_property(property.c_str(), false, nullptr)) continue;
            b.color = this->get_color("color", true);
            // A groove or a ridge keeps its two bands, in the greys.
            if (b.style == litehtml::border_style_groove || b.style == litehtml::border_style_ridge) {
                b.color = kShadedGreys;
                continue;
            }
            const bool inset = b.style == litehtml::border_style_inset;
            if ((!inset && b.style != litehtml::border_style_outset) || inBorderTable()) continue;
            // Each side of an inset or outset is one band in one shade.
            const bool dark = (side.index == 0 || side.index == 3) == inset;
            b.color = dark ? kShadedDarkGrey : kShadedLightGrey;
            b.style = litehtml::border_style_solid;
        }
    }

    // A block a <center> or an align attribute above it aligns is centred
    // (or set right) by its margins, as a browser aligns it where both its
    // margins are other than auto.
    void alignAsAncestorsAsk() {
        const litehtml::style_display d = this->get_display();
        if ((d != litehtml::display_block && d != litehtml::display_table && d != litehtml::display_list_item) ||
            this->get_float() != litehtml::float_none ||
            this->get_element_position() == litehtml::element_position_absolute ||
            this->get_element_position() == litehtml::element_position_fixed)
            return;
        litehtml::css_margins& m = this->m_css_margins;
        if (m.left.is_predefined() || m.right.is_predefined()) return;
        const auto align = alignedByAncestors(*this);
        if (!align) return;
        m.left.predef(0);  // auto
        if (*align == "center") m.right.predef(0);
    }

    // A cell's height counts its padding and border, as a browser counts
    // them; litehtml 0.6 would add them to it. A height in percent stays.
    void countCellFrameInHeight() {
        litehtml::css_length& height = this->m_css_height;
        if (height.is_predefined() || height.units() == litehtml::css_units_percentage) return;
        const auto doc = this->get_document();
        auto px = [&](const litehtml::css_length& l) {
            litehtml::css_length length = l;
            return l.is_predefined() || l.units() == litehtml::css_units_percentage
                       ? 0
                       : doc->cvt_units(length, this->m_font_size);
        };
        auto edge = [&](const litehtml::css_border& b) {
            return b.style == litehtml::border_style_none || b.style == litehtml::border_style_hidden ? 0 : px(b.width);
        };
        const long long frame = (long long)px(this->m_css_padding.top) + px(this->m_css_padding.bottom) +
                                edge(this->m_css_borders.top) + edge(this->m_css_borders.bottom);
        height.set_value(float(std::max<long long>(0, px(height) - frame)), litehtml::css_units_px);
    }

    // Whether this is a table whose border attribute draws its border, or
    // a cell of one.
    bool inBorderTable() const {
        const std::string tag = lowerCase(this->get_tagName());
        litehtml::element::ptr table;
        if (tag == "table") {
            table = std::const_pointer_cast<litehtml::element>(this->shared_from_this());
        } else if (tag == "td" || tag == "th") {
            for (auto p = this->parent(); p && !table; p = p->parent())
                if (lowerCase(p->get_tagName()) == "table") table = p;
        }
        const char* border = table ? table->get_attr("border") : nullptr;
        return border && trim(border) != "0";
    }
};

// The element litehtml makes for a tag, its font size capped: the classes
// litehtml's document picks by tag name, each under FontCapped. An element
// the page may show as a list item (an <li>, a <div>, a <p>, or one of a
// tag litehtml has no class for) is a ListItem too (list_item.h), and a
// <br> and a <q> have classes of their own (line_breaks.h,
// quote_element.h). Script and style elements have no font; litehtml makes
// those itself (null).
std::shared_ptr<litehtml::element> cappedElement(const std::string& tag,
                                                 const std::shared_ptr<litehtml::document>& doc);

}  // namespace kest::web
