/*
 * Opens an outside address through Application::openURL and, when the desktop launches nothing,
 * shows an alert built from the address alone, or runs the caller's replacement.
 */
#include "shell/outside_link.h"

#include "platform/foundation/log.h"
#include "platform/services/url_opener.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/application.h"

namespace kest {

std::string OutsideLink::failureMessage(const std::string& url) {
    if (UrlOpener::scheme(url) == "mailto") {
        // Everything after the first colon, then cut at the first "?": "mailto:a@b?subject=x"
        // gives "a@b".
        std::string address = url.substr(url.find(':') + 1);
        address = address.substr(0, address.find('?'));
        return "这台电脑上还没有设置邮件程序，请设置邮件程序后写信至：\n" + address;
    }
    return "这台电脑上没有可以打开网页的浏览器，请设置默认浏览器后打开：\n" + url;
}

bool OutsideLink::open(const std::string& url, std::function<void()> onFailure) {
    Application& application = Application::shared();
    if (!application.canOpenURL(url)) {
        // Only the scheme is logged, not the full address.
        Log::info("not opening an address of scheme \"%s\"", UrlOpener::scheme(url).c_str());
        return false;
    }
    // The url is copied into the callback, so the alert text survives the calling screen.
    application.openURL(url, [url, onFailure = std::move(onFailure)](bool opened) {
        if (opened) return;
        if (onFailure) {
            onFailure();
            return;
        }
        AlertView::make(kFailureTitle, failureMessage(url), nullptr, std::string(kFailureButton))->show();
    });
    return true;
}

}  // namespace kest
