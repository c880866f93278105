#pragma once

#include <string>
#include <string_view>

#include "platform/ui/font.h"

typedef struct _PangoLayout PangoLayout;

namespace kest {

// Result of laying out a text: the size it covers (points) and its line count.
struct TextSize {
    double width = 0;
    double height = 0;
    int lines = 0;
};

// Measures texts with the same layout engine the drawing uses, so that a text
// measured here occupies exactly this size when drawn by Graphics::drawText.
// Needs no display. Thread-safe: every thread lays out with its own context.
//
// Every text laid out here (and so every text drawn or measured by the
// views) shows a NUL (U+0000) as U+FFFD, one character for one: its
// characters and caret positions (in UTF-16 units) are those of the text as
// given. Its bytes are not, so whoever maps byte indices of a layout reads
// them in the layout's own text (pango_layout_get_text).
class TextMetrics {
public:
    // The longest length, in points, a layout holds: Pango keeps lengths
    // in 1/1024 of a point in an int. A wider wrapping width is taken as
    // this.
    static constexpr double kLongest = 2097151;

    // Size of `text` in `font`, wrapped within `maxWidth` points (<= 0: no
    // wrapping), limited to `maxLines` lines (0: unlimited). An empty text
    // measures 0 x 0 with 0 lines. Line breaks in the text are kept.
    static TextSize measure(std::string_view text, const Font& font, double maxWidth = 0, int maxLines = 0,
                            LineBreakMode mode = LineBreakMode::WordWrap);

    // Width of the text on one line, no wrapping.
    static double width(std::string_view text, const Font& font);

    // Number of lines the text takes when wrapped within `maxWidth`.
    static int lineCount(std::string_view text, const Font& font, double maxWidth,
                         LineBreakMode mode = LineBreakMode::WordWrap);

    // Largest size <= font.size (down to `minimumSize`) at which the text
    // fits on one line of `maxWidth` points (shrink-to-fit of labels).
    static double fittingFontSize(std::string_view text, const Font& font, double maxWidth, double minimumSize);

    // A layout of `text` set up the way measure() and drawing use it: the
    // font, wrapping within `maxWidth` (<= 0: none), the line limit (0: none)
    // and truncation. The caller owns the result (g_object_unref).
    static PangoLayout* makeLayout(std::string_view text, const Font& font, double maxWidth, int maxLines,
                                   LineBreakMode mode, TextAlignment alignment = TextAlignment::Left);
    // Size and line count of a prepared layout, counting at most `maxLines`
    // lines (0: all).
    static TextSize layoutSize(PangoLayout* layout, int maxLines = 0);

    // `text` as it is laid out: each NUL replaced by U+FFFD.
    static std::string laidOutText(std::string_view text);

    // How many layouts this thread has made so far (makeLayout, and so
    // measure and Graphics::drawText): for tests that check a view lays its
    // text out no more often than it must.
    static unsigned long layoutsMade();
};

}  // namespace kest
