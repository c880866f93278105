// The share sheet: one request through every target, the texts each target
// builds, what a plain desktop says (no text messages; mail through its mail
// program, or why not), and where the social target opens its composer.

#include "tests/support/center_nav_fixture.h"
#include "tests/support/test_driver.h"

#include "platform/foundation/reachability.h"
#include "platform/foundation/text_util.h"
#include "platform/services/message_composer.h"
#include "platform/services/pasteboard.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/side_menu_container.h"
#include "shell/custom_action_sheet.h"
#include "home/left_view_controller.h"
#include "shell/sns_view_controller.h"

namespace kest::testing {
namespace share_sheet_test {

// Fixture for the share sheet tests. Each test starts on a launched home screen with text-message
// sending off, no recorded messages and an empty pasteboard, so a target's effects show up as
// changes from that blank start.
class ShareSheetTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        driver.setShotsDirectory(shotsDirectory());
        // Sending is off by default, so the text-message target gives the plain desktop's refusal
        // unless a test turns sending on.
        MessageComposer::setSendingAvailable(false);
        MessageComposer::clearSentMessages();
        // Set to "" so the cancel test can tell that no target wrote the pasteboard.
        Pasteboard::general().setString("");
        launchHome(true, true);
    }
    // Resets the composer's static state again so a test that turned sending on does not carry it
    // into the next test.
    void TearDown() override {
        MessageComposer::setSendingAvailable(false);
        MessageComposer::clearSentMessages();
        HomeTest::TearDown();
    }

    // Fails the test at once when a driver command does not return kOk, naming the command and the
    // driver's last error.
    void run(const std::string& line) {
        ASSERT_EQ(driver.run(line), HeadlessDriver::kOk) << line << ": " << driver.lastError();
    }

    // Every sheet shares the title 标题 and the content 内容. Only detail and url vary, and a nullopt
    // is passed through so the targets' paths for a missing detail or a missing link are
    // exercised.
    std::shared_ptr<CustomActionSheet> makeSheet(std::optional<std::string> detail, std::optional<std::string> url) {
        auto sheet = CustomActionSheet::initWithParentViewController(home);
        sheet->setShareTitle("标题");
        sheet->setShareContent("内容");
        sheet->setShareDetail(std::move(detail));
        sheet->setShareUrl(std::move(url));
        return sheet;
    }

    // Returns "(no alert)" instead of failing, so it can be streamed into an expectation's message
    // when nothing shows.
    std::string alertMessage() {
        auto alert = lastAlert();
        return alert ? alert->message() : std::string("(no alert)");
    }
    // Dismisses every visible alert with button 0, unanimated, then advances 0.3 seconds so they
    // are gone before the next step counts alerts.
    void dismissAlerts() {
        for (const auto& a : AlertView::visibleAlerts()) a->dismissWithClickedButtonIndex(0, false);
        advance(0.3);
    }

    TestDriver driver;
};

// dataArray pairs each title with the selector name its button performs. Cancel takes index 6, one
// past the six targets.
TEST_F(ShareSheetTest, TheSixTargetsComeInOrderThenCancelWhichPerformsNothing) {
    auto sheet = makeSheet(std::nullopt, std::string("https://k.example/1"));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"复制到剪贴板", "copyToBoard"}, {"通过短信发送", "shortMessageShare"},
        {"邮件分享", "emailShare"},      {"微信分享", "weixin"},
        {"QQ好友分享", "QQShare"},       {"社交网络分享", "shareToSNS"},
    };
    ASSERT_EQ(sheet->dataArray().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(sheet->dataArray()[i].title, expected[i].first);
        EXPECT_EQ(sheet->dataArray()[i].selector, expected[i].second);
        EXPECT_EQ(sheet->buttonTitleAtIndex(static_cast<int>(i)), expected[i].first);
    }
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), "取   消");
    EXPECT_EQ(sheet->cancelButtonIndex(), 6);
    EXPECT_FALSE(sheet->isWeixin());
    sheet->showInView(home->view().get());
    advance(0.5);
    // The analytics count is taken after the sheet is shown, so only what the cancel tap records
    // is compared.
    const auto recordsBefore = Analytics::records().size();
    run("tap-text 取   消");
    advance(0.5);
    EXPECT_TRUE(AlertView::visibleAlerts().empty()) << alertMessage();
    EXPECT_EQ(Pasteboard::general().string(), "");
    EXPECT_EQ(Analytics::records().size(), recordsBefore);
    EXPECT_EQ(app->deckViewController()->presentedViewController(), nullptr);
}

// One row of expected texts. board is compared with the pasteboard, the unescaped mail body, the
// QQ text and, with isWeixin, the WeChat description. sms differs from board by 查看详情 placed before
// a link.
struct TextCase {
    std::optional<std::string> detail;
    std::optional<std::string> url;
    const char* board;  // T
    const char* sms;    // the text message body
};

TEST_F(ShareSheetTest, EachTargetBuildsItsTextFromDetailContentAndLink) {
    // Sending is on so shortMessageShare records a Text message instead of alerting. WeChat and QQ
    // are scripted as installed so their sends are recorded.
    MessageComposer::setSendingAvailable(true);
    SocialClient::Script installed;
    installed.installed = true;
    SocialClient::setScript(SocialService::WeChat, installed);
    SocialClient::setScript(SocialService::QQ, installed);
    SocialClient::registerApp(SocialService::QQ, "316058237");
    const TextCase cases[] = {
        {std::nullopt, std::string("https://k.example/1"), "内容 https://k.example/1",
         "内容 查看详情https://k.example/1"},
        {std::string("详细"), std::string("https://k.example/2"), "详细 https://k.example/2",
         "详细 查看详情https://k.example/2"},
        {std::nullopt, std::nullopt, "内容 ", "内容 "},
        {std::string("详细"), std::nullopt, "详细 ", "详细 "},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.board);
        // Cleared for each case so sent holds only this case's message.
        MessageComposer::clearSentMessages();
        auto sheet = makeSheet(c.detail, c.url);
        sheet->copyToBoard();
        EXPECT_EQ(Pasteboard::general().string(), c.board);
        EXPECT_EQ(alertMessage(), "已复制到剪贴板");
        dismissAlerts();

        sheet->shortMessageShare();
        // Cleared after the text message and before the mail, so its single entry is the mailto
        // link.
        externallyOpened.clear();
        sheet->emailShare();
        advance(0.3);
        auto sent = MessageComposer::sentMessages();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].kind, MessageComposer::Kind::Text);
        EXPECT_EQ(sent[0].body, c.sms);
        EXPECT_EQ(sent[0].recipients, std::vector<std::string>{""});
        // The mail goes to the desktop's mail program as a mailto link: the
        // subject and T, escaped.
        ASSERT_EQ(externallyOpened.size(), 1u);
        const std::string mailto = externallyOpened[0];
        const std::string head = "mailto:?subject=%E6%A0%87%E9%A2%98&body=";
        // rfind(head, 0) == 0 checks that head is a prefix. The rest, unescaped, must equal board,
        // and no raw space may remain anywhere in the link.
        ASSERT_EQ(mailto.rfind(head, 0), 0u) << mailto;
        EXPECT_EQ(unescape(mailto.substr(head.size())), c.board);
        EXPECT_EQ(mailto.find(' '), std::string::npos) << mailto;
        std::vector<std::string> messages;
        for (const auto& a : AlertView::visibleAlerts()) messages.push_back(a->message());
        // Only the text message's success alert shows; the mail leaves the app without one.
        EXPECT_EQ(messages, (std::vector<std::string>{"已成功通过短信分享"}));
        dismissAlerts();

        // WeChat: the content as description, or T with isWeixin.
        for (bool weixin : {false, true}) {
            sheet->setIsWeixin(weixin);
            // Each case sends two WeChat items, so comparing with the count taken just before each
            // send isolates the one just sent.
            const auto before = SocialClient::sentItems(SocialService::WeChat).size();
            sheet->weixin();
            auto items = SocialClient::sentItems(SocialService::WeChat);
            ASSERT_EQ(items.size(), before + 1);
            const Value& m = items.back().content;
            EXPECT_EQ(m["title"], "标题");
            EXPECT_EQ(m["description"], weixin ? std::string(c.board) : std::string("内容"));
            EXPECT_EQ(m["thumbImage"], "icon.png");
            EXPECT_EQ(m["webpageUrl"], c.url.value_or(""));
            EXPECT_EQ(m["bText"], false);
        }
        sheet->QQShare();
        auto qq = SocialClient::sentItems(SocialService::QQ);
        ASSERT_FALSE(qq.empty());
        EXPECT_EQ(qq.back().content["text"], c.board);
        // With QQ scripted as installed and no send code, the share raises no alert.
        EXPECT_TRUE(AlertView::visibleAlerts().empty()) << alertMessage();
    }
    std::vector<std::string> events;
    for (const auto& r : Analytics::records())
        if (r.kind == "event") events.push_back(r.id);
    // Four cases, each recording one event per target, give a count of 4 for each id.
    EXPECT_EQ(std::count(events.begin(), events.end(), "剪切板分享"), 4);
    EXPECT_EQ(std::count(events.begin(), events.end(), "短信分享"), 4);
    EXPECT_EQ(std::count(events.begin(), events.end(), "邮件分享"), 4);
}

TEST_F(ShareSheetTest, QQResultCodesGiveTheirAlerts) {
    SocialClient::registerApp(SocialService::QQ, "316058237");
    const std::pair<int, const char*> cases[] = {
        {1, "未安装手Q"}, {3, "发送参数错误"}, {6, "App未注册"}, {-1, "发送失败"}};
    // Code 1 also scripts QQ as not installed; every other code is installed and the send returns
    // that code. Each result must be an Error alert with a 取消 button.
    for (const auto& [code, text] : cases) {
        SCOPED_TRACE(code);
        SocialClient::Script script;
        script.installed = code != 1;
        script.sendCode = code;
        SocialClient::setScript(SocialService::QQ, script);
        makeSheet(std::nullopt, std::string("https://k.example"))->QQShare();
        auto alert = lastAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "Error");
        EXPECT_EQ(alert->message(), text);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "取消");
        dismissAlerts();
    }
}

// One sheet serves every case and is shown again in each round before its target is tapped.
TEST_F(ShareSheetTest, OnAPlainDesktopEachTargetThatCannotWorkSaysWhy) {
    auto sheet = makeSheet(std::nullopt, std::string("https://k.example"));
    struct Case {
        const char* target;
        bool mailProgram;  // whether the desktop starts a mail program
        const char* title;
        const char* message;
        const char* shot;
    } cases[] = {
        {"通过短信发送", true, "", "这台电脑不能发送短信，请选择其他分享方式", "sms"},
        {"微信分享", true, "", "请先安装微信，安装后才能使用微信分享功能", "wechat"},
        {"QQ好友分享", true, "Error", "未安装手Q", "qq"},
        {"邮件分享", false, "请注意", "这台电脑上还没有设置邮件程序，请先设置邮件程序再通过邮件分享", "mail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // The opener records each url and returns mailProgram. Only the mail case has it false,
        // and the count of one after the loop shows that no other target calls the opener.
        Application::shared().setExternalOpener([this, ok = c.mailProgram](const std::string& url) {
            externallyOpened.push_back(url);
            return ok;
        });
        sheet->showInView(home->view().get());
        advance(0.5);
        run(std::string("tap-text ") + c.target);
        advance(0.5);
        ASSERT_EQ(AlertView::visibleAlerts().size(), 1u);
        EXPECT_EQ(lastAlert()->title(), c.title);
        EXPECT_EQ(alertMessage(), c.message);
        run(std::string("expect-text ") + c.message);
        keepShot(std::string("share_sheet_plain_desktop_") + c.shot);
        dismissAlerts();
    }
    EXPECT_TRUE(MessageComposer::sentMessages().empty());
    ASSERT_EQ(externallyOpened.size(), 1u) << "only the mail left the app";
    EXPECT_EQ(externallyOpened[0].rfind("mailto:?subject=", 0), 0u);

    // A mail program that starts: no alert at all.
    Application::shared().setExternalOpener([](const std::string&) { return true; });
    sheet->showInView(home->view().get());
    advance(0.5);
    run("tap-text 邮件分享");
    advance(0.5);
    EXPECT_TRUE(AlertView::visibleAlerts().empty()) << alertMessage();
}

TEST_F(ShareSheetTest, TheSocialTargetReplacesTheCentreFromTheOpenMenuAndSlidesUpElsewhere) {
    // From the home page (menu closed): modal, bar style 3 with a close button.
    auto sheet = makeSheet(std::nullopt, std::string("https://k.example"));
    // With the menu closed, the composer is presented modally in a navigation with the close bar
    // image. The centre stays the home navigation, and the text view joins content and url with no
    // space between them.
    sheet->shareToSNS();
    advance(1);
    auto* modal = dynamic_cast<CustomNavigationController*>(app->deckViewController()->presentedViewController().get());
    ASSERT_TRUE(modal);
    EXPECT_EQ(modal->navigationBarBackgroundImage(), kNavigationBarClose);
    EXPECT_EQ(modal->viewControllers().front(), sheet->snsViewController());
    EXPECT_EQ(sheet->snsViewController()->textView()->text(), "内容https://k.example");
    EXPECT_EQ(app->deckViewController()->centerController(), app->centerNavigationController());
    modal->dismissModalViewControllerAnimated();
    advance(1);
    EXPECT_EQ(app->deckViewController()->presentedViewController(), nullptr);

    // From the menu's share button: the sheet over the menu, then the centre.
    app->deckViewController()->openLeftView(true);
    advance(0.5);
    auto menu = app->leftViewController();
    tapView(menu->shareButton().get());
    advance(0.5);
    ASSERT_TRUE(menu->sheet());
    // With nothing configured, the menu's sheet takes the OnlineConfigDefault texts.
    EXPECT_EQ(menu->sheet()->shareContent(), OnlineConfigDefault::kShareContents);
    EXPECT_EQ(menu->sheet()->shareTitle(), OnlineConfigDefault::kShareTitle);
    EXPECT_EQ(menu->sheet()->shareUrl().value_or(""), "https://m.kest.example.invalid/bus");
    run("expect-text 社交网络分享");
    keepShot("share_sheet_over_menu");
    run("tap-text 社交网络分享");
    advance(1);
    auto* centre = dynamic_cast<CustomNavigationController*>(app->deckViewController()->centerController().get());
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->viewControllers().front(), menu->sheet()->snsViewController());
    EXPECT_EQ(centre->navigationBarBackgroundImage(), kNavigationBarMenu);
    EXPECT_EQ(app->currentAppType(), kAppTypeGeneral);
    EXPECT_TRUE(app->deckViewController()->isSideClosed());
}

TEST_F(ShareSheetTest, TheMenuTakesTheConfiguredShareTextsEvenEmptyOnes) {
    // Configured values override the defaults, and an empty content stays "" instead of falling
    // back. The sheet's parent is the menu itself.
    configure(Value{
        {"rezezi_ShareContents", ""}, {"rezezi_ShareTitle", "配置标题"}, {"rezezi_ShareUrl", "https://c.example/x"}});
    app->deckViewController()->openLeftView(true);
    advance(0.5);
    auto menu = app->leftViewController();
    menu->shareButtonPressed();
    ASSERT_TRUE(menu->sheet());
    EXPECT_EQ(menu->sheet()->shareContent(), "");
    EXPECT_EQ(menu->sheet()->shareTitle(), "配置标题");
    EXPECT_EQ(menu->sheet()->shareUrl().value_or(""), "https://c.example/x");
    EXPECT_EQ(menu->sheet()->parentViewController(), menu);
}

}  // namespace share_sheet_test
}  // namespace kest::testing
