// The side menu driven as a person would: its rows and marks, the screens
// its actions put in the centre, going home, the arrival alarm in another
// city, and the header logged out, logged in without and with a connection.

#include "tests/support/center_nav_fixture.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "citydata/change_city_view_controller.h"
#include "detail/query_detail_view_controller.h"
#include "location/bus_ring_view_controller.h"
#include "geo/go_home.h"
#include "location/go_home_view_controller.h"
#include "geo/map_control.h"
#include "location/nearby_view_controller.h"
#include "account/history_view_controller.h"
#include "online/account_secrets.h"
#include "account/login_view_controller.h"
#include "online/user_control.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/reachability.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/raster_image.h"
#include "platform/ui/renderer.h"
#include "platform/ui/side_menu_container.h"
#include "platform/ui/table_view_cell.h"
#include "results/transfer_result_view_controller.h"
#include "settings/feed_back_view_controller.h"
#include "settings/setting_view_controller.h"
#include "shell/app_screens.h"
#include "home/left_view_controller.h"
#include "tests/support/fake_account_service.h"
#include "tests/support/png_pixel.h"
#include "tests/support/wait_until.h"
#include "tests/support/network_status.h"
#include "tests/support/test_driver.h"

namespace kest::testing {
namespace side_menu_test {

class SideMenuTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        MapControl::sharedMap().reset();
        driver.setShotsDirectory(shotsDirectory());
    }
    void TearDown() override {
        MapControl::sharedMap().reset();
        HomeTest::TearDown();
    }

    void setReachable(bool reachable) { reportReachability(reachable ? 2 : 0); }

    void run(const std::string& line) {
        ASSERT_EQ(driver.run(line), HeadlessDriver::kOk) << line << ": " << driver.lastError();
    }

    LeftViewController& menu() { return *app->leftViewController(); }
    SideMenuContainer& deck() { return *app->deckViewController(); }

    void openMenu() {
        deck().openLeftView(true);
        advance(0.5);
        ASSERT_TRUE(deck().isLeftOpen());
    }

    std::shared_ptr<TableViewCell> cell(int row) { return menu().middleTableView()->cellForRow(IndexPath{0, row}); }

    void tapRow(int row) {
        auto c = cell(row);
        ASSERT_TRUE(c) << "row " << row;
        tapView(c.get());
        advance(0.5);
    }

    CustomNavigationController* centre() {
        return dynamic_cast<CustomNavigationController*>(deck().centerController().get());
    }
    template <class T>
    T* centreRoot() {
        CustomNavigationController* nav = centre();
        if (!nav || nav->viewControllers().empty()) return nullptr;
        return dynamic_cast<T*>(nav->viewControllers().front().get());
    }

    // Rows of the marker (the view tagged 1000) in the table.
    std::vector<int> markedRows() {
        std::vector<int> rows;
        for (int r = 0; r < menu().middleTableView()->numberOfRows(0); ++r)
            if (auto c = cell(r); c && c->viewWithTag(LeftViewController::kSelectedMarkTag)) rows.push_back(r);
        return rows;
    }

    std::vector<std::string> events() {
        std::vector<std::string> ids;
        for (const auto& r : Analytics::records())
            if (r.kind == "event" && r.id.rfind("侧边栏", 0) == 0) ids.push_back(r.id);
        return ids;
    }

    // Gives a saved place an address and a coordinate.
    void savePlace(const std::string& title, const std::string& address, double lat, double lon) {
        GoHome place;
        place.title = title;
        place.address = address;
        place.coord = Coordinate{lat, lon};
        ASSERT_EQ(GoHome::getAll().size(), 4u);  // the four places exist
        place.writeToFile();
    }

    void locateUserAt(double lat, double lon) {
        MapControl::sharedMap().setLocationSource([lat, lon] {
            return std::optional<Coordinate>(Coordinate{lat, lon});
        });
        MapControl::sharedMap().WhereAmI(nullptr);
        advance(0.1);
        ASSERT_TRUE(MapControl::sharedMap().cacheUserLocation());
    }

    std::string alertMessage() {
        auto alert = lastAlert();
        return alert ? alert->message() : std::string("(no alert)");
    }

    TestDriver driver;
};

struct RowCase {
    const char* title;
    const char* icon;
    const char* selector;
};

TEST_F(SideMenuTest, RowsShowTitlesIconsOrderTheSettingsButtonOnGoHomeAndTheMarkOnRowZero) {
    launchHome(true, true);
    openMenu();
    const RowCase rows[] = {
        {"查公交", "ic_sideba_bus.png", "queryBus"},
        {"收藏", "ic_sideba_history.png", "historyAndFavorite"},
        {"一键回家", "ic_sidebar_home.png", "goHome"},
        {"到站提醒", "ic_sidebar_alarm.png", "stationAlarm"},
        {"微信公众号", "ic_sidebar_wechat.png", "openWeChatAccount"},
        {"手机网站", "ic_sidebar_site.png", "openMobileSite"},
        {"设置", "ic_sideba_install.png", "setting"},
    };
    ASSERT_EQ(menu().middleTableView()->numberOfRows(0), 7);
    for (int r = 0; r < 7; ++r) {
        SCOPED_TRACE(rows[r].title);
        auto c = cell(r);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->textLabel()->text(), rows[r].title);
        EXPECT_EQ(c->imageView()->image().name, rows[r].icon);
        EXPECT_TRUE(c->imageView()->image().exists()) << "an SVG for " << rows[r].icon;
        EXPECT_EQ(menu().rowSelectorArray()[static_cast<std::size_t>(r)], rows[r].selector);
        EXPECT_EQ(menu().middleTableView()->rectForRow(IndexPath{0, r}).size.height, 44);
        auto* settings = c->viewWithTagAs<Button>(LeftViewController::kGoHomeSettingTag);
        auto* badge = c->viewWithTagAs<Button>(LeftViewController::kNewsBadgeTag);
        ASSERT_TRUE(settings && badge);
        EXPECT_EQ(settings->isHidden(), std::string(rows[r].title) != "一键回家");
        EXPECT_TRUE(badge->isHidden());
    }
    EXPECT_EQ(markedRows(), std::vector<int>{0});
    EXPECT_FALSE(menu().loginButton()->isHidden());
    EXPECT_TRUE(menu().userImageView()->isHidden());
    EXPECT_TRUE(menu().appScrollView()->subviews().empty()) << "no other application is configured";
    run("expect-text 查公交");
    keepShot("side_menu_logged_out");
}

// The menu's lines of two tones at 2 and at the scales a smaller or resized
// window takes: under every row a dark line then a light one, each as thick
// as a point rounded to whole pixels, nothing blended between them, and
// every line alike. (The line over the first row meets the header's dark.)
TEST_F(SideMenuTest, EveryTwoToneLineIsAlikeAndItsTonesApartAtEveryScale) {
    launchDemo();
    openMenu();
    window().layoutTree();
    const unsigned dark = 0xff262626, light = 0xff474747;
    for (const double scale : {2.0, 1.1, 1.33, 1.76, 3.3}) {
        SCOPED_TRACE(scale);
        const auto shot = keepShotAt(scale, "side_menu_lines");
        const Renderer& r = *shot;
        const int thickness = std::max(1, int(std::floor(scale + 0.5)));
        const int x = int(std::lround(200 * scale));  // right of the titles, left of the buttons
        int lines = 0;
        for (const auto& cell : menu().middleTableView()->visibleCells()) {
            for (const auto& sub : cell->subviews()) {
                if (!dynamic_cast<ImageView*>(sub.get()) || sub->frame().height() != 2 || sub->frame().y() == 0)
                    continue;
                const Rect line = sub->convertRectTo(sub->bounds(), nullptr);
                SCOPED_TRACE(line.minY());
                std::string tones;  // a letter a pixel down the line: d, l or x
                for (int y = int(line.minY() * scale) - 2; y < int(line.maxY() * scale) + 2; ++y) {
                    const unsigned p = r.pixel(x, y);
                    if (p == dark || p == light)
                        tones += p == dark ? 'd' : 'l';
                    else if (!tones.empty())
                        break;
                }
                EXPECT_EQ(tones, std::string(thickness, 'd') + std::string(thickness, 'l'));
                ++lines;
            }
        }
        EXPECT_GE(lines, 6);
    }
}

TEST_F(SideMenuTest, TheBadgeOnSettingsShowsOnceTheFlagIsSetAndTheMenuShowsAgain) {
    launchHome(true, true);
    openMenu();
    EXPECT_TRUE(cell(6)->viewWithTag(LeftViewController::kNewsBadgeTag)->isHidden());
    Registry::setBoolean(DefaultsKey::kIsSoftwareShowNew, true);
    EXPECT_TRUE(cell(6)->viewWithTag(LeftViewController::kNewsBadgeTag)->isHidden()) << "not before it shows again";
    deck().closeLeftView(true);
    advance(0.5);
    openMenu();
    EXPECT_FALSE(cell(6)->viewWithTag(LeftViewController::kNewsBadgeTag)->isHidden());
    for (int r = 0; r < 6; ++r) EXPECT_TRUE(cell(r)->viewWithTag(LeftViewController::kNewsBadgeTag)->isHidden()) << r;
}

TEST_F(SideMenuTest, TappingSettingsMovesTheMarkOpensSettingsInTheCentreAndClosesTheMenu) {
    launchHome(true, true);
    openMenu();
    tapRow(6);
    EXPECT_EQ(markedRows(), std::vector<int>{6});
    ASSERT_TRUE(centreRoot<SettingViewController>());
    EXPECT_EQ(centre()->navigationBarBackgroundImage(), kNavigationBarMenu);
    EXPECT_EQ(app->currentAppType(), kAppTypeGeneral);
    EXPECT_TRUE(deck().isSideClosed());
    EXPECT_EQ(events(), std::vector<std::string>{"侧边栏设置"});
}

struct ActionCase {
    const char* action;
    int appType;
    const char* event;  // "" for none
    bool (*isScreen)(ViewController*);
};

TEST_F(SideMenuTest, EachActionPutsItsScreenWithBarStyleTwoAndItsAppTypeInTheCentre) {
    launchHome(true, true);
    const ActionCase cases[] = {
        {"setting", kAppTypeGeneral, "侧边栏设置",
         [](ViewController* v) { return dynamic_cast<SettingViewController*>(v) != nullptr; }},
        {"goHomeSetting", kAppTypeGoHome, "侧边栏一键回家设置",
         [](ViewController* v) { return dynamic_cast<GoHomeViewController*>(v) != nullptr; }},
        {"nearBy", kAppTypeNearby, "侧边栏周边",
         [](ViewController* v) { return dynamic_cast<NearbyViewController*>(v) != nullptr; }},
        {"manageCityData", kAppTypeGeneral, "",
         [](ViewController* v) { return dynamic_cast<ChangeCityViewController*>(v) != nullptr; }},
        {"stationAlarm", kAppTypeBusRing, "侧边栏到站提醒",
         [](ViewController* v) { return v == AppDelegate::shared()->busRingController().get(); }},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.action);
        Analytics::reset();
        openMenu();
        ASSERT_TRUE(menu().performAction(c.action));
        advance(0.5);
        ASSERT_TRUE(centre());
        EXPECT_TRUE(c.isScreen(centre()->viewControllers().front().get()));
        EXPECT_EQ(centre()->navigationBarBackgroundImage(), kNavigationBarMenu);
        EXPECT_EQ(app->currentAppType(), c.appType);
        EXPECT_TRUE(deck().isSideClosed());
        EXPECT_EQ(events(), *c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{});
    }
    // The feedback button too.
    Analytics::reset();
    openMenu();
    tapView(menu().feedbackButton().get());
    advance(0.5);
    EXPECT_TRUE(centreRoot<FeedBackViewController>());
    EXPECT_EQ(app->currentAppType(), kAppTypeGeneral);
    EXPECT_TRUE(deck().isSideClosed());
    EXPECT_EQ(events(), std::vector<std::string>{"侧边栏反馈"});
}

TEST_F(SideMenuTest, ALeftSwipeOnTheMenuClosesIt) {
    launchHome(true, true);
    openMenu();
    window().drag(Point{230, 60}, Point{120, 62});
    advance(0.5);
    EXPECT_TRUE(deck().isSideClosed());
    EXPECT_EQ(deck().centerController(), app->centerNavigationController());
}

TEST_F(SideMenuTest, QueryBusBringsBackTheHomePagesControllerAndPostsRefreshMap) {
    launchHome(true, true);
    const auto homeNav = app->centerNavigationController();
    openMenu();
    menu().setting();
    advance(0.5);
    ASSERT_NE(deck().centerController(), homeNav);
    int refreshes = 0;
    auto token =
        NotificationCenter::defaultCenter().addObserver(NotificationName::kRefreshMap, [&](const Notification& n) {
            EXPECT_TRUE(n.object.is_null());
            ++refreshes;
        });
    openMenu();
    tapRow(0);
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(deck().centerController(), homeNav);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(deck().isSideClosed());
    EXPECT_EQ(markedRows(), std::vector<int>{0});
}

TEST_F(SideMenuTest, RowFourOpensOnlyAnOpenableLinkAndRowFiveOnlyAWebLink) {
    launchHome(true, true);
    openMenu();
    tapRow(4);  // the account's web page, in the browser
    tapRow(5);
    EXPECT_EQ(externallyOpened, (std::vector<std::string>{"https://weixin.kest.example.invalid/r/kestbus",
                                                          "https://m.kest.example.invalid/"}));
    externallyOpened.clear();
    ::setenv("KEST_INFO_WeChatAccountLink", "weixin://qr/kestbus", 1);
    ::setenv("KEST_INFO_MobileSiteLink", "javascript:alert(1)", 1);
    openMenu();
    tapRow(4);
    tapRow(5);
    ::setenv("KEST_INFO_WeChatAccountLink", "https://mp.weixin.example.invalid/kest", 1);
    tapRow(4);
    ::unsetenv("KEST_INFO_WeChatAccountLink");
    ::unsetenv("KEST_INFO_MobileSiteLink");
    EXPECT_EQ(externallyOpened, std::vector<std::string>{"https://mp.weixin.example.invalid/kest"})
        << "WeChat's own scheme and a script address open nothing";
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

// ---- going home ---------------------------------------------------------------------------

TEST_F(SideMenuTest, GoHomeOfflineAsksToSwitchAndConfirmingShowsTheRouteHomeWithTheBarOnline) {
    launchDemo();
    ASSERT_TRUE(app->localDB());
    savePlace("家", "演示路1号", 39.91, 116.40);
    Registry::setString(DefaultsKey::kDefaultGoHome, "家");
    locateUserAt(39.95, 116.30);
    openMenu();
    tapRow(2);
    auto alert = lastAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), LeftViewController::kOfflineAlertTag);
    EXPECT_EQ(alert->message(), "使用一键回家，请切换到在线模式");
    EXPECT_EQ(alert->title(), "");
    EXPECT_FALSE(centreRoot<TransferResultViewController>());
    run("tap-text 确定");
    advance(1);
    EXPECT_FALSE(app->localDB());
    auto* results = centreRoot<TransferResultViewController>();
    ASSERT_TRUE(results);
    EXPECT_EQ(results->startStation(), "我的位置");
    EXPECT_EQ(results->endStation(), "家");
    EXPECT_TRUE(results->isSettedLocation());
    EXPECT_TRUE(results->isOnlineData());
    EXPECT_DOUBLE_EQ(results->startCoordinate().x, 116.30);
    EXPECT_DOUBLE_EQ(results->startCoordinate().y, 39.95);
    EXPECT_NEAR(results->endCoordinate().x, 116.40, 1e-5);
    EXPECT_NEAR(results->endCoordinate().y, 39.91, 1e-5);
    EXPECT_EQ(app->currentAppType(), kAppTypeGeneral);
    EXPECT_FALSE(app->centerNavigationController()->onOffLineButton()->isSelected()) << "the switch shows online";
    EXPECT_EQ(app->tipHUD()->detailsLabelText(), "成功切换到在线模式");
    run("expect-text 我的位置");
}

TEST_F(SideMenuTest, GoHomeWithoutAnyAddressAlwaysAsksForOneAndOkOpensThePlaces) {
    launchHome(true, true);
    for (const char* saved : {"", "家", "nowhere"}) {
        SCOPED_TRACE(saved);
        Registry::setString(DefaultsKey::kDefaultGoHome, saved);
        openMenu();
        menu().goHome();
        auto alert = lastAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->tag(), LeftViewController::kNoAddressAlertTag);
        EXPECT_EQ(alert->title(), "温馨提示");
        EXPECT_EQ(alert->message(), "请先设置“一键回家”终点");
        alert->dismissWithClickedButtonIndex(0, false);
        advance(0.5);
    }
    EXPECT_FALSE(centreRoot<GoHomeViewController>()) << "取消 opens nothing";
    menu().goHome();
    run("tap-text 好的");
    advance(0.5);
    EXPECT_TRUE(centreRoot<GoHomeViewController>());
    EXPECT_EQ(app->currentAppType(), kAppTypeGoHome);
    run("expect-text 一键回家设置");
}

TEST_F(SideMenuTest, GoHomeWithAnAddressButNoDefaultOpensThePlacesAndAnUnmatchedDefaultDoesNothing) {
    launchHome(true, true);
    savePlace("公司", "演示大道8号", 39.9, 116.3);
    locateUserAt(39.95, 116.30);
    Registry::remove(DefaultsKey::kDefaultGoHome);
    openMenu();
    menu().goHome();
    advance(0.5);
    EXPECT_TRUE(AlertView::visibleAlerts().empty()) << alertMessage();
    ASSERT_TRUE(centreRoot<GoHomeViewController>());

    Registry::setString(DefaultsKey::kDefaultGoHome, "别墅");
    const auto before = deck().centerController();
    openMenu();
    menu().goHome();
    advance(0.5);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_EQ(deck().centerController(), before);
    EXPECT_TRUE(deck().isLeftOpen()) << "nothing happens, the menu stays";
}

TEST_F(SideMenuTest, ThePlacesScreenListsTheFourPlacesAndStoresTheChosenOneAtOnce) {
    launchHome(true, true);
    savePlace("公司", "演示大道8号", 39.9, 116.3);
    Registry::remove(DefaultsKey::kDefaultGoHome);
    openMenu();
    menu().goHomeSetting();
    advance(0.5);
    auto* places = centreRoot<GoHomeViewController>();
    ASSERT_TRUE(places);
    window().layoutTree();
    ASSERT_EQ(places->dataSource().size(), 4u);
    ASSERT_EQ(places->tableView()->numberOfRows(0), 4);
    std::vector<std::string> titles;
    for (int r = 0; r < 4; ++r)
        titles.push_back(places->tableView()
                             ->cellForRow(IndexPath{0, r})
                             ->viewWithTagAs<Label>(GoHomeViewController::kTitleTag)
                             ->text());
    EXPECT_EQ(titles, (std::vector<std::string>{"家", "公司", "学校", "其他"}));
    run("expect-text 演示大道8号");
    tapView(places->tableView()->cellForRow(IndexPath{0, 1})->viewWithTag(GoHomeViewController::kRadioTag));
    EXPECT_EQ(Registry::string(DefaultsKey::kDefaultGoHome).value_or(""), "公司") << "stored when ticked";
    openMenu();
    menu().setting();
    advance(0.5);
    EXPECT_EQ(Registry::string(DefaultsKey::kDefaultGoHome).value_or(""), "公司") << "and kept when the screen goes";
}

TEST_F(SideMenuTest, GoHomeWithoutAKnownPositionSaysLocatingFailedAndOpensNothing) {
    launchHome(true, true);
    savePlace("家", "演示路1号", 39.91, 116.40);
    Registry::setString(DefaultsKey::kDefaultGoHome, "家");
    const auto before = deck().centerController();
    openMenu();
    menu().goHome();
    EXPECT_EQ(deck().centerController(), before);
    ASSERT_TRUE(app->tipHUD());
    EXPECT_TRUE(app->tipHUD()->isShowing());
    EXPECT_EQ(app->tipHUD()->detailsLabelText(), "定位失败");
    EXPECT_TRUE(AlertView::visibleAlerts().empty()) << alertMessage();
}

// ---- arrival alarm in another city ------------------------------------------------------------

TEST_F(SideMenuTest, StationAlarmInAnotherCityAsksAndCancelKeepsTheCentreWhileSwitchingOpensTheAlarms) {
    launchHome(true, true);
    app->setGpsCity("北京");
    const auto before = deck().centerController();
    openMenu();
    tapRow(3);
    auto alert = lastAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->tag(), LeftViewController::kOtherCityAlertTag);
    EXPECT_EQ(alert->message(), "您在北京，是否切换当前城市？");
    run("tap-text 取消");
    advance(0.5);
    EXPECT_EQ(deck().centerController(), before);

    openMenu();
    tapRow(3);
    run("tap-text 切换城市");
    advance(1);
    EXPECT_EQ(app->currentCity().value_or(""), "北京");
    EXPECT_EQ(centreRoot<BusRingViewController>(), app->busRingController().get());
    EXPECT_EQ(app->currentAppType(), kAppTypeBusRing);
}

// ---- header and favourites ----------------------------------------------------------------------

class SideMenuAccountTest : public SideMenuTest {
protected:
    void SetUp() override {
        account.pointHostsHere();
        SideMenuTest::SetUp();
    }
    void TearDown() override {
        account.releaseAll();
        SideMenuTest::TearDown();
    }
    void logIn() {
        bool ok = false;
        UserControl::sharedInstance().login(Value{{"username", "kestuser"}, {"password", "secret123"}},
                                            [&](const Value&) { ok = true; }, {});
        ASSERT_TRUE(ok);
        advance(0.5);
    }
    // Taps the header's 登录/注册 and logs in on the login screen as a person would.
    void logInOnTheScreen(const std::string& name, const std::string& password) {
        std::shared_ptr<LoginViewController> login;
        UserControl::sharedInstance().setLoginPresenter(
            [&login](UserControl::AccountBlock success, UserControl::AccountBlock failure) {
                login = LoginViewController::present(std::move(success), std::move(failure));
            });
        ASSERT_FALSE(menu().loginButton()->isHidden());
        run("tap-text 登录/注册");
        ASSERT_TRUE(login) << "the login screen";
        logInOn(*login, name, password);
        UserControl::sharedInstance().setLoginPresenter({});
    }
    // Fills in the login screen and logs in as a person would.
    void logInOn(LoginViewController& login, const std::string& name, const std::string& password) {
        tapView(login.userNameLoginField().get());
        run("type " + name);
        tapView(login.passwordLoginField().get());
        run("type " + password);
        run("tap-text 登录");
        run("wait 1.5");
    }
    // The account service refuses the logged-in person's session (no
    // renewal of the token) at the check that `ask` makes; the alert's 好的
    // opens the login, where `name` logs in. `beforeLogin` sets up the
    // service for the new person.
    void refuseTheSessionAndLogInAs(const std::function<void()>& ask, const std::string& name,
                                    const std::string& password, const std::function<void()>& beforeLogin = {}) {
        account.setMode("authorize/checksid", FakeAccountService::Mode::SessionExpired);
        account.setMode("authorize/getsid", FakeAccountService::Mode::TokenRefused);
        ask();
        run("wait 0.5");
        ASSERT_EQ(alertMessage(), "您的帐户已失效或在其他终端登录，请重新登录");
        account.resetModes();
        if (beforeLogin) beforeLogin();
        std::shared_ptr<LoginViewController> login;
        UserControl::sharedInstance().setLoginPresenter(
            [&login](UserControl::AccountBlock success, UserControl::AccountBlock failure) {
                login = LoginViewController::present(std::move(success), std::move(failure));
            });
        run("tap-text 好的");
        run("wait 0.5");
        UserControl::sharedInstance().setLoginPresenter({});
        ASSERT_TRUE(login) << "好的 opens the login";
        logInOn(*login, name, password);
        ASSERT_TRUE(UserControl::sharedInstance().isLogin());
        ASSERT_EQ(UserControl::sharedInstance().username(), name);
    }
    // Ends this run of the app and launches it again over the same home,
    // with the account host reachable or not.
    void relaunch(bool reachable) {
        ASSERT_NO_FATAL_FAILURE(closeAndLaunchAgain());
        setReachable(reachable);
        advance(3);
    }
    // The colour in the middle of the header's avatar in a shot.
    std::uint32_t avatarColourIn(const std::filesystem::path& shot) {
        const ImageView& face = *menu().userImageView();
        const Point middle = face.convertRectTo(face.bounds(), nullptr).center();
        return test::pngPixel(shot, static_cast<int>(middle.x * 2), static_cast<int>(middle.y * 2));
    }
    // The colour of the fake's picture at `path`. Each picture has a file of
    // its own, which tests running at the same time write alike.
    std::uint32_t pictureColour(const std::string& path) {
        const auto file =
            shotsDirectory() / ("side_menu_expected_" + replaceAll(replaceAll(path, "/", "_"), ".", "_") + ".png");
        const auto picture = RasterImage::decode(account.avatarBytes(path));
        EXPECT_TRUE(picture && Files::writeAtomic(file, picture->pngData()));
        return test::pngPixel(file, 10, 10);
    }
    // Two colours alike but for what JPEG and scaling change.
    static bool sameColour(std::uint32_t a, std::uint32_t b) {
        for (int shift = 0; shift < 32; shift += 8) {
            const int x = static_cast<int>((a >> shift) & 0xff), y = static_cast<int>((b >> shift) & 0xff);
            if (std::abs(x - y) > 12) return false;
        }
        return true;
    }
    FakeAccountService account;
};

TEST_F(SideMenuAccountTest, TheHeaderShowsTheStoredNameOfflineAndTheSessionsNameAndAvatarOnline) {
    launchHome(true, true);
    setReachable(true);
    logIn();
    setReachable(false);
    const auto checksBefore = account.actionRequests("authorize/checksid").size();
    AccountSecrets::shared().setProfile(Value{{"username", "离线的名字"}});  // the stored name
    ASSERT_TRUE(Files::writeAtomic(UserControl::avatarFile(), account.avatarBytes("face/1001.jpg")));
    openMenu();  // appearing refreshes the header of a logged-in user
    NotificationCenter::defaultCenter().post(NotificationName::kUserInfo);
    EXPECT_TRUE(menu().loginButton()->isHidden());
    EXPECT_FALSE(menu().userImageView()->isHidden());
    EXPECT_EQ(menu().userNameLabel()->text(), "离线的名字");
    EXPECT_TRUE(menu().userImageView()->image().image) << "the stored avatar file";
    EXPECT_EQ(account.actionRequests("authorize/checksid").size(), checksBefore) << "nothing asked offline";

    setReachable(true);
    Files::remove(UserControl::avatarFile());
    menu().userImageView()->setImage(ImageRef());
    deck().closeLeftView(true);
    advance(0.5);
    openMenu();
    run("wait 0.5");  // the session check and the avatar answer from a worker
    EXPECT_EQ(menu().userNameLabel()->text(), "kestuser");
    ASSERT_TRUE(menu().userImageView()->image().image) << "the fake's avatar";
    EXPECT_GT(account.actionRequests("authorize/checksid").size(), checksBefore);
    run("expect-text kestuser");
    keepShot("side_menu_logged_in");

    // "reloadTableView" reloads the rows only.
    menu().userNameLabel()->setText("unchanged");
    Registry::setBoolean(DefaultsKey::kIsSoftwareShowNew, true);
    NotificationCenter::defaultCenter().post(NotificationName::kUserInfo, NotificationName::kReloadTableViewObject);
    EXPECT_EQ(menu().userNameLabel()->text(), "unchanged");
    EXPECT_FALSE(cell(6)->viewWithTag(LeftViewController::kNewsBadgeTag)->isHidden());

    // Logged out: the login button again.
    bool loggedOut = false;
    UserControl::sharedInstance().logout([&](const Value&) { loggedOut = true; }, [](const std::string&) {});
    ASSERT_TRUE(waitUntil([&] { return loggedOut; }));
    run("wait 0.5");
    NotificationCenter::defaultCenter().post(NotificationName::kUserInfo);
    EXPECT_FALSE(menu().loginButton()->isHidden());
    EXPECT_TRUE(menu().userImageView()->isHidden());
    EXPECT_TRUE(menu().userNameLabel()->isHidden());
}

TEST_F(SideMenuAccountTest, FavouritesWhileLoggedOutShowTheLoginFirstAndTheFavouritesAfterIt) {
    launchHome(true, true);
    setReachable(true);
    std::shared_ptr<LoginViewController> login;
    UserControl::sharedInstance().setLoginPresenter(
        [&](UserControl::AccountBlock success, UserControl::AccountBlock failure) {
            login = LoginViewController::present(std::move(success), std::move(failure));
        });
    openMenu();
    tapRow(1);
    ASSERT_TRUE(login) << "the login screen comes first";
    EXPECT_FALSE(centreRoot<HistoryViewController>());
    EXPECT_TRUE(events() == std::vector<std::string>{"侧边栏历史与收藏"});
    tapView(login->userNameLoginField().get());
    run("type kestuser");
    tapView(login->passwordLoginField().get());
    run("type secret123");
    run("tap-text 登录");
    run("wait 1.5");
    ASSERT_TRUE(centreRoot<HistoryViewController>());
    EXPECT_EQ(app->currentAppType(), kAppTypeFavorites);
    EXPECT_EQ(centre()->navigationBarBackgroundImage(), kNavigationBarMenu);
    EXPECT_TRUE(deck().isSideClosed());
}

// The header's session check waits for the account host on a worker: with
// the host silent and the menu open, the window draws and answers a tap, and
// the header fills in once the host replies.
TEST_F(SideMenuAccountTest, TheWindowDrawsAndAnswersATapWhileTheAccountHostHangs) {
    launchHome(true, true);
    setReachable(true);
    logIn();
    UserControl::sharedInstance().setTimeoutInterval(kHeldRequestTimeoutSeconds);
    account.setMode("authorize/checksid", FakeAccountService::Mode::Hang);
    openMenu();  // appearing checks the session of the logged-in user
    ASSERT_TRUE(account.waitForHeld(1)) << "the check waits for the host";
    menu().userNameLabel()->setText("");  // what the check's answer is to fill in
    keepShot("side_menu_account_host_silent");
    tapRow(6);  // "设置"
    EXPECT_TRUE(centreRoot<SettingViewController>()) << "the tap was answered";
    EXPECT_TRUE(deck().isSideClosed());
    account.release();
    run("wait 0.5");
    EXPECT_EQ(menu().userNameLabel()->text(), "kestuser");
    UserControl::sharedInstance().setTimeoutInterval(60);
}

// ---- the person logged in ----------------------------------------------------------------------

// While someone is logged in the header shows that person, never the login:
// the name from the profile, else from the login reply, else the one typed,
// and the stored avatar, else the default picture. A restart without the
// account host shows the same.
struct LoginNameCase {
    const char* name;
    FakeAccountService::Mode login;    // of "authorize/getaccesstoken"
    FakeAccountService::Mode profile;  // of "user/myinfo"
    const char* shown;
};

const LoginNameCase kLoginNames[] = {
    {"ProfileHttp500", FakeAccountService::Mode::Normal, FakeAccountService::Mode::Fail, "kestuser"},
    {"ProfileOfNulls", FakeAccountService::Mode::Normal, FakeAccountService::Mode::NullProfile, "kestuser"},
    {"NoNameButTheOneTyped", FakeAccountService::Mode::WithoutName, FakeAccountService::Mode::NullProfile,
     "kest@example.com"},
};

void PrintTo(const LoginNameCase& c, std::ostream* os) { *os << c.name; }

class SideMenuLoginNameTest : public SideMenuAccountTest, public ::testing::WithParamInterface<LoginNameCase> {};

TEST_P(SideMenuLoginNameTest, ALoginWhoseProfileFailsShowsThePersonAlsoAfterARestartOffline) {
    launchHome(true, true);
    setReachable(true);
    account.setMode("authorize/getaccesstoken", GetParam().login);
    account.setMode("user/myinfo", GetParam().profile);
    openMenu();
    logInOnTheScreen("kest@example.com", "secret123");
    ASSERT_TRUE(UserControl::sharedInstance().isLogin());
    EXPECT_TRUE(menu().loginButton()->isHidden()) << "the person is logged in: no login button";
    EXPECT_FALSE(menu().userNameLabel()->isHidden());
    EXPECT_EQ(menu().userNameLabel()->text(), GetParam().shown);
    EXPECT_EQ(menu().userImageView()->image().name, LeftViewController::kDefaultAvatar);
    run(std::string("expect-text ") + GetParam().shown);
    keepShot(std::string("side_menu_login_profile_failed_") + GetParam().name);

    relaunch(false);
    openMenu();
    EXPECT_TRUE(menu().loginButton()->isHidden());
    EXPECT_EQ(menu().userNameLabel()->text(), GetParam().shown);
    EXPECT_EQ(menu().userImageView()->image().name, LeftViewController::kDefaultAvatar);
    run(std::string("expect-text ") + GetParam().shown);
    keepShot(std::string("side_menu_login_profile_failed_restarted_offline_") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SideMenuLoginNameTest, ::testing::ValuesIn(kLoginNames),
                         [](const auto& info) { return std::string(info.param.name); });

// Someone's login lapsed after 30 days without a logout, then another person
// logs in: the header shows only the new person, by name and picture, online
// and after a restart offline, whether the new profile comes or not.
TEST_F(SideMenuAccountTest, AnotherPersonsLoginAfterALapsedOneShowsOnlyTheNewPerson) {
    account.addUser(FakeAccountService::person("1003", "另一个人", "pw-other-3", "other@example.com", "face/1003.jpg"));
    launchHome(true, true);
    for (const bool profileComes : {false, true}) {
        SCOPED_TRACE(profileComes ? "the profile comes" : "the profile fails");
        account.resetModes();
        setReachable(true);
        logIn();  // the first person, with a picture
        ASSERT_TRUE(waitUntil([] { return Files::exists(UserControl::avatarFile()); }));
        UserDefaults::standard().setString("AccessTokenExpireDate",
                                           format("%f", loop.clock().wallTime() - 31 * 86400.0));
        openMenu();
        EXPECT_FALSE(menu().loginButton()->isHidden()) << "the first login lapsed";

        if (!profileComes) account.setMode("user/myinfo", FakeAccountService::Mode::Fail);
        logInOnTheScreen("另一个人", "pw-other-3");
        EXPECT_TRUE(menu().loginButton()->isHidden());
        EXPECT_EQ(menu().userNameLabel()->text(), "另一个人");
        const std::string suffix = profileComes ? "profile_came" : "profile_failed";
        auto shot = keepShot("side_menu_other_person_" + suffix);
        if (profileComes)
            EXPECT_TRUE(sameColour(avatarColourIn(shot), pictureColour("face/1003.jpg"))) << "the downloaded picture";
        else
            EXPECT_EQ(menu().userImageView()->image().name, LeftViewController::kDefaultAvatar);
        const std::string secrets = Files::read(AccountSecrets::shared().file()).value_or("");
        EXPECT_FALSE(contains(secrets, "kestuser")) << secrets;

        relaunch(false);
        openMenu();
        EXPECT_TRUE(menu().loginButton()->isHidden());
        EXPECT_EQ(menu().userNameLabel()->text(), "另一个人");
        run("expect-text 另一个人");
        shot = keepShot("side_menu_other_person_restarted_offline_" + suffix);
        if (profileComes)
            EXPECT_TRUE(sameColour(avatarColourIn(shot), pictureColour("face/1003.jpg-5050")))
                << "the stored picture is the new person's";
        else
            EXPECT_EQ(menu().userImageView()->image().name, LeftViewController::kDefaultAvatar);

        // The next round starts logged out, with the menu closed.
        setReachable(true);
        bool out = false;
        UserControl::sharedInstance().logout([&](const Value&) { out = true; },
                                             [&](const std::string&) { out = true; });
        ASSERT_TRUE(waitUntil([&] { return out; }));
        deck().closeLeftView(true);
        advance(0.5);
    }
}

// After a restart the session holds only the stored name: a profile reply
// that names the person and leaves the rest null keeps the stored province,
// city, score and avatar address, so the menu still gets the picture, and a
// further restart offline shows the person.
TEST_F(SideMenuAccountTest, AfterARestartAProfileOfTheNameAloneLosesNothingStored) {
    launchHome(true, true);
    setReachable(true);
    logIn();
    const Value stored = AccountSecrets::shared().profile();
    ASSERT_EQ(member(stored, "face"), "face/1001.jpg");

    relaunch(true);
    account.setMode("user/myinfo", FakeAccountService::Mode::NameOnly);
    const auto fetches = account.actionRequests("user/myinfo").size();
    const auto pictures = account.requestsTo("/face/1001.jpg").size();
    openMenu();  // the session check renews the session and fetches the profile
    run("wait 0.5");
    EXPECT_EQ(account.actionRequests("user/myinfo").size(), fetches + 1);
    EXPECT_EQ(AccountSecrets::shared().profile(), stored);
    EXPECT_EQ(account.requestsTo("/face/1001.jpg").size(), pictures + 1) << "the stored avatar address was asked";
    EXPECT_EQ(menu().userNameLabel()->text(), "kestuser");
    auto shot = keepShot("side_menu_restarted_profile_name_only");
    EXPECT_TRUE(sameColour(avatarColourIn(shot), pictureColour("face/1001.jpg")));

    relaunch(false);
    EXPECT_EQ(AccountSecrets::shared().profile(), stored);
    openMenu();
    EXPECT_EQ(menu().userNameLabel()->text(), "kestuser");
    shot = keepShot("side_menu_restarted_twice_offline");
    EXPECT_TRUE(sameColour(avatarColourIn(shot), pictureColour("face/1001.jpg-5050")));
}

// Offline the session check does not ask the host: a stored login that has
// not expired opens the favourites; without one the login screen comes.
TEST_F(SideMenuAccountTest, OfflineTheFavouritesRowOpensTheFavouritesOnAStoredLoginAndTheLoginWithout) {
    launchHome(true, true);
    setReachable(true);
    logIn();
    setReachable(false);
    const auto checksBefore = account.actionRequests("authorize/checksid").size();
    openMenu();
    tapRow(1);
    run("wait 0.5");
    ASSERT_TRUE(centreRoot<HistoryViewController>()) << "the stored login counts offline";
    EXPECT_EQ(app->currentAppType(), kAppTypeFavorites);
    EXPECT_EQ(account.actionRequests("authorize/checksid").size(), checksBefore) << "nothing asked offline";
    keepShot("side_menu_offline_favourites");

    std::shared_ptr<LoginViewController> login;
    UserControl::sharedInstance().setLoginPresenter(
        [&](UserControl::AccountBlock success, UserControl::AccountBlock failure) {
            login = LoginViewController::present(std::move(success), std::move(failure));
        });
    AccountSecrets::shared().clear();  // no stored login any more
    openMenu();
    tapRow(1);
    run("wait 0.5");
    ASSERT_TRUE(login) << "the login screen";
    run("expect-text 忘记密码");
}

// ---- a session refused, and the next person -----------------------------------------------------

// The names of a person's favourites as the favourites screen lists them:
// the stations, then the lines.
std::vector<std::string> favouriteNamesOf(const FakeAccountService& service, const std::string& userid) {
    std::vector<std::string> names;
    for (const int type : {3, 1})
        for (const Value& favourite : service.favourites(userid, type))
            names.push_back(favourite["name"].get<std::string>());
    return names;
}

std::vector<std::string> rowNames(HistoryViewController& list) {
    std::vector<std::string> names;
    for (int row = 0; row < list.sharedTableView()->numberOfRows(0); ++row) {
        auto cell = list.sharedTableView()->cellForRow(IndexPath{0, row});
        auto* name = cell ? cell->viewWithTagAs<Label>(HistoryViewController::kNameLabelTag) : nullptr;
        names.push_back(name ? name->text() : std::string("(no name)"));
    }
    return names;
}

class SideMenuNextPersonTest : public SideMenuAccountTest {
protected:
    void SetUp() override {
        SideMenuAccountTest::SetUp();
        account.addUser(
            FakeAccountService::person("1003", "另一个人", "pw-other-3", "other@example.com", "face/1003.jpg"));
    }
    // Opens the station's detail over the centre screen; its star.
    Button* openStation(const std::string& name) {
        centre()->pushViewController(AppScreens::installed()->makeDetail(true, name), false);
        run("wait 0.5");
        auto* detail = dynamic_cast<QueryDetailViewController*>(centre()->topViewController());
        EXPECT_NE(detail, nullptr) << name;
        return detail ? detail->toolBarButton(QueryDetailViewController::kFavoriteButtonTag) : nullptr;
    }
    void closeStation() {
        centre()->popViewController(false);
        run("wait 0.5");
    }
    // Whether a newly opened detail of the station marks it a favourite.
    bool starredWhenOpened(const std::string& name) {
        Button* star = openStation(name);
        const bool starred = star && star->isSelected();
        closeStation();
        return starred;
    }
    // The favourites screen's list asked for again, as the tab does.
    void refresh(HistoryViewController& list) {
        tapView(list.favoritesButton().get());
        ASSERT_TRUE(waitUntil([&] { return !list.isBusy(); }));
        run("wait 0.5");
    }
};

// The first person's session is refused while their favourite station shows
// its star, and the star's tap brings the alert; another person logs in at
// the login that 好的 opens, and their favourites cannot be fetched at first.
// The star and the favourites list show only the second person's
// favourites: no star marks the first person's favourite, no removal of it
// is sent under the new session and the list drops the first person's rows,
// both while the second person's fetch fails and once it comes.
TEST_F(SideMenuNextPersonTest, TheStarAndTheFavouritesShowOnlyTheNextPersonsEntries) {
    const long long firstsFavourite = account.addFavourite("1001", 3, DemoCity::kPinyin, "中山坊医院");
    account.addFavourite("1003", 3, DemoCity::kPinyin, "南湖村广场");
    account.addFavourite("1003", 1, DemoCity::kPinyin, "1路");
    launchHome(true, false);
    setReachable(true);
    logIn();
    openMenu();
    tapRow(1);  // 收藏
    run("wait 0.5");
    HistoryViewController* list = centreRoot<HistoryViewController>();
    ASSERT_TRUE(list);
    ASSERT_EQ(rowNames(*list), favouriteNamesOf(account, "1001"));
    Button* star = openStation("中山坊医院");
    ASSERT_TRUE(star);
    ASSERT_TRUE(star->isSelected()) << "the first person's favourite";

    ASSERT_NO_FATAL_FAILURE(
        refuseTheSessionAndLogInAs([&] { tapView(star); }, "另一个人", "pw-other-3",
                                   [&] { account.setMode("fav/myfav", FakeAccountService::Mode::Fail); }));
    // The tap is done again for the new person, whose favourites are unknown.
    for (const RecordedRequest& removal : account.actionRequests("fav/remove"))
        EXPECT_NE(removal.param("id"), std::to_string(firstsFavourite)) << "the first person's favourite was removed";
    EXPECT_FALSE(star->isSelected());
    keepShot("side_menu_next_person_star");
    closeStation();

    refresh(*list);
    EXPECT_EQ(rowNames(*list), std::vector<std::string>{}) << "the first person's rows";
    EXPECT_EQ(list->view()->subviews().back(), list->emptyFavoritesView());
    run("expect-text 当前无网络连接，请检查网络设置！");
    keepShot("side_menu_next_person_list_failed");
    EXPECT_FALSE(starredWhenOpened("中山坊医院")) << "the first person's favourite";
    EXPECT_FALSE(starredWhenOpened("南湖村广场"));

    account.resetModes();  // the second person's favourites come
    refresh(*list);
    EXPECT_EQ(rowNames(*list), favouriteNamesOf(account, "1003"));
    EXPECT_EQ(list->view()->subviews().back(), list->sharedTableView());
    keepShot("side_menu_next_person_list");
    EXPECT_FALSE(starredWhenOpened("中山坊医院")) << "the first person's favourite";
    EXPECT_TRUE(starredWhenOpened("南湖村广场")) << "the second person's favourite";
}

// A login of another person, or a logout, while a station's detail stays on
// screen turns its star off at once; opened again, it shows the new person's.
TEST_F(SideMenuNextPersonTest, AStarOnScreenGoesOffWhenAnotherSessionBegins) {
    account.addFavourite("1001", 3, DemoCity::kPinyin, "中山坊医院");
    account.addFavourite("1003", 3, DemoCity::kPinyin, "南湖村广场");
    launchHome(true, false);
    setReachable(true);
    logIn();
    Button* star = openStation("中山坊医院");
    ASSERT_TRUE(star);
    ASSERT_TRUE(star->isSelected()) << "the first person's favourite";

    bool ok = false;
    UserControl::sharedInstance().login(Value{{"username", "另一个人"}, {"password", "pw-other-3"}},
                                        [&](const Value&) { ok = true; }, {});
    ASSERT_TRUE(ok);
    run("wait 0.5");
    EXPECT_FALSE(star->isSelected()) << "the first person's star after the second person's login";
    keepShot("side_menu_star_after_another_login");
    closeStation();
    EXPECT_TRUE(starredWhenOpened("南湖村广场")) << "the second person's favourite";

    star = openStation("南湖村广场");
    ASSERT_TRUE(star && star->isSelected());
    bool loggedOut = false;
    UserControl::sharedInstance().logout([&](const Value&) { loggedOut = true; }, {});
    run("wait 0.5");
    EXPECT_TRUE(loggedOut);
    EXPECT_FALSE(star->isSelected()) << "a star after the logout";
    closeStation();
}

// A download of the first person's picture is held by the avatar host while
// their session is refused and another person logs in. Released after that
// login, it changes neither the header nor the avatar file: both keep the
// second person's picture.
TEST_F(SideMenuAccountTest, AHeldPictureOfThePersonBeforeChangesNeitherTheHeaderNorTheAvatarFile) {
    account.addUser(FakeAccountService::person("1003", "另一个人", "pw-other-3", "other@example.com", "face/1003.jpg"));
    ASSERT_FALSE(sameColour(pictureColour("face/1001.jpg"), pictureColour("face/1003.jpg")));
    launchHome(true, true);
    setReachable(true);
    logIn();
    UserControl::sharedInstance().setTimeoutInterval(kHeldRequestTimeoutSeconds);
    account.setMode("face", FakeAccountService::Mode::Hang);
    openMenu();  // the header's check passes and asks for the first person's picture
    ASSERT_TRUE(account.waitForHeld(1));
    account.resetModes();  // the pictures asked from now on come at once

    ASSERT_NO_FATAL_FAILURE(refuseTheSessionAndLogInAs([&] { tapRow(1); }, "另一个人", "pw-other-3"));
    ASSERT_TRUE(waitUntil([] { return Files::exists(UserControl::avatarFile()); }));
    const std::string secondsFile = Files::read(UserControl::avatarFile()).value_or("");
    openMenu();
    run("wait 0.5");
    EXPECT_EQ(menu().userNameLabel()->text(), "另一个人");

    account.release(1);
    run("wait 0.5");
    EXPECT_EQ(Files::read(UserControl::avatarFile()).value_or(""), secondsFile) << "the avatar file changed";
    const auto shot = keepShot("side_menu_held_picture_of_the_person_before");
    EXPECT_TRUE(sameColour(avatarColourIn(shot), pictureColour("face/1003.jpg"))) << "the header's picture";
    UserControl::sharedInstance().setTimeoutInterval(60);
}

// ---- the account service failing ---------------------------------------------------------------

// One way the account service fails, and what the person is told of it.
struct ServiceFailureCase {
    const char* name;
    FakeAccountService::Mode mode;
    int code;  // the error code Mode::ErrorCode answers
    const char* told;
};

const ServiceFailureCase kServiceFailures[] = {
    {"Http500", FakeAccountService::Mode::Fail, 0, "当前无网络连接，请检查网络设置！"},
    {"NotJson", FakeAccountService::Mode::Garbage, 0, "当前无网络连接，请检查网络设置！"},
    {"ConnectionReset", FakeAccountService::Mode::Reset, 0, "当前无网络连接，请检查网络设置！"},
    {"ErrorCode1", FakeAccountService::Mode::ErrorCode, 1, "该应用无权使用"},
};

void PrintTo(const ServiceFailureCase& c, std::ostream* os) { *os << c.name; }

class SideMenuFailingServiceTest : public SideMenuAccountTest,
                                   public ::testing::WithParamInterface<ServiceFailureCase> {
protected:
    void failAction(const std::string& action) { account.setMode(action, GetParam().mode, GetParam().code); }
    std::string tip() {
        const auto& hud = app->tipHUD();
        return hud && hud->isShowing() ? hud->detailsLabelText() + hud->labelText() : std::string("(no tip)");
    }
};

// With the session check failing, the header keeps showing the logged-in
// person (the name the login brought, as its profile failed), and the
// favourites row says why the check failed instead of doing nothing.
TEST_P(SideMenuFailingServiceTest, TheHeaderKeepsThePersonAndFavouritesSayWhyTheCheckFailed) {
    launchHome(true, true);
    setReachable(true);
    failAction("user/myinfo");  // the login's own reply names the person
    logIn();
    account.resetModes();
    failAction("authorize/checksid");
    openMenu();  // appearing checks the session of the logged-in user
    run("wait 0.5");
    EXPECT_TRUE(menu().loginButton()->isHidden()) << "the person is logged in";
    EXPECT_FALSE(menu().userNameLabel()->isHidden());
    EXPECT_EQ(menu().userNameLabel()->text(), "kestuser") << "the name stays when the check fails";
    run("expect-text kestuser");

    tapRow(1);  // "收藏"
    run("wait 0.5");
    EXPECT_EQ(tip(), GetParam().told);
    EXPECT_FALSE(centreRoot<HistoryViewController>()) << "no favourites without a session";
    EXPECT_TRUE(UserControl::sharedInstance().isLogin()) << "the stored login stays";
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    keepShot(std::string("side_menu_favourites_check_failed_") + GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Failures, SideMenuFailingServiceTest, ::testing::ValuesIn(kServiceFailures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace side_menu_test
}  // namespace kest::testing
