#pragma once
// The update checker: one object per screen that runs whole checks of the
// update server, either the application check (one request; an alert that
// offers the newer version) or the city-database check (one request per
// installed city; the list of cities with newer data).
//
// Threads: every check runs on a worker thread of its own; the overlay, the
// alerts and the delegate calls happen on the main thread. The object keeps
// itself alive (it must be held by a shared pointer) until its check ends.
// The delegate is not owned: a screen that goes away clears it (or gives a
// weak reference), and from then on hears nothing of a check still running.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/alert_view.h"
#include "store/update_info.h"

namespace kest {

class ProgressHud;
class ViewController;

class CheckUpdateDelegate {
public:
    virtual ~CheckUpdateDelegate() = default;
    // The cities whose data is newer on the server (hasUpdate true, mCity set);
    // empty when none is.
    virtual void finishCheckUpdate(const std::vector<UpdateInfo>& /*updateList*/) {}
    // A city-database check in which the server could not be asked about at
    // least one city: `found` holds what the other cities answered. By
    // default reported as a finished check of those.
    virtual void finishFailedCheckUpdate(const std::vector<UpdateInfo>& found) { finishCheckUpdate(found); }
    // The newest version offered, or nullopt when there is none or the check failed.
    virtual void finishCheckSoftwareUpdate(const std::optional<std::string>& /*version*/) {}
};

class CheckUpdateViewController : public std::enable_shared_from_this<CheckUpdateViewController>,
                                  public AlertViewDelegate {
public:
    static constexpr const char* kAppName = "Kest公交";
    static constexpr const char* kCheckingText = "正在检查更新，请稍等...";
    static constexpr const char* kNoNetworkText = "加载失败，请检查您的网络!!!";
    static constexpr const char* kSoftwareNewestText = "您的软件已经是最新版本";
    static constexpr const char* kDataNewestText = "您的数据已经是最新";
    static constexpr int kStoreAlertTag = 1;
    static constexpr int kInstallAlertTag = 2;

    CheckUpdateViewController() = default;
    ~CheckUpdateViewController() override;

    // The delegate, not owned. A raw delegate must be cleared (nullptr)
    // before it goes away; a weak one is dropped by itself.
    CheckUpdateDelegate* delegate() const;
    void setDelegate(CheckUpdateDelegate* d);
    void setDelegate(std::weak_ptr<CheckUpdateDelegate> d);
    // True: the application check shows no overlay change and no alert.
    bool isCheckingSoftwareUpdateInBackground() const { return background_.load(); }
    void setIsCheckingSoftwareUpdateInBackground(bool b) { background_.store(b); }
    // Height of the overlay in points (50 or less becomes 200 when it is made).
    float beginY() const { return beginY_; }
    void setBeginY(float y) { beginY_ = y; }

    // The manual check (main thread): makes the overlay on the screen's view
    // the first time; without a connection shows "加载失败，请检查您的网络!!!"
    // for 2 s and checks nothing; else shows "正在检查更新，请稍等..." and
    // starts beginCheckUpdate(isSoftware).
    void showUpdateWithViewController(const std::shared_ptr<ViewController>& controller, bool isSoftware);
    // Starts one whole check (true: the application check; false: the
    // city-database check) on a worker thread of its own. Any thread.
    void beginCheckUpdate(bool isSoftware);
    // Runs one whole check on the calling thread (what beginCheckUpdate runs
    // on its worker).
    void runCheckUpdate(bool isSoftware);
    // Hides the overlay with animation after `seconds` (main thread).
    void hideHUDWithDelay(double seconds);

    // The address the last application check offered.
    std::string softwareUrl() const;
    // The overlay of the manual checks; null until the first one.
    const std::shared_ptr<ProgressHud>& tipHUD() const { return tipHUD_; }
    // Alerts tag 1 and 2: button 1 ("更新") opens the store page or the
    // enterprise install link.
    void alertViewClickedButtonAtIndex(AlertView& alert, int buttonIndex) override;
    // The enterprise install link: "itms-services://?action=download-manifest&url="
    // followed by the update server's "plist.php".
    static std::string enterpriseInstallLink();

    // The delegate's operations, forwarded on the main thread.
    void finishCheckUpdate(const std::vector<UpdateInfo>& updateList);
    void finishFailedCheckUpdate(const std::vector<UpdateInfo>& found);
    void finishCheckSoftwareUpdate(const std::optional<std::string>& version);

private:
    struct DelegateRef {
        CheckUpdateDelegate* raw = nullptr;
        std::weak_ptr<CheckUpdateDelegate> weak;
        bool isWeak = false;
    };
    std::shared_ptr<CheckUpdateDelegate> lockDelegate(CheckUpdateDelegate*& raw) const;
    void runSoftwareCheck();
    void runCityCheck();
    // Overlay steps, queued to the main thread (nothing without an overlay).
    void showResultOnHUD(const char* image, const std::string& text, double hideAfter);
    void hideHUD();
    void showOfferAlert(int tag, const std::string& title, const std::string& message);

    mutable std::mutex mutex_;
    DelegateRef delegate_;
    std::atomic<bool> background_{false};
    float beginY_ = 0;
    std::string softwareUrl_;
    std::shared_ptr<ProgressHud> tipHUD_;
};

}  // namespace kest
