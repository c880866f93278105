#include "platform/ui/text_field.h"

#include <pango/pango.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "platform/foundation/text_util.h"
#include "platform/ui/graphics.h"
#include "platform/ui/text_boundary.h"
#include "platform/ui/text_metrics.h"

namespace kest {

namespace {

// The caret's width, and the room kept for it after the end of the text.
constexpr double kCaretWidth = 2;

double points(int pangoUnits) { return double(pangoUnits) / PANGO_SCALE; }
int pangoUnits(double points) { return int(std::lround(std::clamp(points, -1e6, 1e6) * PANGO_SCALE)); }

// The text on one line: each CR LF, CR or LF becomes one space.
std::string oneLine(const std::string& text) {
    if (text.find_first_of("\r\n") == std::string::npos) return text;
    return replaceAll(replaceAll(replaceAll(text, "\r\n", " "), "\r", " "), "\n", " ");
}

}  // namespace

// A text laid out on one line as Graphics::drawText lays it out, in the
// line's own coordinates (0: its left end). Positions are UTF-16 units of
// the text, the same in the text as laid out (TextMetrics::laidOutText).
class TextField::Line {
public:
    Line(std::string text, const Font& font)
        : text_(std::move(text)),
          font_(font),
          layout_(TextMetrics::makeLayout(text_, font_, 0, 0, LineBreakMode::Clip)),
          laidOut_(pango_layout_get_text(layout_)) {
        const TextSize size = TextMetrics::layoutSize(layout_, 1);
        width_ = size.width;
        height_ = size.height;
    }
    ~Line() { g_object_unref(layout_); }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    bool isLayoutOf(std::string_view text, const Font& font) const { return text == text_ && font == font_; }
    const std::string& text() const { return text_; }
    double width() const { return width_; }
    double height() const { return height_; }
    PangoLayout* layout() const { return layout_; }

    // Where the caret at `position` (a character boundary) stands: Pango's
    // strong cursor, the one on the side of the line's direction.
    double caretX(std::size_t position) const {
        PangoRectangle strong;
        pango_layout_get_cursor_pos(layout_, int(utf16Substr(laidOut_, 0, position).size()), &strong, nullptr);
        return points(strong.x);
    }

    // Where the characters (as Pango divides the text) start that a caret
    // standing nearest to `x` stands at an edge of: the one under `x` (the
    // first or last beyond the line's ends) and those drawn on either side
    // of it, which in mixed-direction text may be far from it in the text.
    std::vector<std::size_t> charactersAround(double x) const {
        std::vector<std::size_t> starts;
        int index = 0, trailing = 0;
        pango_layout_xy_to_index(layout_, pangoUnits(x), 0, &index, &trailing);
        starts.push_back(position(index));
        PangoRectangle under;
        pango_layout_index_to_pos(layout_, index, &under);
        for (const int beside :
             {std::min(under.x, under.x + under.width) - 1, std::max(under.x, under.x + under.width) + 1}) {
            pango_layout_xy_to_index(layout_, beside, 0, &index, &trailing);
            starts.push_back(position(index));
        }
        return starts;
    }

private:
    std::size_t position(int byteIndex) const { return utf16Length(laidOut_.substr(0, std::size_t(byteIndex))); }

    std::string text_;
    Font font_;
    PangoLayout* layout_;
    std::string_view laidOut_;  // the text as the layout holds it
    double width_ = 0;
    double height_ = 0;
};

TextField::TextField(Rect frame) : Control(frame) {
    clear_ = std::make_shared<Button>(ButtonType::Custom, Rect{0, 0, 19, 19});
    clear_->setTitle("×");
    clear_->setTitleColor(Color::white());
    clear_->setBackgroundColor(Color::grey(0.7));
    clear_->setCornerRadius(9.5);
    clear_->setHidden(true);
    clear_->addTarget([this] { clearTapped(); }, ControlEvent::TouchUpInside);
    addSubview(clear_);
}

TextField::~TextField() = default;

void TextField::setText(std::string t) {
    text_ = validUtf8(t);
    marked_.clear();
    selected_ = false;
    caret_ = utf16Length(text_);
    updateShown();
}

void TextField::updateShown() {
    shown_ = marked_.empty() ? text_ : utf16Substr(text_, 0, caret_) + marked_ + utf16Substr(text_, caret_);
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::string p) {
    placeholder_ = validUtf8(p);
    setNeedsDisplay();
}
void TextField::setFont(const Font& f) {
    font_ = f;
    setNeedsDisplay();
}
void TextField::setTextColor(const Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}
void TextField::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}
void TextField::setBorderStyle(TextBorderStyle s) {
    border_ = s;
    setNeedsDisplay();
}
void TextField::setBackground(ImageRef image) {
    backgroundImage_ = std::move(image);
    setNeedsDisplay();
}
void TextField::setSecureTextEntry(bool s) {
    secure_ = s;
    setNeedsDisplay();
}

void TextField::setLeftView(ViewPtr v) {
    if (leftView_ && leftView_->superview() == this) leftView_->removeFromSuperview();
    leftView_ = std::move(v);
    if (leftView_) addSubview(leftView_);
    setNeedsLayout();
}
void TextField::setLeftViewMode(ViewMode m) {
    leftMode_ = m;
    setNeedsLayout();
}
void TextField::setRightView(ViewPtr v) {
    if (rightView_ && rightView_->superview() == this) rightView_->removeFromSuperview();
    rightView_ = std::move(v);
    if (rightView_) addSubview(rightView_);
    setNeedsLayout();
}
void TextField::setRightViewMode(ViewMode m) {
    rightMode_ = m;
    setNeedsLayout();
}
void TextField::setClearButtonMode(ViewMode m) {
    clearMode_ = m;
    setNeedsLayout();
}

bool TextField::shows(ViewMode m) const {
    switch (m) {
        case ViewMode::Never: return false;
        case ViewMode::Always: return true;
        case ViewMode::WhileEditing: return editing_;
        case ViewMode::UnlessEditing: return !editing_;
    }
    return false;
}

std::string TextField::displayText() const {
    if (!secure_) return shown_;
    std::string dots;
    for (std::size_t i = 0, n = utf16Length(shown_); i < n; ++i) dots += "•";
    return dots;
}

// --- editing --------------------------------------------------------------------

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    if (delegate_ && !delegate_->textFieldShouldBeginEditing(*this)) return false;
    if (!View::becomeFirstResponder()) return false;
    editing_ = true;
    if (clearsOnBegin_ && !shown_.empty()) setText("");
    setNeedsLayout();
    if (delegate_) delegate_->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidBegin);
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (!isForcingResign() && delegate_ && !delegate_->textFieldShouldEndEditing(*this)) return false;
    if (hasMarkedText()) unmarkText();
    View::resignFirstResponder();
    editing_ = false;
    selected_ = false;
    setNeedsLayout();
    if (delegate_) delegate_->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEvent::EditingDidEnd);
    return true;
}

void TextField::changed() {
    updateShown();
    sendActionsForControlEvents(ControlEvent::EditingChanged);
}

bool TextField::replace(TextRange range, const std::string& wanted) {
    std::u16string u;
    std::string replacement = fittedEdit(text_, range.location, range.length, wanted, maxLength_, u);
    if (replacement.empty() && !wanted.empty() && range.length == 0) return false;  // full: nothing goes in
    if (delegate_ && !delegate_->textFieldShouldChangeCharacters(*this, range, replacement)) return false;
    // The delegate may have set the text itself.
    replacement = fittedEdit(text_, range.location, range.length, wanted, maxLength_, u);
    const std::u16string inserted = utf8ToUtf16(replacement);
    u.replace(range.location, range.length, inserted);
    text_ = utf16ToUtf8(u);
    caret_ = range.location + inserted.size();
    selected_ = false;
    changed();
    return true;
}

bool TextField::replaceSelection(const std::string& replacement) {
    if (!selected_) return false;
    return replace(TextRange{0, utf16Length(text_)}, replacement);
}

bool TextField::selectAll() {
    if (!editing_) return false;
    if (hasMarkedText()) return true;  // the input method owns the text being composed
    selected_ = !text_.empty();
    caret_ = utf16Length(text_);
    setNeedsLayout();
    setNeedsDisplay();
    return true;
}

bool TextField::moveCaret(CaretMove move) {
    if (!editing_) return false;
    if (move == CaretMove::Up || move == CaretMove::Down) return false;  // one line: nothing above or below
    if (hasMarkedText()) return true;  // the input method owns the keys while it composes
    const std::u16string u = utf8ToUtf16(text_);
    std::size_t position = caret_;
    if (selected_) {
        position = move == CaretMove::Left || move == CaretMove::Home ? 0 : u.size();
    } else if (move == CaretMove::Home) {
        position = 0;
    } else if (move == CaretMove::End) {
        position = u.size();
    } else if (move == CaretMove::Left) {
        position = characterBoundaryBefore(u, caret_);
    } else if (move == CaretMove::Right) {
        position = characterBoundaryAfter(u, caret_);
    }
    setCaretPosition(position);
    return true;
}

void TextField::setCaretPosition(std::size_t position) {
    if (hasMarkedText()) return;
    const std::u16string u = utf8ToUtf16(text_);
    caret_ = characterBoundaryAtOrBefore(u, position);
    selected_ = false;
    setNeedsLayout();
    setNeedsDisplay();
}

std::optional<std::string> TextField::selectedText() const {
    if (!selected_ || secure_) return std::nullopt;
    return text_;
}

void TextField::insertText(const std::string& text) {
    if (!editing_) return;
    if (text == "\n") {
        if (hasMarkedText()) unmarkText();
        if (delegate_) delegate_->textFieldShouldReturn(*this);
        sendActionsForControlEvents(ControlEvent::EditingDidEndOnExit);
        return;
    }
    insert(oneLine(validUtf8(text)));
}

void TextField::insertPastedText(const std::string& text) {
    if (!editing_) return;
    insert(oneLine(validUtf8(text)));
}

void TextField::insert(const std::string& text) {
    marked_.clear();
    // A refused replacement keeps the selection and adds nothing.
    if (selected_) {
        replaceSelection(text);
        return;
    }
    replace(TextRange{caret_, 0}, text);
}

void TextField::deleteBackward() {
    if (!editing_) return;
    if (hasMarkedText()) {
        marked_ = withoutLastCharacter(marked_);
        changed();
        return;
    }
    if (selected_) {
        replaceSelection("");
        return;
    }
    if (caret_ == 0) return;
    const std::u16string u = utf8ToUtf16(text_);
    const std::size_t start = characterBoundaryBefore(u, caret_);
    replace(TextRange{start, caret_ - start}, "");
}

void TextField::setMarkedText(const std::string& text) {
    if (!editing_) return;
    // Composing over a selection replaces it, as typing does.
    if (selected_ && !text.empty() && !replaceSelection("")) return;
    marked_ = oneLine(validUtf8(text));
    changed();
}

void TextField::unmarkText() {
    if (marked_.empty()) return;
    std::string m = std::move(marked_);
    marked_.clear();
    updateShown();
    replace(TextRange{caret_, 0}, m);
}

void TextField::clearTapped() {
    if (shown_.empty()) return;
    if (delegate_ && !delegate_->textFieldShouldClear(*this)) return;
    text_.clear();
    marked_.clear();
    selected_ = false;
    caret_ = 0;
    changed();
}

void TextField::touchesEnded(const Touch& t) {
    Control::touchesEnded(t);
    const Point p = t.locationIn(this);
    if (!touchInside(p)) return;
    // Where the tap fell in the text as it showed before editing began.
    const std::size_t position = positionAt(p);
    if (!isFirstResponder() && !becomeFirstResponder()) return;
    setCaretPosition(position);
}

// --- layout and drawing -------------------------------------------------------------

Rect TextField::textRect() const {
    Rect r = bounds();
    if (border_ != TextBorderStyle::None) r = r.insetBy(7, 0);
    double left = r.minX(), right = r.maxX();
    if (leftView_ && shows(leftMode_)) left = std::max(left, leftView_->frame().maxX());
    if (rightView_ && shows(rightMode_)) right = std::min(right, rightView_->frame().minX());
    if (!clear_->isHidden()) right = std::min(right, clear_->frame().minX() - 4);
    return Rect{left, r.minY(), std::max(0.0, right - left), r.height()};
}

void TextField::layoutSubviews() {
    Rect b = bounds();
    if (leftView_) {
        leftView_->setHidden(!shows(leftMode_));
        leftView_->setOrigin(Point{0, (b.height() - leftView_->frame().height()) / 2});
    }
    if (rightView_) {
        rightView_->setHidden(!shows(rightMode_));
        rightView_->setOrigin(
            Point{b.width() - rightView_->frame().width(), (b.height() - rightView_->frame().height()) / 2});
    }
    bool showClear = shows(clearMode_) && !shown_.empty() && !(rightView_ && shows(rightMode_));
    clear_->setHidden(!showClear);
    clear_->setOrigin(Point{b.width() - 25, (b.height() - 19) / 2});
    keepCaretInView();
}

std::size_t TextField::shownCaret() const { return caret_ + utf16Length(marked_); }

const TextField::Line& TextField::line() const {
    std::string text = displayText();
    if (!line_ || !line_->isLayoutOf(text, font_)) line_ = std::make_unique<Line>(std::move(text), font_);
    return *line_;
}

double TextField::textOriginX(const Rect& box, double textWidth) const {
    const double room = box.width() - textWidth - kCaretWidth;
    if (room < 0) return box.minX() - scrollX_;
    switch (alignment_) {
        case TextAlignment::Left: return box.minX();
        case TextAlignment::Center: return box.minX() + room / 2;
        case TextAlignment::Right: return box.minX() + room;
    }
    return box.minX();
}

// The scroll moves only as far as it must for the caret to show, and never
// leaves room at the right while the text is wider than the box.
void TextField::keepCaretInView() {
    const Rect box = textRect();
    const Line& shownLine = line();
    const double textWidth = shownLine.width();
    if (textWidth + kCaretWidth <= box.width()) {
        scrollX_ = 0;
        return;
    }
    const double caretX = shownLine.caretX(shownCaret());
    if (box.width() <= kCaretWidth) {
        scrollX_ = caretX;
        return;
    }
    scrollX_ = std::clamp(scrollX_, caretX + kCaretWidth - box.width(), caretX);
    scrollX_ = std::clamp(scrollX_, 0.0, textWidth + kCaretWidth - box.width());
}

std::size_t TextField::positionAt(Point p) const {
    const Line& shownLine = line();
    const double x = p.x - textOriginX(textRect(), shownLine.width());
    // The caret stands at a character boundary of ICU's (as the caret keys
    // step), at an edge of a character around the click; of those, at the
    // one nearest to the click, the earlier in the text of two as near.
    const std::u16string shown = utf8ToUtf16(shown_);
    std::vector<std::size_t> edges;
    for (const std::size_t start : shownLine.charactersAround(x)) {
        const std::size_t first = characterBoundaryAtOrBefore(shown, start);
        edges.push_back(first);
        edges.push_back(characterBoundaryAfter(shown, first));
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::size_t best = 0;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const std::size_t edge : edges) {
        const double distance = std::abs(shownLine.caretX(edge) - x);
        if (distance < bestDistance) {
            best = edge;
            bestDistance = distance;
        }
    }
    // A click in the composition counts as one at the caret.
    if (best <= caret_) return best;
    const std::size_t marked = utf16Length(marked_);
    return best <= caret_ + marked ? caret_ : best - marked;
}

Rect TextField::caretRect() const {
    const Rect box = textRect();
    const Line& shownLine = line();
    const double x = textOriginX(box, shownLine.width()) + shownLine.caretX(shownCaret());
    const double h = font_.lineHeight();
    return Rect{x, box.midY() - h / 2, kCaretWidth, h};
}

void TextField::draw(Graphics& g, Rect bounds) {
    if (!backgroundImage_.empty()) {
        g.drawImage(backgroundImage_.name, bounds, backgroundImage_.caps);
    } else if (border_ == TextBorderStyle::RoundedRect) {
        g.fillRoundedRect(bounds, 6, Color::white());
        g.strokeRoundedRect(bounds.insetBy(0.5, 0.5), 6, Color::grey(0.6));
    } else if (border_ == TextBorderStyle::Line || border_ == TextBorderStyle::Bezel) {
        g.strokeRect(bounds.insetBy(0.5, 0.5), Color::grey(0.3));
    }
    TextStyle style;
    style.font = font_;
    style.numberOfLines = 1;
    style.verticallyCentred = true;
    const Rect box = textRect();
    if (shown_.empty()) {
        style.alignment = alignment_;
        style.color = Color::grey(0.7);
        style.lineBreak = LineBreakMode::TruncateTail;
        g.drawText(placeholder_, box, style);
    }
    const Line& shownLine = line();
    const double textWidth = shownLine.width();
    const double originX = textOriginX(box, textWidth);
    const double h = font_.lineHeight();
    // Sideways the text stops at the box; a box lower than the line still
    // shows the whole line. The caret and the selection lie in the same box:
    // a caret at either of its edges lies against that edge, inside the
    // clip, as wide as anywhere else.
    const Rect clip{box.minX(), std::min(box.minY(), box.midY() - h / 2), box.width(), std::max(box.height(), h)};
    g.save();
    g.clipToRect(clip);
    g.setBox(clip);
    if (!shown_.empty()) {
        if (selected_) g.fillRect(Rect{originX, box.midY() - h / 2, textWidth, h}, Color::selectedTextBackground());
        style.color = textColor_;
        if (!editing_ && textWidth > box.width()) {
            // At rest, a text too long for the box shows its end after an ellipsis.
            style.alignment = alignment_;
            style.lineBreak = LineBreakMode::TruncateHead;
            g.drawText(shownLine.text(), box, style);
        } else {
            // The kept layout, where its caret places are measured: a long
            // text costs no new layout a frame.
            g.drawLayout(shownLine.layout(), Point{originX, box.midY() - shownLine.height() / 2}, textColor_);
        }
        if (!marked_.empty()) {
            // Underline the composition.
            const double y = box.midY() + h / 2;
            g.drawLine(Point{originX + shownLine.caretX(caret_), y}, Point{originX + shownLine.caretX(shownCaret()), y},
                       Color::grey(0.3));
        }
    }
    if (editing_) {
        const double x = originX + shownLine.caretX(shownCaret()) + kCaretWidth / 2;
        g.drawLine(Point{x, box.midY() - h / 2}, Point{x, box.midY() + h / 2}, Color::systemBlue(), kCaretWidth);
    }
    g.restore();
}

}  // namespace kest
