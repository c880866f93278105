#pragma once
// Serves a page's style rules to the layout engine (litehtml 0.6) as the
// document is built, each sheet once, in the cascade order of
// style_cascade.h.
//
// The engine reads the page's <link rel="stylesheet"> and <style> elements
// in document order and hands each one's rules to its parser later, reading
// an @import by asking the container for the sheet's text right then. So
// each <style> element (createStyleElement) and each <link> element
// (through linkReached) files itself as a source and gives the engine only
// an import of a name of ours for it. By the time the engine asks for the
// first such name, every source is known: the page's cascade is planned
// once, and each source's name stands for the placements the plan gives
// it, each an import of its own with its media list, each answered once
// with the sheet's text (mended as the page's CSS is, css_color.h). An
// @import the page writes itself is answered with nothing: the plan placed
// it.
//
// A link inside <svg>, <math> or <template>, and a <style> inside
// <template>, is none of the page's, as in a browser. Main thread only.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/web/style_cascade.h"
#include "platform/ui/web/style_sheets.h"

namespace litehtml {
class document;
class element;
}  // namespace litehtml

namespace kest::web {

class PageStyles {
public:
    // `baseUrl` is the document's base as it moves while the document is
    // built (a <base href>); it must outlive this object.
    PageStyles(StyleSheets sheets, const std::string& baseUrl);

    // The element for a <style> tag.
    std::shared_ptr<litehtml::element> createStyleElement(const std::shared_ptr<litehtml::document>& doc);
    // What a <link> element does as its attributes are read: files the
    // sheet it links, where the page applies it.
    void linkReached(litehtml::element& link);

    // The engine's import_css: fills `text` and `baseUrl` for one of our
    // names, else leaves `text` empty.
    void importCss(std::string& text, const std::string& url, std::string& baseUrl);

    // One text handed to the engine, as tests see it.
    struct Handed {
        std::string base;   // the sheet's address; empty for a <style>
        std::string media;  // empty for all
        std::string text;
    };
    // What was handed to the engine, in order.
    std::vector<Handed> handed() const;
    // Whether the page's rules passed their bounds (the log said so).
    bool overBudget() const { return plan_.overBudget; }

    // Files a source met in document order (a <style> element's own call)
    // and hands the engine its name.
    void reached(StyleSource source, const std::shared_ptr<litehtml::document>& doc);

private:
    StyleSheets sheets_;
    const std::string& baseUrl_;
    std::vector<StyleSource> sources_;
    bool planned_ = false;
    StylePlan plan_;
    std::vector<bool> sourceServed_;
    std::vector<const StylePlacement*> placements_;  // by the number in their name
    std::vector<std::size_t> firstPlacement_;        // each source's first in placements_
    std::vector<bool> placementServed_;
    std::vector<std::size_t> handed_;  // placements, in the order handed
};

}  // namespace kest::web
