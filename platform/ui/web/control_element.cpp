#include "platform/ui/web/control_element.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "platform/foundation/text_util.h"
#include "platform/ui/web/page_lengths.h"

namespace kest::web {

namespace {

std::string lower(const char* s) { return s ? toLower(s) : std::string(); }

}  // namespace

// The text of an element and its descendants.
std::string textOf(const litehtml::element::ptr& el) {
    litehtml::tstring text;
    el->get_text(text);
    return trim(text);
}

void ControlElement::draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) {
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

int ControlElement::render(int x, int y, int max_width, bool) {
    calc_outlines(max_width);
    takeNativeFrame();
    holdOutlines(max_width);
    m_pos.move_to(x, y);
    const litehtml::size natural = naturalSize();
    const int insideWidth = pageSum({m_padding.left, m_padding.right, m_borders.left, m_borders.right});
    const int insideHeight = pageSum({m_padding.top, m_padding.bottom, m_borders.top, m_borders.bottom});
    m_pos.width = contentLength(m_css_width, m_css_min_width, m_css_max_width, max_width, natural.width, insideWidth);
    m_pos.height = contentLength(m_css_height, m_css_min_height, m_css_max_height, 0, natural.height, insideHeight);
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
    std::string type = lower(get_attr("type"));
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
    if (tagName_ == "button") {
        std::string text;
        for (const auto& c : aside_) text += textOf(c);
        return trim(text);
    }
    if (const char* v = get_attr("value")) return v;
    return kind() == HtmlControl::Kind::Reset ? "重置" : "提交";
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
    int font = get_font_size();
    int line = font + 10;
    auto textWidth = [&](const std::string& t) { return measure ? measure(t) : int(t.size()) * font / 2; };
    switch (kind()) {
        case HtmlControl::Kind::Checkbox:
        case HtmlControl::Kind::Radio: return sized(std::max(16, font + 2), std::max(16, font + 2));
        case HtmlControl::Kind::Hidden: return sized(0, 0);
        case HtmlControl::Kind::Image: {
            litehtml::size picture;
            const char* src = get_attr("src");
            if (src && *src) get_document()->container()->get_image_size(src, nullptr, picture);
            return picture;
        }
        case HtmlControl::Kind::Submit:
        case HtmlControl::Kind::Button:
        case HtmlControl::Kind::Reset: return sized(textWidth(buttonLabel()) + 24, line + 4);
        case HtmlControl::Kind::Select: {
            int widest = 40;
            for (const auto& c : aside_) widest = std::max(widest, textWidth(textOf(c)));
            return sized(widest + 30, line + 4);
        }
        case HtmlControl::Kind::TextArea: {
            const char* rows = get_attr("rows");
            const char* cols = get_attr("cols");
            int r = rows ? std::clamp(std::atoi(rows), 1, 50) : 2;
            int c = cols ? std::clamp(std::atoi(cols), 1, 200) : 20;
            return sized(c * font / 2 + 12, r * (font + 4) + 10);
        }
        default: {
            const char* size = get_attr("size");
            int chars = size ? std::clamp(std::atoi(size), 1, 200) : 20;
            return sized(chars * font / 2 + 12, line + 4);
        }
    }
}

}  // namespace kest::web
