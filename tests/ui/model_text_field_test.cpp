/*
 * Tests text fields and text views in a model window. The areas covered are delegate calls over an
 * editing session, selection by keys, line breaks in a one-line field, and horizontal scrolling of
 * long text. TextFieldRecorder logs each delegate call as a string, and can refuse to begin,
 * refuse to end, or refuse a change that would go past maxLength. The TextFieldModel fixture gives
 * it a field whose EditingChanged target records the text after every change. Two tables of cases
 * run as parameterised suites named after each case. TextFieldScrolling checks caret geometry and
 * rendered pixels as text grows past a narrow field.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "platform/foundation/text_util.h"
#include "platform/services/pasteboard.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/renderer.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/text_view.h"
#include "tests/ui/render_support.h"
#include "tests/support/test_driver.h"

namespace kest::test {

namespace {
class TextFieldRecorder : public TextFieldDelegate {
public:
    // Each call is logged by name, and changes as "change location,length 'text'", so order and
    // ranges can be compared as a whole vector.
    std::vector<std::string> log;
    bool allowBegin = true;
    bool allowEnd = true;
    std::size_t maxLength = 100;
    bool textFieldShouldBeginEditing(TextField&) override {
        log.push_back("shouldBegin");
        return allowBegin;
    }
    void textFieldDidBeginEditing(TextField&) override { log.push_back("didBegin"); }
    bool textFieldShouldEndEditing(TextField&) override {
        log.push_back("shouldEnd");
        return allowEnd;
    }
    void textFieldDidEndEditing(TextField&) override { log.push_back("didEnd"); }
    bool textFieldShouldChangeCharacters(TextField& tf, TextRange r, const std::string& s) override {
        log.push_back("change " + std::to_string(r.location) + "," + std::to_string(r.length) + " '" + s + "'");
        // Accepts a change only if the committed length, less the replaced length plus the new
        // length, stays within maxLength. With "12" committed, typing "34" at 2,0 gives 2 - 0 + 2
        // = 4 > 3, so it is refused.
        return utf16Len(tf.committedText()) - r.length + utf16Len(s) <= maxLength;
    }
    bool textFieldShouldClear(TextField&) override {
        log.push_back("shouldClear");
        return true;
    }
    bool textFieldShouldReturn(TextField& tf) override {
        log.push_back("shouldReturn");
        // Resigning here is what ends editing on return, so shouldEnd and didEnd follow
        // shouldReturn in the log.
        tf.resignFirstResponder();
        return true;
    }
    static std::size_t utf16Len(const std::string& s) {
        std::size_t n = 0;
        // Counts each byte that is not of the form 10xxxxxx, that is, one per UTF-8 lead byte.
        // "北京" is six bytes and counts 2.
        for (unsigned char c : s) n += (c & 0xC0) != 0x80;
        return n;
    }
};
}  // namespace

class TextFieldModel : public UiModelTest {
protected:
    void SetUp() override {
        UiModelTest::SetUp();
        field = std::make_shared<TextField>(Rect{10, 100, 300, 40});
        field->setDelegate(&rec);
        // The clear button shows only while editing.
        field->setClearButtonMode(ViewMode::WhileEditing);
        // Records text(), which includes any marked text, once for each change.
        field->addTarget([this] { changes.push_back(field->text()); }, ControlEvent::EditingChanged);
        window->addSubview(field);
    }
    TextFieldRecorder rec;
    std::shared_ptr<TextField> field;
    std::vector<std::string> changes;
};

TEST_F(TextFieldModel, DelegateOrderOverAnEditingSession) {
    tapView(field.get());
    EXPECT_TRUE(field->isFirstResponder());
    EXPECT_TRUE(field->isEditing());
    window->typeText("北");
    window->typeText("京");
    window->pressBackspace();
    window->pressReturn();
    // The backspace after "北京" is one change of range 1,1 with empty text.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"shouldBegin", "didBegin", "change 0,0 '北'", "change 1,0 '京'",
                                                 "change 1,1 ''", "shouldReturn", "shouldEnd", "didEnd"}));
    EXPECT_EQ(field->text(), "北");
    EXPECT_EQ(changes, (std::vector<std::string>{"北", "北京", "北"}));
    EXPECT_FALSE(field->isFirstResponder());
}

TEST_F(TextFieldModel, RefusalsAreHonoured) {
    rec.allowBegin = false;
    tapView(field.get());
    EXPECT_FALSE(field->isFirstResponder());
    rec.allowBegin = true;
    ASSERT_TRUE(field->becomeFirstResponder());
    rec.maxLength = 3;
    window->typeText("12");
    // 2 + 2 > 3, so the text stays at "12" and changes keeps only its first entry.
    window->typeText("34");  // would make 4 characters
    EXPECT_EQ(field->text(), "12");
    EXPECT_EQ(changes.size(), 1u);
    rec.allowEnd = false;
    // allowEnd is false, so the delegate refuses to end editing.
    EXPECT_FALSE(field->resignFirstResponder());
    EXPECT_TRUE(field->isFirstResponder());
    // Forced end of editing wins.
    EXPECT_TRUE(window->endEditing(true));
    EXPECT_FALSE(field->isFirstResponder());
    // The delegate is still told of the end, although it refused.
    EXPECT_EQ(rec.log.back(), "didEnd");
}

TEST_F(TextFieldModel, MarkedTextShowsAndCommits) {
    ASSERT_TRUE(field->becomeFirstResponder());
    window->typeText("去");
    window->composeMarkedText("bei");
    EXPECT_TRUE(field->hasMarkedText());
    // text() shows the marked text after the committed text; committedText() leaves it out.
    EXPECT_EQ(field->text(), "去bei");
    EXPECT_EQ(field->committedText(), "去");
    window->composeMarkedText("北");
    window->commitMarkedText();
    EXPECT_FALSE(field->hasMarkedText());
    EXPECT_EQ(field->text(), "去北");
    // Four changes: the typed character, the marked "bei", the marked text replaced, then the
    // commit.
    EXPECT_EQ(changes, (std::vector<std::string>{"去", "去bei", "去北", "去北"}));
    // should-change was asked for typed and committed text only.
    EXPECT_EQ(std::count_if(rec.log.begin(), rec.log.end(), [](auto& l) { return l.rfind("change", 0) == 0; }), 2);
}

TEST_F(TextFieldModel, ClearButtonShowsWhileEditingWithText) {
    field->setText("天津");
    field->layoutIfNeeded();
    // With WhileEditing, the button stays hidden until the field is editing, text or not.
    EXPECT_TRUE(field->clearButton()->isHidden());
    ASSERT_TRUE(field->becomeFirstResponder());
    field->layoutIfNeeded();
    ASSERT_FALSE(field->clearButton()->isHidden());
    tapView(field->clearButton());
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(rec.log.back(), "shouldClear");
    // Clearing is one change to the empty string.
    EXPECT_EQ(changes, (std::vector<std::string>{""}));
    EXPECT_TRUE(field->isFirstResponder());
}

TEST_F(TextFieldModel, OnlyOneFirstResponderAndTypingWithoutOneFails) {
    auto other = std::make_shared<TextField>(Rect{10, 200, 300, 40});
    window->addSubview(other);
    // typeText reports false while nothing is first responder.
    EXPECT_FALSE(window->typeText("x"));
    ASSERT_TRUE(field->becomeFirstResponder());
    // The second field taking focus ends the first's editing, so rec logs didEnd.
    ASSERT_TRUE(other->becomeFirstResponder());
    EXPECT_FALSE(field->isEditing());
    EXPECT_EQ(rec.log.back(), "didEnd");
    other->removeFromSuperview();
    // Removing the first responder from the window leaves no first responder.
    EXPECT_EQ(View::currentFirstResponder(), nullptr);
    field->setPlaceholder("输入站名");
    // With empty text, the visible text is the placeholder.
    EXPECT_EQ(field->visibleText(), "输入站名");
}

// The delegate closes the field's screen on return: the field is taken out of
// the window and its last outside reference let go while it handles the key.
TEST_F(TextFieldModel, AFieldReleasedByItsReturnHandlerFinishesHandlingTheKey) {
    // Drops the last outside reference while handling return. Through the weak pointer it then
    // records whether the field still exists; the test expects it does until handling ends.
    struct Closer : TextFieldDelegate {
        std::shared_ptr<TextField> owned;
        std::weak_ptr<TextField> watched;
        bool aliveAfterRelease = false;
        bool textFieldShouldReturn(TextField& tf) override {
            tf.resignFirstResponder();
            tf.removeFromSuperview();
            owned.reset();
            aliveAfterRelease = !watched.expired();
            return true;
        }
    } closer;
    auto closing = std::make_shared<TextField>(Rect{10, 200, 300, 40});
    closer.owned = closing;
    closer.watched = closing;
    closing->setDelegate(&closer);
    int exits = 0;
    closing->addTarget([&exits] { ++exits; }, ControlEvent::EditingDidEndOnExit);
    window->addSubview(closing);
    ASSERT_TRUE(closing->becomeFirstResponder());
    // From here, closer.owned and the window's view tree are the only holders of the field.
    closing.reset();

    EXPECT_TRUE(window->pressReturn());
    EXPECT_TRUE(closer.aliveAfterRelease);
    // EditingDidEndOnExit still fires once, after the handler removed and released the field.
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(closer.watched.expired());
    EXPECT_EQ(View::currentFirstResponder(), nullptr);
}

// Ctrl+A selects the whole text of the focused field; the next typed or
// pasted text, composition or backspace replaces it, Ctrl+C copies it. The
// caret keys move where typing goes, and leave a selection at its start or end.
// Each row starts with "人民广场" in the focused field and "旧" on the
// pasteboard, and is driven through the script driver's keys.
struct SelectAllCase {
    // The name is used both for PrintTo and as the instantiated test's name.
    const char* name;
    std::function<void(TextField&, TextFieldRecorder&)> prepare;  // may be empty
    const char* script;
    const char* compose;     // composed by the input method after the script; may be null
    const char* text;        // the field's text at the end
    const char* pasteboard;  // the pasteboard's text at the end
    bool selected;           // the whole text is still selected
};

// Scripts are lines of key, type and "tap x y" commands. "tap 250 120" falls inside the focused
// field (10 to 310 by 100 to 140), and Tab goes to the other field the test adds at y 200. In
// ARefusedReplacement, all four characters are selected and five are typed: 4 - 4 + 5 = 5 > 4, so
// the delegate refuses. The astral-plane row's prepare replaces the text before the script runs.
const SelectAllCase kSelectAllCases[] = {
    {"TypingReplacesTheSelection", nullptr, "key ctrl+a\ntype 外滩", nullptr, "外滩", "旧", false},
    {"BackspaceEmptiesTheField", nullptr, "key ctrl+a\nkey backspace", nullptr, "", "旧", false},
    {"PasteReplacesTheSelection", nullptr, "key ctrl+a\nkey ctrl+v", nullptr, "旧", "旧", false},
    {"CopyTakesTheSelection", nullptr, "key ctrl+a\nkey ctrl+c", nullptr, "人民广场", "人民广场", true},
    {"CopyThenTypeThenPaste", nullptr, "key ctrl+a\nkey ctrl+c\ntype 到\nkey ctrl+v", nullptr, "到人民广场", "人民广场",
     false},
    {"WithoutASelectionCopyTakesNothing", nullptr, "key ctrl+c", nullptr, "人民广场", "旧", false},
    {"WithoutASelectionBackspaceTakesOneCharacter", nullptr, "key backspace", nullptr, "人民广", "旧", false},
    {"ComposingReplacesTheSelection", nullptr, "key ctrl+a", "bei", "bei", "旧", false},
    {"APasswordIsNeverCopied", [](TextField& f, TextFieldRecorder&) { f.setSecureTextEntry(true); },
     "key ctrl+a\nkey ctrl+c", nullptr, "人民广场", "旧", true},
    {"ARefusedReplacementKeepsTextAndSelection", [](TextField&, TextFieldRecorder& r) { r.maxLength = 4; },
     "key ctrl+a\ntype 一二三四五", nullptr, "人民广场", "旧", true},
    {"LeavingTheFieldDropsTheSelection", nullptr, "key ctrl+a\nkey tab\ntap 250 120\ntype 站", nullptr, "人民广场站",
     "旧", false},
    {"TabIntoTheFieldSelectsItsText", nullptr, "key tab\nkey tab\ntype 站", nullptr, "站", "旧", false},
    {"TabSelectionIsCopied", nullptr, "key tab\nkey tab\nkey ctrl+c", nullptr, "人民广场", "人民广场", true},
    {"AClickIntoTheFieldSelectsNothing", nullptr, "key tab\ntap 250 120\ntype 站", nullptr, "人民广场站", "旧", false},
    {"AClickInTheSelectedFieldDropsTheSelection", nullptr, "key ctrl+a\ntap 250 120\ntype 站", nullptr, "人民广场站",
     "旧", false},
    {"LeftAndRightMoveOneCharacter", nullptr, "key left\nkey left\ntype 站\nkey right\ntype 口", nullptr,
     "人民站广口场", "旧", false},
    {"HomeTypesFirstAndEndLast", nullptr, "key home\ntype 到\nkey end\ntype 站", nullptr, "到人民广场站", "旧", false},
    {"LeftAtTheStartAndRightAtTheEndStay", nullptr, "key home\nkey left\ntype 到\nkey end\nkey right\ntype 站", nullptr,
     "到人民广场站", "旧", false},
    {"LeftLeavesTheSelectionAtItsStart", nullptr, "key ctrl+a\nkey left\ntype 到", nullptr, "到人民广场", "旧", false},
    {"RightLeavesTheSelectionAtItsEnd", nullptr, "key ctrl+a\nkey right\ntype 站", nullptr, "人民广场站", "旧", false},
    {"ACharacterOutsideTheBasicPlaneIsOneStep", [](TextField& f, TextFieldRecorder&) { f.setText("a\U0001F68Cb"); },
     "key left\nkey left\ntype X\nkey right\ntype Y", nullptr, "aX\U0001F68CYb", "旧", false},
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const SelectAllCase& c, std::ostream* os) { *os << c.name; }

class TextFieldSelectAll : public TextFieldModel, public ::testing::WithParamInterface<SelectAllCase> {};

TEST_P(TextFieldSelectAll, KeysActOnTheWholeText) {
    const SelectAllCase& c = GetParam();
    auto other = std::make_shared<TextField>(Rect{10, 200, 300, 40});  // where Tab goes
    window->addSubview(other);
    field->setText("人民广场");
    Pasteboard::general().setString("旧");
    // Runs after the text and pasteboard are set, so a case can replace either or set up the
    // delegate.
    if (c.prepare) c.prepare(*field, rec);
    tapView(field.get());
    ASSERT_TRUE(field->isEditing());
    TestDriver driver(window);
    // On failure, the driver's last error is shown with the assertion.
    ASSERT_EQ(driver.runScript(c.script), HeadlessDriver::kOk) << driver.lastError();
    if (c.compose) {
        window->composeMarkedText(c.compose);
        // Composing over a selection removes the selected text at once, before anything is
        // committed.
        EXPECT_EQ(field->committedText(), "") << "the selection went when composing began";
        EXPECT_EQ(field->markedText(), c.compose);
        window->commitMarkedText();
    }
    EXPECT_EQ(field->text(), c.text);
    EXPECT_EQ(Pasteboard::general().string(), c.pasteboard);
    EXPECT_EQ(field->hasSelectedText(), c.selected);
}

// Names come from each case, so they must be unique and usable as gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Keys, TextFieldSelectAll, ::testing::ValuesIn(kSelectAllCases),
                         [](const ::testing::TestParamInfo<SelectAllCase>& info) {
                             return std::string(info.param.name);
                         });

// A replacement over the selection is one change the delegate is asked about:
// the whole text for the new one.
TEST_F(TextFieldModel, ASelectionIsReplacedInOneChange) {
    field->setText("人民广场");
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(window->selectAll());
    window->typeText("外滩");
    // All four characters selected: a single change from 0 with length 4.
    EXPECT_EQ(rec.log.back(), "change 0,4 '外滩'");
    EXPECT_EQ(changes, (std::vector<std::string>{"外滩"}));
    // Nothing focused: the keys report that nothing took them.
    field->resignFirstResponder();
    // With no first responder, these window calls report that nothing handled them.
    EXPECT_FALSE(window->selectAll());
    EXPECT_FALSE(window->copySelection());
    EXPECT_FALSE(window->paste());
}

// The selection shows as a highlight behind the text, gone once it is replaced.
TEST_F(TextFieldModel, TheSelectionIsDrawnHighlighted) {
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setText("人民广场");
    ASSERT_TRUE(field->becomeFirstResponder());
    window->selectAll();
    window->layoutTree();
    // A scale of 2: pixel indices are twice the window point coordinates, as in the lookups below.
    Renderer selected(window->bounds().size, 2);
    selected.render(*window);
    keepArtefact(selected, "text_field_selected_all");
    // Inside the first character's cell, away from the glyph's strokes: the
    // highlight's colour is somewhere along the text's middle line.
    const Rect box = field->convertRectTo(field->textRect(), nullptr);
    // The highlight colour the test expects, made fully opaque by setting the top byte.
    const unsigned highlight = 0xFF000000u | 0xB3D7FFu;
    auto highlightedPixels = [&](const Renderer& r) {
        int n = 0;
        for (double x = box.minX(); x < box.minX() + 60; x += 0.5)
            if (r.pixel(int(x * 2), int(box.midY() * 2) + 6) == highlight) ++n;
        return n;
    };
    EXPECT_GT(highlightedPixels(selected), 10);
    window->typeText("外");
    window->layoutTree();
    Renderer replaced(window->bounds().size, 2);
    replaced.render(*window);
    keepArtefact(replaced, "text_field_selection_replaced");
    // After typing, no sampled pixel keeps the highlight colour.
    EXPECT_EQ(highlightedPixels(replaced), 0);
}

// A text area takes the same keys.
TEST_F(TextFieldModel, ATextViewSelectsAllAndCopies) {
    auto area = std::make_shared<TextView>(Rect{10, 200, 300, 120});
    window->addSubview(area);
    area->setText("第一行\n第二行");
    ASSERT_TRUE(area->becomeFirstResponder());
    Pasteboard::general().setString("旧");
    TestDriver driver(window);
    ASSERT_EQ(driver.runScript("key ctrl+a\nkey ctrl+c"), HeadlessDriver::kOk) << driver.lastError();
    EXPECT_EQ(Pasteboard::general().string(), "第一行\n第二行");
    EXPECT_TRUE(area->hasSelectedText());
    // Backspace removes the whole selection, so the typed character is all that remains.
    ASSERT_EQ(driver.runScript("key backspace\ntype 新"), HeadlessDriver::kOk) << driver.lastError();
    EXPECT_EQ(area->text(), "新");
    area->resignFirstResponder();
}

// A one-line field takes line breaks as spaces, one for each CR LF, CR or
// LF, however they come in; only the return key alone ends the line. Each
// row starts with "到" in the focused field.
enum class LineBreakEntry { Paste, Type, Compose };

struct LineBreakCase {
    const char* name;
    LineBreakEntry entry;
    const char* input;
    const char* text;  // the field's text at the end
};

// Each CR LF, lone CR or lone LF counts as one break. "甲\r\n\r\n乙\n\r丙" is CR LF twice, then LF
// followed by CR, which are two breaks, so two spaces fall on each side of 乙.
const LineBreakCase kLineBreakCases[] = {
    {"PastedLineFeed", LineBreakEntry::Paste, "演示市7路\n红旗里 - 西山湾南", "到演示市7路 红旗里 - 西山湾南"},
    {"PastedCrLf", LineBreakEntry::Paste, "演示市7路\r\n红旗里 - 西山湾南", "到演示市7路 红旗里 - 西山湾南"},
    {"PastedCarriageReturn", LineBreakEntry::Paste, "演示市7路\r红旗里 - 西山湾南", "到演示市7路 红旗里 - 西山湾南"},
    {"PastedTrailingBreak", LineBreakEntry::Paste, "演示市7路\r\n", "到演示市7路 "},
    {"PastedBreaksInARow", LineBreakEntry::Paste, "甲\r\n\r\n乙\n\r丙", "到甲  乙  丙"},
    {"PastedLoneLineFeed", LineBreakEntry::Paste, "\n", "到 "},
    {"TypedLineFeed", LineBreakEntry::Type, "甲\n乙", "到甲 乙"},
    {"TypedCrLf", LineBreakEntry::Type, "甲\r\n", "到甲 "},
    {"ComposedAndCommitted", LineBreakEntry::Compose, "甲\r\n乙", "到甲 乙"},
};

void PrintTo(const LineBreakCase& c, std::ostream* os) { *os << c.name; }

class TextFieldLineBreaks : public TextFieldModel, public ::testing::WithParamInterface<LineBreakCase> {};

TEST_P(TextFieldLineBreaks, BecomeSpaces) {
    const LineBreakCase& c = GetParam();
    int exits = 0;
    // Counts return-key exits, which no line break may cause.
    field->addTarget([&exits] { ++exits; }, ControlEvent::EditingDidEndOnExit);
    field->setText("到");
    tapView(field.get());
    ASSERT_TRUE(field->isEditing());
    switch (c.entry) {
        case LineBreakEntry::Paste:
            Pasteboard::general().setString(c.input);
            ASSERT_TRUE(window->paste());
            break;
        case LineBreakEntry::Type: ASSERT_TRUE(window->typeText(c.input)); break;
        case LineBreakEntry::Compose:
            ASSERT_TRUE(window->composeMarkedText(c.input));
            // Breaks are already spaces in the marked text, before the commit.
            EXPECT_EQ(field->markedText().find_first_of("\r\n"), std::string::npos) << field->markedText();
            ASSERT_TRUE(window->commitMarkedText());
            break;
    }
    EXPECT_EQ(field->text(), c.text);
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back(), c.text);
    // The caret sits after the last character, counted with the recorder's own length.
    EXPECT_EQ(field->caretPosition(), TextFieldRecorder::utf16Len(c.text)) << "the caret follows the new text";
    EXPECT_TRUE(field->isEditing()) << "no line break acted as the return key";
    EXPECT_EQ(exits, 0);
    EXPECT_EQ(std::count(rec.log.begin(), rec.log.end(), "shouldReturn"), 0);
}

INSTANTIATE_TEST_SUITE_P(Entries, TextFieldLineBreaks, ::testing::ValuesIn(kLineBreakCases),
                         [](const ::testing::TestParamInfo<LineBreakCase>& info) {
                             return std::string(info.param.name);
                         });

// A text area keeps the line breaks pasted into it.
TEST_F(TextFieldModel, ATextViewKeepsPastedLineBreaks) {
    auto area = std::make_shared<TextView>(Rect{10, 200, 300, 120});
    window->addSubview(area);
    ASSERT_TRUE(area->becomeFirstResponder());
    Pasteboard::general().setString("演示市7路\n红旗里 - 西山湾南");
    ASSERT_TRUE(window->paste());
    EXPECT_EQ(area->text(), "演示市7路\n红旗里 - 西山湾南");
    area->resignFirstResponder();
}

// A field narrower than its text, with a transparent view at its right (as
// an icon with see-through parts is): the text scrolls inside textRect(),
// which ends where the right view begins, and keeps the caret in view.
class TextFieldScrolling : public UiModelTest {
protected:
    // A name far wider than the 220-point field.
    static constexpr const char* kLongName = "中山大道南口与新华大道北口交叉口";

    void SetUp() override {
        UiModelTest::SetUp();
        window->setBackgroundColor(Color::white());
        field = std::make_shared<TextField>(Rect{20, 100, 220, 40});
        field->setBorderStyle(TextBorderStyle::RoundedRect);
        pin = std::make_shared<View>(Rect{0, 0, 40, 40});
        // The right view is set to take no touches.
        pin->setUserInteractionEnabled(false);
        field->setRightView(pin);
        field->setRightViewMode(ViewMode::Always);
        window->addSubview(field);
    }

    // The text area in window points.
    Rect box() const { return field->convertRectTo(field->textRect(), nullptr); }

    void expectCaretInView(const std::string& when) {
        // Lays out first, so caretRect reflects the current scroll. The 1e-6 slack absorbs
        // floating-point error.
        window->layoutTree();
        const Rect caret = field->caretRect();
        const Rect text = field->textRect();
        EXPECT_GE(caret.minX(), text.minX() - 1e-6) << when;
        EXPECT_LE(caret.maxX(), text.maxX() + 1e-6) << when;
    }

    // Renders the window; keeps the PNG as `name`.
    std::unique_ptr<Renderer> render(const std::string& name) {
        window->layoutTree();
        auto r = std::make_unique<Renderer>(window->bounds().size, 2);
        r->render(*window);
        keepArtefact(*r, name);
        return r;
    }

    // Pixels of text (dark) or of the caret (blue) in columns [x0, x1) of the
    // field's middle band, window points.
    static int inkIn(const Renderer& r, double x0, double x1, double midY, bool caret) {
        int n = 0;
        for (int px = int(x0 * 2); px < int(x1 * 2); ++px) {
            for (int py = int((midY - 10) * 2); py < int((midY + 10) * 2); ++py) {
                const unsigned p = r.pixel(px, py);
                const int red = (p >> 16) & 0xff, green = (p >> 8) & 0xff, blue = p & 0xff;
                n += caret ? (blue > 200 && red < 60 && green < 160) : (red + green + blue < 300);
            }
        }
        return n;
    }

    std::shared_ptr<TextField> field;
    std::shared_ptr<View> pin;
};

TEST_F(TextFieldScrolling, ThePastedEndShowsBeforeTheRightViewAndHomeShowsTheStart) {
    tapView(field.get());
    // The trailing LF becomes a space, which is why the text later ends in " ".
    Pasteboard::general().setString(std::string(kLongName) + "\n");
    ASSERT_TRUE(window->paste());
    window->layoutTree();
    const Rect text = box();
    const Rect pinArea = pin->convertRectTo(pin->bounds(), nullptr);
    EXPECT_LE(text.maxX(), pinArea.minX()) << "the text ends where the right view begins";
    // The text is at least 1.3 times the box width, so it must scroll.
    ASSERT_GT(TextMetrics::width(field->text(), field->font()), text.width() * 1.3) << "the text overflows the field";
    expectCaretInView("after the paste");

    auto end = render("text_field_scrolled_to_the_end");
    // The last 3 points of the right view are left out of the check; no text may show in the rest.
    EXPECT_EQ(inkIn(*end, pinArea.minX(), pinArea.maxX() - 3, text.midY(), false), 0) << "no text under the right view";
    EXPECT_GT(inkIn(*end, text.maxX() - 6, text.maxX(), text.midY(), true), 20) << "the caret shows at the right";
    EXPECT_GT(inkIn(*end, text.maxX() - 40, text.maxX() - 4, text.midY(), false), 40) << "the end of the text shows";

    field->setCaretPosition(0);
    expectCaretInView("at home");
    // At home, the caret sits within half a point of the text box's left edge.
    EXPECT_NEAR(field->caretRect().minX(), field->textRect().minX(), 0.5) << "home shows the start";
    auto home = render("text_field_scrolled_home");
    EXPECT_GT(inkIn(*home, text.minX(), text.minX() + 3, text.midY(), true), 20) << "the caret shows at the left";
    EXPECT_GT(inkIn(*home, text.minX() + 3, text.minX() + 40, text.midY(), false), 40) << "the start shows";
    EXPECT_EQ(inkIn(*home, pinArea.minX(), pinArea.maxX() - 3, text.midY(), false), 0);
    // Scrolled home, the long text still runs to the box's right edge.
    EXPECT_GT(inkIn(*home, text.maxX() - 30, text.maxX(), text.midY(), false), 20) << "the text runs to the edge";

    // The caret home, typing goes in before the old text.
    window->typeText("到");
    EXPECT_EQ(field->text(), "到" + std::string(kLongName) + " ");
    // One character typed at home puts the caret at position 1.
    EXPECT_EQ(field->caretPosition(), 1u);
    expectCaretInView("after typing at home");
}

TEST_F(TextFieldScrolling, TypingPastTheWidthKeepsTheCaretInView) {
    tapView(field.get());
    const std::u16string name = utf8ToUtf16(kLongName);
    // The name's characters each take one UTF-16 unit, so substr(i, 1) types one character at a
    // time.
    for (std::size_t i = 0; i < name.size(); ++i) {
        window->typeText(utf16ToUtf8(name.substr(i, 1)));
        expectCaretInView("after " + std::to_string(i + 1) + " characters");
    }
    // With the caret at the end, the caret's right edge meets the box's right edge.
    EXPECT_NEAR(field->caretRect().maxX(), field->textRect().maxX(), 0.5) << "the caret at the end shows the end";
    render("text_field_typed_past_the_width");
    // Backspaces from the end bring the text back until it fits again.
    for (std::size_t i = 0; i < name.size(); ++i) {
        window->pressBackspace();
        expectCaretInView("after " + std::to_string(i + 1) + " backspaces");
    }
    // Every one of the name's characters is removed, one backspace each.
    EXPECT_EQ(field->text(), "");
}

// A click places the caret at the character boundary under it, in the text
// as scrolled: here the field shows the end of the text.
TEST_F(TextFieldScrolling, AClickInTheScrolledFieldPlacesTheCaretUnderIt) {
    // Not editing, the field shows the end of the long text.
    field->setText(kLongName);
    window->layoutTree();
    ASSERT_FALSE(field->isEditing());
    const Rect text = box();
    const Font font = field->font();
    // The text ends at the box's right edge, less the caret's room.
    const std::u16string name = utf8ToUtf16(kLongName);
    // The window x of the boundary before character `position`: the box's right edge, less the
    // caret's width and the width of the text from `position` to the end.
    auto boundaryX = [&](std::size_t position) {
        return text.maxX() - field->caretRect().width() - TextMetrics::width(utf16ToUtf8(name.substr(position)), font);
    };
    // Boundaries 7 and later are in view, while boundary 5 is scrolled off the left.
    ASSERT_GT(boundaryX(7), text.minX()) << "the boundaries clicked are in view";
    ASSERT_LT(boundaryX(5), text.minX()) << "the start of the text is scrolled out";
    struct Click {
        std::size_t near;
        double offset;  // from the boundary, points
    } clicks[] = {{12, 3}, {8, -4}, {7, 1}, {14, 0}, {name.size(), 6}};
    for (const Click& click : clicks) {
        window->tap(Point{boundaryX(click.near) + click.offset, text.midY()});
        EXPECT_TRUE(field->isEditing());
        EXPECT_FALSE(field->hasSelectedText());
        EXPECT_EQ(field->caretPosition(), click.near) << "a click " << click.offset << " from boundary " << click.near;
        window->layoutTree();
        // The caret drawn at the boundary shows that the click did not scroll the text.
        EXPECT_NEAR(field->convertRectTo(field->caretRect(), nullptr).minX(), boundaryX(click.near), 0.5)
            << "the text did not move under the click";
    }
    window->typeText("X");
    // The last click left the caret at the end, so X is appended after the whole name.
    EXPECT_EQ(utf8ToUtf16(field->text()).find(u'X'), name.size());
    render("text_field_clicked_in_the_scrolled_text");
}

}  // namespace kest::test
