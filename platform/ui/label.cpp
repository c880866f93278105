/*
 * Draws and measures a label's text through TextMetrics and Graphics. Every style setter triggers
 * a redraw, and displayFont feeds both measuredText and draw, so the measured size matches the
 * shrunk font actually drawn.
 */
#include "platform/ui/label.h"

#include <cmath>

#include "platform/ui/graphics.h"

namespace kest {

Label::Label(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void Label::setText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    setNeedsDisplay();
}

void Label::setFont(const Font& f) {
    font_ = f;
    setNeedsDisplay();
}

void Label::setTextColor(const Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}

void Label::setHighlighted(bool h) {
    highlighted_ = h;
    setNeedsDisplay();
}

void Label::setEnabled(bool e) {
    enabled_ = e;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}

void Label::setNumberOfLines(int n) {
    // Negative line counts become 0, which means as many lines as fit.
    lines_ = n < 0 ? 0 : n;
    setNeedsDisplay();
}

void Label::setLineBreakMode(LineBreakMode m) {
    lineBreak_ = m;
    setNeedsDisplay();
}

void Label::setAdjustsFontSizeToFitWidth(bool a) {
    shrink_ = a;
    setNeedsDisplay();
}

void Label::setMinimumFontSize(double s) {
    minimumFontSize_ = s;
    setNeedsDisplay();
}

void Label::setShadowColor(const Color& c) {
    shadowColor_ = c;
    setNeedsDisplay();
}

void Label::setShadowOffset(Size s) {
    shadowOffset_ = s;
    setNeedsDisplay();
}

Font Label::displayFont() const {
    Font f = font_;
    if (shrink_ && lines_ == 1 && !text_.empty() && bounds().width() > 0) {
        // With no minimum set, the floor passed is the font's own size, so the text does not
        // shrink; a minimum above the font size is capped to it.
        double minimum = minimumFontSize_ > 0 ? minimumFontSize_ : f.size;
        f.size = TextMetrics::fittingFontSize(text_, font_, bounds().width(), std::min(minimum, f.size));
    }
    return f;
}

Size Label::sizeThatFits(Size limit) const {
    if (text_.empty()) return Size{0, 0};
    // A single line is measured unwrapped (width 0) at its full length; this uses the base font,
    // not the shrunk one.
    double maxWidth = lines_ == 1 ? 0 : limit.width;
    TextSize s = TextMetrics::measure(text_, font_, maxWidth, lines_, LineBreakMode::WordWrap);
    return Size{std::ceil(s.width), std::ceil(s.height)};
}

TextSize Label::measuredText() const {
    Font f = displayFont();
    double maxWidth = lines_ == 1 ? 0 : bounds().width();
    TextSize s = TextMetrics::measure(text_, f, maxWidth, lines_, lines_ == 1 ? LineBreakMode::WordWrap : lineBreak_);
    // The reported width never exceeds the bounds width.
    if (s.width > bounds().width()) s.width = bounds().width();
    return s;
}

void Label::draw(Graphics& g, Rect bounds) {
    if (text_.empty()) return;
    TextStyle style;
    style.font = displayFont();
    Color c = highlighted_ && !highlightedColor_.isClear() ? highlightedColor_ : textColor_;
    // Disabled text keeps its colour at 45% of its alpha: alpha 1 becomes 0.45.
    if (!enabled_) c = c.withAlpha(c.a * 0.45);
    style.color = c;
    style.alignment = alignment_;
    style.lineBreak = lineBreak_;
    style.numberOfLines = lines_;
    style.verticallyCentred = true;
    style.shadowColor = shadowColor_;
    style.shadowOffset = shadowOffset_;
    g.drawText(text_, bounds, style);
}

}  // namespace kest
