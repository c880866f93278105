/*
 * Runs update checks against the update server and reports them through an overlay, alerts and a
 * delegate. showUpdateWithViewController builds the overlay once, then either reports that there
 * is no network or calls beginCheckUpdate. beginCheckUpdate hands runDetached a shared pointer to
 * this object, and runCheckUpdate then picks the application check or the city-database check.
 * Both checks make blocking server calls on the worker and store the offered address under mutex_.
 * They queue every overlay step, alert and delegate call to the main queue, each holding a pointer
 * from shared_from_this, so the object has to be owned by a shared_ptr. The delegate is kept as
 * either a raw or a weak pointer under the same mutex.
 */
#include "citydata/check_update_view_controller.h"

#include "core/city_db_control.h"
#include "online/connection.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/application.h"
#include "platform/ui/image_view.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/view_controller.h"
#include "shell/custom_view_controller.h"
#include "shell/registry.h"
#include "store/database_file_control.h"
#include "store/update_control.h"

namespace kest {

namespace {

// Compares the lowercased channel id with "appstore". A store build reads only the appstore fields
// of a reply, and any other build reads only the plain ones.
bool isStoreBuild() { return toLower(Registry::info(InfoKey::kChannelID)) == "appstore"; }

constexpr const char* kCheckmark = "37x-Checkmark.png";
constexpr const char* kUnCheckmark = "37x-UnCheckmark.png";

// Image view for the overlay's custom view, sized 37×37 points.
std::shared_ptr<View> imageNamed(const char* name) {
    auto image = std::make_shared<ImageView>(ImageRef::named(name));
    image->setFrame(Rect{0, 0, 37, 37});
    return image;
}

// The pinyins of the installed-city text "|a|b|".
std::vector<std::string> installedPinyins() {
    // The text holds each installed pinyin between bars, so an empty text or a lone "|" means no
    // city.
    std::string list = DatabaseFileControl::getDownloadedCites();
    if (list.empty() || list == "|") return {};
    // Drops the first and last bar: "|beijing|shanghai|" becomes "beijing|shanghai", which splits
    // into two pinyins. Empty pieces, as from "||", are skipped below.
    list = list.substr(1, list.size() - 2);
    std::vector<std::string> pinyins;
    for (const std::string& pinyin : split(list, "|"))
        if (!pinyin.empty()) pinyins.push_back(pinyin);
    return pinyins;
}

}  // namespace

// Clears the delegate under the lock so that the stored reference is reset when the object is
// destroyed.
CheckUpdateViewController::~CheckUpdateViewController() { setDelegate(nullptr); }

CheckUpdateDelegate* CheckUpdateViewController::delegate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // For a weak delegate, the temporary strong reference ends with this statement, so the pointer
    // returned is not kept alive by this call.
    return delegate_.isWeak ? delegate_.weak.lock().get() : delegate_.raw;
}

void CheckUpdateViewController::setDelegate(CheckUpdateDelegate* d) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Each setter replaces the whole reference, so only the form set last is ever consulted.
    delegate_ = DelegateRef{d, {}, false};
}

void CheckUpdateViewController::setDelegate(std::weak_ptr<CheckUpdateDelegate> d) {
    std::lock_guard<std::mutex> lock(mutex_);
    delegate_ = DelegateRef{nullptr, std::move(d), true};
}

// Fills `raw` and returns the strong reference that pins a weak delegate. For a raw delegate it
// returns null and `raw` is the stored pointer. Callers keep the result in a local for the length
// of the call.
std::shared_ptr<CheckUpdateDelegate> CheckUpdateViewController::lockDelegate(CheckUpdateDelegate*& raw) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (delegate_.isWeak) {
        auto strong = delegate_.weak.lock();
        raw = strong.get();
        return strong;
    }
    raw = delegate_.raw;
    return nullptr;
}

std::string CheckUpdateViewController::softwareUrl() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return softwareUrl_;
}

// The install link is the fixed prefix, then the host from updateServiceHost, then "/plist.php".
std::string CheckUpdateViewController::enterpriseInstallLink() {
    return "itms-services://?action=download-manifest&url=" + UpdateControl::updateServiceHost() + "/plist.php";
}

void CheckUpdateViewController::showUpdateWithViewController(const std::shared_ptr<ViewController>& controller,
                                                             bool isSoftware) {
    // The overlay is made only on the first call, on that controller's view, and is reused
    // afterwards. Its height is beginY_, and 50 or less becomes 200.
    if (!tipHUD_ && controller) {
        View* view = controller->view().get();
        tipHUD_ = std::make_shared<ProgressHud>(view->bounds());
        view->addSubview(tipHUD_);
        if (beginY_ <= 50) beginY_ = 200;
        Rect frame = tipHUD_->frame();
        frame.size.height = beginY_;
        tipHUD_->setFrame(frame);
    }
    // A first call without a controller leaves no overlay, so nothing is shown or checked.
    if (!tipHUD_) return;
    // Raises the overlay above any views added to its parent since it was made.
    if (tipHUD_->superview()) tipHUD_->superview()->bringSubviewToFront(tipHUD_.get());
    // Removes the checkmark image left over from a previous result.
    tipHUD_->setCustomView(nullptr);
    // Only a reachable connection starts a check. Otherwise the failure text shows for 2 s.
    if (Connection::sharedConnection().isReachability()) {
        tipHUD_->setMode(ProgressHudMode::Indeterminate);
        tipHUD_->setDetailsLabelText(kCheckingText);
        tipHUD_->show(true);
        beginCheckUpdate(isSoftware);
    } else {
        tipHUD_->setCustomView(imageNamed(kUnCheckmark));
        tipHUD_->setMode(ProgressHudMode::CustomView);
        tipHUD_->setDetailsLabelText(kNoNetworkText);
        tipHUD_->show(true);
        tipHUD_->hide(true, 2.0);
    }
}

void CheckUpdateViewController::beginCheckUpdate(bool isSoftware) {
    runDetached<CheckUpdateViewController>(
        shared_from_this(), [isSoftware](CheckUpdateViewController& c) { c.runCheckUpdate(isSoftware); });
}

void CheckUpdateViewController::runCheckUpdate(bool isSoftware) {
    if (isSoftware)
        runSoftwareCheck();
    else
        runCityCheck();
}

void CheckUpdateViewController::runSoftwareCheck() {
    // Blocking request on the worker thread. A nullopt result means there was no reply.
    const std::string version = Registry::info(InfoKey::kShortVersion);
    const bool store = isStoreBuild();
    const std::optional<UpdateInfo> info = UpdateControl::updateWithVersion(version, true, {}, {});
    if (!info) Log::info("application update check: no reply");
    auto self = shared_from_this();
    // Read once, so the three branches agree. The delegate is told in every branch; only the alert
    // and overlay steps are skipped when the check is silent.
    const bool silent = isCheckingSoftwareUpdateInBackground();
    // A store build whose reply sets hasUpdate but not appstorehasUpdate falls through to the last
    // branch, so it reports nullopt and "newest".
    if (info && !store && info->hasUpdate) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Written under the mutex because softwareUrl() reads it on the main thread when the
            // alert's button is tapped.
            softwareUrl_ = info->URL;
        }
        MainQueue::async([self, v = info->newestVersion] { self->finishCheckSoftwareUpdate(v); });
        if (silent) return;
        // Tagged kInstallAlertTag. Tapping "更新" on it opens enterpriseInstallLink(), not the
        // stored address.
        showOfferAlert(kInstallAlertTag, formatObjc("%@有新版本了，版本号%@ 下载地址", kAppName, info->newestVersion),
                       info->URL);
        // The alert replaces the spinner, so the overlay is only hidden.
        hideHUD();
    } else if (info && store && info->appstorehasUpdate) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            softwareUrl_ = info->appstoreURL;
        }
        MainQueue::async([self, v = info->appstoreNewestVersion] { self->finishCheckSoftwareUpdate(v); });
        if (silent) return;
        showOfferAlert(kStoreAlertTag, "软件更新",
                       formatObjc("%@有新版本了，版本号%@", kAppName, info->appstoreNewestVersion));
        hideHUD();
    } else {
        // Both "no reply" and "no newer version" reach the delegate as nullopt. Only the overlay
        // text tells them apart.
        MainQueue::async([self] { self->finishCheckSoftwareUpdate(std::nullopt); });
        if (silent) return;
        // Without a reply nothing is known to be the newest.
        if (info)
            showResultOnHUD(kCheckmark, kSoftwareNewestText, 1.5);
        else
            showResultOnHUD(kUnCheckmark, kNoNetworkText, 2);
    }
}

void CheckUpdateViewController::runCityCheck() {
    std::vector<UpdateInfo> updates;
    bool failed = false;
    // One blocking request per installed city, in order. A city with no local version is skipped
    // and counts as neither an update nor a failure.
    for (const std::string& pinyin : installedPinyins()) {
        const std::optional<std::string> version = UpdateControl::getCityVersion(pinyin);
        if (!version) continue;
        std::optional<UpdateInfo> info = UpdateControl::updateWithVersion(*version, false, "", pinyin);
        // A missing reply marks the whole check failed, but the loop goes on so the other cities
        // are still collected.
        if (!info) {
            Log::info("city update check: no reply for one city");
            failed = true;
            continue;
        }
        if (!info->hasUpdate) continue;
        // Display name, or empty when the pinyin is unknown. The city table matches its badges
        // against mCity.
        info->mCity = CityDBControl::getCityNameWithPinyin(pinyin).value_or("");
        updates.push_back(std::move(*info));
    }
    auto self = shared_from_this();
    // Taken before updates is moved into the lambda. For example, with three cities, one without a
    // reply and none newer, the failure text shows for 2 s.
    const bool none = updates.empty();
    // A failed check still delivers the partial list, through finishFailedCheckUpdate.
    MainQueue::async([self, failed, updates = std::move(updates)] {
        if (failed)
            self->finishFailedCheckUpdate(updates);
        else
            self->finishCheckUpdate(updates);
    });
    // Newest only when every city answered.
    if (!none)
        hideHUD();
    else if (failed)
        showResultOnHUD(kUnCheckmark, kNoNetworkText, 2);
    else
        showResultOnHUD(kCheckmark, kDataNewestText, 1.5);
}

// Copies the text. The image is one of the two file-scope constants. When no overlay was ever
// made, as in background checks, it does nothing.
void CheckUpdateViewController::showResultOnHUD(const char* image, const std::string& text, double hideAfter) {
    auto self = shared_from_this();
    MainQueue::async([self, image, text, hideAfter] {
        if (!self->tipHUD_) return;
        self->tipHUD_->setCustomView(imageNamed(image));
        self->tipHUD_->setMode(ProgressHudMode::CustomView);
        self->tipHUD_->setDetailsLabelText(text);
        self->hideHUDWithDelay(hideAfter);
    });
}

void CheckUpdateViewController::hideHUD() {
    auto self = shared_from_this();
    MainQueue::async([self] {
        if (self->tipHUD_) self->tipHUD_->hide(true);
    });
}

void CheckUpdateViewController::showOfferAlert(int tag, const std::string& title, const std::string& message) {
    auto self = shared_from_this();
    MainQueue::async([self, tag, title, message] {
        // The alert holds the checker through its click handler, so a button
        // tapped after the screen went away still finds it.
        auto alert = AlertView::make(title, message, nullptr, std::string("取消"), {"更新"});
        // The tag decides which address the "更新" button opens.
        alert->setTag(tag);
        // The handler captures the alert weakly, since a strong capture would make the alert own
        // itself through its own onClick.
        std::weak_ptr<AlertView> weakAlert = alert;
        alert->onClick = [self, weakAlert](int index) {
            if (auto a = weakAlert.lock()) self->alertViewClickedButtonAtIndex(*a, index);
        };
        alert->show();
    });
}

// Main thread only: showResultOnHUD calls it from its queued block.
void CheckUpdateViewController::hideHUDWithDelay(double seconds) {
    if (tipHUD_) tipHUD_->hide(true, seconds);
}

void CheckUpdateViewController::alertViewClickedButtonAtIndex(AlertView& alert, int buttonIndex) {
    // Index 0 is "取消" and 1 is "更新". An alert with any other tag opens nothing.
    if (buttonIndex != 1) return;
    if (alert.tag() == kStoreAlertTag)
        Application::shared().openURL(softwareUrl());
    else if (alert.tag() == kInstallAlertTag)
        Application::shared().openURL(enterpriseInstallLink());
}

void CheckUpdateViewController::finishCheckUpdate(const std::vector<UpdateInfo>& updateList) {
    CheckUpdateDelegate* raw = nullptr;
    // keep holds a weak delegate alive until the call returns. With no delegate set, the result is
    // dropped.
    auto keep = lockDelegate(raw);
    if (raw) raw->finishCheckUpdate(updateList);
}

void CheckUpdateViewController::finishFailedCheckUpdate(const std::vector<UpdateInfo>& found) {
    CheckUpdateDelegate* raw = nullptr;
    auto keep = lockDelegate(raw);
    if (raw) raw->finishFailedCheckUpdate(found);
}

void CheckUpdateViewController::finishCheckSoftwareUpdate(const std::optional<std::string>& version) {
    CheckUpdateDelegate* raw = nullptr;
    auto keep = lockDelegate(raw);
    if (raw) raw->finishCheckSoftwareUpdate(version);
}

}  // namespace kest
