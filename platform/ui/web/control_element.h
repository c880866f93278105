#pragma once
// The element litehtml makes for a form control (input, select, textarea,
// button). Included only by the web view's sources. Main thread only.

#include <litehtml.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/font.h"
#include "platform/ui/web/font_capped.h"
#include "platform/ui/web/html_document.h"

namespace kest::web {

// The size of a control's text where the page sets none, in CSS pixels:
// a browser's small-control font.
constexpr double kControlFontSize = 40.0 / 3;

// The font family of a <button>'s content where the page sets none (the
// default style sheet's): a browser's font for controls, Arial, its default
// size of 13 px standing for a browser's 13.33 (litehtml's sizes are whole
// pixels; the document's create_font makes it so).
constexpr const char* kControlFontFamily = "kest-control-font";

// A form control: a box that the web view covers with one of the UI layer's
// controls. Its box follows its CSS as any box's does: width and height
// (with their limits) under box-sizing, padding, border and margin, its
// natural size where the page gives none; its background and border are
// drawn as any box's are, and an image button draws its picture.
//
// A <button> is an inline block whose content the page lays out and draws
// as it does any text, with its markup; the page draws the button's own
// frame round it where the page gives it no background or border, and the
// UI layer's control over it shows no label. Every other control is a
// replaced box: its children (options, text area content) are kept aside
// and never laid out.
class ControlElement : public FontCapped<litehtml::html_tag> {
public:
    ControlElement(const std::shared_ptr<litehtml::document>& doc, std::string tag, const litehtml::string_map& attrs,
                   int index)
        : FontCapped(doc), tagName_(std::move(tag)), index_(index) {
        set_tagName(tagName_.c_str());
        for (const auto& [k, v] : attrs) set_attr(k.c_str(), v.c_str());
    }

    bool appendChild(const litehtml::element::ptr& el) override {
        aside_.push_back(el);
        return !laysOutContent() || FontCapped::appendChild(el);
    }
    bool is_replaced() const override { return !laysOutContent(); }

    void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override;

    int render(int x, int y, int max_width, bool second_pass) override;
    // The page's padding and border, with the control's own frame on the
    // sides the page leaves unset, each within the page's limits.
    void calc_outlines(int parent_width) override;

    void get_content_size(litehtml::size& sz, int max_width) override { sz = naturalSize(); }
    // How far the bottom of the margin box lies below the baseline of the
    // line the control stands on: its text's baseline stands on it, as in a
    // browser (a check box, radio button, image button or text area stands
    // on its bottom margin edge).
    int get_base_line() override;

    // A <button>: the page lays out and draws its content.
    bool laysOutContent() const { return tagName_ == "button"; }

    // The page gave the box a background or a border of its own: any rule
    // of the page's that sets one (the default sheet sets neither). A check
    // box or radio button keeps its look whatever the page says, as in a
    // browser.
    bool styled() const;
    // The page set this property on the control itself (not inherited).
    bool ownProperty(const char* name) const { return m_style.get_property(name) != nullptr; }

    int index() const { return index_; }
    // The control's children, laid out or not.
    const std::vector<litehtml::element::ptr>& aside() const { return aside_; }
    // The font the page made for this element (its handle), set by the
    // document.
    std::function<Font(litehtml::uint_ptr)> fontOf;
    // The font the control's text is drawn in: the page's where it sets the
    // control's own font, else a browser's for controls, 13.33 px Arial
    // (15 px monospace in a text area).
    Font textFont() const;
    void parse_attributes() override;

    HtmlControl::Kind kind() const;

    std::string buttonLabel() const;
    // What a submit or reset button without a value shows: a browser's
    // label for it in the page's language.
    std::string defaultLabel() const;

private:
    // The width of a control's own frame and the room it leaves inside, on
    // each side, as Chromium draws the control.
    struct NativeFrame {
        int border = 0, paddingY = 0, paddingX = 0;
    };
    NativeFrame nativeFrame() const;

    // The control's own frame takes the sides of its box the page leaves
    // unset, as a browser's default sheet gives each control its frame and
    // the room inside it: the page's padding and border replace them side
    // by side. A check box or radio button has neither, whatever the page
    // says. The frame's width is room only: the UI layer's control draws it.
    void takeNativeFrame();
    // Draws a <button>'s own frame round its border box, at (x, y) off the
    // page's origin, as the UI layer draws a button: white, rounded, with
    // a grey edge.
    void drawNativeFrame(litehtml::uint_ptr hdc, int x, int y) const;

    // A CSS length in whole CSS pixels (a percentage of `base`), within
    // the page's limits.
    int pixels(const litehtml::css_length& css, int base) const;
    // Holds each side's margin, padding and border within the page's
    // limits (percentages of `base`).
    void holdOutlines(int base);

    // A length of the content box: the CSS one (a percentage of `base`)
    // less the padding and border (`inside`) under border-box sizing, held
    // to its limits, or `natural` where the page gives none.
    int contentLength(const litehtml::css_length& css, const litehtml::css_length& least,
                      const litehtml::css_length& most, int base, int natural, int inside) const;

    static litehtml::size sized(int w, int h);

    // The content box's size where the page gives none, as Chromium sizes
    // an unstyled control around its text in textFont().
    litehtml::size naturalSize() const;
    litehtml::size pictureSize() const;
    // `text` under the element's text-transform.
    std::string transformed(const std::string& text) const;

    std::string tagName_;
    int index_;
    std::vector<litehtml::element::ptr> aside_;
};

}  // namespace kest::web
