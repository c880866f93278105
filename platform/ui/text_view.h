#pragma once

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
    virtual bool textViewShouldChangeText(TextView& /*tv*/, TextRange /*range*/, const std::string& /*text*/) {
        return true;
    }
    virtual void textViewDidChange(TextView& /*tv*/) {}
};

// Multi-line text that scrolls; editable (a tap starts editing, return
// inserts a line break) or read-only. While editing, selectAll selects the
// whole text (shown highlighted) and the next typed or pasted text or
// backspace replaces it; any other change and the end of editing drop it.
class TextView : public ScrollView {
public:
    explicit TextView(Rect frame = {});

    const std::string& text() const { return text_; }
    void setText(std::string t);
    const Font& font() const { return font_; }
    void setFont(const Font& f);
    const Color& textColor() const { return textColor_; }
    void setTextColor(const Color& c);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a);
    bool isEditable() const { return editable_; }
    void setEditable(bool e);
    TextViewDelegate* textViewDelegate() const { return delegate_; }
    void setTextViewDelegate(TextViewDelegate* d) { delegate_ = d; }

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    bool selectAll() override;
    std::optional<std::string> selectedText() const override;
    // The whole text is selected.
    bool hasSelectedText() const { return selected_; }

    void touchesEnded(const Touch& t) override;
    void layoutSubviews() override;
    void draw(Graphics& g, Rect bounds) override;
    std::string visibleText() const override { return text_; }

private:
    void replace(TextRange range, const std::string& s);

    std::string text_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    bool editable_ = true;
    TextViewDelegate* delegate_ = nullptr;
    bool selected_ = false;  // the whole text is selected
};

}  // namespace kest
