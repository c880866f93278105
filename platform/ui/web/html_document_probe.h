#pragma once
// What tests read of a laid-out page beyond HtmlDocument's own calls: every
// element's box, and what a drawing pass hands over for text and list
// markers. Also parses a page with litehtml's own element classes in place
// of the page's (html_document.cpp), so that tests can hold those classes to
// the library's. For tests; main thread only, like HtmlDocument.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"
#include "platform/ui/web/html_document.h"

namespace kest::web {

// An element's border box as laid out, in document order.
struct ProbedBox {
    std::string tag;
    std::string id;  // its id attribute, empty without one
    Rect box;
    bool operator==(const ProbedBox&) const = default;
};

// A text handed to the drawing: a word, or a list marker's number.
struct ProbedText {
    std::string text;
    Rect box;
    Color color;
    bool bold = false;
    bool underlined = false;
    double size = 0;      // the font's size in CSS pixels, 0 for a font at size 0
    double baseline = 0;  // where its glyphs stand: the box's top and the font's ascent
};

// A list marker drawn as a shape (a marker with no text).
struct ProbedMarker {
    std::string kind;  // "disc", "circle", "square", "none", or "other"
    Rect box;
    bool operator==(const ProbedMarker&) const = default;
};

// Work done on the page's lists since it was made: items numbered (once each
// a layout) and marker texts made and measured (once each a layout, for the
// items drawn).
struct ProbedListWork {
    std::size_t itemsNumbered = 0;
    std::size_t markersMade = 0;
};

struct ProbedDrawing {
    std::vector<ProbedText> texts;
    std::vector<ProbedMarker> markers;
};

// A text of style rules handed to the layout engine.
struct ProbedStyleSheet {
    std::string base;   // the sheet's address; empty for a <style>'s own rules
    std::string media;  // the media list it applies within; empty for all
    std::string text;
};

class HtmlDocumentProbe {
public:
    // The page parsed with the elements litehtml makes itself: the same
    // container (fonts, measuring, sheet) but no element of the page's own.
    static std::unique_ptr<HtmlDocument> withLibraryElements(const std::string& utf8Html);

    // Every element of the laid-out page (after HtmlDocument::layout).
    static std::vector<ProbedBox> boxes(const HtmlDocument& doc);
    // The page's rules as handed to the layout engine while it was built,
    // in the order handed.
    static std::vector<ProbedStyleSheet> styleSheets(const HtmlDocument& doc);
    // What one pass over the whole page draws.
    static ProbedDrawing drawing(HtmlDocument& doc);
    // The work done on its lists so far.
    static ProbedListWork listWork(const HtmlDocument& doc);
};

}  // namespace kest::web
