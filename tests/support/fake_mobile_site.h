#pragma once
// A loopback fake of the maker's mobile web host on 127.0.0.1: the feedback
// endpoint, the recommended-apps list with its icons, the question-and-answer
// pages and the line-correction page. The constructor starts it and points
// KEST_INFO_MobileSiteHost and KEST_INFO_SquareHost here; the destructor
// lets held requests go and removes both settings. Usage:
//
//   FakeMobileSite site;
//   site.queueFeedbackReplies({FakeMobileSite::Feedback::Accept, FakeMobileSite::Feedback::Refuse});
//   ... the form submits ...
//   site.feedbackLines()            // the "content" of each post, decoded
//   site.setAppList(FakeMobileSite::AppList::Object);
//   site.setLoginRequired(true);    // "qu" pages redirect to "qu/login.php"
//
// "getPost.php" (GET or POST) answers "1" (Accept), "0" (Refuse), "1\n"
// (AcceptWithNewline), a refusal that writes whole log lines of its own
// (ForgedLogLine: kForgedLogLine), HTTP 500 (ServerError) or hangs until
// released (Hang):
// first the queued replies in order, then the default reply (Accept).
//
// "api/showApp/5/0" answers kApps() (List): four applications whose icons are
// "icons/bus.png" (rows 0 and 2 share it), "icons/missing.png" (404) and
// "icons/bike.png", and whose download addresses are pages of this site but
// for row 2, which has an "itms-apps:" address. Or an empty array, a JSON
// object, a body that is no JSON, or (setNumberedApps) "应用1" to "应用<n>",
// each with an icon of its own, "icons/app<i>.png".
//
// "qu" (GET, the question list), "qu/getORpost.php" (POST, shows the question
// asked) and "qu/login.php" (the login page); with setLoginRequired(true)
// the first two redirect (302) to "qu/login.php". "jc.php" is the
// line-correction page, showing the "line" asked for.
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "tests/support/hang_gate.h"
#include "tests/support/loopback_server.h"

namespace kest {

class FakeMobileSite : public LoopbackServer {
public:
    // Body: the text set with setFeedbackBody().
    enum class Feedback { Accept, Refuse, AcceptWithNewline, ForgedLogLine, ServerError, Hang, Body };
    static constexpr const char* kForgedLogLine = "0\nERROR: Account secrets file unreadable\r\n\x1b[2Kdone";
    enum class AppList { List, EmptyArray, Object, Garbage, Numbered };

    static constexpr const char* kFeedbackPath = "/getPost.php";
    static constexpr const char* kAppListPath = "/api/showApp/5/0";
    static constexpr const char* kSharedIconPath = "/icons/bus.png";
    static constexpr const char* kMissingIconPath = "/icons/missing.png";
    static constexpr const char* kBikeIconPath = "/icons/bike.png";
    static constexpr const char* kBrowsePath = "/qu";
    static constexpr const char* kAskPath = "/qu/getORpost.php";
    static constexpr const char* kLoginPath = "/qu/login.php";
    static constexpr const char* kCorrectionPath = "/jc.php";

    FakeMobileSite();
    ~FakeMobileSite() override;

    void setFeedbackReply(Feedback reply);
    void queueFeedbackReplies(std::vector<Feedback> replies);
    // The body of a Feedback::Body reply.
    void setFeedbackBody(std::string body);
    // The "content" field of every feedback request received, in order.
    std::vector<std::string> feedbackLines() const;

    void setAppList(AppList list);
    // Serves `count` numbered applications (AppList::Numbered).
    void setNumberedApps(std::size_t count);
    // The list the site serves in List mode (addresses on this site).
    Value apps() const;
    // Paths of the icon requests, in order.
    std::vector<std::string> iconRequests() const;

    void setLoginRequired(bool required);

    // Hang: lets waiting feedback requests through.
    void release(int count = 1) { gate_.release(count); }
    void releaseAll() { gate_.releaseAll(); }
    bool waitForHeld(std::size_t count, double maxSeconds = kHangGuardSeconds) const {
        return gate_.waitForHeld(count, maxSeconds);
    }

private:
    Feedback nextFeedbackReply();

    mutable std::mutex mutex_;
    Feedback defaultReply_ = Feedback::Accept;
    std::deque<Feedback> queued_;
    std::vector<std::string> feedbackLines_;
    std::string feedbackBody_;
    AppList appList_ = AppList::List;
    std::size_t numberedApps_ = 0;
    bool loginRequired_ = false;
    HangGate gate_;
};

}  // namespace kest
