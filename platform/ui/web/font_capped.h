#pragma once
// The page's elements with their font sizes capped: litehtml's own element
// classes under FontCapped, which cuts a font size where litehtml works it
// out. Included only by the web view's sources. Main thread only, as the
// page is.

#include <litehtml.h>
#include <litehtml/el_before_after.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/foundation/text_util.h"

namespace kest::web {

// The largest font size a page gets, in CSS pixels: where litehtml works
// out an element's font size, a larger one is cut to it (FontCapped), as
// browsers cap a computed font size, so that its lengths in em, its line
// height and its children's sizes follow. At the window's largest scale, 4,
// it is 40,000 device pixels, well within what the font engine holds
// (Graphics::kFontEngineLimit), with room left for a view's transform; no
// page's text is meant to be larger.
constexpr int kMaxFontSize = 10000;

// The size a font is asked for at when CSS gives it 0: litehtml's document
// takes a size of 0 for its default size, but passes any other on.
// create_font makes a font of this size that measures 0 and draws nothing.
constexpr int kZeroFontSize = -1;

// Whether a CSS value is a number 0 written without a unit ("0", "0.0").
inline bool unitlessZero(const char* value) {
    if (!value) return false;
    const std::string v = trim(value);
    char* end = nullptr;
    const double number = std::strtod(v.c_str(), &end);
    return !v.empty() && end == v.c_str() + v.size() && number == 0;
}

// An element of litehtml's class `Tag` whose font size is cut to
// kMaxFontSize where litehtml works it out (init_font, before the element
// reads its lengths in em and its line height, and before its children read
// it as the size they inherit or take a part of). Its font, made at the size
// asked, is cut the same way where it is made (create_font).
//
// Its font is also made again where litehtml's document would make it
// otherwise than CSS asks: a size of 0 (or under a pixel) is taken there
// for the default size, so such a font is asked for at kZeroFontSize, which
// takes no room; and numeric weights up to 700 are taken for normal, so
// 600 and 700 are asked for as bold.
//
// litehtml makes an element's ::before and ::after itself, as html_tag,
// with the size its style asks: where that is above the cap, the
// pseudo-element is styled again at the cap, so that its lengths in em
// follow the capped size as every other element's do.
template <class Tag>
class FontCapped : public Tag {
public:
    using Tag::Tag;
    void init_font() override {
        Tag::init_font();
        this->m_font_size = std::min(this->m_font_size, kMaxFontSize);
        // litehtml takes a size of 0 without a unit for no size; CSS allows
        // it for any length.
        if (unitlessZero(this->get_style_property("font-size", false, nullptr))) this->m_font_size = 0;
        const char* weight = this->get_style_property("font-weight", true, "normal");
        const bool bold = weight && (std::strcmp(weight, "600") == 0 || std::strcmp(weight, "700") == 0);
        if (this->m_font_size > 0 && !bold) return;
        this->m_font = this->get_document()->get_font(
            this->get_style_property("font-family", true, "inherit"),
            this->m_font_size > 0 ? this->m_font_size : kZeroFontSize, bold ? "bold" : weight,
            this->get_style_property("font-style", true, "normal"),
            this->get_style_property("text-decoration", true, "none"), &this->m_font_metrics);
    }

    void parse_styles(bool is_reparse) override {
        Tag::parse_styles(is_reparse);
        for (const auto& child : this->m_children) {
            auto* pseudo = dynamic_cast<litehtml::el_before_after_base*>(child.get());
            if (!pseudo || pseudo->get_font_size() <= kMaxFontSize) continue;
            pseudo->html_tag::add_style("font-size:" + std::to_string(kMaxFontSize) + "px !important", "");
            pseudo->parse_styles(true);
        }
    }
};

// The element litehtml makes for a tag, its font size capped: the classes
// litehtml's document picks by tag name, each under FontCapped. Script and
// style elements have no font; litehtml makes those itself (null).
std::shared_ptr<litehtml::element> cappedElement(const std::string& tag,
                                                 const std::shared_ptr<litehtml::document>& doc);

}  // namespace kest::web
