#pragma once

#include <string>

namespace kest {

enum class TextAlignment { Left, Center, Right };

// How text that does not fit is broken or shortened.
enum class LineBreakMode {
    WordWrap,        // wrap at word boundaries (Chinese breaks between characters)
    CharWrap,        // wrap at any character
    Clip,            // one layout, cut at the box edge
    TruncateHead,    // "...xyz" on the last line
    TruncateTail,    // "abc..." on the last line
    TruncateMiddle,  // "ab...yz" on the last line
};

// A system font: a point size, a weight and optionally a named face.
// Every text is drawn with a face that covers Chinese and Latin script; an
// empty face means the system face.
struct Font {
    double size = 17;
    bool bold = false;
    std::string face;  // family name; empty = system face

    static Font systemFont(double size) { return Font{size, false, {}}; }
    static Font boldSystemFont(double size) { return Font{size, true, {}}; }

    // Line height of one line of text in this font, in points.
    double lineHeight() const;

    bool operator==(const Font&) const = default;
};

}  // namespace kest
