#include "platform/ui/text_view.h"

#include "platform/foundation/text_util.h"
#include "platform/ui/graphics.h"
#include "platform/ui/text_metrics.h"

namespace kest {

namespace {
constexpr double kPadding = 8;
}

TextView::TextView(Rect frame) : ScrollView(frame) { setBackgroundColor(Color::white()); }

void TextView::setText(std::string t) {
    text_ = std::move(t);
    selected_ = false;
    setNeedsLayout();
    setNeedsDisplay();
}
void TextView::setFont(const Font& f) {
    font_ = f;
    setNeedsLayout();
}
void TextView::setTextColor(const Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}
void TextView::setTextAlignment(TextAlignment a) {
    alignment_ = a;
    setNeedsDisplay();
}
void TextView::setEditable(bool e) {
    editable_ = e;
    if (!e && isFirstResponder()) endEditing(true);
}

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!editable_) return false;
    if (delegate_ && !delegate_->textViewShouldBeginEditing(*this)) return false;
    if (!View::becomeFirstResponder()) return false;
    if (delegate_) delegate_->textViewDidBeginEditing(*this);
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    View::resignFirstResponder();
    selected_ = false;
    setNeedsDisplay();
    if (delegate_) delegate_->textViewDidEndEditing(*this);
    return true;
}

void TextView::replace(TextRange range, const std::string& s) {
    if (delegate_ && !delegate_->textViewShouldChangeText(*this, range, s)) return;
    std::u16string u = utf8ToUtf16(text_);
    range.location = std::min(range.location, u.size());
    range.length = std::min(range.length, u.size() - range.location);
    u.replace(range.location, range.length, utf8ToUtf16(s));
    text_ = utf16ToUtf8(u);
    selected_ = false;
    setNeedsLayout();
    setNeedsDisplay();
    if (delegate_) delegate_->textViewDidChange(*this);
}

void TextView::insertText(const std::string& text) {
    if (!editable_ || !isFirstResponder()) return;
    if (selected_) {
        replace(TextRange{0, utf16Length(text_)}, text);
        return;
    }
    replace(TextRange{utf16Length(text_), 0}, text);
}

void TextView::deleteBackward() {
    if (!editable_ || !isFirstResponder() || text_.empty()) return;
    if (selected_) {
        replace(TextRange{0, utf16Length(text_)}, "");
        return;
    }
    std::u16string u = utf8ToUtf16(text_);
    std::size_t n = u.size() >= 2 && (u.back() & 0xFC00) == 0xDC00 ? 2 : 1;
    replace(TextRange{u.size() - n, n}, "");
}

bool TextView::selectAll() {
    if (!editable_ || !isFirstResponder()) return false;
    selected_ = !text_.empty();
    setNeedsDisplay();
    return true;
}

std::optional<std::string> TextView::selectedText() const {
    if (!selected_) return std::nullopt;
    return text_;
}

void TextView::touchesEnded(const Touch& t) {
    if (editable_ && bounds().contains(t.locationIn(this))) becomeFirstResponder();
}

void TextView::layoutSubviews() {
    double w = bounds().width() - 2 * kPadding;
    TextSize s = TextMetrics::measure(text_, font_, w, 0, LineBreakMode::WordWrap);
    setContentSize(Size{bounds().width(), s.height + 2 * kPadding});
}

void TextView::draw(Graphics& g, Rect b) {
    TextStyle style;
    style.font = font_;
    style.color = textColor_;
    style.alignment = alignment_;
    style.lineBreak = LineBreakMode::WordWrap;
    style.numberOfLines = 0;
    style.verticallyCentred = false;
    double h = std::max(contentSize().height, b.height());
    if (selected_) {
        const double w = b.width() - 2 * kPadding;
        const TextSize s = TextMetrics::measure(text_, font_, w, 0, LineBreakMode::WordWrap);
        g.fillRect(Rect{kPadding, kPadding, std::min(s.width, w), s.height}, Color::selectedTextBackground());
    }
    g.drawText(text_, Rect{kPadding, kPadding, b.width() - 2 * kPadding, h - 2 * kPadding}, style);
    ScrollView::draw(g, b);
}

}  // namespace kest
