/*
 * Reads numbers from a page's attribute text, following the HTML rules in html_numbers.h. Each
 * function skips leading blanks, returns none unless a digit comes next, and caps the value while
 * accumulating digits, so a long digit run can't overflow.
 */
#include "platform/ui/web/html_numbers.h"

#include <algorithm>
#include <string_view>

#include "platform/ui/web/page_grid.h"

namespace kest::web {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<Dimension> htmlDimension(const char* text) {
    if (!text) return std::nullopt;
    std::string_view s(text);
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    if (s.empty() || !isDigit(s.front())) return std::nullopt;
    double value = 0;
    for (; !s.empty() && isDigit(s.front()); s.remove_prefix(1))
        value = std::min(value * 10 + (s.front() - '0'), double(PageGrid::kLimit));
    if (!s.empty() && s.front() == '.') {
        s.remove_prefix(1);
        double scale = 0.1;
        // Each fraction digit is added at a tenth of the last one's weight, so "12.5" gives 12 +
        // 0.5.
        for (; !s.empty() && isDigit(s.front()); s.remove_prefix(1), scale /= 10) value += (s.front() - '0') * scale;
    }
    Dimension d;
    // Capped again because the fraction can lift a value already at kLimit past it.
    d.value = std::min(value, double(PageGrid::kLimit));
    // Only a '%' right after the number counts, so "12.5px" is not a percentage.
    d.percent = !s.empty() && s.front() == '%';
    return d;
}

std::optional<int> htmlNonNegative(const char* text) {
    if (!text) return std::nullopt;
    std::string_view s(text);
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    // A '-' is not skipped, so "-3" fails the digit check.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || !isDigit(s.front())) return std::nullopt;
    long long value = 0;
    for (; !s.empty() && isDigit(s.front()); s.remove_prefix(1))
        value = std::min<long long>(value * 10 + (s.front() - '0'), PageGrid::kLimit);
    return int(value);
}

std::optional<int> htmlLegacyFontSize(const char* text) {
    if (!text) return std::nullopt;
    std::string_view s(text);
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    int sign = 0;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        sign = s.front() == '+' ? 1 : -1;
        s.remove_prefix(1);
    }
    if (s.empty() || !isDigit(s.front())) return std::nullopt;
    long long value = 0;
    for (; !s.empty() && isDigit(s.front()); s.remove_prefix(1))
        value = std::min(value * 10 + (s.front() - '0'), 100LL);
    // For example, "-9" gives 3 - 9 = -6, clamped to 1, and "12" gives 7.
    return int(std::clamp(sign == 0 ? value : 3 + sign * value, 1LL, 7LL));
}

}  // namespace kest::web
