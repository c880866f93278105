#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
#include "tests/support/loopback_server.h"
#include "tests/ui/webview_fixture.h"

namespace kest {
namespace {

using WebFormTest = WebWindowTest;

TEST_F(WebFormTest, PassportLoginSetsACookieAndEndsOnTheReturnPage) {
    load("/login.html");
    // Labels focus their fields; the driver types into them.
    run("tap-text 用户名");
    run("type 13800138000");
    run("tap-text 密码");
    run("type pa ss&word");
    run("tap-text 记住我");
    auto* user = dynamic_cast<TextField*>(view_->viewForField("user"));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->text(), "13800138000");
    auto* pass = dynamic_cast<TextField*>(view_->viewForField("pass"));
    ASSERT_TRUE(pass);
    EXPECT_TRUE(pass->isSecureTextEntry());
    auto* keep = dynamic_cast<Control*>(view_->viewForField("keep"));
    ASSERT_TRUE(keep);
    EXPECT_TRUE(keep->isSelected());
    shot("webview_login_filled");

    recorder_.reset();
    run("tap-text 登录");
    waitForLoad();
    std::string ok = "/mobile/ok.php?sid=S1&accesstoken=T1&from=qq&userid=42";
    EXPECT_EQ(recorder_.events, (std::vector<std::string>{"should POST /login?from=qq", "start /login?from=qq",
                                                          "should GET " + ok, "finish " + ok}));
    EXPECT_EQ(recorder_.types,
              (std::vector<WebNavigationType>{WebNavigationType::FormSubmitted, WebNavigationType::Other}));
    // The current request holds the final address after the redirect.
    EXPECT_EQ(view_->currentURL(), site_.url(ok));
    EXPECT_EQ(view_->currentRequest().method, "GET");
    auto posts = site_.requestsTo("/login");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body, "user=13800138000&pass=pa+ss%26word&keep=1");
    EXPECT_EQ(posts[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // The session cookie the reply set went along with the return page.
    auto back = site_.requestsTo("/mobile/ok.php");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].header("Cookie"), std::string("session=") + WebSite::kSessionId);
    run("expect-text 登录成功");
    shot("webview_login_return");
}

TEST_F(WebFormTest, GbkFormIsEncodedInThePageCharset) {
    load("/gbk.html");
    run("tap-text 姓名");
    run("type 张三");
    recorder_.reset();
    run("tap-text 提交");
    waitForLoad();
    ASSERT_FALSE(recorder_.types.empty());
    EXPECT_EQ(recorder_.types[0], WebNavigationType::FormSubmitted);
    auto posts = site_.requestsTo("/gbk-form");
    ASSERT_EQ(posts.size(), 1u);
    // 张三 = D5C5 C8FD and 广州 = B9E3 D6DD, 提交 = CCE1 BDBB in GBK.
    EXPECT_EQ(posts[0].body, "who=%D5%C5%C8%FD&city=%B9%E3%D6%DD&go=%CC%E1%BD%BB");
    EXPECT_NE(view_->pageText().find("已收到"), std::string::npos);
}

TEST_F(WebFormTest, GetFormsPutTheFieldsInTheQuery) {
    load("/links.html");
    recorder_.reset();
    run("tap-text 搜索");
    waitForLoad();
    auto searches = site_.requestsTo("/search");
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches[0].method, "GET");
    EXPECT_EQ(searches[0].param("q"), "地铁 1号线");
    EXPECT_EQ(recorder_.events.front(), "should GET /search?q=%E5%9C%B0%E9%93%81+1%E5%8F%B7%E7%BA%BF");
    EXPECT_EQ(recorder_.types.front(), WebNavigationType::FormSubmitted);
}

TEST_F(WebFormTest, ReturnInATextFieldSendsItsForm) {
    load("/login.html");
    run("tap-text 用户名");
    run("type 张");
    recorder_.reset();
    run("key return");
    waitForLoad();
    auto posts = site_.requestsTo("/login");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].body, "user=%E5%BC%A0&pass=");
}

TEST_F(WebFormTest, RadioButtonsSelectsAndTextAreasAreSent) {
    load("/choices.html");
    auto* area = dynamic_cast<TextView*>(view_->viewForField("note"));
    ASSERT_TRUE(area);
    EXPECT_EQ(area->text(), "原有内容");  // the newline after <textarea> is not content
    auto* select = dynamic_cast<Button*>(view_->viewForField("line"));
    ASSERT_TRUE(select);
    EXPECT_EQ(select->visibleText(), "2路");
    run("tap-text 下行");  // the label picks its radio button, the other one goes off
    run("tap-text 2路");   // the select moves on to the next option
    area->setText("换乘");
    shot("webview_choices");
    recorder_.reset();
    run("tap-text 查询线路");
    waitForLoad();
    auto sent = site_.requestsTo("/choose");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(recorder_.events.front(), "should GET /choose?dir=down&line=3&note=%E6%8D%A2%E4%B9%98&act=go");
    EXPECT_EQ(sent[0].param("note"), "换乘");
    EXPECT_EQ(view_->pageText(), "选择已收到");
}

// Forms of the page's own, served by a server that records what is sent.
class WebFormSendsTest : public WebWindowTest {
protected:
    WebFormSendsTest()
        : forms_([this](httplib::Server& s) {
              s.Get(R"(/form/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
                  res.set_content("<html><head><meta charset=\"utf-8\"></head><body>" +
                                      bodies_[std::stoul(req.matches[1].str())] + "</body></html>",
                                  "text/html; charset=utf-8");
              });
              s.Get("/d.do", [](const httplib::Request&, httplib::Response& res) {
                  res.set_content("<p>ok</p>", "text/html; charset=utf-8");
              });
          }) {}

    // Shows a page of `body`.
    void open(const std::string& body) {
        bodies_.push_back(body);
        recorder_.reset();
        view_->loadURL(forms_.url("/form/" + std::to_string(bodies_.size() - 1)));
        waitForLoad();
        window_->layoutTree();
    }
    // Taps the middle of the control for the field `name`.
    void tapField(const std::string& name) {
        View* field = view_->viewForField(name);
        ASSERT_TRUE(field) << name;
        const Rect f = field->frame();
        run("tap " + std::to_string(int(f.midX())) + " " + std::to_string(int(f.midY())));
    }
    // The query of the one request the form sent.
    std::string sent() {
        waitForLoad();
        const auto all = forms_.requestsTo("/d.do");
        if (all.size() != 1) return "requests: " + std::to_string(all.size());
        return recorder_.events.front().substr(std::string("should GET /d.do?").size());
    }

    std::vector<std::string> bodies_;
    LoopbackServer forms_;
};

// A disabled field takes no tap, focus or typing and is not sent; a
// readonly one takes focus but keeps its text.
TEST_F(WebFormSendsTest, DisabledFieldsAreNotSentAndReadonlyOnesKeepTheirText) {
    open(R"(<form action="/d.do"><input name="a" value="x" disabled><input name="b" value="y" readonly>
<input type="submit" name="s" value="go"></form>)");
    tapField("a");
    EXPECT_FALSE(view_->viewForField("a")->isFirstResponder());
    driver_->run("type Q");  // fails: no field takes it
    tapField("b");
    EXPECT_TRUE(view_->viewForField("b")->isFirstResponder());
    run("type R");
    run("key backspace");
    EXPECT_EQ(dynamic_cast<TextField*>(view_->viewForField("a"))->text(), "x");
    EXPECT_EQ(dynamic_cast<TextField*>(view_->viewForField("b"))->text(), "y");
    recorder_.reset();
    run("tap-text go");
    EXPECT_EQ(sent(), "b=y&s=go");
}

// `disabled` on a select, a text area, a check box and a button, and on a
// fieldset for all it holds but its first legend: none of these is sent, a
// disabled button sends nothing when tapped, and a readonly text area keeps
// its text.
TEST_F(WebFormSendsTest, DisabledControlsAndFieldsetsAreNotSent) {
    open(R"(<form action="/d.do">
<select name="sel" disabled><option>1</option></select>
<textarea name="ta" disabled>t</textarea>
<textarea name="tr" readonly>r</textarea>
<input type="checkbox" name="cb" checked disabled>
<button name="bt" value="v" disabled>off</button>
<fieldset disabled><legend><input name="l" value="1"></legend><input name="f" value="2">
<div><input type="radio" name="r" checked></div></fieldset>
<fieldset disabled><legend>x</legend><legend><input name="l2" value="3"></legend></fieldset>
<input type="submit" name="s" value="go"></form>)");
    tapField("tr");
    run("type Z");
    EXPECT_EQ(dynamic_cast<TextView*>(view_->viewForField("tr"))->text(), "r");
    recorder_.reset();
    run("tap-text off");
    EXPECT_TRUE(recorder_.events.empty()) << recorder_.events.front();
    tapField("f");
    EXPECT_FALSE(view_->viewForField("f")->isFirstResponder());
    run("tap-text go");
    EXPECT_EQ(sent(), "tr=r&l=1&s=go");
}

// A tapped button sends its name with its value attribute: a <button>
// without one sends the empty string, an <input> submit button without one
// its own label, as a browser sends them.
struct TappedButtonCase {
    const char* html;
    const char* tap;
    const char* sent;
};
const TappedButtonCase kTappedButtonCases[] = {
    {R"(<button name="n" value="v">Label</button>)", "n", "n=v"},
    {R"(<button name="n">Label</button>)", "n", "n="},
    {R"(<button name="n" value="">Label</button>)", "n", "n="},
    {R"(<input type="submit" name="s" value="go">)", "s", "s=go"},
    {R"(<input type="submit" name="s">)", "s", "s=%E6%8F%90%E4%BA%A4"},
};

TEST_F(WebFormSendsTest, ATappedButtonSendsItsValue) {
    for (const TappedButtonCase& c : kTappedButtonCases) {
        SCOPED_TRACE(c.html);
        open(std::string(R"(<form action="/d.do"><input type="hidden" name="h" value="1">)") + c.html + "</form>");
        forms_.clearRequests();
        recorder_.reset();
        tapField(c.tap);
        EXPECT_EQ(sent(), std::string("h=1&") + c.sent);
    }
}

// Return in a field presses the form's default button, its first submit
// button, and sends nothing where that is disabled; a form without one is
// sent from its only field, not from one of two.
struct ReturnCase {
    const char* name;
    const char* buttons;
    const char* sent;  // empty: nothing is sent
};
const ReturnCase kReturnCases[] = {
    {"image button", R"(<input type="image" name="go" src="/none.png"><input type="submit" name="s" value="x">)",
     "u=abc&go.x=0&go.y=0"},
    {"named submit", R"(<input type="submit" name="s" value="go"><input type="submit" name="t" value="x">)",
     "u=abc&s=go"},
    {"button element", R"(<button name="b" value="1">OK</button>)", "u=abc&b=1"},
    {"disabled default", R"(<input type="submit" name="s" value="go" disabled><input type="submit" name="t">)", ""},
    {"no button, one field", "", "u=abc"},
    {"no button, two fields", R"(<input name="v">)", ""},
};

TEST_F(WebFormSendsTest, ReturnPressesTheDefaultButton) {
    for (const ReturnCase& c : kReturnCases) {
        SCOPED_TRACE(c.name);
        open(std::string(R"(<form action="/d.do"><input name="u">)") + c.buttons + "</form>");
        forms_.clearRequests();
        tapField("u");
        run("type abc");
        recorder_.reset();
        run("key return");
        if (*c.sent) {
            EXPECT_EQ(sent(), c.sent);
        } else {
            EXPECT_TRUE(recorder_.events.empty()) << recorder_.events.front();
        }
    }
}

}  // namespace
}  // namespace kest
