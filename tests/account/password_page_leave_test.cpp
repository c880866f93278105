// Leaving the password-reset page ends its loading: the login screen keeps
// the page's screen after the person went back, but none of the page's
// transfers outlives the Escape. A host that never answers holds the
// page's sheets or pictures; it sees each connection closed as the person
// leaves, and nothing more asked after.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "account/login_view_controller.h"
#include "account/thirt_part_login_view_controller.h"
#include "platform/ui/web/style_sheets.h"
#include "platform/ui/web_view.h"
#include "shell/registry.h"
#include "tests/support/app_fixture.h"
#include "tests/support/loopback_server.h"
#include "tests/support/network_status.h"
#include "tests/support/service_hosts_env.h"
#include "tests/support/test_driver.h"
#include "tests/support/wait_until.h"

namespace kest::testing {
namespace {

// A loopback host that reads each request and never answers it. It counts
// the requests it read and the connections still open; a connection counts
// as closed once the client has closed its end.
class SilentHost {
public:
    SilentHost() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listener_, 64) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "cannot listen on the loopback";
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~SilentHost() {
        stopping_ = true;
        thread_.join();
        for (const auto& [fd, request] : open_) ::close(fd);
        ::close(listener_);
    }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // The request lines read so far ("GET /a.css HTTP/1.1"), in order.
    std::vector<std::string> asked() const {
        std::lock_guard lock(mutex_);
        return asked_;
    }
    int openConnections() const { return openCount_.load(); }

private:
    void serve() {
        while (!stopping_) {
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (const auto& [fd, request] : open_) fds.push_back({fd, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int client = ::accept(listener_, nullptr, nullptr);
                if (client >= 0) open_[client];
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char buffer[4096];
                const ssize_t got = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    ::close(fds[i].fd);
                    open_.erase(fds[i].fd);
                    continue;
                }
                std::string& request = open_[fds[i].fd];
                const bool first = request.find('\n') == std::string::npos;
                request.append(buffer, std::size_t(got));
                if (first && request.find('\n') != std::string::npos) {
                    std::lock_guard lock(mutex_);
                    asked_.push_back(request.substr(0, request.find_first_of("\r\n")));
                }
            }
            openCount_ = int(open_.size());
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::map<int, std::string> open_;  // by socket: what it sent (the serving thread's)
    std::atomic<int> openCount_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> asked_;
};

class PasswordPageLeaveTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        passport_.server().Get(R"(/.*getpwd\.php)", [this](const httplib::Request&, httplib::Response& res) {
            std::lock_guard lock(pageMutex_);
            res.set_content("<title>找回密码</title><p>请输入注册邮箱</p>" + page_, "text/html; charset=utf-8");
        });
        passport_.start();
        ::setenv("KEST_INFO_PassportHost", passport_.baseUrl().c_str(), 1);
        installDemoCity();
        saveDemoCity(true);
        Registry::markTipSeen(DefaultsKey::kIsHomePageTip);
        launch();
        reportReachability(2);
    }
    void TearDown() override {
        AppTest::TearDown();
        restoreServiceHost("PassportHost");
    }

    void run(const std::string& line) {
        ASSERT_EQ(driver_.run(line), HeadlessDriver::kOk) << line << ": " << driver_.lastError();
    }

    // The password-reset page serves `body` after its title and text.
    void servePage(const std::string& body) {
        std::lock_guard lock(pageMutex_);
        page_ = body;
    }

    SilentHost silent_;
    LoopbackServer passport_{false};
    std::mutex pageMutex_;
    std::string page_;
    TestDriver driver_;
};

TEST_F(PasswordPageLeaveTest, EscapeClosesEveryConnectionOfThePageAndAsksNothingMore) {
    // Six sheets, or six pictures, that never come: four are asked at once,
    // and the page waits for them.
    const struct {
        const char* name;
        const char* tag;  // with %s for the address
        int atOnce;       // asked at once
    } cases[] = {
        {"sheets", R"(<link rel="stylesheet" href="%s">)", web::kMaxStyleSheetFetches},
        {"pictures", R"(<img src="%s" width="40" height="40">)", WebView::kMaxImageFetches},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string tags;
        for (int i = 0; i < 6; ++i) {
            std::string tag = c.tag;
            tags += tag.replace(tag.find("%s"), 2, silent_.url("/" + std::string(c.name) + std::to_string(i)));
        }
        servePage(tags);
        const std::size_t before = silent_.asked().size();
        auto login = LoginViewController::present({}, {});
        run("wait 0.5");
        run("tap-text 忘记密码");
        auto screen = login->tpCtrl();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(waitUntil([&] { return silent_.openConnections() == c.atOnce; }));
        ASSERT_TRUE(waitUntil([&] { return silent_.asked().size() == before + std::size_t(c.atOnce); }));
        EXPECT_TRUE(screen->loginWebView()->isLoading());

        run("key escape");
        // The screen is still kept, but every connection is closed.
        EXPECT_EQ(login->tpCtrl(), screen);
        EXPECT_FALSE(screen->loginWebView()->isLoading());
        ASSERT_TRUE(waitUntil([&] { return silent_.openConnections() == 0; })) << "a connection outlived the page";
        run("wait 1");
        EXPECT_EQ(login->container()->topViewController(), login.get());
        EXPECT_EQ(silent_.asked().size(), before + std::size_t(c.atOnce)) << "asked after the page was left";
        EXPECT_EQ(silent_.openConnections(), 0);
        login->leftButtonPressed();
        run("wait 0.5");
    }
}

}  // namespace
}  // namespace kest::testing
