#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/view.h"

typedef struct _PangoLayout PangoLayout;

namespace kest {

class RichTextLabel;

// One stretch of text with one style, as parsed from the markup.
struct RichTextRun {
    std::size_t start = 0;   // byte offset in RichText::plain
    std::size_t length = 0;  // bytes
    std::optional<double> size;
    std::optional<Color> color;
    std::string face;
    bool bold = false;
    std::optional<std::string> href;  // inside <a href='...'>
};

// Markup parsed into plain text and styled runs.
struct RichText {
    std::string plain;  // a NUL in the markup's text is U+FFFD here, as it is laid out
    std::vector<RichTextRun> runs;

    // Links in order of appearance: the href and the text they cover.
    std::vector<std::pair<std::string, std::string>> links() const;
};

class RichTextLabelDelegate {
public:
    virtual ~RichTextLabelDelegate() = default;
    // A link was tapped; `href` is the link's address as written in the markup.
    virtual void richTextLabelDidSelectLink(RichTextLabel& label, const std::string& href) {}
};

// A label showing styled text written in a small markup:
//   <font size=17 color='#0066CC' face='Helvetica'>...</font>  size, colour, face
//   <b>...</b>                                                bold
//   <a href='...'>...</a>                                     a tappable link
//   <br>                                                      line break
// Attribute values may be quoted with ' or " or not at all. Tags nest; a tag
// left open at the end of the text is closed there; a closing tag without an
// opening one and unknown tags are ignored; the entities &amp; &lt; &gt;
// &quot; &apos; &#39; &nbsp; and numeric ones are decoded. Text wraps within
// the label's width. Main thread only.
class RichTextLabel : public View {
public:
    explicit RichTextLabel(Rect frame = {});

    static RichText parse(std::string_view markup);
    // Markup that shows exactly `text`: & < > ' " written as entities.
    static std::string escaped(std::string_view text);

    void setText(const std::string& markup);
    const std::string& text() const { return markup_; }
    const RichText& richText() const { return parsed_; }
    const std::string& plainText() const { return parsed_.plain; }

    // Base style for text the markup does not style.
    void setFont(const Font& f);
    const Font& font() const { return font_; }
    void setTextColor(const Color& c);
    const Color& textColor() const { return textColor_; }
    // Colour of link text the markup gives no colour.
    void setLinkColor(const Color& c);
    void setTextAlignment(TextAlignment a);
    void setLineSpacing(double points);
    double lineSpacing() const { return lineSpacing_; }

    // The size the text takes when wrapped within the label's current width.
    Size optimumSize() const;
    // The height the text takes wrapped within `width` points.
    double optimumHeight(double width) const;

    void setDelegate(RichTextLabelDelegate* d) { delegate_ = d; }
    void setLinkHandler(std::function<void(const std::string& href)> handler) { linkHandler_ = std::move(handler); }

    // The href of the link under a point in the label's bounds, if any.
    std::optional<std::string> linkAt(Point p) const;
    // Reports a tap on the link under `p` (what a touch up on it does);
    // returns whether a link was there.
    bool tapAt(Point p);

    void draw(Graphics& g, Rect bounds) override;
    std::string visibleText() const override { return parsed_.plain; }
    Size sizeThatFits(Size limit) const override;

    void touchesBegan(const Touch& t) override;
    void touchesEnded(const Touch& t) override;
    void touchesCancelled(const Touch& t) override;

private:
    PangoLayout* makeLayout(double width) const;

    std::string markup_;
    RichText parsed_;
    Font font_ = Font::systemFont(15);
    Color textColor_ = Color::black();
    Color linkColor_ = Color::systemBlue();
    TextAlignment alignment_ = TextAlignment::Left;
    double lineSpacing_ = 0;
    RichTextLabelDelegate* delegate_ = nullptr;
    std::function<void(const std::string&)> linkHandler_;
    std::optional<std::string> pressedLink_;
};

}  // namespace kest
