#include "platform/ui/text_field.h"

#include "platform/foundation/text_util.h"
#include "platform/ui/graphics.h"

namespace kest {

namespace {
// Byte offset where the last code point of `s` starts.
std::size_t lastCodePointStart(const std::string& s) {
    if (s.empty()) return 0;
    std::size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}
}  // namespace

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

void TextField::setText(std::string t) {
    text_ = std::move(t);
    marked_.clear();
    selected_ = false;
    updateShown();
}

void TextField::updateShown() {
    shown_ = text_ + marked_;
    setNeedsLayout();
    setNeedsDisplay();
}

void TextField::setPlaceholder(std::string p) {
    placeholder_ = std::move(p);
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

bool TextField::replace(TextRange range, const std::string& replacement) {
    if (delegate_ && !delegate_->textFieldShouldChangeCharacters(*this, range, replacement)) return false;
    std::u16string u = utf8ToUtf16(text_);
    if (range.location > u.size()) range.location = u.size();
    range.length = std::min(range.length, u.size() - range.location);
    u.replace(range.location, range.length, utf8ToUtf16(replacement));
    text_ = utf16ToUtf8(u);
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
    setNeedsDisplay();
    return true;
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
    marked_.clear();
    // A refused replacement keeps the selection and adds nothing.
    if (selected_) {
        replaceSelection(text);
        return;
    }
    replace(TextRange{utf16Length(text_), 0}, text);
}

void TextField::deleteBackward() {
    if (!editing_) return;
    if (hasMarkedText()) {
        marked_.erase(lastCodePointStart(marked_));
        changed();
        return;
    }
    if (selected_) {
        replaceSelection("");
        return;
    }
    if (text_.empty()) return;
    std::size_t start = lastCodePointStart(text_);
    std::size_t loc = utf16Length(std::string_view(text_).substr(0, start));
    replace(TextRange{loc, utf16Length(std::string_view(text_).substr(start))}, "");
}

void TextField::setMarkedText(const std::string& text) {
    if (!editing_) return;
    // Composing over a selection replaces it, as typing does.
    if (selected_ && !text.empty() && !replaceSelection("")) return;
    marked_ = text;
    changed();
}

void TextField::unmarkText() {
    if (marked_.empty()) return;
    std::string m = std::move(marked_);
    marked_.clear();
    updateShown();
    replace(TextRange{utf16Length(text_), 0}, m);
}

void TextField::clearTapped() {
    if (shown_.empty()) return;
    if (delegate_ && !delegate_->textFieldShouldClear(*this)) return;
    text_.clear();
    marked_.clear();
    selected_ = false;
    changed();
}

void TextField::touchesEnded(const Touch& t) {
    Control::touchesEnded(t);
    if (touchInside(t.locationIn(this)) && !isFirstResponder()) becomeFirstResponder();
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
    style.alignment = alignment_;
    style.numberOfLines = 1;
    style.lineBreak = LineBreakMode::TruncateHead;
    style.verticallyCentred = true;
    Rect box = textRect();
    if (shown_.empty()) {
        style.color = Color::grey(0.7);
        style.lineBreak = LineBreakMode::TruncateTail;
        g.drawText(placeholder_, box, style);
    } else {
        style.color = textColor_;
        if (selected_) {
            const double w = std::min(TextMetrics::width(displayText(), font_), box.width());
            double x = box.minX();
            if (alignment_ == TextAlignment::Center) x = box.midX() - w / 2;
            if (alignment_ == TextAlignment::Right) x = box.maxX() - w;
            const double h = font_.lineHeight();
            g.fillRect(Rect{x, box.midY() - h / 2, w, h}, Color::selectedTextBackground());
        }
        TextSize s = g.drawText(displayText(), box, style);
        if (!marked_.empty()) {
            // Underline the composition.
            double w = TextMetrics::width(marked_, font_);
            double x = std::min(box.minX() + s.width, box.maxX());
            double y = box.midY() + s.height / 2;
            g.drawLine(Point{x - w, y}, Point{x, y}, Color::grey(0.3));
        }
    }
    if (editing_) {
        double x = std::min(box.minX() + TextMetrics::width(displayText(), font_) + 1, box.maxX() - 1);
        double h = font_.lineHeight();
        g.drawLine(Point{x, box.midY() - h / 2}, Point{x, box.midY() + h / 2}, Color::systemBlue(), 2);
    }
}

}  // namespace kest
