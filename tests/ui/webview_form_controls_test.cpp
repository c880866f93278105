// A page's form controls do what they show, as in a browser: a reset button
// puts its form back, maxlength bounds typing and pasting, `required` stops
// the form with a notice by the control, Return sends a form only where one
// field takes text, and a tap on a disabled control ends editing. Each page
// is a form posting to /s with a submit button "Go" first; the server
// records what is sent.
#include <gtest/gtest.h>

#include <string>

#include "platform/services/pasteboard.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "tests/ui/webview_form_page.h"

namespace kest::form_controls {
namespace {

class WebFormControlsTest : public WebFormPageTest {
protected:
    // Types `text` one character (code point) at a time, as keys are typed.
    void typeKeys(const std::string& text) {
        for (std::size_t i = 0; i < text.size();) {
            std::size_t next = i + 1;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
            run("type " + text.substr(i, next - i));
            i = next;
        }
    }
    // The body of the one post the form sent, after `action`; "(nothing)"
    // when nothing was sent.
    std::string sentAfter(const std::string& action) {
        run(action);
        if (recorder_.events.empty()) return "(nothing)";
        waitForLoad();
        const auto posts = server_.requestsTo("/s");
        if (posts.size() != 1) return "posts: " + std::to_string(posts.size());
        return posts[0].body;
    }
};

// Reset, from an <input> or a <button>, puts back the text, the ticks and
// the options the page gave, in its own form only.
TEST_F(WebFormControlsTest, ResetPutsTheFormBackAsThePageGaveIt) {
    const std::string fields = R"(<input name="t" value="init"><input type="checkbox" name="c">)"
                               R"(<input type="checkbox" name="k" checked>)"
                               R"(<select name="l"><option>a</option><option selected>b</option></select>)"
                               R"(<textarea name="a">x</textarea>)";
    // Types into both texts, flips both boxes and moves the select on.
    auto change = [&] {
        tapField("t");
        run("type XX");
        tapField("a");
        run("type YY");
        tapField("c");
        tapField("k");
        tapField("l");
    };
    open(fields);
    change();
    EXPECT_EQ(sentAfter("tap-text Go"), "go=Go&t=initXX&c=on&l=a&a=xYY") << "the controls did not change";
    for (const char* reset : {R"(<input type="reset" name="r">)", R"(<button type="reset" name="r">R</button>)"}) {
        SCOPED_TRACE(reset);
        open(fields + reset + R"(</form><form><input name="t2" value="other">)");
        tapField("t2");
        run("type Z");
        change();
        tapField("r");
        EXPECT_EQ(dynamic_cast<TextField*>(view_->viewForField("t"))->text(), "init");
        EXPECT_EQ(dynamic_cast<TextField*>(view_->viewForField("t2"))->text(), "otherZ") << "another form was reset";
        EXPECT_EQ(view_->viewForField("l")->visibleText(), "b");
        EXPECT_EQ(sentAfter("tap-text Go"), "go=Go&t=init&k=on&l=b&a=x");
    }
}

// maxlength counts UTF-16 code units, as the HTML standard does: typing
// stops at it, a paste is cut there on a whole character (an emoji of two
// units, a letter with its accent), and a longer value the page gave is
// kept, while nothing more goes in.
struct MaxLengthCase {
    const char* name;
    const char* field;  // named "m"
    // Typed key by key, or pasted where it starts with "paste ", over the
    // whole text selected first where it starts with "select ".
    const char* typed;
    const char* sent;
};
const MaxLengthCase kMaxLengthCases[] = {
    {"typed", R"(<input name="m" maxlength="3">)", "abcdef", "go=Go&m=abc"},
    {"pasted emoji", R"(<input name="m" maxlength="3">)", "paste ab😀cd", "go=Go&m=ab"},
    {"pasted accent", R"(<input name="m" maxlength="3">)", "paste abe\xCC\x81x", "go=Go&m=ab"},
    {"pasted whole", R"(<input name="m" maxlength=" +4">)", "paste ab😀cd", "go=Go&m=ab%F0%9F%98%80"},
    {"text area", R"(<textarea name="m" maxlength="4"></textarea>)", "一二三四五",
     "go=Go&m=%E4%B8%80%E4%BA%8C%E4%B8%89%E5%9B%9B"},
    {"pasted into text area", R"(<textarea name="m" maxlength="2"></textarea>)", "paste 一二三",
     "go=Go&m=%E4%B8%80%E4%BA%8C"},
    {"longer value", R"(<input name="m" maxlength="2" value="abcd">)", "x", "go=Go&m=abcd"},
    {"no bound", R"(<input name="m" maxlength="-1">)", "abcdef", "go=Go&m=abcdef"},
    {"pasted over the selection", R"(<input name="m" maxlength="3" value="abcd">)", "select paste xyz12",
     "go=Go&m=xyz"},
};

TEST_F(WebFormControlsTest, MaxLengthBoundsTypingAndPasting) {
    for (const MaxLengthCase& c : kMaxLengthCases) {
        SCOPED_TRACE(c.name);
        open(c.field);
        tapField("m");
        std::string typed = c.typed;
        if (typed.rfind("select ", 0) == 0) {
            run("key ctrl+a");
            typed = typed.substr(7);
        }
        if (typed.rfind("paste ", 0) == 0) {
            Pasteboard::general().setString(typed.substr(6));
            run("key ctrl+v");
        } else {
            typeKeys(typed);
        }
        EXPECT_EQ(sentAfter("tap-text Go"), c.sent);
    }
}

// A required control left empty stops the form: nothing is sent, the
// control is focused (a field) and a notice under it says why, until the
// next tap or typing.
struct RequiredCase {
    const char* name;
    const char* fields;  // the required control is named "r"
    const char* message;
    bool focused;  // the control takes focus (a text field or area)
};
const RequiredCase kRequiredCases[] = {
    {"text field", R"(<input name="a" value="1"><input name="r" required>)", "请填写此字段。", true},
    {"password", R"(<input type="password" name="r" required>)", "请填写此字段。", true},
    {"text area", R"(<textarea name="r" required></textarea>)", "请填写此字段。", true},
    {"check box", R"(<input type="checkbox" name="r" required>)", "如果您要继续，请勾选此框。", false},
    {"radio group",
     R"(<input type="radio" name="q" value="1"><input type="radio" name="q" value="2" required>)"
     R"(<input type="radio" name="r" value="3" required>)",
     "请选择其中一个选项。", false},
    {"select", R"(<select name="r" required><option value="">请选择</option><option>北京</option></select>)",
     "请选择列表中的某一项。", false},
};

TEST_F(WebFormControlsTest, ARequiredControlLeftEmptyStopsTheForm) {
    for (const RequiredCase& c : kRequiredCases) {
        SCOPED_TRACE(c.name);
        open(c.fields);
        EXPECT_EQ(sentAfter("tap-text Go"), "(nothing)");
        EXPECT_TRUE(server_.requestsTo("/s").empty());
        ASSERT_TRUE(view_->validationNotice());
        run("expect-text " + std::string(c.message));
        View* field = view_->viewForField(c.name == std::string("radio group") ? "q" : "r");
        ASSERT_TRUE(field);
        // The notice stands under the control that stopped the form.
        const Rect notice = view_->validationNotice()->frame();
        EXPECT_NEAR(notice.minY(), field->frame().maxY() + 4, 1.0);
        EXPECT_EQ(field->isFirstResponder(), c.focused);
        if (c.name == std::string("text field")) shot("webview_required_notice");
        // A tap elsewhere takes it away.
        run("tap 300 500");
        EXPECT_FALSE(view_->validationNotice());
        run("expect-text Go");
        EXPECT_NE(driver_->run("expect-text " + std::string(c.message)), HeadlessDriver::kOk);
    }
}

// A required control the page does not show stops its form all the same,
// with no notice, as in Chromium.
TEST_F(WebFormControlsTest, AHiddenRequiredControlStopsTheFormWithoutANotice) {
    open(R"(<input name="a"><input name="r" required style="display:none">)");
    tapField("a");
    EXPECT_EQ(sentAfter("tap-text Go"), "(nothing)");
    EXPECT_FALSE(view_->validationNotice());
    EXPECT_FALSE(view_->viewForField("a")->isFirstResponder());
}

// Typing in the field takes the notice away; once filled, the form goes.
TEST_F(WebFormControlsTest, TypingTakesTheNoticeAwayAndAFilledFormIsSent) {
    for (const char* field : {R"(<input name="r" required>)", R"(<textarea name="r" required></textarea>)"}) {
        SCOPED_TRACE(field);
        open(field);
        EXPECT_EQ(sentAfter("tap-text Go"), "(nothing)");
        ASSERT_TRUE(view_->validationNotice());
        run("type 张");
        EXPECT_FALSE(view_->validationNotice());
        EXPECT_EQ(sentAfter("tap-text Go"), "go=Go&r=%E5%BC%A0");
    }
}

// novalidate on the form and formnovalidate on the button that sends it
// skip the check; disabled and readonly controls are not checked; Return
// in a field checks as the button it presses does.
struct UncheckedCase {
    const char* name;
    const char* formAttributes;
    const char* fields;
    const char* action;
    const char* sent;
};
const UncheckedCase kUncheckedCases[] = {
    {"novalidate", R"( novalidate)", R"(<input name="r" required>)", "tap-text Go", "go=Go&r="},
    {"formnovalidate", "", R"(<input name="r" required><input type="submit" name="g2" value="Skip" formnovalidate>)",
     "tap-text Skip", "r=&g2=Skip"},
    {"disabled and readonly", "", R"(<input name="d" required disabled><input name="o" required readonly>)",
     "tap-text Go", "go=Go&o="},
    {"range", "", R"(<input type="range" name="g" value="5" required>)", "tap-text Go", "go=Go&g=5"},
    {"chosen", "",
     R"(<input type="checkbox" name="c" required checked><select name="l" required>)"
     R"(<option value="">-</option><option value="1" selected>1</option></select>)",
     "tap-text Go", "go=Go&c=on&l=1"},
};

TEST_F(WebFormControlsTest, SomeFormsAndControlsAreNotChecked) {
    for (const UncheckedCase& c : kUncheckedCases) {
        SCOPED_TRACE(c.name);
        open(c.fields, c.formAttributes);
        EXPECT_EQ(sentAfter(c.action), c.sent);
        EXPECT_FALSE(view_->validationNotice());
    }
}

// Return in a field of a form without a submit button sends it only where
// no other field takes text: a range or colour field, which the web view
// shows as a text field, does not count; an unknown type is text.
struct ImplicitCase {
    const char* other;
    const char* sent;
};
const ImplicitCase kImplicitCases[] = {
    {R"(<input type="range" name="o" value="7">)", "t=abc&o=7"},
    {R"(<input type="color" name="o" value="#ff0000">)", "t=abc&o=%23ff0000"},
    {R"(<input type="checkbox" name="o" checked>)", "t=abc&o=on"},
    {R"(<textarea name="o">x</textarea>)", "t=abc&o=x"},
    {R"(<input type="email" name="o">)", "(nothing)"},
    {R"(<input type="number" name="o">)", "(nothing)"},
    {R"(<input type="bogus" name="o">)", "(nothing)"},
};

TEST_F(WebFormControlsTest, ReturnSendsAFormWithOneTextField) {
    for (const ImplicitCase& c : kImplicitCases) {
        SCOPED_TRACE(c.other);
        openPage(std::string(R"(<form action="/s" method="post"><input name="t">)") + c.other + "</form>");
        tapField("t");
        typeKeys("abc");
        EXPECT_EQ(sentAfter("key return"), c.sent);
    }
}

// A tap on a disabled control of any kind ends editing: keys typed after it
// go nowhere, not into the field focused before.
TEST_F(WebFormControlsTest, ATapOnADisabledControlLeavesNoFieldFocused) {
    for (const char* disabled :
         {R"(<input name="x" disabled>)", R"(<textarea name="x" disabled></textarea>)",
          R"(<input type="checkbox" name="x" disabled>)", R"(<select name="x" disabled><option>1</option></select>)",
          R"(<button name="x" disabled>B</button>)", R"(<fieldset disabled><input name="x"></fieldset>)"}) {
        SCOPED_TRACE(disabled);
        open(std::string(R"(<input name="a">)") + disabled);
        tapField("a");
        run("type 1");
        tapField("x");
        EXPECT_FALSE(view_->viewForField("a")->isFirstResponder());
        EXPECT_NE(driver_->run("type 2"), HeadlessDriver::kOk);
        EXPECT_EQ(dynamic_cast<TextField*>(view_->viewForField("a"))->text(), "1");
    }
}

}  // namespace
}  // namespace kest::form_controls
