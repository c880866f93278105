/*
 * Holds the one application object's state and the paths into it: screen and window geometry,
 * life-cycle changes passed to the delegate, remote-notification calls forwarded to the delegate,
 * and URL opening. openURL sends web and mail addresses to the external opener, or records them
 * when there is none, and sends the app's own schemes to the delegate. Every `done` answer goes
 * through answerLater, so it reaches the caller on a later main-queue turn. reset() puts the
 * fields back so that tests start from one known state.
 */
#include "platform/ui/application.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/services/url_opener.h"
#include "platform/ui/keyboard.h"
#include "platform/ui/window.h"

namespace kest {

Application::Application() = default;

Application& Application::shared() {
    static Application* app = new Application();  // lives to process end
    return *app;
}

// With the status bar shown on a 568-point screen this gives {0, 20, 320, 548}; hidden, it gives
// {0, 0, 320, 568}.
Rect Application::applicationFrame() const {
    double top = statusBarHidden_ ? 0 : kStatusBarHeight;
    return Rect{0, top, kScreenWidth, screenHeight_ - top};
}

void Application::setScreen(double height, double scale) {
    screenHeight_ = height;
    scale_ = scale;
    // Without a window there is nothing to resize: window() later builds one from the new bounds.
    if (window_) window_->setFrame(screenBounds());
}

const std::shared_ptr<Window>& Application::window() {
    if (!window_) window_ = std::make_shared<Window>(screenBounds());
    return window_;
}

void Application::setWindow(std::shared_ptr<Window> w) { window_ = std::move(w); }

void Application::setStatusBarHidden(bool h) {
    statusBarHidden_ = h;
    if (window_) window_->setNeedsDisplayFlag();
}

bool Application::launch(const Value& options) {
    bool ok = delegate_ ? delegate_->didFinishLaunching(*this, options) : true;
    // The state becomes Active and didBecomeActive runs even when didFinishLaunching returns
    // false; only the return value carries that answer.
    state_ = ApplicationState::Active;
    if (delegate_) delegate_->didBecomeActive(*this);
    return ok;
}

void Application::enterBackground() {
    // A second call while in the background is ignored, so the delegate never hears a resign
    // twice.
    if (state_ == ApplicationState::Background) return;
    if (delegate_) delegate_->willResignActive(*this);
    state_ = ApplicationState::Background;
    if (delegate_) delegate_->didEnterBackground(*this);
}

void Application::enterForeground() {
    if (state_ != ApplicationState::Background) return;
    // The delegate sees the state as Inactive during willEnterForeground and as Active only by
    // didBecomeActive.
    state_ = ApplicationState::Inactive;
    if (delegate_) delegate_->willEnterForeground(*this);
    state_ = ApplicationState::Active;
    if (delegate_) delegate_->didBecomeActive(*this);
}

void Application::terminate() {
    if (delegate_) delegate_->willTerminate(*this);
}

void Application::registerForRemoteNotifications(unsigned types) { remoteTypes_ = types; }

void Application::deliverDeviceToken(const std::string& token) {
    if (delegate_) delegate_->didRegisterForRemoteNotifications(*this, token);
}

void Application::deliverRegistrationError(const std::string& error) {
    if (delegate_) delegate_->didFailToRegisterForRemoteNotifications(*this, error);
}

void Application::deliverRemoteNotification(const Value& payload) {
    if (delegate_) delegate_->didReceiveRemoteNotification(*this, payload);
}

void Application::addOwnScheme(const std::string& scheme) {
    // Adding ":" lets a bare name like "myapp" be parsed as a URL, so it is stored in the same
    // form that canOpenURL and openURL compare against; empty results and duplicates are dropped.
    std::string s = UrlOpener::scheme(scheme + ":");
    if (!s.empty() && std::find(ownSchemes_.begin(), ownSchemes_.end(), s) == ownSchemes_.end())
        ownSchemes_.push_back(s);
}

bool Application::canOpenURL(const std::string& url) const {
    std::string s = UrlOpener::scheme(url);
    if (s.empty()) return false;
    // Well-formed, with a host; a mail link of one plain address.
    if (s == "http" || s == "https" || s == "mailto") return UrlOpener::canOpenURL(url);
    return std::find(ownSchemes_.begin(), ownSchemes_.end(), s) != ownSchemes_.end();
}

void Application::setExternalOpener(std::function<bool(const std::string&)> opener) {
    if (!opener) {
        opener_ = nullptr;
        return;
    }
    // Wraps a yes-or-no function as an opener that answers inside the call, which openURL takes as
    // its immediate result.
    opener_ = [opener = std::move(opener)](const std::string& url, const std::function<void(bool)>& done) {
        done(opener(url));
    };
}

namespace {

// Tells `done` on a later turn of the main queue.
void answerLater(const std::function<void(bool)>& done, bool opened) {
    // Posting rather than calling means `done` never runs before openURL has returned.
    if (done) MainQueue::async([done, opened] { done(opened); });
}

}  // namespace

bool Application::openURL(const std::string& url, std::function<void(bool opened)> done) {
    std::string s = UrlOpener::scheme(url);
    if (s == "http" || s == "https" || s == "mailto") {
        if (!UrlOpener::canOpenURL(url)) {
            Log::info("refused to open a malformed %s address", s == "mailto" ? "mail" : "web");
            answerLater(done, false);
            return false;
        }
        if (!opener_) {
            opened_.push_back(url);
            answerLater(done, true);
            return true;
        }
        // An answer inside the call is the call's result; a later one (from
        // the thread that waited for the desktop's program) only goes to `done`.
        struct Answer {
            std::mutex mutex;
            bool returned = false;
            std::optional<bool> atOnce;
        };
        auto answer = std::make_shared<Answer>();
        // The opener may answer inside this call or later from another thread, so the mutex guards
        // both the flag and the answer. Before `returned` is set, the answer is only stored for
        // the code below; after it, the answer goes straight to `done`.
        opener_(url, [answer, done](bool opened) {
            {
                std::lock_guard lock(answer->mutex);
                if (!answer->returned) {
                    answer->atOnce = opened;
                    return;
                }
            }
            answerLater(done, opened);
        });
        // With no answer yet, the call counts as a success and the URL is recorded, even if the
        // later answer is false.
        bool ok = true;
        {
            std::lock_guard lock(answer->mutex);
            answer->returned = true;
            if (answer->atOnce) {
                ok = *answer->atOnce;
                answerLater(done, ok);
            }
        }
        if (ok) opened_.push_back(url);
        return ok;
    }
    if (!s.empty() && std::find(ownSchemes_.begin(), ownSchemes_.end(), s) != ownSchemes_.end()) {
        bool ok = false;
        // handleOpenURL is asked only when openURL returns false; no source application is passed.
        if (delegate_) ok = delegate_->openURL(*this, url, "") || delegate_->handleOpenURL(*this, url);
        if (ok) opened_.push_back(url);
        answerLater(done, ok);
        return ok;
    }
    Log::info("refused to open a URL of scheme \"%s\"", s.c_str());
    answerLater(done, false);
    return false;
}

void Application::reset() {
    window_.reset();
    delegate_ = nullptr;
    // Active, not the constructor's Inactive. The window is rebuilt on the next window() call,
    // with the current screen size.
    state_ = ApplicationState::Active;
    statusBarHidden_ = false;
    badge_ = 0;
    remoteTypes_ = 0;
    ownSchemes_.clear();
    opened_.clear();
    opener_ = nullptr;
    idleTimerDisabled_ = false;
    networkActivity_ = false;
    Keyboard::setCoveredHeight(0);
    removeAllActionHandlers();
}

}  // namespace kest
