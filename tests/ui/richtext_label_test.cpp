/*
 * Tests RichTextLabel's markup parser and the label built on it. parse turns a small HTML-like
 * markup into plain text plus styled runs (start, length, size, colour, face, bold) and links. The
 * parser tests cover style inheritance through nested tags, recovery from unclosed or stray tags,
 * entities and line breaks. The label tests tie optimumHeight to TextMetrics and to width, and
 * send taps either through a Window, which reports to the delegate, or straight to tapAt with a
 * link handler.
 */
#include <gtest/gtest.h>

#include "platform/ui/rich_text_label.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/window.h"
#include "tests/support/manual_main_loop.h"

namespace kest {
namespace {

TEST(RichTextParseTest, NestedFontTagsKeepTheInnerStyleAndRestoreTheOuter) {
    // Four runs are expected: outer text, the inner tag's text, outer text again after the inner
    // close, and unstyled text after the outer close.
    RichText t = RichTextLabel::parse(
        "<font size=17 color='#999999'>乘<font color='#0066CC' face='HelveticaNeue-Condensed'>1路</font>到</font>站");
    EXPECT_EQ(t.plain, "乘1路到站");
    ASSERT_EQ(t.runs.size(), 4u);
    EXPECT_EQ(t.runs[0].size, 17);
    EXPECT_EQ(t.runs[0].color, Color::hex(0x999999));
    // The inner tag sets no size, so its run takes the outer tag's size.
    EXPECT_EQ(t.runs[1].size, 17);  // inherited
    EXPECT_EQ(t.runs[1].color, Color::hex(0x0066CC));
    EXPECT_EQ(t.runs[1].face, "HelveticaNeue-Condensed");
    EXPECT_EQ(t.plain.substr(t.runs[1].start, t.runs[1].length), "1路");
    EXPECT_EQ(t.runs[2].color, Color::hex(0x999999));  // back to the outer colour
    EXPECT_TRUE(t.runs[2].face.empty());
    EXPECT_FALSE(t.runs[3].size);  // after the last close: unstyled
    EXPECT_FALSE(t.runs[3].color);
}

TEST(RichTextParseTest, LinksWithBoldAndQuotedHrefs) {
    // F and C open and close the same link font, so both links get the link colour at size 17.
    std::string F = "<font color='#0066CC' size=17>", C = "</font>";
    std::string markup = "<font size=17>乘</font> <a href='http://Quenaris/Line/1路/1路'>" + F + "1路" + C +
                         "</a>(<font size=17>5站</font>) <font size=17>到</font> "
                         "<a href='http://Quenaris/Station/人民广场/'><b>" +
                         F + "人民广场" + C +
                         "</b></a>"
                         "<a href=\"http://x/y?a=1&amp;b=2\">dq</a><a href=bare>b</a>";
    RichText t = RichTextLabel::parse(markup);
    // Tags vanish from the plain text, while spaces written between tags are kept.
    EXPECT_EQ(t.plain, "乘 1路(5站) 到 人民广场dqb");
    auto links = t.links();
    // The four links use a single-quoted, a single-quoted, a double-quoted and an unquoted href.
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(links[0], std::make_pair(std::string("http://Quenaris/Line/1路/1路"), std::string("1路")));
    EXPECT_EQ(links[1], std::make_pair(std::string("http://Quenaris/Station/人民广场/"), std::string("人民广场")));
    EXPECT_EQ(links[2].first, "http://x/y?a=1&amp;b=2");  // attribute text as written
    EXPECT_EQ(links[3].first, "bare");
    // Finds the run covering the second link's text, which sits inside both b and font tags, and
    // checks that it has both styles.
    for (const auto& run : t.runs) {
        if (t.plain.substr(run.start, run.length) == "人民广场") {
            EXPECT_TRUE(run.bold);
            EXPECT_EQ(run.color, Color::hex(0x0066CC));
        }
    }
}

TEST(RichTextParseTest, TolerantOfBrokenMarkup) {
    struct Case {
        const char* markup;
        const char* plain;
    } cases[] = {
        {"<font size=17>步行至</font> <font size=17> 到 ", "步行至  到 "},           // a font tag left open
        {"<font size=17>到<b>西站", "到西站"},                                       // two tags left open
        {"a</font>b</b>c", "abc"},                                                   // closes without opens
        {"x < y and 3<4", "x < y and 3<4"},                                          // '<' opening no tag
        {"<p>para</p><i>it</i>", "parait"},                                          // unknown tags dropped
        {"a&amp;b &lt;c&gt; &#20013;&#x6587; &bogus; &", "a&b <c> 中文 &bogus; &"},  // entities
        {"line<br>next<br/>end", "line\nnext\nend"},
        {"", ""},
    };
    // Streaming the markup names the failing case in the test output.
    for (const auto& c : cases) EXPECT_EQ(RichTextLabel::parse(c.markup).plain, c.plain) << c.markup;
    // The style of an open tag reaches the end of the text.
    RichText open = RichTextLabel::parse("<font size=17>到<b>西站");
    // The first run is the text with size 17; the second is the text after b, with bold added and
    // size 17 kept.
    ASSERT_EQ(open.runs.size(), 2u);
    EXPECT_TRUE(open.runs[1].bold);
    EXPECT_EQ(open.runs[1].size, 17);
    // Closing an outer tag closes the inner ones left open inside it.
    RichText nested = RichTextLabel::parse("<font color='red'><b>x</font>y");
    ASSERT_EQ(nested.runs.size(), 2u);
    EXPECT_FALSE(nested.runs[1].bold);
    EXPECT_FALSE(nested.runs[1].color);
}

TEST(RichTextLabelTest, OptimumHeightFollowsWidthAndLines) {
    // With no text, the optimum height is 0.
    RichTextLabel label(Rect{0, 0, 300, 0});
    EXPECT_EQ(label.optimumSize().height, 0);
    label.setText("<font size=17>人民广场</font>");
    double one = label.optimumHeight(300);
    EXPECT_NEAR(one, TextMetrics::measure("人民广场", Font::systemFont(17)).height, 0.01);
    std::string longText;
    // Twelve copies of a short phrase with a link make text long enough to wrap at both 300 and
    // 120 points.
    for (int i = 0; i < 12; ++i) longText += "<font size=17>乘</font> <a href='http://Quenaris/Line/1/1'>1路</a>";
    label.setText(longText);
    double wide = label.optimumHeight(300);
    double narrow = label.optimumHeight(120);
    EXPECT_GT(wide, one);
    EXPECT_GT(narrow, wide * 1.5);
    label.setFrame(Rect{0, 0, 120, 0});
    // optimumSize uses the frame's width, so at 120 points it must equal optimumHeight(120)
    // exactly.
    EXPECT_DOUBLE_EQ(label.optimumSize().height, narrow);
    // Bigger fonts in the markup make taller text.
    label.setText("<font size=30>大</font>");
    EXPECT_GT(label.optimumHeight(300), one * 1.5);
}

// The fixture is its own delegate and records every href reported to it, in order.
class LinkTapTest : public ::testing::Test, public RichTextLabelDelegate {
protected:
    void richTextLabelDidSelectLink(RichTextLabel&, const std::string& href) override { taps_.push_back(href); }
    ManualMainLoop loop_;
    std::vector<std::string> taps_;
};

TEST_F(LinkTapTest, TapsOnLinksReportTheirHref) {
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    auto label = std::make_shared<RichTextLabel>(Rect{10, 100, 300, 40});
    label->setFont(Font::systemFont(17));
    label->setDelegate(this);
    label->setText("<font size=17>乘</font><a href='http://Quenaris/Line/2路/2'><b>2路</b></a>往东");
    window->addSubview(label);
    Font f = Font::systemFont(17);
    // The label sits at (10, 100). The link starts after the width of the first plain character,
    // and mid is half a line down.
    double before = TextMetrics::width("乘", f);
    double linkWidth = TextMetrics::width("2路", Font::boldSystemFont(17));
    double mid = TextMetrics::measure("乘", f).height / 2;

    // Tapping the link's horizontal middle must report its href exactly once.
    window->tap(Point{10 + before + linkWidth / 2, 100 + mid});
    ASSERT_EQ(taps_.size(), 1u);
    EXPECT_EQ(taps_[0], "http://Quenaris/Line/2路/2");

    // Neither tap falls on the link: one lands on the plain text before it and one 20 points past
    // it.
    window->tap(Point{10 + before / 2, 100 + mid});               // plain text
    window->tap(Point{10 + before + linkWidth + 20, 100 + mid});  // after the link
    EXPECT_EQ(taps_.size(), 1u);

    // Pressing a link and lifting elsewhere is no tap.
    window->touchDown(Point{10 + before + linkWidth / 2, 100 + mid});
    window->touchMove(Point{250, 130});
    window->touchUp(Point{250, 130});
    EXPECT_EQ(taps_.size(), 1u);

    std::vector<std::string> handled;
    label->setLinkHandler([&](const std::string& href) { handled.push_back(href); });
    // tapAt takes the label's own coordinates, without the 10, 100 offset of the window taps, and
    // reports the href to the link handler.
    EXPECT_TRUE(label->tapAt(Point{before + linkWidth / 2, mid}));
    EXPECT_EQ(handled, std::vector<std::string>{"http://Quenaris/Line/2路/2"});
    EXPECT_EQ(label->visibleText(), "乘2路往东");
}

}  // namespace
}  // namespace kest
