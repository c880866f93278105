#include "platform/ui/web/control_element.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include <hb.h>
#include <unicode/locid.h>
#include <unicode/stringoptions.h>
#include <unicode/unistr.h>
#include <pango/pango.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <string_view>

#include "platform/foundation/text_util.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/web/page_lengths.h"
#include "platform/ui/web/select_options.h"

namespace kest::web {

namespace {

// The radius of the corners of a button's own frame, in CSS pixels, as the
// UI layer's rounded button has them.
constexpr int kNativeFrameRadius = 8;

// The room a text area's scroll bar takes, in CSS pixels, as Chromium
// lays it out.
constexpr double kScrollBarRoom = 15;

// The size of an unstyled text area's monospace text, in CSS pixels: the
// one Chromium's box for it is made for (201 x 42 for its 20 columns and 2
// rows: characters 9 px wide on lines 18 px apart).
constexpr double kTextAreaFontSize = 15;

// The first face Pango picks for `text` in `font`, as a layout lays it out
// (the caller unrefs the layout, which holds the face).
PangoFont* firstFace(PangoLayout* layout) {
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    return line && line->runs ? static_cast<PangoGlyphItem*>(line->runs->data)->item->analysis.font : nullptr;
}

// A line of text as a browser sets it with `line-height: normal`.
struct LineSize {
    double height = 0;  // the faces' ascent and descent and the first face's line gap
    double below = 0;   // from the baseline down to the line's bottom
};

// The line of `text` (a Latin line where empty) in `font`.
LineSize lineOf(std::string_view text, const Font& font) {
    PangoLayout* layout = TextMetrics::makeLayout(text.empty() ? "Xg" : text, font, 0, 0, LineBreakMode::Clip);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    const double baseline = double(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    double gap = 0;
    if (PangoFont* face = firstFace(layout)) {
        PangoFontMetrics* metrics = pango_font_get_metrics(face, nullptr);
        gap = std::max(0, pango_font_metrics_get_height(metrics) - pango_font_metrics_get_ascent(metrics) -
                              pango_font_metrics_get_descent(metrics)) /
              double(PANGO_SCALE);
        pango_font_metrics_unref(metrics);
    }
    g_object_unref(layout);
    const double height = double(logical.height) / PANGO_SCALE;
    return {height + gap, height - baseline + gap / 2};
}

double lineHeightOf(std::string_view text, const Font& font) { return lineOf(text, font).height; }

// How far apart a text area's rows lie in `font`, as Chromium counts it
// for the rows attribute: the first face's ascent, descent and line gap,
// each rounded to whole pixels.
double rowSpacing(const Font& font) {
    PangoLayout* layout = TextMetrics::makeLayout("Xg", font, 0, 0, LineBreakMode::Clip);
    double spacing = 0;
    if (PangoFont* face = firstFace(layout)) {
        PangoFontMetrics* metrics = pango_font_get_metrics(face, nullptr);
        const double ascent = pango_font_metrics_get_ascent(metrics) / double(PANGO_SCALE);
        const double descent = pango_font_metrics_get_descent(metrics) / double(PANGO_SCALE);
        const double height = pango_font_metrics_get_height(metrics) / double(PANGO_SCALE);
        spacing = std::round(ascent) + std::round(descent) + std::round(std::max(0.0, height - ascent - descent));
        pango_font_metrics_unref(metrics);
    }
    g_object_unref(layout);
    return spacing > 0 ? spacing : lineHeightOf({}, font);
}

// A face's average character width, in whole pixels, as a browser takes
// it for sizing a field: the font's own figure (OpenType's OS/2
// xAvgCharWidth), else the width of "0". Kept per font, as pages repeat a
// few.
double averageCharWidth(const Font& font) {
    static std::map<std::pair<std::string, double>, double> known;
    const auto key = std::pair(font.face + (font.bold ? "/bold" : ""), font.size);
    if (auto it = known.find(key); it != known.end()) return it->second;
    double width = 0;
    PangoLayout* layout = TextMetrics::makeLayout("0", font, 0, 0, LineBreakMode::Clip);
    if (PangoFont* face = firstFace(layout)) {
        hb_face_t* hb = hb_font_get_face(pango_font_get_hb_font(face));
        hb_blob_t* table = hb_face_reference_table(hb, HB_TAG('O', 'S', '/', '2'));
        unsigned int length = 0;
        const char* data = hb_blob_get_data(table, &length);
        const unsigned int unitsPerEm = hb_face_get_upem(hb);
        if (data && length >= 4 && unitsPerEm > 0) {
            const auto average = std::int16_t((std::uint8_t(data[2]) << 8) | std::uint8_t(data[3]));
            width = average * font.size / unitsPerEm;
        }
        hb_blob_destroy(table);
    }
    g_object_unref(layout);
    if (width <= 0) width = TextMetrics::width("0", font);
    return known[key] = std::round(width);
}

}  // namespace

void ControlElement::drawNativeFrame(litehtml::uint_ptr hdc, int x, int y) const {
    litehtml::position box = m_pos;
    box.x = pageSum({box.x, x});
    box.y = pageSum({box.y, y});
    box += m_padding;
    box += m_borders;
    if (box.width <= 0 || box.height <= 0) return;
    litehtml::border_radiuses radius;
    for (int* corner : {&radius.top_left_x, &radius.top_left_y, &radius.top_right_x, &radius.top_right_y,
                        &radius.bottom_left_x, &radius.bottom_left_y, &radius.bottom_right_x, &radius.bottom_right_y})
        *corner = std::min({kNativeFrameRadius, box.width / 2, box.height / 2});
    litehtml::background_paint fill;
    fill.color = litehtml::web_color(255, 255, 255);
    fill.clip_box = box;
    fill.origin_box = box;
    fill.border_box = box;
    fill.border_radius = radius;
    auto* container = get_document()->container();
    container->draw_background(hdc, fill);
    litehtml::borders edge;
    for (litehtml::border* side : {&edge.left, &edge.top, &edge.right, &edge.bottom}) {
        side->width = 1;
        side->style = litehtml::border_style_solid;
        side->color = litehtml::web_color(153, 153, 153);
    }
    edge.radius = radius;
    container->draw_borders(hdc, edge, box, false);
}

void ControlElement::draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) {
    if (laysOutContent() && !styled() && is_visible()) drawNativeFrame(hdc, x, y);
    html_tag::draw(hdc, x, y, clip);
    if (kind() != HtmlControl::Kind::Image) return;
    const char* src = get_attr("src");
    litehtml::position pos = m_pos;
    pos.x = pageSum({pos.x, x});
    pos.y = pageSum({pos.y, y});
    if (!src || !*src || pos.width <= 0 || pos.height <= 0 || (clip && !pos.does_intersect(clip))) return;
    // The picture fills the content box, as an <img>'s does.
    litehtml::background_paint bg;
    bg.image = src;
    bg.clip_box = pos;
    bg.origin_box = pos;
    bg.border_box = pos;
    bg.border_box += m_padding;
    bg.border_box += m_borders;
    bg.repeat = litehtml::background_repeat_no_repeat;
    bg.image_size.width = pos.width;
    bg.image_size.height = pos.height;
    bg.position_x = pos.x;
    bg.position_y = pos.y;
    get_document()->container()->draw_background(hdc, bg);
}

void ControlElement::calc_outlines(int parent_width) {
    FontCapped::calc_outlines(parent_width);
    takeNativeFrame();
    holdOutlines(parent_width);
}

int ControlElement::render(int x, int y, int max_width, bool second_pass) {
    if (laysOutContent()) {
        const int width = FontCapped::render(x, y, max_width, second_pass);
        // The content's lines: litehtml lays them out from the top of the
        // content box, and may keep them from an earlier pass, shifted.
        const bool lines = !m_boxes.empty() && std::all_of(m_boxes.begin(), m_boxes.end(), [](const auto& box) {
            return dynamic_cast<const litehtml::line_box*>(box.get()) != nullptr;
        });
        const int shifted = lines ? m_boxes.front()->top() : 0;
        int content = 0;
        for (const auto& box : m_boxes) content = std::max(content, pageSum({box->bottom(), -shifted}));
        // litehtml takes a height as the content box's whatever the box
        // sizing: it is worked out here as any control's.
        const int insideHeight = pageSum({m_padding.top, m_padding.bottom, m_borders.top, m_borders.bottom});
        m_pos.height = contentLength(m_css_height, m_css_min_height, m_css_max_height, 0, content, insideHeight);
        // Lines shorter than the box stand in its middle, as a browser
        // centres a button's content.
        if (lines) {
            const int shift = std::max(0, m_pos.height - content) / 2 - shifted;
            if (shift != 0)
                for (const auto& box : m_boxes) box->y_shift(shift);
        }
        return width;
    }
    calc_outlines(max_width);
    m_pos.move_to(x, y);
    const litehtml::size natural = naturalSize();
    const int insideWidth = pageSum({m_padding.left, m_padding.right, m_borders.left, m_borders.right});
    const int insideHeight = pageSum({m_padding.top, m_padding.bottom, m_borders.top, m_borders.bottom});
    m_pos.width = contentLength(m_css_width, m_css_min_width, m_css_max_width, max_width, natural.width, insideWidth);
    m_pos.height = contentLength(m_css_height, m_css_min_height, m_css_max_height, 0, natural.height, insideHeight);
    // A picture sized one way only keeps its proportions, as an <img> does.
    if (kind() == HtmlControl::Kind::Image && m_css_width.is_predefined() != m_css_height.is_predefined()) {
        const litehtml::size picture = pictureSize();
        if (picture.width > 0 && picture.height > 0) {
            if (m_css_width.is_predefined())
                m_pos.width = int(std::lround(double(m_pos.height) * picture.width / picture.height));
            else
                m_pos.height = int(std::lround(double(m_pos.width) * picture.height / picture.width));
        }
    }
    // A button or select of its natural width shrinks to the line it is on;
    // a text field keeps its width, as in a browser.
    const bool field = kind() == HtmlControl::Kind::Text || kind() == HtmlControl::Kind::Password ||
                       kind() == HtmlControl::Kind::TextArea;
    if (!field && m_css_width.is_predefined() && max_width > 0 && pageSum({m_pos.width, insideWidth}) > max_width)
        m_pos.width = std::max(0, pageSum({max_width, -insideWidth}));
    m_pos.x = pageSum({m_pos.x, m_margins.left, m_padding.left, m_borders.left});
    m_pos.y = pageSum({m_pos.y, m_margins.top, m_padding.top, m_borders.top});
    return pageSum({m_pos.width, m_margins.left, m_padding.left, m_borders.left, m_margins.right, m_padding.right,
                    m_borders.right});
}

int ControlElement::get_base_line() {
    // litehtml puts the bottom of the margin box this far below the line's
    // baseline.
    if (laysOutContent()) {
        // Its last line's baseline, where the lines were set in the box.
        if (m_boxes.empty()) return content_margins_bottom();
        return pageSum({m_boxes.back()->baseline(), m_pos.height, -m_boxes.back()->bottom(), content_margins_bottom()});
    }
    std::string text;
    switch (kind()) {
        case HtmlControl::Kind::Submit:
        case HtmlControl::Kind::Button:
        case HtmlControl::Kind::Reset: text = buttonLabel(); break;
        case HtmlControl::Kind::Text:
        case HtmlControl::Kind::Password:
        case HtmlControl::Kind::Select: break;
        // A check box, radio button, image button or text area stands on the
        // bottom of its margin box, as in Chromium.
        default: return 0;
    }
    // The baseline of its line of text, which stands in the middle of the
    // content box.
    const LineSize line = lineOf(text, textFont());
    const double below = (m_pos.height - line.height) / 2 + line.below;
    return pageSum(
        {int(std::lround(std::clamp<double>(below, -PageGrid::kLimit, PageGrid::kLimit))), content_margins_bottom()});
}

int ControlElement::pixels(const litehtml::css_length& css, int base) const {
    // litehtml turns a length into an int without a bound: a length beyond
    // the page's limit is worked out here instead.
    const double value = css.val();
    double wanted = 0;
    switch (css.units()) {
        case litehtml::css_units_none:
        case litehtml::css_units_px: wanted = value; break;
        case litehtml::css_units_em:
        case litehtml::css_units_rem: wanted = value * get_font_size(); break;
        case litehtml::css_units_ex: wanted = value * get_font_size() / 2; break;
        case litehtml::css_units_percentage: wanted = value * base / 100; break;
        case litehtml::css_units_pt: wanted = value * 96 / 72; break;
        case litehtml::css_units_pc: wanted = value * 16; break;
        case litehtml::css_units_in: wanted = value * 96; break;
        case litehtml::css_units_cm: wanted = value * 96 / 2.54; break;
        case litehtml::css_units_mm: wanted = value * 96 / 25.4; break;
        default: break;
    }
    if (std::abs(wanted) > PageGrid::kLimit)
        return int(std::clamp<double>(wanted, -PageGrid::kLimit, PageGrid::kLimit));
    litehtml::css_length length = css;  // cvt_units takes a length it may change
    return pageSum({get_document()->cvt_units(length, get_font_size(), base)});
}

void ControlElement::holdOutlines(int base) {
    // A side litehtml worked out from a length beyond the limit is the
    // limit; every side stays within it, so that no sum of a box's sides
    // overflows.
    auto hold = [&](int& side, const litehtml::css_length& css, int least) {
        const int wanted = css.is_predefined() ? 0 : pixels(css, base);
        if (std::abs(wanted) >= PageGrid::kLimit) side = wanted;
        side = std::max(least, pageSum({side}));
    };
    hold(m_margins.left, m_css_margins.left, -PageGrid::kLimit);
    hold(m_margins.right, m_css_margins.right, -PageGrid::kLimit);
    hold(m_margins.top, m_css_margins.top, -PageGrid::kLimit);
    hold(m_margins.bottom, m_css_margins.bottom, -PageGrid::kLimit);
    if (ownProperty("padding-left")) hold(m_padding.left, m_css_padding.left, 0);
    if (ownProperty("padding-right")) hold(m_padding.right, m_css_padding.right, 0);
    if (ownProperty("padding-top")) hold(m_padding.top, m_css_padding.top, 0);
    if (ownProperty("padding-bottom")) hold(m_padding.bottom, m_css_padding.bottom, 0);
    // A side not drawn takes no room, however wide.
    for (auto [side, css] :
         {std::pair{&m_borders.left, &m_css_borders.left}, std::pair{&m_borders.right, &m_css_borders.right},
          std::pair{&m_borders.top, &m_css_borders.top}, std::pair{&m_borders.bottom, &m_css_borders.bottom}})
        if (*side != 0) hold(*side, css->width, 0);
}

bool ControlElement::styled() const {
    if (kind() == HtmlControl::Kind::Checkbox || kind() == HtmlControl::Kind::Radio) return false;
    for (const char* property :
         {"background-color", "background-image", "border-top-style", "border-right-style", "border-bottom-style",
          "border-left-style", "border-top-width", "border-right-width", "border-bottom-width", "border-left-width"})
        if (m_style.get_property(property)) return true;
    return false;
}

HtmlControl::Kind ControlElement::kind() const {
    if (tagName_ == "textarea") return HtmlControl::Kind::TextArea;
    if (tagName_ == "select") return HtmlControl::Kind::Select;
    std::string type = lowerCase(get_attr("type"));
    if (tagName_ == "button") {
        if (type == "button") return HtmlControl::Kind::Button;
        return type == "reset" ? HtmlControl::Kind::Reset : HtmlControl::Kind::Submit;
    }
    if (type == "password") return HtmlControl::Kind::Password;
    if (type == "hidden") return HtmlControl::Kind::Hidden;
    if (type == "checkbox") return HtmlControl::Kind::Checkbox;
    if (type == "radio") return HtmlControl::Kind::Radio;
    if (type == "submit") return HtmlControl::Kind::Submit;
    if (type == "image") return HtmlControl::Kind::Image;
    if (type == "button") return HtmlControl::Kind::Button;
    if (type == "reset") return HtmlControl::Kind::Reset;
    return HtmlControl::Kind::Text;
}

std::string ControlElement::buttonLabel() const {
    std::string label;
    if (tagName_ == "button") {
        // Its text with each run of blanks one space, as drawn.
        std::string text;
        for (const auto& c : aside_) {
            litehtml::tstring part;
            c->get_text(part);
            text += part;
        }
        for (char ch : text) {
            const bool blank = ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r' || ch == '\f';
            if (!blank)
                label += ch;
            else if (!label.empty() && label.back() != ' ')
                label += ' ';
        }
        label = trim(label);
    } else if (const char* v = get_attr("value")) {
        label = v;
    } else {
        label = defaultLabel();
    }
    return transformed(label);
}

std::string ControlElement::defaultLabel() const { return kind() == HtmlControl::Kind::Reset ? "重置" : "提交"; }

std::string ControlElement::transformed(const std::string& text) const {
    const char* how = get_style_property("text-transform", true, "none");
    const std::string transform = lowerCase(how);
    if (transform != "uppercase" && transform != "lowercase" && transform != "capitalize") return text;
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
    if (transform == "uppercase")
        s.toUpper(icu::Locale::getRoot());
    else if (transform == "lowercase")
        s.toLower(icu::Locale::getRoot());
    else
        s.toTitle(nullptr, icu::Locale::getRoot(), U_TITLECASE_NO_LOWERCASE);
    std::string out;
    s.toUTF8String(out);
    return out;
}

ControlElement::NativeFrame ControlElement::nativeFrame() const {
    switch (kind()) {
        case HtmlControl::Kind::Text:
        case HtmlControl::Kind::Password: return {2, 1, 2};
        case HtmlControl::Kind::Submit:
        case HtmlControl::Kind::Button:
        case HtmlControl::Kind::Reset: return {2, 1, 6};
        case HtmlControl::Kind::Select: return {1, 0, 0};
        case HtmlControl::Kind::TextArea: return {1, 2, 2};
        default: return {};
    }
}

void ControlElement::takeNativeFrame() {
    const bool bare = kind() == HtmlControl::Kind::Checkbox || kind() == HtmlControl::Kind::Radio;
    const NativeFrame native = nativeFrame();
    struct Side {
        const char* name;
        int& padding;
        int& border;
        int nativePadding;
    };
    const Side sides[] = {{"top", m_padding.top, m_borders.top, native.paddingY},
                          {"right", m_padding.right, m_borders.right, native.paddingX},
                          {"bottom", m_padding.bottom, m_borders.bottom, native.paddingY},
                          {"left", m_padding.left, m_borders.left, native.paddingX}};
    for (const Side& side : sides) {
        const std::string padding = std::string("padding-") + side.name, border = std::string("border-") + side.name;
        if (bare || !ownProperty(padding.c_str())) side.padding = bare ? 0 : side.nativePadding;
        if (bare || !(ownProperty((border + "-width").c_str()) || ownProperty((border + "-style").c_str())))
            side.border = bare ? 0 : native.border;
    }
}

int ControlElement::contentLength(const litehtml::css_length& css, const litehtml::css_length& least,
                                  const litehtml::css_length& most, int base, int natural, int inside) const {
    auto content = [&](const litehtml::css_length& l) {
        const int v = pixels(l, base);
        return m_box_sizing == litehtml::box_sizing_border_box ? pageSum({v, -inside}) : v;
    };
    // A percentage of a length not known (a height) is no length.
    auto given = [&](const litehtml::css_length& l) {
        return !l.is_predefined() && (l.units() != litehtml::css_units_percentage || base > 0);
    };
    int length = given(css) ? content(css) : natural;
    if (given(most)) length = std::min(length, content(most));
    if (given(least)) length = std::max(length, content(least));
    return std::max(0, length);
}

litehtml::size ControlElement::sized(int w, int h) {
    litehtml::size s;
    s.width = w;
    s.height = h;
    return s;
}

litehtml::size ControlElement::naturalSize() const {
    const Font font = textFont();
    auto whole = [](double v) { return int(std::lround(std::clamp<double>(v, 0, PageGrid::kLimit))); };
    // The size attribute counts characters of the font's average width, as
    // a browser counts them, with room for one more: the widest character's
    // excess over the average.
    auto counted = [](const char* attribute, int fallback, int most) {
        const int n = attribute ? std::atoi(attribute) : 0;
        return n > 0 ? std::min(n, most) : fallback;
    };
    switch (kind()) {
        case HtmlControl::Kind::Checkbox:
        case HtmlControl::Kind::Radio: return sized(13, 13);
        case HtmlControl::Kind::Hidden: return sized(0, 0);
        case HtmlControl::Kind::Image: return pictureSize();
        case HtmlControl::Kind::Submit:
        case HtmlControl::Kind::Button:
        case HtmlControl::Kind::Reset: {
            const std::string label = buttonLabel();
            return sized(whole(TextMetrics::width(label, font)), whole(lineHeightOf(label, font)));
        }
        case HtmlControl::Kind::Select: {
            // The widest option and the arrow's room at the right.
            double widest = 0;
            for (const auto& option : optionElements(aside_))
                widest = std::max(widest, TextMetrics::width(optionText(option), font));
            return sized(whole(widest + kSelectArrowRoom), whole(lineHeightOf({}, font) + 2));
        }
        case HtmlControl::Kind::TextArea: {
            const int rows = counted(get_attr("rows"), 2, 1000), cols = counted(get_attr("cols"), 20, 1000);
            return sized(whole(averageCharWidth(font) * cols + kScrollBarRoom), whole(rows * rowSpacing(font)));
        }
        default: {
            const int chars = counted(get_attr("size"), 20, 1000);
            return sized(whole(averageCharWidth(font) * (chars + 1)), whole(lineHeightOf({}, font)));
        }
    }
}

litehtml::size ControlElement::pictureSize() const {
    litehtml::size picture;
    const char* src = get_attr("src");
    if (src && *src) get_document()->container()->get_image_size(src, nullptr, picture);
    return picture;
}

Font ControlElement::textFont() const {
    const bool own =
        ownProperty("font-size") || ownProperty("font-family") || ownProperty("font-weight") || ownProperty("font");
    if (own && fontOf) return fontOf(const_cast<ControlElement*>(this)->get_font());  // get_font is not const
    // A browser's monospace is the Latin one (Pango, asked in Chinese, would
    // take a CJK face of full-width figures).
    const bool area = kind() == HtmlControl::Kind::TextArea;
    return Font{area ? kTextAreaFontSize : kControlFontSize, false, area ? "DejaVu Sans Mono,monospace" : "Arial"};
}

void ControlElement::parse_attributes() {
    FontCapped::parse_attributes();
    // An image button's width and height attributes size it as an <img>'s
    // do, below any rule of the page's.
    if (kind() != HtmlControl::Kind::Image) return;
    for (const char* name : {"width", "height"})
        if (const char* value = get_attr(name); value && *value) {
            const std::string length = std::isdigit(static_cast<unsigned char>(value[std::strlen(value) - 1]))
                                           ? std::string(value) + "px"
                                           : std::string(value);
            m_style.add_property(name, length.c_str(), nullptr, false, this);
        }
}

}  // namespace kest::web
