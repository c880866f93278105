#include "platform/ui/web/list_item.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/text_util.h"

namespace kest::web {

namespace {

using litehtml::list_style_type;

// The parts of an item's style the marker reads that litehtml keeps to
// html_tag; the class only names html_tag's own members.
class ItemParts : public litehtml::html_tag {
public:
    static list_style_type type(const litehtml::html_tag& t) { return t.*&ItemParts::m_list_style_type; }
    static bool outside(const litehtml::html_tag& t) {
        return t.*&ItemParts::m_list_style_position == litehtml::list_style_position_outside;
    }
    static litehtml::css_border_radius radii(const litehtml::html_tag& t) {
        return (t.*&ItemParts::m_css_borders).radius;
    }
};

ListMarkerText decimal(long long n) { return {std::to_string(n) + ".", true}; }

// CSS's alphabetic system: 1 is the first symbol, after the last come two.
std::string alphabetic(long long n, const std::string_view* symbols, long long count) {
    std::vector<std::string_view> digits;
    for (; n > 0; n = (n - 1) / count) digits.push_back(symbols[(n - 1) % count]);
    std::string text;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) text += *it;
    return text;
}

constexpr std::array<std::string_view, 26> kLatin{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                                  "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z"};
constexpr std::array<std::string_view, 24> kGreek{"α", "β", "γ", "δ", "ε", "ζ", "η", "θ", "ι", "κ", "λ", "μ",
                                                  "ν", "ξ", "ο", "π", "ρ", "σ", "τ", "υ", "φ", "χ", "ψ", "ω"};

// Roman numerals, 1 to 3999 (CSS's additive upper-roman).
std::string roman(long long n) {
    static constexpr std::pair<int, std::string_view> kValues[] = {
        {1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"}, {90, "XC"}, {50, "L"},
        {40, "XL"},  {10, "X"},   {9, "IX"},  {5, "V"},    {4, "IV"},  {1, "I"}};
    std::string text;
    for (const auto& [value, symbols] : kValues)
        for (; n >= value; n -= value) text += symbols;
    return text;
}

// CSS's trad-chinese-informal, -9999 to 9999, which cjk-ideographic is: the
// digits with their units of ten, hundred and thousand, "十" alone for the
// tens from 10 to 19, one "零" for zeros between digits, none after the
// last.
std::string chineseInformal(long long n) {
    static constexpr std::string_view kDigits[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    static constexpr std::string_view kUnits[] = {"", "十", "百", "千"};
    if (n == 0) return std::string(kDigits[0]);
    std::string text = n < 0 ? "負" : "";
    const long long v = n < 0 ? -n : n;
    bool zero = false;
    for (int place = 3; place >= 0; --place) {
        long long unit = 1;
        for (int i = 0; i < place; ++i) unit *= 10;
        const long long digit = v / unit % 10;
        if (digit == 0) {
            zero = zero || v >= unit * 10;  // a zero after a digit, before another
            continue;
        }
        if (zero) text += kDigits[0];
        zero = false;
        if (!(place == 1 && v >= 10 && v <= 19)) text += kDigits[digit];
        text += kUnits[place];
    }
    return text;
}

// Whether `text` is `lowerName` in any case of ASCII letters.
bool sameName(std::string_view text, std::string_view lowerName) {
    return std::equal(text.begin(), text.end(), lowerName.begin(), lowerName.end(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b; });
}

bool isTag(const litehtml::element& el, std::string_view name) {
    const char* tag = el.get_tagName();
    return tag && sameName(tag, name);
}

bool isListOwner(const litehtml::element& el) { return isTag(el, "ol") || isTag(el, "ul") || isTag(el, "menu"); }

NumberedItem* shownItem(const litehtml::element::ptr& el) {
    auto* item = dynamic_cast<NumberedItem*>(el.get());
    return item && el->get_display() == litehtml::display_list_item ? item : nullptr;
}

bool hidden(const litehtml::element::ptr& el) { return !el || el->get_display() == litehtml::display_none; }

// The items a list owns: those under it, but not under a list inside it.
int ownedItems(const litehtml::element::ptr& list) {
    int count = 0;
    for (std::size_t i = 0; i < list->get_children_count(); ++i) {
        const auto child = list->get_child(int(i));
        if (hidden(child) || isListOwner(*child)) continue;
        if (shownItem(child)) count = count < INT_MAX ? count + 1 : count;
        const int inside = ownedItems(child);
        count = int(std::min<long long>(INT_MAX, (long long)count + inside));
    }
    return count;
}

// The numbers of one list as they are handed out. They stop at the int
// limits, as Chromium's do.
struct Counter {
    int next = 1;
    bool reversed = false;

    int take(const litehtml::element& item) {
        const std::optional<int> value = isTag(item, "li") ? htmlInteger(item.get_attr("value")) : std::nullopt;
        const int number = value.value_or(next);
        next = reversed ? (number == INT_MIN ? number : number - 1) : (number == INT_MAX ? number : number + 1);
        return number;
    }
};

Counter counterOf(const litehtml::element::ptr& list) {
    if (!isTag(*list, "ol")) return Counter{};
    const bool reversed = list->get_attr("reversed") != nullptr;
    if (const auto start = htmlInteger(list->get_attr("start"))) return Counter{*start, reversed};
    return Counter{reversed ? ownedItems(list) : 1, reversed};
}

class Numbering {
public:
    explicit Numbering(std::shared_ptr<ListWork> work) : work_(std::move(work)) {}

    // Numbers the items under `el`, those of the list `counter` counts in it
    // (none outside every list: each parent then counts its own).
    void walk(const litehtml::element::ptr& el, Counter* counter) {
        std::optional<Counter> own;
        for (std::size_t i = 0; i < el->get_children_count(); ++i) {
            const auto child = el->get_child(int(i));
            if (hidden(child)) continue;
            if (isListOwner(*child)) {
                Counter list = counterOf(child);
                walk(child, &list);
                continue;
            }
            if (NumberedItem* item = shownItem(child)) {
                Counter& from = counter ? *counter : (own ? *own : own.emplace());
                item->setNumber(from.take(*child), work_);
                ++numbered_;
            }
            walk(child, counter);
        }
    }

    std::size_t numbered() const { return numbered_; }

private:
    std::shared_ptr<ListWork> work_;
    std::size_t numbered_ = 0;
};

// The baseline of the first line in `el`, in page coordinates: that of its
// first word, or the bottom of a picture (or other replaced box) that comes
// first, on whose bottom the line's baseline lies. Floats and positioned
// boxes are not on the line.
std::optional<int> firstBaseline(const litehtml::element::ptr& el) {
    for (std::size_t i = 0; i < el->get_children_count(); ++i) {
        const auto child = el->get_child(int(i));
        if (hidden(child) || child->get_float() != litehtml::float_none ||
            child->get_element_position() >= litehtml::element_position_absolute)
            continue;
        if (child->get_display() == litehtml::display_inline_text) {
            if (child->is_white_space()) continue;
            litehtml::font_metrics fm;
            child->get_font(&fm);
            return child->get_placement().y + fm.ascent;
        }
        if (child->is_replaced()) {
            const litehtml::position p = child->get_placement();
            return p.y + p.height + child->padding_bottom() + child->border_bottom() + child->margin_bottom();
        }
        if (const auto found = firstBaseline(child)) return found;
    }
    return std::nullopt;
}

}  // namespace

ListMarkerText listMarkerText(list_style_type type, long long number) {
    switch (type) {
        case litehtml::list_style_type_decimal_leading_zero:
            // Padded to two characters, a minus sign counting as one.
            return number >= 0 && number <= 9 ? ListMarkerText{"0" + std::to_string(number) + ".", true}
                                              : decimal(number);
        case litehtml::list_style_type_lower_alpha:
        case litehtml::list_style_type_lower_latin:
        case litehtml::list_style_type_upper_alpha:
        case litehtml::list_style_type_upper_latin: {
            if (number < 1) return decimal(number);
            std::string text = alphabetic(number, kLatin.data(), kLatin.size());
            if (type == litehtml::list_style_type_upper_alpha || type == litehtml::list_style_type_upper_latin)
                text = toUpper(text);
            return {text + ".", true};
        }
        case litehtml::list_style_type_lower_greek:
            if (number < 1) return decimal(number);
            return {alphabetic(number, kGreek.data(), kGreek.size()) + ".", true};
        case litehtml::list_style_type_lower_roman:
        case litehtml::list_style_type_upper_roman: {
            if (number < 1 || number > 3999) return decimal(number);
            const std::string text = roman(number);
            return {(type == litehtml::list_style_type_lower_roman ? toLower(text) : text) + ".", true};
        }
        case litehtml::list_style_type_cjk_ideographic:
            // Beyond its range, decimal (Chromium goes on to 萬).
            if (number < -9999 || number > 9999) return decimal(number);
            return {chineseInformal(number) + "、", false};
        default: return decimal(number);
    }
}

std::optional<int> htmlInteger(const char* text) {
    if (!text) return std::nullopt;
    std::string_view s(text);
    while (!s.empty() &&
           (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\f' || s.front() == '\r'))
        s.remove_prefix(1);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.front() < '0' || s.front() > '9') return std::nullopt;
    long long value = 0;
    for (; !s.empty() && s.front() >= '0' && s.front() <= '9'; s.remove_prefix(1)) {
        value = value * 10 + (s.front() - '0');
        if (value > 1LL + INT_MAX) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < INT_MIN || value > INT_MAX) return std::nullopt;
    return int(value);
}

void addListStyleHint(const std::string& tag, litehtml::element& el) {
    const char* type = el.get_attr("type");
    if (!type) return;
    const std::string_view t(type);
    const char* style = nullptr;
    if (tag == "ol" || tag == "li") {
        // Case by case: "a" and "A" differ.
        static constexpr std::pair<std::string_view, const char*> kNumbered[] = {
            {"1", "decimal"}, {"a", "lower-alpha"}, {"A", "upper-alpha"}, {"i", "lower-roman"}, {"I", "upper-roman"}};
        for (const auto& [value, name] : kNumbered)
            if (t == value) style = name;
    }
    if (!style && (tag == "ul" || tag == "li"))
        for (const char* name : {"none", "disc", "circle", "square"})
            if (sameName(t, name)) style = name;
    if (style) el.set_attr(kListStyleHint, style);
}

std::size_t numberListItems(const litehtml::element::ptr& root, const std::shared_ptr<ListWork>& work) {
    if (!root) return 0;
    Numbering numbering(work);
    numbering.walk(root, nullptr);
    if (work) work->itemsNumbered += numbering.numbered();
    return numbering.numbered();
}

void ItemMarker::setNumber(int number, std::shared_ptr<ListWork> work) {
    number_ = number;
    marker_.reset();
    work_ = std::move(work);
}

const ItemMarker::Marker& ItemMarker::marker(litehtml::html_tag& item) {
    if (marker_) return *marker_;
    Marker m;
    m.text = listMarkerText(ItemParts::type(item), number_);
    litehtml::document_container* page = item.get_document()->container();
    litehtml::font_metrics fm;
    const litehtml::uint_ptr font = item.get_font(&fm);
    if (m.text.spaced) m.space = page->text_width(" ", font);
    m.width = page->text_width(m.text.text.c_str(), font);
    // On the first line's baseline; an item with no line of its own has
    // the one its font would give it.
    const std::optional<int> baseline = firstBaseline(item.shared_from_this());
    m.baseline = baseline ? *baseline - item.get_placement().y : (item.line_height() - fm.height) / 2 + fm.ascent;
    if (work_) ++work_->markersMade;
    return marker_.emplace(std::move(m));
}

void ItemMarker::draw(litehtml::html_tag& item, litehtml::uint_ptr hdc, int x, int y) {
    litehtml::document_container* page = item.get_document()->container();
    litehtml::position content = item.get_position();
    content.x += x;
    content.y += y;
    // Cut to the padding box where the item's overflow is, as litehtml cuts
    // its marker.
    const bool cut = item.get_overflow() > litehtml::overflow_visible;
    if (cut) {
        litehtml::position border = content;
        border += item.get_paddings();
        border += item.get_borders();
        litehtml::border_radiuses radii = ItemParts::radii(item).calc_percents(border.width, border.height);
        radii -= item.get_borders();
        radii -= item.get_paddings();
        page->set_clip(content, radii, true, true);
    }
    const Marker& m = marker(item);
    litehtml::font_metrics fm;
    const litehtml::uint_ptr font = item.get_font(&fm);
    // Outside the content, a space before it where the suffix ends in one,
    // as litehtml and a browser put it; inside it, where litehtml puts it.
    const int size = item.get_font_size();
    const int end = ItemParts::outside(item) ? content.x - m.space : content.x + size - size * 2 / 3;
    const litehtml::position box(end - m.width, content.y + m.baseline - fm.ascent, m.width, fm.height);
    page->draw_text(hdc, m.text.text.c_str(), font, item.get_color("color", true, litehtml::web_color(0, 0, 0)), box);
    if (cut) page->del_clip();
}

}  // namespace kest::web
