#pragma once
// The multi-line text view (TextView) and the delegate that follows and may
// refuse its editing. Main thread only, like every view.

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/font.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"

namespace kest {

class TextView;

class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView& /*tv*/) { return true; }
    virtual void textViewDidBeginEditing(TextView& /*tv*/) {}
    virtual void textViewDidEndEditing(TextView& /*tv*/) {}
    // `range` of the committed text is to be replaced by `text` (typing
    // inserts at the caret: an empty range there; backspace: the character
    // before the caret and an empty text).
    virtual bool textViewShouldChangeText(TextView& /*tv*/, TextRange /*range*/, const std::string& /*text*/) {
        return true;
    }
    // After every change of the text, the composition's included.
    virtual void textViewDidChange(TextView& /*tv*/) {}
};

// Multi-line text that wraps at its width and scrolls; editable (a tap starts
// editing, return inserts a line break) or read-only. Like every scroll view
// it clips to its bounds. What it draws itself (the text, the selection, a
// composition's underline, the caret and the scroll indicator) is clipped
// inside its border too, even with clipping turned off, so the lines
// scrolled out of view never cover the box around them (setBorderInsets).
// Text set or entered from outside is made valid UTF-8 first (validUtf8 in
// text_util.h). A NUL in it is kept, and shown as U+FFFD (TextMetrics), one
// character for one, so the caret stands where it stands in the text.
//
// While editing it has a caret, drawn as a one-line field's is. A tap puts it
// on the character boundary nearest the tap. Typed, pasted and composed
// (marked) text goes in at the caret, through the delegate's should-change,
// and backspace takes the character before it; a character is what a reader
// sees as one (text_boundary.h). The caret keys: Left and Right step one
// character; Home and End go to the start and the end of the line as shown,
// wrapped; Up and Down to the same place on the line above or below, keeping
// their column over repeated steps, and past the first or the last line to
// the start or the end of the text. The view scrolls to keep the caret in view.
//
// selectAll selects the whole text (shown highlighted): the next typed or
// pasted text, composition or backspace replaces it; any other change, a
// caret move and the end of editing drop it.
//
// The shown text is laid out once, wrapped at the view's width as drawn, and
// kept until it, the font, the width or the alignment changes: a click, a
// caret key, the caret's place, the selection and drawing all read that one
// layout, so none of them lays the text out again, and a typed character
// costs one new layout of it.
class TextView : public ScrollView {
public:
    explicit TextView(Rect frame = {});
    ~TextView() override;

    // The text with the composition in progress, if any.
    const std::string& text() const { return shown_; }
    // Sets the committed text, drops any composition and puts the caret at the end.
    void setText(std::string t);
    // The text without the composition in progress.
    const std::string& committedText() const { return text_; }
    const Font& font() const { return font_; }
    void setFont(const Font& f);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    bool isEditable() const { return editable_; }
    void setEditable(bool e);
    // The most UTF-16 code units that typing, pasting or a composition may
    // bring the text to (nullopt, the default: no bound), as a one-line
    // field's maxLength. setText is not bound.
    std::optional<std::size_t> maxLength() const { return maxLength_; }
    void setMaxLength(std::optional<std::size_t> most) { maxLength_ = most; }
    TextViewDelegate* textViewDelegate() const { return delegate_; }
    void setTextViewDelegate(TextViewDelegate* d) { delegate_ = d; }

    // The border around the text, in points inward from each edge, drawn by
    // what lies behind the view (a text box's background image); the view's
    // own border (borderWidth()) counts too where it is wider. What the view
    // draws is clipped inside it, as a desktop text box clips its text to the
    // area within its frame, so a line scrolled half out never covers the
    // border. Each inset is rounded up to whole device pixels, counted from
    // the view's edge where Graphics puts it (the nearest pixel edge), so the
    // pixels that a border of that width touches stay the border's at every
    // scale. None by default. The text keeps its place: only the clip moves.
    EdgeInsets borderInsets() const { return borderInsets_; }
    void setBorderInsets(EdgeInsets insets);

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void setMarkedText(const std::string& text) override;
    void unmarkText() override;
    bool selectAll() override;
    bool moveCaret(CaretMove move) override;
    std::optional<std::string> selectedText() const override;
    // The whole text is selected.
    bool hasSelectedText() const { return selected_; }
    bool hasMarkedText() const { return !marked_.empty(); }
    const std::string& markedText() const { return marked_; }

    // Where typed text goes: a position in the committed text, in UTF-16 code
    // units. Setting it drops the selection and snaps to the character
    // boundary at or before it; it is ignored while a composition is in
    // progress, and a position past the end means the end.
    std::size_t caretPosition() const { return caret_; }
    void setCaretPosition(std::size_t position);
    // The caret as drawn while editing, in content coordinates.
    Rect caretRect() const;

    void touchesEnded(const Touch& t) override;
    void layoutSubviews() override;
    void draw(Graphics& g, Rect bounds) override;
    std::string visibleText() const override { return shown_; }

private:
    // The shown text laid out as drawn, kept until the text, the font, the
    // width or the alignment changes.
    class Lines;
    const Lines& lines() const;
    // The width the text wraps at.
    double textWidth() const;
    // Replaces `range` with what `wanted` keeps within maxLength(); false
    // when nothing of it fits or the delegate refused the change.
    bool replace(TextRange range, const std::string& wanted);
    bool replaceSelection(const std::string& s);
    void updateShown();
    // Moves the caret to `position` of the committed text; `atLineEnd` shows
    // it at the end of a wrapped line rather than at the start of the next.
    void placeCaret(std::size_t position, bool atLineEnd = false);
    std::size_t shownCaret() const;

    std::string text_;
    std::string marked_;
    std::string shown_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    bool editable_ = true;
    std::optional<std::size_t> maxLength_;
    TextViewDelegate* delegate_ = nullptr;
    EdgeInsets borderInsets_;
    bool selected_ = false;  // the whole text is selected
    std::size_t caret_ = 0;  // in text_, UTF-16 units
    bool caretAtLineEnd_ = false;
    std::optional<double> column_;          // the x Up and Down keep, while they repeat
    bool revealCaret_ = false;              // scroll the caret into view at the next layout
    mutable std::unique_ptr<Lines> lines_;  // made when first asked for after a change
};

}  // namespace kest
