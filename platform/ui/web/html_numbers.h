#pragma once
// Numbers in a page's attributes, read by the HTML standard's rules for
// parsing non-negative integers, dimension values and legacy font sizes,
// and capped at the page's limit (PageGrid::kLimit), so that a huge,
// negative or junk value is capped or left out. Pure functions; any thread.

#include <optional>

namespace kest::web {

// An HTML dimension value ("60", "50%", " 12.5px"): its number, capped at
// the page's limit, and whether it is a percentage; none where it starts
// with no digit.
struct Dimension {
    double value = 0;
    bool percent = false;
};
std::optional<Dimension> htmlDimension(const char* text);

// An HTML non-negative integer ("10", "+3"), capped at the page's limit;
// none where it has no digits or is negative.
std::optional<int> htmlNonNegative(const char* text);

// A <font size>, by the rules for parsing a legacy font size: 1 to 7, from
// digits alone or 3 moved by a signed number ("+2" is 5), cut to that range;
// none where it has no digits.
std::optional<int> htmlLegacyFontSize(const char* text);

}  // namespace kest::web
