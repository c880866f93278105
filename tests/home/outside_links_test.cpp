// Addresses that leave the app, tried as a person would on a desktop: the
// side menu's 微信公众号 and 手机网站, the settings' 微信查公交, the about
// screen's rows and the registration page's 用户使用协议 go to the desktop's
// browser or mail program through xdg-open; when none starts, an alert names
// the address instead of nothing on screen. Once through the window host's
// opener with a launcher standing in for xdg-open, once with a fake xdg-open
// script first on PATH, run as the real opener runs it.

#include "tests/support/settings_fixture.h"
#include "tests/support/wait_until.h"
#include "tests/support/service_hosts_env.h"

#include "account/registrate_view_controller.h"
#include "online/service_hosts.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "platform/services/url_opener.h"
#include "platform/ui/window_host.h"
#include "settings/about_view_controller.h"
#include "settings/setting_view_controller.h"
#include "shell/outside_link.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kest::testing {
namespace outside_links_test {

class OutsideLinksTest : public SettingsTest {
public:
    // What a person does to reach a row and tap it.
    void openMenu() {
        deck().openLeftView(false);
        run("wait 0.5");
    }
    void tapText(const std::string& text) { run("tap-text " + text); }
    void pushScreen(std::shared_ptr<ViewController> screen) { push(std::move(screen)); }

protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // The agreement page is handed to the desktop, never fetched: the
        // shipped passport host names it.
        ::setenv("KEST_INFO_PassportHost", "https://passport.example.invalid", 1);
        launchSettingsHome();
        Application::shared().setExternalOpener(WindowHost::desktopUrlOpener());
    }
    void TearDown() override {
        Log::setSink(nullptr);
        // A launcher left running by a failed test ends with it.
        if (stayingLauncher_ > 0) ::kill(stayingLauncher_, SIGKILL);
        UrlOpener::reset();
        if (!savedPath_.empty()) ::setenv("PATH", savedPath_.c_str(), 1);
        SettingsTest::TearDown();
        restoreServiceHost("PassportHost");
    }

    void back() {
        for (const auto& alert : AlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        nav->popToRootViewController(false);
        deck().closeLeftView(false);
        run("wait 0.5");
    }

    // Puts a fake xdg-open first on PATH: it writes its process id (see
    // launcherPid) and then its argument to `opened`, takes `seconds` more
    // as a slow desktop does, and exits with `status`. With `stays` it runs
    // on instead, as xdg-open does on a desktop without a session helper
    // while the browser it started in the foreground is open; the test ends
    // it by its process id.
    std::filesystem::path fakeXdgOpen(int status, double seconds = 0, bool stays = false) {
        const std::filesystem::path dir = fakeBin();
        std::filesystem::create_directories(dir);
        const std::filesystem::path opened = dir / "opened.txt";
        std::filesystem::remove(opened);
        const std::filesystem::path script = dir / "xdg-open";
        std::ofstream out(script);
        out << "#!/bin/sh\necho $$ > '" << (dir / "pid.txt").string() << "'\nprintf '%s' \"$1\" > '" << opened.string()
            << "'\n";
        // The same process goes on, with nothing of the test's output held open.
        if (stays)
            out << "exec sleep 600 </dev/null >/dev/null 2>&1\n";
        else
            out << "sleep " << seconds << "\nexit " << status << "\n";
        out.close();
        ::chmod(script.c_str(), 0755);
        if (savedPath_.empty()) savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        ::setenv("PATH", (dir.string() + ":" + savedPath_).c_str(), 1);
        return opened;
    }

    std::filesystem::path fakeBin() { return AppTest::home.home() / "fake-bin"; }

    // The process id of the fake xdg-open started last, or 0.
    pid_t launcherPid() {
        const std::string text = readFile(fakeBin() / "pid.txt");
        return text.empty() ? 0 : static_cast<pid_t>(std::stol(text));
    }

    // Keeps the log's lines from now on (from any thread) until the tear-down.
    void captureLog() {
        Log::setSink([this](std::string_view line) {
            std::lock_guard lock(logMutex_);
            logLines_.emplace_back(line);
        });
    }
    bool logged(std::string_view text) {
        std::lock_guard lock(logMutex_);
        return std::any_of(logLines_.begin(), logLines_.end(),
                           [text](const std::string& line) { return line.find(text) != std::string::npos; });
    }
    std::mutex logMutex_;
    std::vector<std::string> logLines_;

    // A fake xdg-open that stays running (fakeXdgOpen) until the test ends
    // it and sets this back to 0; the tear-down ends one a failed test left.
    pid_t stayingLauncher_ = 0;

    static std::string readFile(const std::filesystem::path& file) {
        std::ifstream in(file);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string savedPath_;
};

struct LinkCase {
    const char* name;
    const char* address;  // the URL handed to xdg-open
    const char* shown;    // the address the failure alert names
    // Reaches the row as a person does and taps it.
    std::function<void(OutsideLinksTest&)> tap;
};

void openMenuRow(OutsideLinksTest& t, const std::string& title) {
    t.openMenu();
    t.tapText(title);
}

const std::vector<LinkCase>& cases() {
    static const std::vector<LinkCase> all = {
        {"menu_wechat", "https://weixin.kest.example.invalid/r/kestbus",
         "https://weixin.kest.example.invalid/r/kestbus", [](OutsideLinksTest& t) { openMenuRow(t, "微信公众号"); }},
        {"menu_mobile_site", "https://m.kest.example.invalid/", "https://m.kest.example.invalid/",
         [](OutsideLinksTest& t) { openMenuRow(t, "手机网站"); }},
        {"settings_wechat", "https://weixin.kest.example.invalid/r/kestbus",
         "https://weixin.kest.example.invalid/r/kestbus",
         [](OutsideLinksTest& t) {
             t.pushScreen(std::make_shared<SettingViewController>());
             t.tapText("微信查公交");
         }},
        {"about_weibo", "https://weibo.example.invalid/kestbus", "https://weibo.example.invalid/kestbus",
         [](OutsideLinksTest& t) {
             t.pushScreen(std::make_shared<AboutViewController>());
             t.tapText("官方微博：@Kest公交");
         }},
        {"about_business_mail", "mailto:bd@kest.invalid", "bd@kest.invalid",
         [](OutsideLinksTest& t) {
             t.pushScreen(std::make_shared<AboutViewController>());
             t.tapText("商务邮箱：bd@kest.invalid");
         }},
        {"registration_treaty", "https://passport.example.invalid/Kest/treaty.php",
         "https://passport.example.invalid/Kest/treaty.php",
         [](OutsideLinksTest& t) {
             t.pushScreen(std::make_shared<RegistrateViewController>());
             t.tapText("我已阅读并同意《Kest用户使用协议》");
         }},
    };
    return all;
}

TEST_F(OutsideLinksTest, EachLinkGoesToTheDesktopAndAFailedStartNamesTheAddress) {
    ASSERT_EQ(ServiceHosts::passportPage(RegistrateViewController::kTreatyPage),
              "https://passport.example.invalid/Kest/treaty.php");
    for (const LinkCase& c : cases()) {
        SCOPED_TRACE(c.name);
        // xdg-open takes it: one launch with the address, nothing on screen.
        std::vector<std::vector<std::string>> launched;
        UrlOpener::setLauncher([&launched](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return true;
        });
        c.tap(*this);
        run("wait 0.5");
        EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", c.address}}));
        EXPECT_TRUE(AlertView::visibleAlerts().empty());
        back();

        // xdg-open finds no program: the alert names the address.
        UrlOpener::setLauncher([](const std::vector<std::string>&) { return false; });
        c.tap(*this);
        run("wait 0.5");
        auto alert = lastAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "无法打开链接");
        EXPECT_NE(alert->message().find(c.shown), std::string::npos) << alert->message();
        run("expect-text 无法打开链接");
        keepShot(std::string("outside_link_failed_") + c.name);
        back();
    }
}

TEST_F(OutsideLinksTest, TheAlertSaysWhatToSetUpForAPageAndForAMail) {
    EXPECT_EQ(OutsideLink::failureMessage("https://m.kest.example.invalid/"),
              "这台电脑上没有可以打开网页的浏览器，请设置默认浏览器后打开：\nhttps://m.kest.example.invalid/");
    EXPECT_EQ(OutsideLink::failureMessage("mailto:bd@kest.invalid"),
              "这台电脑上还没有设置邮件程序，请设置邮件程序后写信至：\nbd@kest.invalid");
    // A refused address shows nothing: it never reaches the desktop.
    EXPECT_FALSE(OutsideLink::open("weixin://qr/kestbus"));
    run("wait 0.5");
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST_F(OutsideLinksTest, AFakeXdgOpenOnThePathGetsTheAddressOrFailsVisibly) {
    const LinkCase& menuSite = cases()[1];
    const LinkCase& aboutMail = cases()[4];

    // A desktop whose xdg-open takes the address.
    std::filesystem::path opened = fakeXdgOpen(0);
    menuSite.tap(*this);
    // The script makes the file before it writes the address into it.
    EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(opened) && !readFile(opened).empty(); }));
    EXPECT_EQ(readFile(opened), menuSite.address);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    back();

    // One whose xdg-open finds no mail program (its status 3) after a while:
    // the driver's wait alone ends with the alert on screen, as a shot taken
    // after it would show.
    opened = fakeXdgOpen(3, 1);
    aboutMail.tap(*this);
    run("wait 0.5");
    EXPECT_EQ(readFile(opened), aboutMail.address);
    ASSERT_TRUE(lastAlert()) << "the driver's wait ends only when the opener has answered";
    EXPECT_EQ(lastAlert()->message(), OutsideLink::failureMessage(aboutMail.address));
    EXPECT_NE(::kill(launcherPid(), 0), 0) << "reaped, not left a zombie";
    keepShot("outside_link_fake_xdg_open_failed");
    back();

    // None on the path at all.
    ::setenv("PATH", (AppTest::home.home() / "empty-bin").c_str(), 1);
    menuSite.tap(*this);
    run("wait 0.5");
    ASSERT_TRUE(lastAlert());
    EXPECT_EQ(lastAlert()->title(), "无法打开链接");
}

// A desktop without a session helper: xdg-open runs the browser in the
// foreground and ends only when the browser does. The person's close ends
// the app without waiting for it; the browser stays open, and when it ends
// later, nothing of the closed app answers.
TEST_F(OutsideLinksTest, TheCloseLeavesALauncherThatStaysRunning) {
    captureLog();
    const std::filesystem::path opened = fakeXdgOpen(0, 0, true);
    pushScreen(std::make_shared<AboutViewController>());
    tapText("公司网站：www.kest.invalid");
    ASSERT_TRUE(waitUntil([&] { return !readFile(opened).empty(); }));
    EXPECT_EQ(readFile(opened), "https://www.kest.invalid");
    const pid_t browser = stayingLauncher_ = launcherPid();
    ASSERT_GT(browser, 0);

    // The window is closed: the application object goes.
    nav.reset();
    home.reset();
    app.reset();
    EXPECT_EQ(::kill(browser, 0), 0) << "the browser is still open after the app has ended";
    EXPECT_EQ(BackgroundWork::inFlight(), 0u) << ::testing::PrintToString(BackgroundWork::labels());
    EXPECT_FALSE(logged("background work still running at exit"));

    // The browser is closed later, with a status that would have shown the
    // failure alert while the app ran.
    ASSERT_EQ(::kill(browser, SIGTERM), 0);
    stayingLauncher_ = 0;
    ASSERT_TRUE(waitUntil([&] { return logged("xdg-open ended after the app closed"); }));
    EXPECT_NE(::kill(browser, 0), 0) << "reaped, not left a zombie";
    loop.runPending();
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    EXPECT_FALSE(logged("ended without success"));
}

}  // namespace outside_links_test
}  // namespace kest::testing
