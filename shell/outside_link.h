#pragma once
// Opening an address outside the app from a screen: a web page goes to the
// desktop's browser, a "mailto:" link to its mail program, both through
// Application::openURL (which refuses everything else). When the desktop
// starts no program for it (xdg-open missing, or it finds no browser or mail
// program), an alert names the address, so the person can open it by hand;
// that answer may come a moment after the call, once xdg-open has ended.
// Main thread. Nothing kept refers to a screen: the alert needs only the text.

#include <functional>
#include <string>

namespace kest {

class OutsideLink {
public:
    static constexpr const char* kFailureTitle = "无法打开链接";
    static constexpr const char* kFailureButton = "确定";

    // Opens it; false when the address is refused (nothing is shown then).
    // A launch that fails shows the alert of failureMessage, or, when given,
    // runs `onFailure` instead (on the main thread, after the call).
    static bool open(const std::string& url, std::function<void()> onFailure = nullptr);

    // The alert's message: a web address as it is, a mail link as the
    // address it writes to.
    static std::string failureMessage(const std::string& url);
};

}  // namespace kest
