#pragma once
// One HTML page laid out and drawn with litehtml on cairo and pango. Keeps
// litehtml out of every other header. Lengths are in points (a CSS pixel is
// a point); page coordinates start at the page's top left. No script runs.
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"
#include "platform/ui/web/style_sheets.h"

namespace kest {
class Graphics;
class RasterImage;
}  // namespace kest

namespace kest::web {

class PagePictures;

using WebImage = RasterImage;

// The encoding types a form is sent with.
inline constexpr const char* kUrlEncodedForm = "application/x-www-form-urlencoded";
inline constexpr const char* kMultipartForm = "multipart/form-data";
inline constexpr const char* kPlainTextForm = "text/plain";

// A form on the page.
struct HtmlForm {
    std::string action;                        // resolved against the page's base; the page's own address when empty
    std::string method;                        // "GET" or "POST"
    std::string enctype = kUrlEncodedForm;     // how a POST sends it: one of the three above
    std::optional<std::string> acceptCharset;  // as the page wrote it, where it did
    bool noValidate = false;                   // novalidate: the form is sent without checking its fields
};

// The room a select keeps for its arrow at its right, in CSS pixels, as
// Chromium lays it out: its label takes the rest.
constexpr double kSelectArrowRoom = 20;

// An option of a <select>, in the order the page lists them.
struct HtmlOption {
    std::string text;       // what it shows: its text, white space stripped and collapsed
    std::string value;      // what it sends: its value attribute, else its text
    bool disabled = false;  // by itself or its <optgroup>: it is never chosen by a tap and never sent
    bool selected = false;  // chosen as the page leaves it
};

// A form control on the page, in document order. Its box is laid out as any
// box (width and height under box-sizing, padding, border, margin); the web
// view covers its content box with one of the UI layer's controls, except
// for an image button, which the page draws.
struct HtmlControl {
    enum class Kind { Text, Password, Hidden, Checkbox, Radio, Submit, Button, Reset, TextArea, Select, Image };
    Kind kind = Kind::Text;
    std::string type;  // an <input>'s type attribute, lower case; "" elsewhere
    std::string id;
    std::string name;
    // The initial value (text fields), or what is sent when checked or
    // pressed (check boxes, radio buttons, submit buttons).
    std::string value;
    std::string label;  // what a button shows: its text, blanks collapsed, under its text-transform
    std::string placeholder;
    bool checked = false;             // checkbox and radio
    std::vector<HtmlOption> options;  // select: its options, those of its groups too
    bool multiple = false;            // select: more than one option may be chosen
    int form = -1;                    // index into forms(); -1 outside any form
    // The control or a <fieldset> round it (outside the fieldset's first
    // <legend>) is disabled: it is drawn greyed, takes no focus, typing or
    // tap, and is not sent.
    bool disabled = false;
    // A readonly text field or text area: it takes focus, and its text can be
    // selected and copied, but not changed.
    bool readOnly = false;
    // The form is not sent while this control is left empty (unticked, on
    // an empty first option) (form_validation.h).
    bool required = false;
    // A text field's or text area's maxlength: the most UTF-16 code units
    // typing and pasting bring its text to.
    std::optional<std::size_t> maxLength;
    // Where the UI layer's control lies, in page coordinates (empty when not
    // shown): the border box of a control the page left unstyled, which it
    // draws with its own frame, else the content box.
    Rect frame;
    Rect border;  // the border box in page coordinates: a tap anywhere in it reaches the control
    bool shown = false;
    // The page gave the box a background or a border of its own: the page
    // draws them, as a browser then drops the control's native look, and the
    // UI layer's control shows only its text, in `color`.
    bool styled = false;
    // A <button>: the page lays out and draws its content and, where it is
    // not styled, its frame; the UI layer's control over it shows nothing
    // of its own and takes its taps.
    bool drawnByPage = false;
    std::optional<Color> color;  // the text's colour, where the page sets it or styles the box
    // The text's font: the page's where it sets the control's own, else a
    // browser's for controls (13.33 px Arial, 15 px monospace in a text area).
    std::optional<Font> font;
    std::string imageUrl;  // an image button's picture, resolved
    // What a submit button chooses over its form's settings, each unset
    // where it leaves the form's: formaction (resolved as the form's
    // action), formmethod and formenctype (as HtmlForm's method and
    // enctype); formnovalidate: the form it sends goes without checking its
    // fields.
    std::optional<std::string> formAction, formMethod, formEnctype;
    bool formNoValidate = false;
};

// A word drawn on the page, blanks trimmed, with its box in page
// coordinates.
struct HtmlWord {
    std::string text;
    Rect box;
};

class HtmlDocument {
public:
    // Parses `utf8Html`; `baseUrl` is the page address that relative
    // addresses are resolved against (a <base href> overrides it). The
    // sheets the page links and imports are taken from `sheets` (by their
    // resolved address) and applied in the page's cascade order, each
    // within the media its link and @import name, each parsed once however
    // often it is reached (style_cascade.h, page_styles.h); a sheet not
    // there is left out, and so is an import of a sheet that is already
    // importing it or one deeper than kMaxStyleSheetDepth.
    HtmlDocument(const std::string& utf8Html, const std::string& baseUrl, StyleSheets sheets = {});
    ~HtmlDocument();
    HtmlDocument(const HtmlDocument&) = delete;
    HtmlDocument& operator=(const HtmlDocument&) = delete;

    // Lays the page out at `width` points for a viewport `viewportHeight`
    // high; returns the page's height. Control frames are updated.
    double layout(double width, double viewportHeight);
    // The page's size, up to PageGrid::kLimit each way: the page ends there.
    double width() const;
    double height() const;

    // Draws the part of the page inside `clip` (page coordinates) with the
    // page's origin at the current origin of `g`. Where the transform keeps
    // rectangles upright, the page's coordinates are put on whole device
    // pixels once for the pass, so that snapped borders meet what lies
    // inside and beside them (page_grid.h). `clip` is also the box set
    // for the drawing (Graphics::setBox): the view's bounds.
    //
    // No page can harm what is drawn after it: the page is drawn through a
    // context of its own over the same pixels (contained_drawing.h), so an
    // error cairo meets leaves out the rest of the page only. Font sizes
    // are cut where the layout asks for a font (kMaxFontSize in the .cpp),
    // so that measuring and drawing use the size the font engine holds; a
    // text it would still refuse under the transform it is drawn at, or in
    // a font that failed, is left out, and so is a text wholly outside the
    // clip. What was left out is said once a page in the log ("web page:").
    void draw(Graphics& g, const Rect& clip);
    // Where a box of the page (whole CSS pixels, a control's frame) lay on
    // the device pixels in the last drawing pass: a rectangle in page
    // coordinates whose edges fall on those pixel edges under that pass's
    // transform. The box itself when that pass had no grid.
    Rect placedRect(const Rect& box) const;

    // The resolved address of the link under `p`, if any.
    std::optional<std::string> linkAt(Point p) const;
    // The control a <label> under `p` stands for (index into controls()).
    std::optional<int> labelledControlAt(Point p) const;
    // The top of the element named `fragment` (id, or name of an <a>).
    std::optional<double> anchorTop(std::string_view fragment) const;
    // Where `text` is drawn on the page (blanks ignored), as the union of
    // the boxes of the words it covers; nullopt when it is not on the page.
    std::optional<Rect> rectOfText(std::string_view text) const;

    // The words drawn on the page, in drawing order: where its lines were
    // broken. Valid until the next layout.
    const std::vector<HtmlWord>& words() const;

    const std::vector<HtmlForm>& forms() const;
    const std::vector<HtmlControl>& controls() const;

    // Addresses of the images the page shows, resolved, in document order,
    // each once.
    std::vector<std::string> imageUrls() const;
    // Gives the decoded image for an address (null: it failed and leaves an
    // empty box). Call layout() again afterwards.
    void setImage(const std::string& url, std::shared_ptr<WebImage> image);
    // Where the page's pictures not given by setImage come from: their own
    // size for the layout, their pixels at the size drawn.
    void setPagePictures(std::shared_ptr<PagePictures> pictures);

    struct Impl;

private:
    friend class HtmlDocumentProbe;  // tests' view of the layout (html_document_probe.h)
    std::unique_ptr<Impl> impl_;
};

}  // namespace kest::web
