#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/control.h"
#include "platform/ui/font.h"
#include "platform/ui/image_ref.h"

namespace kest {

class TextField;

// A span of a text, counted in UTF-16 code units (as the screens count lengths).
struct TextRange {
    std::size_t location = 0;
    std::size_t length = 0;
    bool operator==(const TextRange&) const = default;
};

// Asked and told about editing. Every operation has a default body that lets
// the edit happen.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& /*tf*/) { return true; }
    virtual void textFieldDidBeginEditing(TextField& /*tf*/) {}
    virtual bool textFieldShouldEndEditing(TextField& /*tf*/) { return true; }
    virtual void textFieldDidEndEditing(TextField& /*tf*/) {}
    // `range` of the current text is to be replaced by `replacement` (typing
    // inserts at the caret: an empty range there; backspace: the character
    // before the caret and an empty replacement).
    virtual bool textFieldShouldChangeCharacters(TextField& /*tf*/, TextRange /*range*/,
                                                 const std::string& /*replacement*/) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField& /*tf*/) { return true; }
    // The return key was pressed.
    virtual bool textFieldShouldReturn(TextField& /*tf*/) { return true; }
};

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class ViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class KeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress
};

// A one-line editable text. A tap makes it the first responder (asking the
// delegate) and puts the caret at the character boundary nearest the tap;
// typed text goes in at the caret, through the delegate's should-change, and
// then reports EditingChanged. IME composition (marked text) shows in text()
// at the caret and reports EditingChanged too, without asking should-change
// until committed. The caret keys, backspace and a tap step over whole
// characters as a reader sees them (text_boundary.h). Text set or entered
// from outside (the text, the placeholder, typed, pasted or composed text) is
// made valid UTF-8 first (validUtf8 in text_util.h); a NUL in it is kept, and
// shown as U+FFFD (TextMetrics), one character for one. Line breaks in typed,
// pasted or composed text (CR LF, CR or LF) each become one space; a lone
// "\n" typed is the return key.
// While editing, selectAll selects the whole text (shown highlighted): the
// next typed or pasted text, composition or backspace replaces it, as one
// change the delegate is asked about. Any other change of the text, a tap,
// and the end of editing drop the selection. A secure field never gives its
// text out for copying.
//
// The text is drawn inside textRect(), which ends where the left view ends
// and where the right view or the clear button begins. A text wider than
// that scrolls sideways so that the caret stays in view; setText puts the
// caret at the end, so a long text shows its end. The caret is as wide in
// device pixels at the box's edges as anywhere between them.
//
// The shown text is laid out once on one line, as drawn, and kept until it
// or the font changes: the caret's place, the scroll and where a click falls
// are read from that one layout, so none of them costs more than a layout of
// the text, however long it is. A text whose first strong character reads
// right to left is drawn and measured right to left: its start is at the
// right, and a click puts the caret where it fell.
class TextField : public Control {
public:
    explicit TextField(Rect frame = {});
    ~TextField() override;

    const std::string& text() const { return shown_; }
    void setText(std::string t);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p);
    const Font& font() const { return font_; }
    void setFont(const Font& f);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    TextBorderStyle borderStyle() const { return border_; }
    void setBorderStyle(TextBorderStyle s);
    const ImageRef& background() const { return backgroundImage_; }
    void setBackground(ImageRef image);
    ContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a) { vAlign_ = a; }

    const ViewPtr& leftView() const { return leftView_; }
    void setLeftView(ViewPtr v);
    ViewMode leftViewMode() const { return leftMode_; }
    void setLeftViewMode(ViewMode m);
    const ViewPtr& rightView() const { return rightView_; }
    void setRightView(ViewPtr v);
    ViewMode rightViewMode() const { return rightMode_; }
    void setRightViewMode(ViewMode m);
    ViewMode clearButtonMode() const { return clearMode_; }
    void setClearButtonMode(ViewMode m);
    Button* clearButton() const { return clear_.get(); }

    ReturnKeyType returnKeyType() const { return returnKey_; }
    void setReturnKeyType(ReturnKeyType t) { returnKey_ = t; }
    KeyboardType keyboardType() const { return keyboard_; }
    void setKeyboardType(KeyboardType t) { keyboard_ = t; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool s);
    // The most UTF-16 code units that typing, pasting or a composition may
    // bring the text to (nullopt, the default: no bound): what goes in is
    // cut at a character boundary to fit, and nothing goes in while the text
    // holds that many. setText is not bound.
    std::optional<std::size_t> maxLength() const { return maxLength_; }
    void setMaxLength(std::optional<std::size_t> most) { maxLength_ = most; }
    bool clearsOnBeginEditing() const { return clearsOnBegin_; }
    void setClearsOnBeginEditing(bool c) { clearsOnBegin_ = c; }

    TextFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(TextFieldDelegate* d) { delegate_ = d; }

    bool isEditing() const { return editing_; }
    // IME composition in progress.
    bool hasMarkedText() const { return !marked_.empty(); }
    const std::string& markedText() const { return marked_; }
    // The committed text, without the marked part.
    const std::string& committedText() const { return text_; }

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void insertText(const std::string& text) override;
    void insertPastedText(const std::string& text) override;
    void deleteBackward() override;
    void setMarkedText(const std::string& text) override;
    void unmarkText() override;
    bool selectAll() override;
    bool moveCaret(CaretMove move) override;
    std::optional<std::string> selectedText() const override;
    // The whole text is selected.
    bool hasSelectedText() const { return selected_; }
    // Where typed text goes: a position in the committed text, in UTF-16
    // code units (0: before the first character). Setting it drops the
    // selection; it is ignored while a composition is in progress, and a
    // position past the end means the end.
    std::size_t caretPosition() const { return caret_; }
    void setCaretPosition(std::size_t position);
    // The caret's place in the field's coordinates, as drawn while editing
    // (after layout).
    Rect caretRect() const;

    void touchesEnded(const Touch& t) override;
    // The area the text is drawn in.
    Rect textRect() const;
    void layoutSubviews() override;
    void draw(Graphics& g, Rect bounds) override;
    std::string visibleText() const override { return shown_.empty() ? placeholder_ : displayText(); }
    std::string displayText() const;

private:
    bool shows(ViewMode m) const;
    // Typed or pasted text, its line breaks already spaces.
    void insert(const std::string& text);
    // The caret in text(): after the marked text.
    std::size_t shownCaret() const;
    // The shown text (its dots in a secure field) laid out on one line.
    class Line;
    const Line& line() const;
    // The x of the start of the text in `box` (textRect()), scrolled.
    double textOriginX(const Rect& box, double textWidth) const;
    // The committed-text position nearest to `p` (field coordinates): the
    // character boundary whose caret stands nearest, the earlier of two as
    // near.
    std::size_t positionAt(Point p) const;
    void keepCaretInView();
    // Replaces `range` with what `wanted` keeps within maxLength(); false
    // when nothing of it fits or the delegate refused the change.
    bool replace(TextRange range, const std::string& wanted);
    // Replaces the selected text, if any, with `replacement`; false when
    // nothing is selected or the delegate refused.
    bool replaceSelection(const std::string& replacement);
    void updateShown();
    void changed();
    void clearTapped();

    std::string text_;
    std::string marked_;
    std::string shown_;
    std::string placeholder_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    TextBorderStyle border_ = TextBorderStyle::None;
    ImageRef backgroundImage_;
    ContentVerticalAlignment vAlign_ = ContentVerticalAlignment::Top;
    ViewPtr leftView_, rightView_;
    ViewMode leftMode_ = ViewMode::Never, rightMode_ = ViewMode::Never, clearMode_ = ViewMode::Never;
    std::shared_ptr<Button> clear_;
    ReturnKeyType returnKey_ = ReturnKeyType::Default;
    KeyboardType keyboard_ = KeyboardType::Default;
    bool secure_ = false;
    bool clearsOnBegin_ = false;
    std::optional<std::size_t> maxLength_;
    TextFieldDelegate* delegate_ = nullptr;
    bool editing_ = false;
    bool selected_ = false;               // the whole text is selected
    std::size_t caret_ = 0;               // in text_, UTF-16 units
    double scrollX_ = 0;                  // points of the text scrolled out at the left
    mutable std::unique_ptr<Line> line_;  // made when first asked for after a change
};

}  // namespace kest
