#include "platform/ui/text_view.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/text_util.h"
#include "platform/ui/graphics.h"
#include "platform/ui/text_boundary.h"
#include "platform/ui/text_metrics.h"

namespace kest {

namespace {

constexpr double kPadding = 8;
constexpr double kCaretWidth = 2;

double points(int pangoUnits) { return double(pangoUnits) / PANGO_SCALE; }
int pangoUnits(double points) { return int(std::lround(points * PANGO_SCALE)); }

}  // namespace

// A text laid out as the view draws it, wrapped at a width, in the text's
// own coordinates (the padding not included), with the byte and UTF-16
// positions of its lines. Byte indices are those of the layout's own text.
class TextView::Lines {
public:
    struct Line {
        int start = 0;  // byte index in the laid-out text
        int length = 0;
        double top = 0, bottom = 0;
        double x = 0, width = 0;  // logical extents: where the line starts and how wide it is
    };

    // `width` <= 0: no wrapping.
    Lines(std::string text, const Font& font, double width, TextAlignment alignment)
        : text_(std::move(text)),
          font_(font),
          width_(width),
          alignment_(alignment),
          layout_(TextMetrics::makeLayout(text_, font_, width_, 0, LineBreakMode::WordWrap, alignment_)),
          laidOut_(pango_layout_get_text(layout_)),
          size_(TextMetrics::layoutSize(layout_)) {
        PangoLayoutIter* iter = pango_layout_get_iter(layout_);
        do {
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
            int y0 = 0, y1 = 0;
            pango_layout_iter_get_line_yrange(iter, &y0, &y1);
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            lines_.push_back(Line{line->start_index, line->length, points(y0), points(y1), points(logical.x),
                                  points(logical.width)});
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
    }
    ~Lines() { g_object_unref(layout_); }
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;

    bool isLayoutOf(std::string_view text, const Font& font, double width, TextAlignment alignment) const {
        return text == text_ && font == font_ && width == width_ && alignment == alignment_;
    }
    PangoLayout* layout() const { return layout_; }
    // The size the text covers (0 x 0 when empty).
    const TextSize& size() const { return size_; }
    const std::vector<Line>& lines() const { return lines_; }

    int byteIndex(std::size_t utf16) const { return int(utf16Substr(laidOut_, 0, utf16).size()); }
    std::size_t utf16Index(int byte) const { return utf16Length(laidOut_.substr(0, std::size_t(byte))); }

    // The line a byte index lies on; `atLineEnd` takes the end of a wrapped
    // line rather than the start of the next, which is the same index.
    std::size_t lineOf(int index, bool atLineEnd) const {
        const auto after = std::upper_bound(lines_.begin() + 1, lines_.end(), index,
                                            [](int i, const Line& line) { return i < line.start; });
        std::size_t n = std::size_t(after - lines_.begin()) - 1;
        if (atLineEnd && n > 0 && lines_[n].start == index && endOf(n - 1).second) --n;
        return n;
    }

    // Where End puts the caret on line `n`, and whether it stands at the end
    // of a wrapped line. A line wrapped at a space ends before the space.
    std::pair<int, bool> endOf(std::size_t n) const {
        const Line& line = lines_[n];
        const int end = line.start + line.length;
        if (n + 1 == lines_.size() || lines_[n + 1].start != end) return {end, false};  // a paragraph's end
        if (end > line.start && (laidOut_[std::size_t(end) - 1] == ' ' || laidOut_[std::size_t(end) - 1] == '\t'))
            return {end - 1, false};
        return {end, true};
    }

    // The line under `y`: the first or the last above or below them all.
    std::size_t lineAt(double y) const {
        const auto under = std::upper_bound(lines_.begin(), lines_.end() - 1, y,
                                            [](double at, const Line& line) { return at < line.bottom; });
        return std::size_t(under - lines_.begin());
    }

    // The place on line `n` nearest to `x`, as a byte index, and whether it
    // is the end of a wrapped line.
    std::pair<int, bool> positionOn(std::size_t n, double x) const {
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout_, int(n));
        int index = 0, trailing = 0;
        pango_layout_line_x_to_index(line, pangoUnits(x - lines_[n].x), &index, &trailing);
        const char* const text = laidOut_.data();
        const char* p = text + index;
        for (; trailing > 0 && *p; --trailing) p = g_utf8_next_char(p);
        index = int(p - text);
        const auto [end, wrapped] = endOf(n);
        if (index >= end) return {end, wrapped};
        return {std::max(index, lines_[n].start), false};
    }

    // The caret's x at a byte index on line `n`.
    double caretX(int index, std::size_t n) const {
        if (index >= lines_[n].start + lines_[n].length && n + 1 < lines_.size() && lines_[n + 1].start == index)
            return lines_[n].x + lines_[n].width;  // the end of a wrapped line
        PangoRectangle strong;
        pango_layout_get_cursor_pos(layout_, index, &strong, nullptr);
        return points(strong.x);
    }

    // The spans of bytes [from, to) on line `n`, as x ranges.
    std::vector<std::pair<double, double>> spans(std::size_t n, int from, int to) const {
        std::vector<std::pair<double, double>> out;
        const Line& l = lines_[n];
        from = std::max(from, l.start);
        to = std::min(to, l.start + l.length);
        if (from >= to) return out;
        int* ranges = nullptr;
        int count = 0;
        pango_layout_line_get_x_ranges(pango_layout_get_line_readonly(layout_, int(n)), from, to, &ranges, &count);
        for (int i = 0; i < count; ++i) out.emplace_back(points(ranges[2 * i]), points(ranges[2 * i + 1]));
        g_free(ranges);
        return out;
    }

private:
    std::string text_;  // as the view holds it
    Font font_;
    double width_;
    TextAlignment alignment_;
    PangoLayout* layout_;
    std::string_view laidOut_;  // as the layout holds it
    TextSize size_;
    std::vector<Line> lines_;
};

TextView::TextView(Rect frame) : ScrollView(frame) { setBackgroundColor(Color::white()); }

TextView::~TextView() = default;

double TextView::textWidth() const { return bounds().width() - 2 * kPadding; }

const TextView::Lines& TextView::lines() const {
    const double width = textWidth();
    if (!lines_ || !lines_->isLayoutOf(shown_, font_, width, alignment_))
        lines_ = std::make_unique<Lines>(shown_, font_, width, alignment_);
    return *lines_;
}

void TextView::setText(std::string t) {
    text_ = validUtf8(t);
    marked_.clear();
    selected_ = false;
    caret_ = utf16Length(text_);
    caretAtLineEnd_ = false;
    column_.reset();
    updateShown();
}

void TextView::updateShown() {
    shown_ = marked_.empty() ? text_ : utf16Substr(text_, 0, caret_) + marked_ + utf16Substr(text_, caret_);
    if (isFirstResponder()) revealCaret_ = true;
    setNeedsLayout();
    setNeedsDisplay();
}

void TextView::setFont(const Font& f) {
    font_ = f;
    setNeedsLayout();
    setNeedsDisplay();
}
void TextView::setTextColor(const Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}
void TextView::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}
void TextView::setBorderInsets(EdgeInsets insets) {
    borderInsets_ = insets;
    setNeedsDisplay();
}
void TextView::setEditable(bool e) {
    editable_ = e;
    if (!e && isFirstResponder()) endEditing(true);
}

// --- editing --------------------------------------------------------------------

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!editable_) return false;
    if (delegate_ && !delegate_->textViewShouldBeginEditing(*this)) return false;
    if (!View::becomeFirstResponder()) return false;
    revealCaret_ = true;
    setNeedsLayout();
    setNeedsDisplay();
    if (delegate_) delegate_->textViewDidBeginEditing(*this);
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (hasMarkedText()) unmarkText();
    View::resignFirstResponder();
    selected_ = false;
    column_.reset();
    setNeedsDisplay();
    if (delegate_) delegate_->textViewDidEndEditing(*this);
    return true;
}

bool TextView::replace(TextRange range, const std::string& wanted) {
    std::u16string u;
    std::string s = fittedEdit(text_, range.location, range.length, wanted, maxLength_, u);
    if (s.empty() && !wanted.empty() && range.length == 0) return false;  // full: nothing goes in
    if (delegate_ && !delegate_->textViewShouldChangeText(*this, range, s)) return false;
    s = fittedEdit(text_, range.location, range.length, wanted, maxLength_, u);  // the delegate may have set the text
    const std::u16string inserted = utf8ToUtf16(s);
    u.replace(range.location, range.length, inserted);
    text_ = utf16ToUtf8(u);
    caret_ = range.location + inserted.size();
    caretAtLineEnd_ = false;
    column_.reset();
    selected_ = false;
    updateShown();
    if (delegate_) delegate_->textViewDidChange(*this);
    return true;
}

bool TextView::replaceSelection(const std::string& s) {
    if (!selected_) return false;
    return replace(TextRange{0, utf16Length(text_)}, s);
}

void TextView::insertText(const std::string& text) {
    if (!editable_ || !isFirstResponder()) return;
    if (hasMarkedText()) {
        marked_.clear();
        updateShown();
    }
    const std::string valid = validUtf8(text);
    // A refused replacement keeps the selection and adds nothing.
    if (selected_) {
        replaceSelection(valid);
        return;
    }
    replace(TextRange{caret_, 0}, valid);
}

void TextView::deleteBackward() {
    if (!editable_ || !isFirstResponder()) return;
    if (hasMarkedText()) {
        marked_ = withoutLastCharacter(marked_);
        updateShown();
        if (delegate_) delegate_->textViewDidChange(*this);
        return;
    }
    if (selected_) {
        replaceSelection("");
        return;
    }
    if (caret_ == 0) return;
    const std::size_t start = characterBoundaryBefore(utf8ToUtf16(text_), caret_);
    replace(TextRange{start, caret_ - start}, "");
}

void TextView::setMarkedText(const std::string& text) {
    if (!editable_ || !isFirstResponder()) return;
    // Composing over a selection replaces it, as typing does.
    if (selected_ && !text.empty() && !replaceSelection("")) return;
    marked_ = validUtf8(text);
    updateShown();
    if (delegate_) delegate_->textViewDidChange(*this);
}

void TextView::unmarkText() {
    if (marked_.empty()) return;
    std::string m = std::move(marked_);
    marked_.clear();
    updateShown();
    replace(TextRange{caret_, 0}, m);
}

bool TextView::selectAll() {
    if (!editable_ || !isFirstResponder()) return false;
    if (hasMarkedText()) return true;  // the input method owns the text being composed
    column_.reset();
    placeCaret(utf16Length(text_));
    selected_ = !text_.empty();
    return true;
}

std::optional<std::string> TextView::selectedText() const {
    if (!selected_) return std::nullopt;
    return text_;
}

std::size_t TextView::shownCaret() const { return caret_ + utf16Length(marked_); }

void TextView::placeCaret(std::size_t position, bool atLineEnd) {
    const std::u16string u = utf8ToUtf16(text_);
    caret_ = characterBoundaryAtOrBefore(u, position);
    caretAtLineEnd_ = atLineEnd && caret_ == position;
    selected_ = false;
    revealCaret_ = true;
    setNeedsLayout();
    setNeedsDisplay();
}

void TextView::setCaretPosition(std::size_t position) {
    if (hasMarkedText()) return;
    column_.reset();
    placeCaret(position);
}

bool TextView::moveCaret(CaretMove move) {
    if (!editable_ || !isFirstResponder()) return false;
    if (hasMarkedText()) return true;  // the input method owns the keys while it composes
    const std::u16string u = utf8ToUtf16(text_);
    if (selected_) {
        const bool toStart = move == CaretMove::Left || move == CaretMove::Up || move == CaretMove::Home;
        setCaretPosition(toStart ? 0 : u.size());
        return true;
    }
    if (move == CaretMove::Left || move == CaretMove::Right) {
        setCaretPosition(move == CaretMove::Left ? characterBoundaryBefore(u, caret_)
                                                 : characterBoundaryAfter(u, caret_));
        return true;
    }
    const Lines& lines = this->lines();
    const int index = lines.byteIndex(caret_);
    const std::size_t n = lines.lineOf(index, caretAtLineEnd_);
    const std::vector<Lines::Line>& all = lines.lines();
    if (move == CaretMove::Home || move == CaretMove::End) {
        column_.reset();
        if (move == CaretMove::Home) {
            placeCaret(lines.utf16Index(all[n].start));
        } else {
            const auto [end, wrapped] = lines.endOf(n);
            placeCaret(lines.utf16Index(end), wrapped);
        }
        return true;
    }
    // Up and Down keep the column the first of them started from.
    const double x = column_ ? *column_ : lines.caretX(index, n);
    if (move == CaretMove::Up && n == 0) {
        placeCaret(0);
    } else if (move == CaretMove::Down && n + 1 == all.size()) {
        placeCaret(u.size());
    } else {
        const auto [target, wrapped] = lines.positionOn(move == CaretMove::Up ? n - 1 : n + 1, x);
        placeCaret(lines.utf16Index(target), wrapped);
    }
    column_ = x;
    return true;
}

void TextView::touchesEnded(const Touch& t) {
    const Point p = t.locationIn(this);
    if (!editable_ || !bounds().contains(p)) return;
    if (!isFirstResponder() && !becomeFirstResponder()) return;
    if (hasMarkedText()) return;
    const Lines& lines = this->lines();
    const auto [index, wrapped] = lines.positionOn(lines.lineAt(p.y - kPadding), p.x - kPadding);
    column_.reset();
    placeCaret(lines.utf16Index(index), wrapped);
}

Rect TextView::caretRect() const {
    const Lines& lines = this->lines();
    const int index = lines.byteIndex(shownCaret());
    const std::size_t n = lines.lineOf(index, caretAtLineEnd_ && marked_.empty());
    const Lines::Line& line = lines.lines()[n];
    return Rect{kPadding + lines.caretX(index, n), kPadding + line.top, kCaretWidth, line.bottom - line.top};
}

// --- layout and drawing -------------------------------------------------------------

void TextView::layoutSubviews() {
    setContentSize(Size{bounds().width(), lines().size().height + 2 * kPadding});
    if (revealCaret_ && isFirstResponder()) {
        revealCaret_ = false;
        scrollRectToVisible(caretRect().insetBy(0, -kPadding), false);  // with the padding around it
    }
}

void TextView::draw(Graphics& g, Rect b) {
    const Lines& lines = this->lines();
    const double h = std::max(contentSize().height, b.height());
    const double w = textWidth();
    // Inside the border: the one behind the view, or its own where wider
    // (drawn over what the view holds, partly covered pixels included).
    const double own = borderWidth();
    g.save();
    g.clipInside(b, EdgeInsets{std::max(borderInsets_.top, own), std::max(borderInsets_.left, own),
                               std::max(borderInsets_.bottom, own), std::max(borderInsets_.right, own)});
    if (selected_) {  // no composition: the shown text is the committed one
        const TextSize& s = lines.size();
        g.fillRect(Rect{kPadding, kPadding, std::min(s.width, w), s.height}, Color::selectedTextBackground());
    }
    if (w > 0) {
        // The kept layout, where the caret and the clicks are read: a frame
        // makes no new layout of the text. Cut at the text's box.
        g.save();
        g.clipToRect(Rect{kPadding, kPadding, w, h - 2 * kPadding});
        g.drawLayout(lines.layout(), Point{kPadding, kPadding}, textColor_);
        g.restore();
    }
    if (isFirstResponder() && editable_) {
        if (!marked_.empty()) {
            // Underline the composition, line by line.
            const int from = lines.byteIndex(caret_), to = lines.byteIndex(shownCaret());
            for (std::size_t n = 0; n < lines.lines().size(); ++n) {
                const double y = kPadding + lines.lines()[n].bottom - 1;
                for (const auto& [x0, x1] : lines.spans(n, from, to))
                    g.drawLine(Point{kPadding + x0, y}, Point{kPadding + x1, y}, Color::grey(0.3));
            }
        }
        const Rect caret = caretRect();
        const double x = caret.minX() + kCaretWidth / 2;
        g.drawLine(Point{x, caret.minY()}, Point{x, caret.maxY()}, Color::systemBlue(), kCaretWidth);
    }
    ScrollView::draw(g, b);
    g.restore();
}

}  // namespace kest
