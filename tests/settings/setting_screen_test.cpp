// The settings screen with the fake account service: its sections logged
// out and in, the advertisement switch and its login, the manual update
// check clearing both badges and reading update flags written as the empty
// text as no update, binding and unbinding the microblog and Qzone,
// clearing the history, logging out (a click anywhere on its card), "完成"
// only when presented, the rating row that says it cannot rate here, and
// cells that keep nothing of another row when the table scrolls.

#include "tests/support/settings_fixture.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "core/history.h"
#include "online/account_secrets.h"
#include "account/login_view_controller.h"
#include "online/user_control.h"
#include "account/user_info_view_controller.h"
#include "platform/foundation/log.h"
#include "platform/ui/label.h"
#include "platform/ui/switch_control.h"
#include "platform/ui/table_view_cell.h"
#include "settings/about_view_controller.h"
#include "settings/recommend_view_controller.h"
#include "settings/setting_view_controller.h"
#include "tests/support/fake_account_service.h"
#include "tests/support/fake_update_server.h"
#include "tests/support/service_hosts_env.h"

namespace kest::testing {
namespace setting_screen_test {

class SettingScreenTest : public AccountSettingsTest {
protected:
    // The sink goes first because the microblog test installs one that captures its own local
    // vector and mutex by reference. Those locals are gone once the test body ends, so any line
    // logged during the base teardown would otherwise reach dead references. The update tests set
    // both environment variables with setenv, so both are reset here to keep them out of the next
    // test.
    void TearDown() override {
        Log::setSink(nullptr);
        AccountSettingsTest::TearDown();
        restoreServiceHost("UpdateServiceHost");
        ::unsetenv("KEST_INFO_ChannelID");
    }

    // The login screen's part played by the test: a login with the seeded
    // user, then the waiting action goes on.
    void answerLoginsWithTheSeededUser() {
        // Instead of a real login screen, every login the app asks for signs in the fixed test
        // user and then continues the waiting action. The failure block is never called, so if
        // this login fails the waiting action simply never goes on.
        UserControl::sharedInstance().setLoginPresenter(
            [this](UserControl::AccountBlock success, UserControl::AccountBlock /*failure*/) {
                // Counts each request for a login, so a test can check that one tap asked for
                // exactly one login.
                ++loginScreens;
                // This is the same name that the logout test later expects to find in the secrets
                // profile.
                UserControl::sharedInstance().login(Value{{"username", "kestuser"}, {"password", "secret123"}},
                                                    [success](const Value&) {
                                                        // The success block may be empty, so it is called
                                                        // only when set.
                                                        if (success) success();
                                                    },
                                                    {});
            });
    }

    // Each call pushes a new controller. Tests pop the old one before reopening, so the new screen
    // reads the login and binding state as it stands now.
    std::shared_ptr<SettingViewController> openSettings() { return push(std::make_shared<SettingViewController>()); }

    // The table only has cells for rows on screen. The first layout may leave the requested row
    // without a cell, so the table scrolls it to the middle and lays out again. The returned
    // pointer is owned by the table and can be reused for another row after a later scroll, so
    // callers use it right away.
    TableViewCell* cell(SettingViewController& s, IndexPath ip) {
        TableView& table = *s.settingTableView();
        window().layoutTree();
        if (!table.cellForRow(ip)) {
            table.scrollToRow(ip, TableViewScrollPosition::Middle, false);
            window().layoutTree();
        }
        return table.cellForRow(ip).get();
    }
    // Reads the row's status label. Only the binding rows in section 2 put text there (kBound or
    // kNotBound).
    std::string status(SettingViewController& s, IndexPath ip) {
        return cell(s, ip)->viewWithTagAs<Label>(SettingViewController::kStatusLabelTag)->text();
    }
    // A row shows a badge when its badge subview is not hidden.
    bool badgeShown(SettingViewController& s, IndexPath ip) {
        return !cell(s, ip)->viewWithTag(SettingViewController::kBadgeTag)->isHidden();
    }
    // The switch lives in row 1 of section 1. Tests call this again after any change rather than
    // keep the reference, because a reload can hand the row a different cell.
    Switch& adSwitch(SettingViewController& s) {
        return *cell(s, IndexPath{1, 1})->viewWithTagAs<Switch>(SettingViewController::kSwitchTag);
    }
    // The half-second wait lets the tap's result, such as an alert, a push or a status change,
    // settle before the next check.
    void tapRow(SettingViewController& s, IndexPath ip) {
        tapView(cell(s, ip));
        run("wait 0.5");
    }
    void tapAlertButton(const std::string& title) {
        run("tap-text " + title);
        run("wait 0.5");
    }

    int loginScreens = 0;
};

// Logged out there are four sections. Logging in adds a fifth, which holds only the logout row.
TEST_F(SettingScreenTest, FourSectionsLoggedOutFiveLoggedIn) {
    launchSettingsHome();
    auto screen = openSettings();
    run("expect-text 设置");
    EXPECT_EQ(screen->settingTableView()->numberOfSections(), 4);
    for (const char* title : {"编辑资料", "应用更新", "去除广告", "清除搜索历史", "新浪微博", "QQ空间"})
        run(std::string("expect-text ") + title);
    logIn();
    // The screen is popped and reopened so the section count is taken after the login.
    nav->popViewController(false);
    screen = openSettings();
    ASSERT_EQ(screen->settingTableView()->numberOfSections(), 5);
    // Rows per section when logged in: one profile row, three in section 1 (update, ad switch,
    // clear history), two bindings, four information rows, one logout row.
    const std::vector<int> rows{1, 3, 2, 4, 1};
    for (int s = 0; s < 5; ++s) EXPECT_EQ(screen->settingTableView()->numberOfRows(s), rows[std::size_t(s)]) << s;
    TableViewCell* logout = cell(*screen, IndexPath{4, 0});
    ASSERT_TRUE(logout);
    EXPECT_FALSE(logout->viewWithTag(SettingViewController::kLogoutButtonTag)->isHidden());
    // The logout row shows its button and no disclosure arrow.
    EXPECT_EQ(logout->accessoryType(), TableViewCellAccessory::None);
}

TEST_F(SettingScreenTest, TheAdSwitchAsksForALoginAndTheLoginTurnsItOn) {
    launchSettingsHome();
    answerLoginsWithTheSeededUser();
    auto screen = openSettings();
    Switch& sw = adSwitch(*screen);
    EXPECT_FALSE(sw.isOn());
    // Logged out, the switch takes no touches itself. The tap lands on the row, which stays off
    // and asks for a login.
    EXPECT_FALSE(sw.isUserInteractionEnabled()) << "logged out the switch takes no touches";
    tapView(&sw);
    run("wait 0.5");
    EXPECT_FALSE(adSwitch(*screen).isOn());
    auto alert = lastAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), SettingViewController::kLoginForAdAlertTag);
    EXPECT_EQ(alert->message(), "登录后，即可关闭广告,请先登录");
    tapAlertButton("登录");
    EXPECT_EQ(loginScreens, 1);
    EXPECT_EQ(Registry::string(DefaultsKey::kAdSwitch), std::optional<std::string>("on"));
    EXPECT_TRUE(adSwitch(*screen).isOn());
    EXPECT_TRUE(adSwitch(*screen).isUserInteractionEnabled());
    // Logged in, the switch itself works.
    tapView(&adSwitch(*screen));
    EXPECT_EQ(Registry::string(DefaultsKey::kAdSwitch), std::optional<std::string>("off"));
}

TEST_F(SettingScreenTest, AManualCheckClearsBothBadges) {
    FakeUpdateServer server;
    // The server answers with an update value of 0.
    server.setAppReply(Value{{"update", 0}});
    ::setenv("KEST_INFO_UpdateServiceHost", server.baseUrl().c_str(), 1);
    launchSettingsHome();
    // The flag lights the badges on rows 0 and 2 of section 1. The switch row in between has none.
    Registry::setBoolean(DefaultsKey::kIsSoftwareShowNew, true);
    auto screen = openSettings();
    EXPECT_TRUE(badgeShown(*screen, IndexPath{1, 0}));
    EXPECT_TRUE(badgeShown(*screen, IndexPath{1, 2}));
    EXPECT_FALSE(badgeShown(*screen, IndexPath{1, 1}));
    tapRow(*screen, IndexPath{1, 0});
    // The check goes through the fake server, so a longer wait lets the reply arrive before the
    // flag and both badges are checked.
    run("wait 3");
    EXPECT_FALSE(Registry::boolean(DefaultsKey::kIsSoftwareShowNew));
    EXPECT_FALSE(badgeShown(*screen, IndexPath{1, 0}));
    EXPECT_FALSE(badgeShown(*screen, IndexPath{1, 2}));
    EXPECT_FALSE(server.requests().empty());
}

// The manual check of a server that writes its update flags as the empty
// text: no update, so the overlay says the software is the newest.
TEST_F(SettingScreenTest, AManualCheckWhoseUpdateFlagsAreEmptySaysTheSoftwareIsNewest) {
    // Each case names a channel and a reply whose update fields are all empty text: the own build
    // reads update and ver, the store build reads the appstore fields. Both must be read as no
    // update.
    struct Case {
        const char* label;
        const char* channel;
        Value reply;
        const char* shot;  // kept when set
    } cases[] = {
        {"own build", "kest-desktop", Value{{"update", ""}, {"ver", ""}}, "settings_update_flag_empty"},
        {"store build", "appstore", Value{{"update", ""}, {"appstoreupdate", ""}, {"appstorever", ""}}, nullptr},
    };
    FakeUpdateServer server;
    ::setenv("KEST_INFO_UpdateServiceHost", server.baseUrl().c_str(), 1);
    launchSettingsHome();
    auto screen = openSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ::setenv("KEST_INFO_ChannelID", c.channel, 1);
        server.setAppReply(c.reply);
        // The request count is taken before the tap, so each case asserts exactly one new check
        // request even though both cases share one server.
        const std::size_t asked = server.checkRequests().size();
        tapRow(*screen, IndexPath{1, 0});  // "应用更新"
        EXPECT_EQ(server.checkRequests().size(), asked + 1);
        run("expect-text 您的软件已经是最新版本");
        EXPECT_EQ(lastAlert(), nullptr) << "no update is offered";
        if (c.shot) keepShot(c.shot);
        // The "newest version" overlay goes away on its own; after two seconds no view in the
        // window still shows its text.
        run("wait 2");
        EXPECT_EQ(HeadlessDriver::findViewShowingText(window(), "您的软件已经是最新版本"), nullptr);
    }
}

TEST_F(SettingScreenTest, TheMicroblogBindsWithoutLoggingItsTokenAndUnbinds) {
    launchSettingsHome();
    std::mutex logMutex;
    std::vector<std::string> log;
    // The sink takes its lines under a mutex, in case they arrive from more than one thread. The
    // token is then searched for in every captured line.
    Log::setSink([&](std::string_view line) {
        std::lock_guard lock(logMutex);
        log.emplace_back(line);
    });
    SocialClient::Script weibo;
    weibo.installed = true;
    weibo.accessToken = "weibo-secret-token-123";
    weibo.userId = "20001";
    SocialClient::setScript(SocialService::Weibo, weibo);
    auto screen = openSettings();
    EXPECT_EQ(status(*screen, IndexPath{2, 0}), SettingViewController::kNotBound);
    // The app object and the screen hold the same microblog client, so replies routed by the app
    // reach this screen.
    EXPECT_EQ(app->sinaweibo(), screen->sinaweibo()) << "the application routes the microblog's replies";
    tapRow(*screen, IndexPath{2, 0});
    EXPECT_EQ(status(*screen, IndexPath{2, 0}), SettingViewController::kBound);
    const Value stored = AccountSecrets::shared().weiboAuthData();
    EXPECT_EQ(stored.value(SinaWeiboAuthKey::kAccessToken, ""), "weibo-secret-token-123");
    EXPECT_EQ(stored.value(SinaWeiboAuthKey::kUserID, ""), "20001");
    // The token and user id are kept by the account secrets; the defaults key for the auth data
    // stays unset.
    EXPECT_FALSE(Registry::hasValue(DefaultsKey::kSinaWeiboAuthData)) << "not in the user defaults";
    {
        std::lock_guard lock(logMutex);
        for (const std::string& line : log) EXPECT_EQ(line.find("weibo-secret-token-123"), std::string::npos) << line;
    }

    // A new screen reads the binding from the stored session.
    nav->popViewController(false);
    screen = openSettings();
    EXPECT_EQ(status(*screen, IndexPath{2, 0}), SettingViewController::kBound);
    EXPECT_TRUE(screen->sinaweibo()->isSessionValid());
    // Tapping a bound row asks to unbind. Pressing "注销" empties the stored auth data and marks the
    // row as not bound.
    tapRow(*screen, IndexPath{2, 0});
    ASSERT_TRUE(lastAlert());
    EXPECT_EQ(lastAlert()->tag(), SettingViewController::kWeiboUnbindAlertTag);
    tapAlertButton("注销");
    EXPECT_EQ(status(*screen, IndexPath{2, 0}), SettingViewController::kNotBound);
    EXPECT_TRUE(AccountSecrets::shared().weiboAuthData().empty());
}

TEST_F(SettingScreenTest, AFailedMicroblogLoginIsShownAndQzoneBindsOnlyOnItsScreen) {
    launchSettingsHome();
    auto screen = openSettings();
    // With no script set for the microblog, the client counts as not installed and the row shows
    // the failure reason.
    tapRow(*screen, IndexPath{2, 0});  // the microblog app is not installed
    ASSERT_TRUE(lastAlert());
    EXPECT_EQ(lastAlert()->message(), "新浪微博登录失败，没有安装新浪微博客户端") << "a reason in Chinese";
    tapAlertButton("好的");
    tapRow(*screen, IndexPath{2, 1});
    ASSERT_TRUE(lastAlert());
    EXPECT_EQ(lastAlert()->message(), "QQ空间登录失败，请重试");
    tapAlertButton("好的");

    SocialClient::Script qq;
    qq.installed = true;
    SocialClient::setScript(SocialService::QQ, qq);
    // After QQ is scripted as installed, the same row that failed before now succeeds, and only
    // then shows as bound.
    tapRow(*screen, IndexPath{2, 1});
    ASSERT_TRUE(lastAlert());
    EXPECT_EQ(lastAlert()->message(), "登录成功");
    tapAlertButton("好的");
    EXPECT_EQ(status(*screen, IndexPath{2, 1}), SettingViewController::kBound);
    tapRow(*screen, IndexPath{2, 1});
    ASSERT_TRUE(lastAlert());
    EXPECT_EQ(lastAlert()->tag(), SettingViewController::kQQUnbindAlertTag);
    tapAlertButton("注销");
    EXPECT_EQ(status(*screen, IndexPath{2, 1}), SettingViewController::kNotBound);
}

TEST_F(SettingScreenTest, ClearingTheHistoryEmptiesItAndReportsSuccess) {
    launchSettingsHome();
    // One entry of each history type is added, so clearing is checked across all three lists.
    for (int type : {History::kTypeStartEnd, History::kTypeLine, History::kTypeStation}) {
        History entry = History::initHistoryWithType(type);
        entry.station = "人民广场";
        entry.startStation = "人民广场";
        entry.endStation = "外滩";
        entry.lineName = "1路";
        History::addNewHistoryWithHistory(std::move(entry));
    }
    // Counts the entries in every type's list of the history cache. When there is no cache the
    // count is 0.
    auto remaining = [] {
        const auto all = History::readCacheHistories();
        std::size_t n = 0;
        if (all)
            for (const auto& [type, list] : *all) n += list.size();
        return n;
    };
    ASSERT_GE(remaining(), 3u);
    auto screen = openSettings();
    // The row is tapped directly, without tapRow's wait, and then the success message is looked
    // for.
    tapView(cell(*screen, IndexPath{1, 2}));
    run("expect-text 成功清除历史记录");
    EXPECT_EQ(remaining(), 0u) << "the history is gone";
    for (int type : {History::kTypeStartEnd, History::kTypeLine, History::kTypeStation})
        EXPECT_TRUE(History::getCurrentCityHistoriesWithType(type).value_or(std::vector<History>{}).empty()) << type;
}

TEST_F(SettingScreenTest, LoggingOutRemovesTheSectionTheAdSwitchAndTheName) {
    launchSettingsHome();
    logIn();
    // Stores the ad switch value so the logout can be seen removing it.
    Registry::setString(DefaultsKey::kAdSwitch, "on");
    // The name is kept with the account's secrets, not among the settings.
    ASSERT_EQ(AccountSecrets::shared().profile()["username"], "kestuser");
    ASSERT_FALSE(Registry::hasValue(DefaultsKey::kUserName));
    auto screen = openSettings();
    ASSERT_EQ(screen->settingTableView()->numberOfSections(), 5);
    // Only called to scroll the logout row into view, so that "tap-text" can find its button.
    cell(*screen, IndexPath{4, 0});
    run("tap-text 退出登录");
    run("wait 1");
    ASSERT_TRUE(lastAlert());
    EXPECT_EQ(lastAlert()->title(), "温馨提示");
    EXPECT_EQ(lastAlert()->message(), "退出登录成功！");
    tapAlertButton("确定");
    EXPECT_EQ(screen->settingTableView()->numberOfSections(), 4);
    EXPECT_FALSE(Registry::hasValue(DefaultsKey::kAdSwitch));
    EXPECT_FALSE(Registry::hasValue(DefaultsKey::kUserName));
    EXPECT_EQ(AccountSecrets::shared().profile(), Value::object());
    EXPECT_FALSE(UserControl::sharedInstance().isLogin());
    EXPECT_EQ(account.actionRequests("authorize/logout").size(), 1u);
    EXPECT_FALSE(adSwitch(*screen).isOn());
}

// The logout row's red button is its whole card: a click anywhere on the
// card, near each of its edges as in its middle, logs out, and the button
// is drawn on the card, not past it.
TEST_F(SettingScreenTest, AClickAnywhereOnTheLogoutCardLogsOut) {
    launchSettingsHome();
    // A tap point is found by taking a fraction of the card's width and height and adding a point
    // offset. For example, "bottom_right" lands at the card's right edge minus 2 points and its
    // bottom edge minus 1 point, just inside the corner.
    struct Case {
        const char* name;
        // The card's left (0) to right (1), top (0) to bottom (1), then
        // moved by `dx`, `dy` points.
        double fx, fy, dx, dy;
    };
    const Case cases[] = {
        {"left_2", 0, 0.5, 2, 0},       {"left_8", 0, 0.5, 8, 0},     {"top_left", 0, 0, 2, 0.5},
        {"top", 0.5, 0, 0, 0.5},        {"bottom_left", 0, 1, 2, -1}, {"right", 1, 0.5, -2, 0},
        {"bottom_right", 1, 1, -2, -1}, {"middle", 0.5, 0.5, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case logs in again, because the previous case ended with a logout.
        logIn();
        auto screen = openSettings();
        ASSERT_EQ(screen->settingTableView()->numberOfSections(), 5);
        TableViewCell* row = cell(*screen, IndexPath{4, 0});
        ASSERT_TRUE(row);
        const View* background = row->backgroundView().get();
        ASSERT_TRUE(background);
        // Converting to nullptr gives window coordinates, the same space window().tap uses, so the
        // card and button rectangles can be compared and tapped directly.
        const Rect card = background->convertRectTo(background->bounds(), nullptr);
        const View* button = row->viewWithTag(SettingViewController::kLogoutButtonTag);
        const Rect drawn = button->convertRectTo(button->bounds(), nullptr);
        EXPECT_TRUE(drawn.minX() >= card.minX() && drawn.minY() >= card.minY() && drawn.maxX() <= card.maxX() &&
                    drawn.maxY() <= card.maxY())
            << "the button runs past its card: x " << drawn.minX() << " to " << drawn.maxX() << ", y " << drawn.minY()
            << " to " << drawn.maxY() << " on a card from x " << card.minX() << " to " << card.maxX() << ", y "
            << card.minY() << " to " << card.maxY();
        // Only the first case keeps a picture of the card before it is clicked.
        if (&c == &cases[0]) keepShot("settings_logout_card");
        window().tap(Point{card.minX() + c.fx * card.width() + c.dx, card.minY() + c.fy * card.height() + c.dy});
        run("wait 1");
        keepShot(std::string("settings_logout_click_") + c.name);
        EXPECT_FALSE(UserControl::sharedInstance().isLogin()) << "the click missed the button";
        // The success alert is dismissed when it appears, so it cannot block the next case's taps.
        if (auto alert = lastAlert()) {
            EXPECT_EQ(alert->message(), "退出登录成功！");
            tapAlertButton("确定");
        }
        nav->popViewController(false);
        run("wait 0.5");
    }
    // Every case must have sent exactly one logout request, eight in all.
    EXPECT_EQ(account.actionRequests("authorize/logout").size(), std::size(cases));
}

TEST_F(SettingScreenTest, EditingTheProfileGoesThroughTheLoginWhenLoggedOut) {
    launchSettingsHome();
    answerLoginsWithTheSeededUser();
    auto screen = openSettings();
    tapRow(*screen, IndexPath{0, 0});
    EXPECT_EQ(loginScreens, 1);
    auto* editor = dynamic_cast<UserInfoViewController*>(nav->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->title(), "编辑资料");
    EXPECT_FALSE(editor->isFirstRegist());
    EXPECT_FALSE(editor->isImproveView());
}

TEST_F(SettingScreenTest, InformationRowsPushTheirScreensAndOpenTheirLinks) {
    launchSettingsHome();
    auto screen = openSettings();
    tapRow(*screen, IndexPath{3, 1});
    EXPECT_TRUE(dynamic_cast<AboutViewController*>(nav->topViewController()));
    nav->popViewController(false);
    run("wait 0.5");
    tapRow(*screen, IndexPath{3, 3});
    EXPECT_TRUE(dynamic_cast<RecommendViewController*>(nav->topViewController()));
    nav->popViewController(false);
    run("wait 0.5");
    // The rating row checks the store address as text only. Nothing is opened externally; an alert
    // explains why instead.
    tapRow(*screen, IndexPath{3, 2});
    EXPECT_EQ(SettingViewController::storeReviewUrl(),
              "itms-apps://apps.example.invalid/WebObjects/MZStore.woa/wa/viewContentsUserReviews"
              "?type=Purple+Software&id=739206158");
    EXPECT_TRUE(externallyOpened.empty()) << "the store has no page on this desktop";
    // The row says so, as a link that cannot open does, instead of nothing.
    auto alert = lastAlert();
    ASSERT_TRUE(alert) << "给我们打分 answered nothing";
    EXPECT_EQ(alert->title(), "无法打开链接");
    EXPECT_EQ(alert->message(), "这台电脑上没有应用商店，不能在这里给我们打分");
    run("expect-text 这台电脑上没有应用商店，不能在这里给我们打分");
    keepShot("settings_rating_unavailable");
    tapAlertButton("确定");
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    const auto events = Analytics::records();
    std::vector<std::string> ids;
    for (const auto& r : events)
        if (r.kind == "event") ids.push_back(r.id);
    // The events of the settings screen and what it opened (the home page logs its own before).
    ids.erase(ids.begin(), std::find(ids.begin(), ids.end(), "点击关于我们"));
    EXPECT_EQ(ids, (std::vector<std::string>{"点击关于我们", "加载公交首页", "点击应用推荐", "点击给我们打分"}));
}

TEST_F(SettingScreenTest, DoneOnlyWhenPresentedAndItDismisses) {
    launchSettingsHome();
    auto pushed = openSettings();
    // Pushed onto the stack, the screen has no right bar button.
    EXPECT_FALSE(pushed->navigationItem().rightBarButtonItem());
    nav->popViewController(false);
    run("wait 0.5");
    auto screen = std::make_shared<SettingViewController>();
    // Presented inside its own navigation controller, the screen shows "完成", and tapping it
    // dismisses the presentation.
    auto modal = CustomNavigationController::create(screen, kNavigationBarMenu, kAppTypeGeneral);
    nav->presentViewController(modal, false);
    run("wait 0.5");
    run("expect-text 完成");
    run("tap-text 完成");
    run("wait 1");
    EXPECT_FALSE(nav->presentedViewController());
}

TEST_F(SettingScreenTest, ScrollingLeavesNoPartOnARowThatDoesNotOwnIt) {
    launchSettingsHome();
    logIn();
    Registry::setBoolean(DefaultsKey::kIsSoftwareShowNew, true);
    auto screen = openSettings();
    keepShot("settings_logged_in");
    // A short table: cells leave and come back as the rows scroll.
    screen->settingTableView()->setFrame(Rect{0, 0, 320, 140});
    std::vector<IndexPath> rows;
    for (int s = 0; s < 5; ++s)
        for (int r = 0; r < screen->settingTableView()->numberOfRows(s); ++r) rows.push_back(IndexPath{s, r});
    // The first pass walks the rows forward and the second walks them in reverse, so cells are
    // reused in both scroll directions.
    for (int pass = 0; pass < 2; ++pass) {
        for (const IndexPath& row : rows) {
            TableViewCell* c = cell(*screen, row);
            ASSERT_TRUE(c);
            SCOPED_TRACE(std::to_string(row.section) + "," + std::to_string(row.row));
            // What each row must show: badges on section 1 except the switch row, the switch only
            // at (1,1), the logout button only in section 4, and status text only in section 2.
            const bool badge = row.section == 1 && row.row != 1;
            const bool sw = row.section == 1 && row.row == 1;
            const bool logout = row.section == 4;
            EXPECT_EQ(c->textLabel()->text(), SettingViewController::rowTitle(row));
            EXPECT_EQ(!c->viewWithTag(SettingViewController::kBadgeTag)->isHidden(), badge);
            EXPECT_EQ(!c->viewWithTag(SettingViewController::kSwitchTag)->isHidden(), sw);
            EXPECT_EQ(!c->viewWithTag(SettingViewController::kLogoutButtonTag)->isHidden(), logout);
            EXPECT_EQ(c->viewWithTagAs<Label>(SettingViewController::kStatusLabelTag)->text().empty(),
                      row.section != 2);
            // Every row has a disclosure arrow except the switch row and the logout row.
            EXPECT_EQ(c->accessoryType() == TableViewCellAccessory::DisclosureIndicator, !sw && !logout);
        }
        std::reverse(rows.begin(), rows.end());
    }
    // Fewer visible cells than rows shows that cells were reused while each row's checks still
    // held.
    EXPECT_LT(screen->settingTableView()->visibleCells().size(), rows.size()) << "the rows shared cells";
}

}  // namespace setting_screen_test
}  // namespace kest::testing
