#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "platform/ui/geometry.h"
#include "platform/ui/responder.h"

namespace kest {

class Window;
class Application;

// What the application tells its delegate. Every operation has a default body.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // `options` holds what the launch was asked for (e.g. a URL); usually empty.
    virtual bool didFinishLaunching(Application& /*app*/, const Value& /*options*/) { return true; }
    virtual void willResignActive(Application& /*app*/) {}
    virtual void didBecomeActive(Application& /*app*/) {}
    virtual void didEnterBackground(Application& /*app*/) {}
    virtual void willEnterForeground(Application& /*app*/) {}
    virtual void willTerminate(Application& /*app*/) {}
    // A URL of one of the app's own schemes was opened. Returns whether it was handled.
    virtual bool openURL(Application& /*app*/, const std::string& /*url*/, const std::string& /*sourceApplication*/) {
        return false;
    }
    virtual bool handleOpenURL(Application& /*app*/, const std::string& /*url*/) { return false; }
    virtual void didRegisterForRemoteNotifications(Application& /*app*/, const std::string& /*deviceToken*/) {}
    virtual void didFailToRegisterForRemoteNotifications(Application& /*app*/, const std::string& /*error*/) {}
    virtual void didReceiveRemoteNotification(Application& /*app*/, const Value& /*payload*/) {}
};

enum class ApplicationState { Active, Inactive, Background };

// The running application: its window, its delegate, its life-cycle state,
// the badge and URL opening. One instance, used on the main thread.
class Application : public Responder {
public:
    static constexpr double kStatusBarHeight = 20;
    static constexpr double kScreenWidth = 320;

    static Application& shared();

    // Screen: 320 x 568 points (or 480 high), drawn at `scale` pixels per point.
    Rect screenBounds() const { return Rect{0, 0, kScreenWidth, screenHeight_}; }
    // The screen below the status bar (where screens are laid out).
    Rect applicationFrame() const;
    double scale() const { return scale_; }
    void setScreen(double height, double scale = 2);

    // The key window, created on first use with the screen's bounds.
    const std::shared_ptr<Window>& window();
    void setWindow(std::shared_ptr<Window> w);

    ApplicationDelegate* delegate() const { return delegate_; }
    void setDelegate(ApplicationDelegate* d) { delegate_ = d; }

    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool h);

    // --- life cycle (driven by the window host, the headless driver or tests) ---
    bool launch(const Value& options = Value());
    ApplicationState state() const { return state_; }
    void enterBackground();  // will-resign-active, then did-enter-background
    void enterForeground();  // will-enter-foreground, then did-become-active
    void terminate();

    // --- badge and notifications --------------------------------------------------
    int applicationIconBadgeNumber() const { return badge_; }
    void setApplicationIconBadgeNumber(int n) { badge_ = n < 0 ? 0 : n; }
    // Records the request; the token (or error) arrives from the push service through
    // deliverDeviceToken / deliverRegistrationError.
    void registerForRemoteNotifications(unsigned types);
    unsigned remoteNotificationTypes() const { return remoteTypes_; }
    void deliverDeviceToken(const std::string& token);
    void deliverRegistrationError(const std::string& error);
    void deliverRemoteNotification(const Value& payload);

    // --- URLs ---------------------------------------------------------------
    // http and https, and "mailto:" links (UrlOpener says which), go to the
    // desktop (through the opener); the app's own schemes go to the
    // delegate; anything else is refused.
    bool canOpenURL(const std::string& url) const;
    // Opens it: false when refused or when the opener says at once that it
    // failed. `done`, when given, learns on the main thread, after the call
    // has returned, whether the URL was taken: a refusal or an immediate
    // answer on the next turn of the main queue, a desktop program's exit
    // when it comes. Without an opener (headless) an accepted web or mail
    // address is only recorded and counts as opened.
    bool openURL(const std::string& url, std::function<void(bool opened)> done = nullptr);
    void addOwnScheme(const std::string& scheme);
    // What hands web and mail addresses to the desktop: it calls `done`
    // (from any thread, inside the call or later) with whether the desktop
    // took the address.
    using ExternalOpener = std::function<void(const std::string& url, std::function<void(bool opened)> done)>;
    void setExternalOpener(ExternalOpener opener) { opener_ = std::move(opener); }
    // An opener that answers at once (tests replace the desktop's to record).
    void setExternalOpener(std::function<bool(const std::string&)> opener);
    // Every URL openURL accepted, in order (for tests and the headless driver).
    const std::vector<std::string>& openedURLs() const { return opened_; }

    // Idle timer (the screen stays on while disabled).
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool d) { idleTimerDisabled_ = d; }

    // Network activity indicator in the status bar.
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool v) { networkActivity_ = v; }

    // Puts the application back in its first state: a new window, no delegate,
    // active (tests).
    void reset();

private:
    Application();

    std::shared_ptr<Window> window_;
    ApplicationDelegate* delegate_ = nullptr;
    ApplicationState state_ = ApplicationState::Inactive;
    double screenHeight_ = 568;
    double scale_ = 2;
    bool statusBarHidden_ = false;
    int badge_ = 0;
    unsigned remoteTypes_ = 0;
    std::vector<std::string> ownSchemes_;
    std::vector<std::string> opened_;
    ExternalOpener opener_;
    bool idleTimerDisabled_ = false;
    bool networkActivity_ = false;
};

}  // namespace kest
