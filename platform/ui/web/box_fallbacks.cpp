/*
 * Fills two gaps in litehtml's layout. knownDisplay turns a display that litehtml fell back to
 * inline for a flex, grid or -webkit-box value into a block or inline block. heightWithinMax cuts
 * a laid-out content height to the max-height, but never below the min-height.
 */
#include "platform/ui/web/box_fallbacks.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "platform/foundation/text_util.h"

namespace kest::web {

litehtml::style_display knownDisplay(litehtml::style_display read, const char* declared) {
    // Only an inline fallback that has a declared value can be a misread flex or grid value; any
    // other display is returned unchanged.
    if (read != litehtml::display_inline || !declared) return read;
    // The keywords and their prefixed forms Chromium reads, single or as an
    // outer and an inner display.
    static constexpr std::string_view kBlockLevel[] = {"flex",         "grid",       "-webkit-box",
                                                       "-webkit-flex", "block flex", "block grid"};
    static constexpr std::string_view kInlineLevel[] = {"inline-flex",         "inline-grid", "-webkit-inline-box",
                                                        "-webkit-inline-flex", "inline flex", "inline grid"};
    // In lower case, its words one space apart.
    std::string value;
    // Tabs and runs of blanks collapse to one space, so "  Block\tFlex " becomes "block flex" and
    // matches the two-word entry.
    for (const char c : trim(toLower(declared))) {
        if (!std::isspace(static_cast<unsigned char>(c)))
            value.push_back(c);
        else if (!value.empty() && value.back() != ' ')
            value.push_back(' ');
    }
    for (std::string_view keyword : kBlockLevel)
        if (value == keyword) return litehtml::display_block;
    for (std::string_view keyword : kInlineLevel)
        if (value == keyword) return litehtml::display_inline_block;
    return read;
}

int heightWithinMax(const litehtml::element& el, int laidOut, const litehtml::css_length& maxHeight,
                    const litehtml::css_length& minHeight, litehtml::box_sizing sizing, int fontSize) {
    const litehtml::style_display d = el.get_display();
    if (d != litehtml::display_block && d != litehtml::display_list_item && d != litehtml::display_inline_block)
        return laidOut;
    // A none or auto max-height, or a percentage one, leaves the height as laid out.
    if (maxHeight.is_predefined() || maxHeight.units() == litehtml::css_units_percentage) return laidOut;
    const auto doc = el.get_document();
    if (!doc) return laidOut;
    // The length is copied because cvt_units takes a length it may change.
    litehtml::css_length length = maxHeight;
    // What the max-height counts beyond the content box.
    const int frame = sizing == litehtml::box_sizing_border_box
                          ? el.padding_top() + el.padding_bottom() + el.border_top() + el.border_bottom()
                          : 0;
    // For example, border-box sizing with max-height 100px, 10px padding on each side and 1px
    // borders gives a frame of 22 and a most of 78.
    int most = std::max(0, doc->cvt_units(length, fontSize) - frame);
    if (!minHeight.is_predefined() && minHeight.units() != litehtml::css_units_percentage) {
        litehtml::css_length least = minHeight;
        // The min-height wins over the max-height: with the same frame, min-height 120px raises
        // most to 98.
        most = std::max(most, doc->cvt_units(least, fontSize) - frame);
    }
    // The result only cuts the height and never grows it: a box laid out 50 tall stays 50.
    return std::min(laidOut, std::max(0, most));
}

}  // namespace kest::web
