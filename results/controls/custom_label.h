#pragma once
// A label with blank margins left and right of its text and an attributed
// copy of its text (colour, font and underline over ranges counted in UTF-16
// units). setText replaces the copy, dropping every earlier range. The text
// is drawn inside the bounds narrowed by the margins, in the label's font and
// colour, or in the copy's font and colour when one range covers the whole
// text. Main thread.

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"

#include <optional>
#include <string>
#include <vector>

namespace kest {

// A range of a text: location may be given negative (and is then unsafe).
struct AttributedRange {
    long long location = 0;
    long long length = 0;
    bool operator==(const AttributedRange&) const = default;
};

// One attribute over a range.
struct TextAttribute {
    enum class Kind { ForegroundColor, Font, UnderlineStyle };
    Kind kind = Kind::ForegroundColor;
    AttributedRange range;
    Color color;
    Font font;
    int underline = 0;
};

struct AttributedString {
    std::string text;
    std::vector<TextAttribute> attributes;
};

class CustomLabel : public Label {
public:
    explicit CustomLabel(Rect frame = {}, float leftMargin = 0, float rightMargin = 0);

    float leftMargin() const { return leftMargin_; }
    void setLeftMargin(float m) { leftMargin_ = m; }
    float rightMargin() const { return rightMargin_; }
    void setRightMargin(float m) { rightMargin_ = m; }
    const std::optional<AttributedString>& mutableAttributedString() const { return attributed_; }
    void setMutableAttributedString(std::optional<AttributedString> s) { attributed_ = std::move(s); }

    // Sets the text (none clears it) and a fresh attributed copy of it.
    void setText(std::optional<std::string> text);
    // Attributes over a range; an unsafe range changes nothing.
    void setColor(const Color& color, AttributedRange range);
    void setFont(const Font& font, AttributedRange range);
    void setStyle(int underlineStyle, AttributedRange range);
    // True when the range starts before 0 or after the last character, or
    // ends after the end of the text. For an empty text only (0, 0) is safe.
    bool unsafeWithRange(AttributedRange range) const;

    // The box the text is drawn in for the given bounds.
    Rect textRectForBounds(Rect bounds) const;
    void drawTextInRect(Graphics& g, Rect rect);
    void draw(Graphics& g, Rect bounds) override;

private:
    void addAttribute(TextAttribute attribute);
    // An attribute of the kind covering the whole text, if any (the last set).
    const TextAttribute* wholeTextAttribute(TextAttribute::Kind kind) const;

    float leftMargin_ = 0;
    float rightMargin_ = 0;
    std::optional<AttributedString> attributed_;
};

}  // namespace kest
