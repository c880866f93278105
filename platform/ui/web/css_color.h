#pragma once
// Colours as a page's CSS writes them, read as a browser reads them, for
// the web view's layout engine (litehtml 0.6). That engine reads #rgb,
// #rrggbb, rgb() and rgba() with plain numbers and its own list of names;
// anything else it takes for black, and a gradient it takes for a colour.
//
// - readColor reads every colour syntax of CSS Color 4 that needs no
//   element to resolve: names, #rgb, #rgba, #rrggbb, #rrggbbaa, rgb() and
//   rgba() with numbers or percentages, commas or blanks and "/ alpha",
//   hsl() and hsla() with a hue in deg, rad, grad or turn, "transparent".
// - usableStyle mends a page's CSS text before litehtml parses it: colours
//   it would misread are written as rgba(), "currentColor" becomes the
//   colour declared before it in the same block or, with none, is left out
//   (an element's colour is what its colour takes where none is given),
//   and a declaration with a gradient, which litehtml cannot draw,
//   is left out where a background was declared before it in the same
//   block, as CSS leaves a declaration it cannot use; with none before it,
//   it becomes its gradient's first colour. A declaration CSS finds
//   invalid where litehtml would use it is left out, so that what was
//   declared before it stays: a colour property holding a hash that is no
//   colour ("#fgfgfg"), and a negative font-size.
// - usableHtml mends a page's source the same way: its style attributes
//   and the text of its <style> elements.
//
// Pure functions of their arguments; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kest::web {

struct CssColor {
    std::uint8_t r = 0, g = 0, b = 0;
    std::uint8_t alpha = 255;  // 0 transparent, 255 opaque
};

// The colour `text` names, blanks around it allowed, in any case; nullopt
// where it names none (currentColor, which depends on the element,
// included).
std::optional<CssColor> readColor(std::string_view text);

// The first colour among the arguments of the gradient `value` holds
// (linear-, radial-, repeating- and -webkit- forms, and -webkit-gradient's
// from()); nullopt where it holds no gradient or no colour.
std::optional<CssColor> gradientColor(std::string_view value);

// `color` as litehtml reads it: "#rrggbb" when opaque, else "rgba(r,g,b,a)".
std::string litehtmlColor(const CssColor& color);

// A declaration list (a style attribute's value or a rule's body), mended.
// With `inHtml` it is still in the page's source, its character references
// (&quot; and the like) not yet decoded.
std::string usableStyle(std::string_view declarations, bool inHtml = false);

// A style sheet with every rule's declarations mended.
std::string usableStyleSheet(std::string_view sheet);

// A page's source with its style attributes and <style> elements mended;
// the rest is left as it is.
std::string usableHtml(std::string_view html);

}  // namespace kest::web
