#include <gtest/gtest.h>

#include "platform/ui/button.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_view.h"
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
    EXPECT_EQ(select->visibleText(), "2路 ▾");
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

}  // namespace
}  // namespace kest
