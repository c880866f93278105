/*
 * Draws a margined label and keeps a separate attributed copy of its text, whose ranges are
 * checked against the copy's UTF-16 length. setText resets the copy, and the set* methods add
 * checked attributes through addAttribute. drawTextInRect reads back only font and colour
 * attributes that span the whole copy, falling back to the label's own font and colour.
 */
#include "results/controls/custom_label.h"

#include "platform/foundation/text_util.h"
#include "platform/ui/graphics.h"

namespace kest {

CustomLabel::CustomLabel(Rect frame, float leftMargin, float rightMargin)
    : Label(frame), leftMargin_(leftMargin), rightMargin_(rightMargin) {}

void CustomLabel::setText(std::optional<std::string> text) {
    // A missing text shows as empty on the label but also drops the attributed copy. After that,
    // addAttribute ignores every attribute until a text is set again.
    Label::setText(text.value_or(""));
    if (text)
        attributed_ = AttributedString{std::move(*text), {}};
    else
        attributed_.reset();
}

bool CustomLabel::unsafeWithRange(AttributedRange range) const {
    const long long length = attributed_ ? (long long)utf16Length(attributed_->text) : 0;
    // Example with "abc" (length 3): (0, 3) and (2, 1) are safe. (3, 0) is unsafe because it
    // starts at the end, and (1, 3) because it ends at 4.
    if (range.location < 0 || range.length < 0) return true;
    if (length == 0) return !(range.location == 0 && range.length == 0);
    if (range.location >= length) return true;
    return range.location + range.length > length;
}

void CustomLabel::addAttribute(TextAttribute attribute) {
    if (!attributed_ || unsafeWithRange(attribute.range)) return;
    attributed_->attributes.push_back(std::move(attribute));
}

void CustomLabel::setColor(const Color& color, AttributedRange range) {
    TextAttribute a;
    a.kind = TextAttribute::Kind::ForegroundColor;
    a.range = range;
    a.color = color;
    addAttribute(a);
}

void CustomLabel::setFont(const Font& font, AttributedRange range) {
    TextAttribute a;
    a.kind = TextAttribute::Kind::Font;
    a.range = range;
    a.font = font;
    addAttribute(a);
}

void CustomLabel::setStyle(int underlineStyle, AttributedRange range) {
    TextAttribute a;
    a.kind = TextAttribute::Kind::UnderlineStyle;
    a.range = range;
    a.underline = underlineStyle;
    addAttribute(a);
}

const TextAttribute* CustomLabel::wholeTextAttribute(TextAttribute::Kind kind) const {
    if (!attributed_) return nullptr;
    const long long length = (long long)utf16Length(attributed_->text);
    const TextAttribute* found = nullptr;
    for (const TextAttribute& a : attributed_->attributes)
        if (a.kind == kind && a.range.location == 0 && a.range.length == length) found = &a;
    return found;
}

Rect CustomLabel::textRectForBounds(Rect bounds) const {
    // Example: bounds at x 0 with width 100 and margins 10 and 5 give a box at x 10 with width 85;
    // y and height are unchanged.
    return Rect{bounds.x() + leftMargin_, bounds.y(), bounds.width() - leftMargin_ - rightMargin_, bounds.height()};
}

void CustomLabel::drawTextInRect(Graphics& g, Rect rect) {
    if (text().empty()) return;
    TextStyle style;
    const TextAttribute* font = wholeTextAttribute(TextAttribute::Kind::Font);
    const TextAttribute* color = wholeTextAttribute(TextAttribute::Kind::ForegroundColor);
    // Attributes over only part of the text, and underline styles, are stored but not read here.
    style.font = font ? font->font : displayFont();
    style.color = color ? color->color : textColor();
    style.alignment = textAlignment();
    style.lineBreak = lineBreakMode();
    style.numberOfLines = numberOfLines();
    style.verticallyCentred = true;
    g.drawText(text(), textRectForBounds(rect), style);
}

// The whole bounds are passed on; drawTextInRect narrows them by the margins through
// textRectForBounds.
void CustomLabel::draw(Graphics& g, Rect bounds) { drawTextInRect(g, bounds); }

}  // namespace kest
