// The multi-line text view edits as a desktop text box: a caret that a click
// places, the caret keys (Up and Down between lines), and typing, backspace,
// paste and composition at the caret, scrolled into view and clipped inside
// the box's border. Whole characters, in the view and the one-line field
// alike: a flag, a skin tone, a combining accent or an emoji with its
// variation selector is one step.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "platform/foundation/text_util.h"
#include "platform/services/pasteboard.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/image_view.h"
#include "platform/ui/renderer.h"
#include "platform/ui/text_boundary.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "tests/support/test_driver.h"
#include "tests/ui/render_support.h"

namespace kest::test {

class TextViewModel : public UiModelTest {
protected:
    void SetUp() override {
        UiModelTest::SetUp();
        window->setBackgroundColor(Color::white());
        area = std::make_shared<TextView>(Rect{10, 100, 300, 120});
        window->addSubview(area);
    }

    // A click into the view at its own point `p`.
    void click(Point p) {
        window->layoutTree();
        window->tap(area->convertPointTo(p, nullptr));
    }

    int run(const std::string& script) {
        TestDriver driver(window);
        const int status = driver.runScript(script);
        EXPECT_EQ(status, HeadlessDriver::kOk) << driver.lastError();
        return status;
    }

    std::shared_ptr<TextView> area;
};

// Each row starts with its text in the view, focused by a click below the
// text (which puts the caret at the end), and "旧\n行" on the pasteboard;
// the script runs through the driver's keys.
struct TextViewKeysCase {
    const char* name;
    const char* start;
    const char* script;
    const char* compose;  // composed by the input method after the script; may be null
    const char* text;     // the view's text at the end
};

const TextViewKeysCase kTextViewKeysCases[] = {
    {"TypingGoesInAtTheCaret", "", "type 末班车\nkey home\ntype 2路\nkey end\nkey left\ntype 的", nullptr,
     "2路末班的车"},
    {"HomeAndEndStayOnTheLine", "甲乙\n丙丁", "key home\ntype A\nkey end\ntype B", nullptr, "甲乙\nA丙丁B"},
    {"UpGoesToTheSameColumn", "甲乙丙丁\n戊己", "key up\ntype X", nullptr, "甲乙X丙丁\n戊己"},
    {"UpAndDownKeepTheirColumnOverAShortLine", "甲乙丙丁\n戊\n己庚辛壬", "key up\nkey up\ntype X", nullptr,
     "甲乙丙丁X\n戊\n己庚辛壬"},
    {"DownComesBackToTheColumn", "甲乙丙丁\n戊\n己庚辛壬", "key up\nkey up\nkey down\nkey down\ntype X", nullptr,
     "甲乙丙丁\n戊\n己庚辛壬X"},
    {"UpOnTheFirstLineGoesToTheStart", "甲乙\n丙", "key up\nkey up\ntype X", nullptr, "X甲乙\n丙"},
    {"DownOnTheLastLineGoesToTheEnd", "甲乙\n丙丁", "key up\nkey home\nkey down\nkey down\ntype X", nullptr,
     "甲乙\n丙丁X"},
    {"LeftAndRightCrossALineBreak", "甲\n乙", "key home\nkey left\ntype X\nkey right\ntype Y", nullptr, "甲X\nY乙"},
    {"BackspaceTakesTheCharacterBeforeTheCaret", "甲乙丙", "key left\nkey backspace", nullptr, "甲丙"},
    {"BackspaceJoinsLines", "甲\n乙", "key home\nkey backspace", nullptr, "甲乙"},
    {"PasteGoesInAtTheCaretWithItsBreaks", "甲乙", "key left\nkey ctrl+v", nullptr, "甲旧\n行乙"},
    {"AReturnBreaksTheLineAtTheCaret", "甲乙", "key left\nkey return", nullptr, "甲\n乙"},
    {"CompositionGoesInAtTheCaret", "甲乙", "key left", "丙", "甲丙乙"},
    {"UpLeavesTheSelectionAtItsStart", "甲乙\n丙", "key ctrl+a\nkey up\ntype X", nullptr, "X甲乙\n丙"},
    {"DownLeavesTheSelectionAtItsEnd", "甲乙\n丙", "key ctrl+a\nkey home\nkey ctrl+a\nkey down\ntype X", nullptr,
     "甲乙\n丙X"},
    {"TypingReplacesTheSelection", "甲乙\n丙", "key ctrl+a\ntype 丁", nullptr, "丁"},
};

void PrintTo(const TextViewKeysCase& c, std::ostream* os) { *os << c.name; }

class TextViewKeys : public TextViewModel, public ::testing::WithParamInterface<TextViewKeysCase> {};

TEST_P(TextViewKeys, ActAtTheCaret) {
    const TextViewKeysCase& c = GetParam();
    area->setText(c.start);
    Pasteboard::general().setString("旧\n行");
    click(Point{150, 110});
    ASSERT_TRUE(area->isFirstResponder());
    ASSERT_EQ(area->caretPosition(), utf16Length(c.start)) << "a click below the text puts the caret at its end";
    ASSERT_EQ(run(c.script), HeadlessDriver::kOk);
    if (c.compose) {
        ASSERT_TRUE(window->composeMarkedText(c.compose));
        EXPECT_TRUE(area->hasMarkedText());
        ASSERT_TRUE(window->commitMarkedText());
    }
    EXPECT_EQ(area->text(), c.text);
    EXPECT_FALSE(area->hasMarkedText());
}

INSTANTIATE_TEST_SUITE_P(Keys, TextViewKeys, ::testing::ValuesIn(kTextViewKeysCases),
                         [](const ::testing::TestParamInfo<TextViewKeysCase>& info) {
                             return std::string(info.param.name);
                         });

// The delegate is asked about each change with the range at the caret, and a
// refusal leaves text and caret as they were.
TEST_F(TextViewModel, TheDelegateSeesTheRangeAtTheCaret) {
    struct Recorder : TextViewDelegate {
        std::vector<std::string> log;
        bool allow = true;
        bool textViewShouldChangeText(TextView&, TextRange r, const std::string& s) override {
            log.push_back(std::to_string(r.location) + "," + std::to_string(r.length) + " '" + s + "'");
            return allow;
        }
    } rec;
    area->setTextViewDelegate(&rec);
    area->setText("甲乙丙");
    click(Point{150, 110});
    run("key left\nkey left\ntype 丁\nkey backspace\nkey right\nkey backspace");
    EXPECT_EQ(rec.log, (std::vector<std::string>{"1,0 '丁'", "1,1 ''", "1,1 ''"}));
    EXPECT_EQ(area->text(), "甲丙");
    rec.allow = false;
    run("type 戊");
    EXPECT_EQ(area->text(), "甲丙");
    EXPECT_EQ(area->caretPosition(), 1u);
    area->setTextViewDelegate(nullptr);
}

// A click puts the caret on the character boundary nearest to it, on the
// line under it; to the right of a line's end, at that end.
TEST_F(TextViewModel, AClickPlacesTheCaretUnderIt) {
    area->setText("甲乙丙丁\n戊己");
    click(Point{150, 110});
    window->layoutTree();
    ASSERT_TRUE(area->isFirstResponder());
    // The caret's place at each boundary of each line, then a click a little
    // to either side of it comes back to that boundary.
    struct Spot {
        std::size_t position;
        Rect caret;
    };
    std::vector<Spot> spots;
    for (std::size_t position : {0u, 1u, 2u, 4u, 5u, 6u, 7u}) {
        area->setCaretPosition(position);
        spots.push_back(Spot{position, area->caretRect()});
    }
    EXPECT_LT(spots[0].caret.maxY(), spots[4].caret.minY() + 1) << "the second line is below the first";
    for (const Spot& spot : spots) {
        for (double dx : {-3.0, 3.0}) {
            if (spot.position == 0 && dx < 0) continue;
            area->setCaretPosition(spot.position == 0 ? 7 : 0);
            click(Point{spot.caret.minX() + dx, spot.caret.midY()});
            EXPECT_EQ(area->caretPosition(), spot.position) << "a click " << dx << " from boundary " << spot.position;
        }
    }
    area->setCaretPosition(0);
    click(Point{280, spots[0].caret.midY()});
    EXPECT_EQ(area->caretPosition(), 4u) << "right of the first line: its end, before the break";
    run("type X");
    EXPECT_EQ(area->text(), "甲乙丙丁X\n戊己");
}

// A text that wraps: Home and End go to the ends of the line as shown, End
// of a wrapped line shows the caret at that line's end, and Up and Down move
// one shown line.
TEST_F(TextViewModel, HomeEndUpAndDownFollowTheWrappedLines) {
    const std::string line = "一二三四五六七八九十";
    area->setText(line + line + line + line);
    click(Point{150, 110});
    window->layoutTree();
    const Rect last = area->caretRect();
    run("key home");
    const std::size_t lastStart = area->caretPosition();
    ASSERT_GT(lastStart, 0u) << "the text wraps";
    EXPECT_NEAR(area->caretRect().minY(), last.minY(), 0.5) << "home stays on the shown line";
    run("key up");
    const Rect above = area->caretRect();
    EXPECT_LT(above.minY(), last.minY() - 5);
    EXPECT_LT(area->caretPosition(), lastStart);
    run("key end");
    EXPECT_EQ(area->caretPosition(), lastStart) << "the end of a wrapped line is where the next begins";
    EXPECT_NEAR(area->caretRect().minY(), above.minY(), 0.5) << "but the caret shows at the end of the line";
    EXPECT_GT(area->caretRect().minX(), 200);
    run("key down");
    EXPECT_NEAR(area->caretRect().minY(), last.minY(), 0.5);
    EXPECT_EQ(area->caretPosition(), utf16Length(area->text())) << "the last line is shorter: its end";
    run("key up\nkey home");
    const std::size_t aboveStart = area->caretPosition();
    EXPECT_LT(aboveStart, lastStart);
    run("key up\nkey home");
    const std::size_t twoAboveStart = area->caretPosition();
    EXPECT_LT(twoAboveStart, aboveStart);
    EXPECT_NEAR(area->caretRect().minY(), above.minY() - (last.minY() - above.minY()), 0.5)
        << "two lines up from the last";
    run("type X");
    EXPECT_EQ(utf8ToUtf16(area->text()).find(u'X'), twoAboveStart) << "typed at the start of that line";
}

// The view scrolls to keep the caret in view: typing down past its bottom,
// then Up back to the top, and Down again.
TEST_F(TextViewModel, TheCaretStaysInView) {
    click(Point{150, 60});
    auto expectCaretShown = [&](const std::string& when) {
        window->layoutTree();
        const Rect caret = area->caretRect();
        const Rect shown = area->bounds();
        EXPECT_GE(caret.minY(), shown.minY() - 1e-6) << when;
        EXPECT_LE(caret.maxY(), shown.maxY() + 1e-6) << when;
    };
    for (int i = 1; i <= 12; ++i) {
        run("type 第" + std::to_string(i) + "行\nkey return");
        expectCaretShown("after line " + std::to_string(i));
    }
    EXPECT_GT(area->contentOffset().y, 100) << "scrolled down";
    for (int i = 0; i < 12; ++i) {
        run("key up");
        expectCaretShown("after " + std::to_string(i + 1) + " up");
    }
    EXPECT_EQ(area->caretPosition(), 0u);
    EXPECT_NEAR(area->contentOffset().y, 0, 1e-6);
    run("key down\nkey down\nkey down\nkey down\nkey down\nkey down\nkey down");
    expectCaretShown("after seven down");
}

// The caret is drawn, blue, where caretRect says, and only while editing.
TEST_F(TextViewModel, TheCaretIsDrawnWhileEditing) {
    area->setText("末班车\n2路");
    auto blueIn = [&](const Renderer& r, const Rect& caret) {
        const Rect w = area->convertRectTo(caret, nullptr);
        int n = 0;
        for (int px = int(w.minX() * 2) - 2; px < int(w.maxX() * 2) + 2; ++px) {
            for (int py = int(w.minY() * 2); py < int(w.maxY() * 2); ++py) {
                const unsigned p = r.pixel(px, py);
                const int red = (p >> 16) & 0xff, green = (p >> 8) & 0xff, blue = p & 0xff;
                n += blue > 200 && red < 60 && green < 160;
            }
        }
        return n;
    };
    Renderer atRest(window->bounds().size, 2);
    window->layoutTree();
    atRest.render(*window);
    click(Point{150, 110});
    run("key up\nkey left");
    window->layoutTree();
    const Rect caret = area->caretRect();
    Renderer editing(window->bounds().size, 2);
    editing.render(*window);
    keepArtefact(editing, "text_view_caret_on_the_first_line");
    EXPECT_GT(blueIn(editing, caret), 20) << "the caret shows";
    EXPECT_EQ(blueIn(atRest, caret), 0) << "no caret before editing";
}

// A box of more lines than it shows, all of them selected and scrolled to
// the middle: the selection, the text and the caret run up to the border at
// the top and the bottom and never over it, as a desktop text box clips its
// text within its frame. The border is drawn behind the view (a background
// image, the view's border insets saying where) or by the view itself (its
// border width), and the box lies where its top falls inside a device pixel.
struct TextViewBorderCase {
    const char* name;
    double scale;
    bool own;  // the view's own border, else a box image behind it
};

const TextViewBorderCase kTextViewBorderCases[] = {
    {"ImageBehindAt2", 2, false}, {"ImageBehindAt1_5", 1.5, false}, {"ImageBehindAt1_25", 1.25, false},
    {"OwnBorderAt2", 2, true},    {"OwnBorderAt1_5", 1.5, true},    {"OwnBorderAt1_25", 1.25, true},
};

void PrintTo(const TextViewBorderCase& c, std::ostream* os) { *os << c.name; }

class TextViewBorder : public TextViewModel, public ::testing::WithParamInterface<TextViewBorderCase> {};

TEST_P(TextViewBorder, ScrolledTextStaysInsideIt) {
    const TextViewBorderCase& c = GetParam();
    const double s = c.scale;
    window->setBackgroundColor(Color::grey(0.9));
    const Rect frame{10, 99, 300, 121};
    area->setFrame(frame);
    if (c.own) {
        area->setBorderWidth(1);
        area->setBorderColor(Color::grey(0.5));
    } else {
        auto box = std::make_shared<ImageView>(frame);
        box->setImage(ImageRef::named("bg_input_sl.png").stretchable(5, 5));
        window->insertSubviewBelow(box, area.get());
        area->setBackgroundColor(Color::clear());
        area->setBorderInsets(EdgeInsets{1, 1, 1, 1});
    }
    auto render = [&](const char* state) {
        window->layoutTree();
        auto r = std::make_unique<Renderer>(window->bounds().size, s);
        r->render(*window);
        keepArtefact(*r, std::string("text_view_border_") + c.name + "_" + state);
        return r;
    };
    const auto empty = render("empty");
    // The box's pixels (its frame rounded out), and from each side inward
    // the rows or columns up to the box's white inside: the border.
    const int x0 = int(std::floor(frame.minX() * s)), x1 = int(std::ceil(frame.maxX() * s));
    const int y0 = int(std::floor(frame.minY() * s)), y1 = int(std::ceil(frame.maxY() * s));
    const int midX = (x0 + x1) / 2, midY = (y0 + y1) / 2;
    const unsigned white = 0xffffffffu;
    int top = y0, bottom = y1 - 1, left = x0, right = x1 - 1;
    while (top < midY && empty->pixel(midX, top) != white) ++top;
    while (bottom > midY && empty->pixel(midX, bottom) != white) --bottom;
    while (left < midX && empty->pixel(left, midY) != white) ++left;
    while (right > midX && empty->pixel(right, midY) != white) --right;
    for (int thickness : {top - y0, y1 - 1 - bottom, left - x0, x1 - 1 - right}) {
        ASSERT_GE(thickness, 1) << "no border found";
        ASSERT_LE(thickness, 4) << "no white inside found";
    }

    std::string text = "第1行";
    for (int n = 2; n <= 12; ++n) text += "\n第" + std::to_string(n) + "行";
    area->setText(text);
    click(Point{150, 60});
    run("key ctrl+a");
    ASSERT_TRUE(area->hasSelectedText());
    window->layoutTree();
    area->setContentOffset(Point{0, 60.3});
    const auto selected = render("selected");

    int changedOnBorder = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (y < top || y > bottom || x < left || x > right)
                changedOnBorder += selected->pixel(x, y) != empty->pixel(x, y);
    EXPECT_EQ(changedOnBorder, 0);
    // Inside, the selection comes within a pixel of the border, top and bottom.
    const int selectionX = int((frame.minX() + 12) * s);
    EXPECT_TRUE(selected->pixel(selectionX, top) != white || selected->pixel(selectionX, top + 1) != white);
    EXPECT_TRUE(selected->pixel(selectionX, bottom) != white || selected->pixel(selectionX, bottom - 1) != white);
}

INSTANTIATE_TEST_SUITE_P(Boxes, TextViewBorder, ::testing::ValuesIn(kTextViewBorderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A one-line field has no line above or below: Up and Down leave its caret
// where it is, and the driver says why it stopped.
TEST_F(TextViewModel, UpAndDownInAOneLineFieldStopTheScriptWithTheReason) {
    auto field = std::make_shared<TextField>(Rect{10, 300, 300, 40});
    window->addSubview(field);
    field->setText("人民广场");
    window->tap(field->convertPointTo(Point{299, 20}, nullptr));
    ASSERT_TRUE(run("key left") == HeadlessDriver::kOk);
    for (const char* key : {"key up", "key down"}) {
        TestDriver driver(window);
        EXPECT_EQ(driver.runScript(key), HeadlessDriver::kCommandFailed) << key;
        EXPECT_NE(driver.lastError().find("no line to move to"), std::string::npos) << driver.lastError();
        EXPECT_EQ(field->caretPosition(), 3u) << key;
    }
}

// ---- whole characters -----------------------------------------------------------

// Each row runs in a one-line field and in a text view, focused with the
// caret at the end of `start`.
struct CharacterCase {
    const char* name;
    const char* start;
    const char* script;
    const char* text;
};

const CharacterCase kCharacterCases[] = {
    {"LeftStepsOverAFlag", "a\U0001F1E8\U0001F1F3b", "key left\nkey left\ntype X", "aX\U0001F1E8\U0001F1F3b"},
    {"RightStepsOverAFlag", "a\U0001F1E8\U0001F1F3b", "key home\nkey right\nkey right\ntype X",
     "a\U0001F1E8\U0001F1F3Xb"},
    {"BackspaceTakesASkinTonedEmoji", "a\U0001F44D\U0001F3FD", "key backspace\ntype b", "ab"},
    {"LeftStepsOverACombiningAccent", "ae\u0301b", "key left\nkey left\ntype X", "aXe\u0301b"},
    {"BackspaceTakesALetterWithItsAccent", "ae\u0301", "key backspace", "a"},
    {"LeftStepsOverAnEmojiWithItsSelector", "a\u2764\uFE0Fb", "key left\nkey left\ntype X", "aX\u2764\uFE0Fb"},
    {"BackspaceTakesAnEmojiWithItsSelector", "a\u2764\uFE0F", "key backspace", "a"},
    {"BackspaceTakesAFamily", "a\U0001F468\u200D\U0001F469\u200D\U0001F467", "key backspace", "a"},
    {"AHanCharacterIsOneStep", "人民广场", "key left\nkey left\ntype X", "人民X广场"},
};

void PrintTo(const CharacterCase& c, std::ostream* os) { *os << c.name; }

class WholeCharacters : public TextViewModel, public ::testing::WithParamInterface<CharacterCase> {};

TEST_P(WholeCharacters, InAFieldAndATextView) {
    const CharacterCase& c = GetParam();
    auto field = std::make_shared<TextField>(Rect{10, 300, 300, 40});
    window->addSubview(field);
    field->setText(c.start);
    window->tap(field->convertPointTo(Point{299, 20}, nullptr));
    ASSERT_TRUE(field->isEditing());
    ASSERT_EQ(run(c.script), HeadlessDriver::kOk);
    EXPECT_EQ(field->text(), c.text) << "the field";

    area->setText(c.start);
    click(Point{150, 110});
    ASSERT_TRUE(area->isFirstResponder());
    ASSERT_EQ(run(c.script), HeadlessDriver::kOk);
    EXPECT_EQ(area->text(), c.text) << "the text view";
}

INSTANTIATE_TEST_SUITE_P(Sequences, WholeCharacters, ::testing::ValuesIn(kCharacterCases),
                         [](const ::testing::TestParamInfo<CharacterCase>& info) {
                             return std::string(info.param.name);
                         });

// Backspace during a composition takes its last whole character, in both.
TEST_F(TextViewModel, BackspaceInACompositionTakesAWholeCharacter) {
    auto field = std::make_shared<TextField>(Rect{10, 300, 300, 40});
    window->addSubview(field);
    window->tap(field->convertPointTo(Point{150, 20}, nullptr));
    ASSERT_TRUE(window->composeMarkedText("a\U0001F44D\U0001F3FD"));
    ASSERT_TRUE(window->pressBackspace());
    EXPECT_EQ(field->markedText(), "a") << "the field";

    click(Point{150, 110});
    ASSERT_TRUE(area->isFirstResponder());
    ASSERT_TRUE(window->composeMarkedText("e\u0301\u2764\uFE0F"));
    ASSERT_TRUE(window->pressBackspace());
    EXPECT_EQ(area->markedText(), "e\u0301") << "the text view";
}

// Bytes that are no UTF-8, however they come in (set, typed, pasted or
// composed), become U+FFFD in both inputs, one for each byte that starts no
// whole character (as the rest of the app counts them), and the text view's
// caret stands after the text as it does for the mended text.
TEST_F(TextViewModel, BytesThatAreNoUtf8ComeInAsReplacementCharacters) {
    const std::string bad = "a\xff\xfe"
                            "b\xe4\xb8"
                            "c";  // two stray bytes, then a truncated 中
    const std::string mended = "a\uFFFD\uFFFDb\uFFFD\uFFFDc";
    ASSERT_EQ(validUtf8(bad), mended);
    auto field = std::make_shared<TextField>(Rect{10, 300, 300, 40});
    window->addSubview(field);
    window->layoutTree();
    struct Way {
        const char* name;
        std::function<void()> enter;  // into whichever input is focused
    };
    const Way ways[] = {
        {"typed", [&] { window->typeText(bad); }},
        {"pasted",
         [&] {
             Pasteboard::general().setString(bad);
             window->paste();
         }},
        {"composed, then committed",
         [&] {
             window->composeMarkedText(bad);
             window->commitMarkedText();
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        field->setText("");
        window->tap(field->convertPointTo(Point{150, 20}, nullptr));
        ASSERT_TRUE(field->isEditing());
        way.enter();
        EXPECT_EQ(field->text(), mended) << "the field";
        field->resignFirstResponder();

        area->setText("");
        click(Point{150, 110});
        ASSERT_TRUE(area->isFirstResponder());
        way.enter();
        EXPECT_EQ(area->text(), mended) << "the text view";
        area->resignFirstResponder();
    }

    field->setText(bad);
    EXPECT_EQ(field->text(), mended);
    field->setPlaceholder(bad);
    EXPECT_EQ(field->placeholder(), mended);
    area->setText(mended);
    window->layoutTree();
    const Rect expected = area->caretRect();
    area->setText(bad);
    EXPECT_EQ(area->text(), mended);
    window->layoutTree();
    const Rect caret = area->caretRect();
    EXPECT_EQ(caret.minX(), expected.minX());
    EXPECT_EQ(caret.minY(), expected.minY());
    EXPECT_LT(caret.maxX(), area->bounds().width());
}

// A click anywhere over a text of clusters lands on a boundary, in both.
TEST_F(TextViewModel, AClickNeverLandsInsideACharacter) {
    const std::string text = "a\U0001F1E8\U0001F1F3e\u0301\U0001F44D\U0001F3FDb";
    const std::vector<std::size_t> boundaries = characterBoundaries(utf8ToUtf16(text));
    ASSERT_EQ(boundaries, (std::vector<std::size_t>{0, 1, 5, 7, 11, 12}));
    auto field = std::make_shared<TextField>(Rect{10, 300, 300, 40});
    window->addSubview(field);
    field->setText(text);
    area->setText(text);
    window->layoutTree();
    for (double x = 1; x < 120; x += 1.5) {
        window->tap(field->convertPointTo(Point{x, 20}, nullptr));
        EXPECT_NE(std::find(boundaries.begin(), boundaries.end(), field->caretPosition()), boundaries.end())
            << "the field, x " << x;
        click(Point{x, 18});
        EXPECT_NE(std::find(boundaries.begin(), boundaries.end(), area->caretPosition()), boundaries.end())
            << "the text view, x " << x;
    }
}

}  // namespace kest::test
