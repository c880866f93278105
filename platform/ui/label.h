#pragma once

#include <string>

#include "platform/ui/font.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/view.h"

namespace kest {

// A read-only text: one line by default, or several (numberOfLines, 0 = as
// many as fit), truncated or wrapped, vertically centred in its bounds.
// Shrink-to-fit lowers the font size (down to minimumFontSize) so that one
// line fits the width. Takes no touches by default. A NUL in the text is
// shown as U+FFFD (TextMetrics).
class Label : public View {
public:
    explicit Label(Rect frame = {});

    const std::string& text() const { return text_; }
    void setText(std::string t);
    const Font& font() const { return font_; }
    void setFont(const Font& f);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c);
    const Color& highlightedTextColor() const { return highlightedColor_; }
    void setHighlightedTextColor(const Color& c) { highlightedColor_ = c; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int n);
    LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreakMode m);
    bool adjustsFontSizeToFitWidth() const { return shrink_; }
    void setAdjustsFontSizeToFitWidth(bool a);
    double minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(double s);
    const Color& shadowColor() const { return shadowColor_; }
    void setShadowColor(const Color& c);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size s);

    // The font the text is drawn with now (smaller when shrunk to fit).
    Font displayFont() const;
    // The size the text takes within `limit` (its width wraps multi-line text).
    Size sizeThatFits(Size limit) const override;
    // Size of the text as laid out in the current bounds.
    TextSize measuredText() const;

    void draw(Graphics& g, Rect bounds) override;
    std::string visibleText() const override { return text_; }

private:
    std::string text_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::black();
    Color highlightedColor_ = Color::clear();
    bool highlighted_ = false;
    bool enabled_ = true;
    TextAlignment alignment_ = TextAlignment::Left;
    int lines_ = 1;
    LineBreakMode lineBreak_ = LineBreakMode::TruncateTail;
    bool shrink_ = false;
    double minimumFontSize_ = 0;
    Color shadowColor_ = Color::clear();
    Size shadowOffset_{0, -1};
};

}  // namespace kest
