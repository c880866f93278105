// Where a web page's lines break: Chinese paragraphs with Latin words,
// numbers and marks, in boxes a whole number of characters wide, at several
// widths. No line starts with a closing mark or ends with an opening one,
// no Latin word or number is cut, nothing is lost, and Chinese still breaks
// between characters, each line holding what fits. The served notice is
// also shown in the web view at 2 and 1.5, its shots kept.
#include <gtest/gtest.h>

#include <glib.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/web/html_document.h"
#include "tests/ui/webview_fixture.h"

namespace kest {
namespace {

// A Chinese character at the page's 16 px font is 16 px wide, as is every
// full-width mark.
constexpr int kCharWidth = 16;

const char* const kParagraphs[] = {
    // The served notice.
    "本公告自发布之日起施行。解释权归市公共交通集团所有，谢谢合作。我们将继续努力，为您提供更好的服务！",
    // Every closing and opening mark, after and before characters.
    "请乘坐地铁（一号线）到人民广场站，换乘公交；车站在《城市交通图》上：「东门」、『西门』、【南门】均可进站。"
    "请问怎么走？谢谢！",
    // Latin words and numbers among Chinese.
    "本线路全程约18公里，途经人民广场等12个站点。Buses run every 5 to 8 minutes，票价2元；首班车05:30发车，"
    "末班车22:30发车，可使用Transit Card乘车。",
};

// The marks no line may start with, and those no line may end with.
constexpr std::string_view kClosing[] = {"，", "。", "、", "；", "：", "！", "？", "）", "」", "』", "】", "》"};
constexpr std::string_view kOpening[] = {"（", "「", "『", "【", "《"};

bool startsWithAny(std::string_view s, const std::string_view* marks, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (s.substr(0, marks[i].size()) == marks[i]) return true;
    return false;
}

bool endsWithAny(std::string_view s, const std::string_view* marks, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (s.size() >= marks[i].size() && s.substr(s.size() - marks[i].size()) == marks[i]) return true;
    return false;
}

bool latinOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The runs of Latin letters and digits in `s`.
std::set<std::string> latinRuns(std::string_view s) {
    std::set<std::string> runs;
    std::string run;
    for (char c : s) {
        if (latinOrDigit(c)) {
            run.push_back(c);
        } else if (!run.empty()) {
            runs.insert(run);
            run.clear();
        }
    }
    if (!run.empty()) runs.insert(run);
    return runs;
}

bool ideograph(std::string_view s, bool last) {
    if (s.empty()) return false;
    const char* p = last ? g_utf8_prev_char(s.data() + s.size()) : s.data();
    const gunichar c = g_utf8_get_char(p);
    return c >= 0x4E00 && c <= 0x9FFF;
}

std::string withoutBlanks(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out.push_back(c);
    return out;
}

// A line of the page: its words, left to right.
struct Line {
    std::vector<web::HtmlWord> words;
    std::string text() const {
        std::string t;
        for (const auto& w : words) t += w.text;
        return t;
    }
};

// The page's words in lines: a word left of the one before starts a line.
std::vector<Line> linesOf(const std::vector<web::HtmlWord>& words) {
    std::vector<Line> lines;
    for (const auto& w : words) {
        if (lines.empty() || w.box.minX() < lines.back().words.back().box.maxX() - 0.5) lines.emplace_back();
        lines.back().words.push_back(w);
    }
    return lines;
}

TEST(WebLineBreakTest, LinesBreakWhereUnicodeAllowsAtEveryWidth) {
    for (const char* paragraph : kParagraphs) {
        for (int chars = 5; chars <= 13; ++chars) {
            const int width = chars * kCharWidth;
            SCOPED_TRACE(std::string(paragraph).substr(0, 24) + "... " + std::to_string(chars) + " characters");
            web::HtmlDocument doc("<html><body style=\"margin:0\"><p style=\"margin:0;width:" + std::to_string(width) +
                                      "px\">" + paragraph + "</p></body></html>",
                                  "http://site.invalid/");
            doc.layout(320, 568);
            const std::vector<Line> lines = linesOf(doc.words());
            ASSERT_GT(lines.size(), 2u);

            // Each Latin word or number is drawn whole, as one word.
            for (const auto& word : doc.words())
                for (const std::string& run : latinRuns(word.text))
                    EXPECT_TRUE(latinRuns(paragraph).count(run)) << "\"" << run << "\" of " << word.text << " is cut";

            std::string all;
            int betweenIdeographs = 0;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const std::string text = lines[i].text();
                SCOPED_TRACE("line " + std::to_string(i) + ": " + text);
                all += text;
                EXPECT_FALSE(startsWithAny(text, kClosing, std::size(kClosing)));
                EXPECT_FALSE(endsWithAny(text, kOpening, std::size(kOpening)));
                EXPECT_LE(lines[i].words.back().box.maxX(), width + 0.5) << "the line overflows its box";
                if (i + 1 == lines.size()) continue;
                const std::string next = lines[i + 1].text();
                // Each line holds what fits: the next line's first word
                // would not, with the blank before it where there is one (at
                // least 3 px: Noto Sans CJK's space at 16 px is 3.6 px).
                const bool blank =
                    std::string_view(paragraph).find(lines[i].words.back().text + " " +
                                                     lines[i + 1].words.front().text) != std::string_view::npos;
                EXPECT_GT(lines[i].words.back().box.maxX() + (blank ? 3 : 0) + lines[i + 1].words.front().box.width(),
                          width)
                    << "the line could hold " << lines[i + 1].words.front().text;
                if (ideograph(text, true) && ideograph(next, false)) ++betweenIdeographs;
            }
            EXPECT_EQ(all, withoutBlanks(paragraph)) << "the lines lose or reorder text";
            EXPECT_GT(betweenIdeographs, 0) << "Chinese no longer breaks between characters";
        }
    }
}

// A soft hyphen is no place for a line to break, since the page could not
// show a hyphen only where it breaks: in boxes too narrow for the word, it
// stays whole; where it is not broken the soft hyphen takes no room.
TEST(WebLineBreakTest, ASoftHyphenNeitherBreaksNorShows) {
    constexpr std::string_view kShy = "\xC2\xAD";
    auto wordsIn = [](const std::string& text, int width) {
        web::HtmlDocument doc("<html><body style=\"margin:0\"><p style=\"margin:0;width:" + std::to_string(width) +
                                  "px\">" + text + "</p></body></html>",
                              "http://site.invalid/");
        doc.layout(320, 568);
        return doc.words();
    };
    const auto plain = wordsIn("Transportation", 300);
    ASSERT_EQ(plain.size(), 1u);
    for (int width : {40, 70, 100, 160, 300}) {
        SCOPED_TRACE(std::to_string(width) + " px");
        const auto words = wordsIn("public Transpor&shy;tation 公交线路", width);
        bool whole = false;
        for (const auto& w : words) {
            EXPECT_FALSE(std::string_view(w.text).ends_with(kShy)) << "a line breaks after " << w.text;
            if (w.text.find("Transpor") == std::string::npos) continue;
            EXPECT_EQ(w.text, "Transpor" + std::string(kShy) + "tation");
            EXPECT_NEAR(w.box.width(), plain[0].box.width(), 0.5) << "the soft hyphen takes room";
            whole = true;
        }
        EXPECT_TRUE(whole) << "the word is cut at its soft hyphen";
    }
}

// A served notice, as a reader sees it in the web view at 2 and at 1.5:
// "力，" and "点！" are each found on one line, each mark kept with the
// character before it.
TEST_F(WebWindowTest, AServedNoticeKeepsItsMarksOnTheirLines) {
    load("/notice.html");
    const double line = textFrame("努").height();
    for (const char* text : {"力，", "点！"}) EXPECT_NEAR(textFrame(text).height(), line, 1) << text << " on one line";
    for (double scale : {2.0, 1.5}) {
        auto r = std::make_unique<Renderer>(Size{320, 568}, scale);
        window_->layoutTree();
        r->render(*window_);
        EXPECT_GT(keepArtefact(*r, "web-notice-" + std::to_string(int(scale * 10))), 0u);
    }
    run("expect-text 为您提供更好的服务！");
}

}  // namespace
}  // namespace kest
