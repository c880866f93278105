/*
 * Serves the fake mobile site's routes on loopback: a feedback endpoint, an app list in one of
 * several shapes, icons and download pages, and a question square that can redirect to a login
 * page. Feedback answers come from a queue of scripted replies, and the default reply is used once
 * the queue is empty. Handlers run on server threads, so they copy every setting they read under
 * mutex_, and the setters take the same lock. The constructor registers the routes, starts the
 * server and points both host environment settings at it. The destructor frees held feedback
 * requests, stops the server and removes those settings.
 */
#include "tests/support/fake_mobile_site.h"

#include <cstdlib>

#include "tests/support/web_site.h"

namespace kest {

namespace {

// Replaces the four characters that would break markup or a double-quoted attribute and copies
// every other byte unchanged, including UTF-8 sequences; for example a<b&"c becomes
// a&lt;b&amp;&quot;c.
std::string htmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Uses the title both as <title> and as the heading and inserts it unescaped; every caller here
// passes a fixed title, and bodies that carry request fields escape them first.
std::string page(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body><h1>" + title +
           "</h1>" + body + "</body></html>";
}

}  // namespace

FakeMobileSite::FakeMobileSite() : LoopbackServer(false) {
    // One handler serves both POST and GET. The "content" field, or an empty string when it is
    // absent, is recorded before the reply is chosen, so feedbackLines() also lists requests that
    // were refused, failed or are held.
    auto feedback = [this](const httplib::Request& request, httplib::Response& response) {
        Feedback reply;
        {
            std::lock_guard lock(mutex_);
            feedbackLines_.push_back(request.has_param("content") ? request.get_param_value("content") : "");
        }
        // nextFeedbackReply takes mutex_ itself, so it must be called after the recording block
        // has dropped the lock; std::mutex is not recursive.
        reply = nextFeedbackReply();
        switch (reply) {
            case Feedback::Accept: response.set_content("1", "text/html"); break;
            case Feedback::Refuse: response.set_content("0", "text/html"); break;
            case Feedback::AcceptWithNewline: response.set_content("1\n", "text/html"); break;
            case Feedback::ForgedLogLine: response.set_content(kForgedLogLine, "text/html"); break;
            // The body stays the accepting "1", so only the 500 status tells this reply apart from
            // Accept.
            case Feedback::ServerError:
                response.status = 500;
                response.set_content("1", "text/html");
                break;
            // Parks this server thread in the gate; once released, the request is answered as
            // Accept.
            case Feedback::Hang:
                gate_.pass();
                response.set_content("1", "text/html");
                break;
            // The body is read under the lock because setFeedbackBody may run on the test thread
            // at the same time.
            case Feedback::Body: {
                std::lock_guard lock(mutex_);
                response.set_content(feedbackBody_, "text/html");
                break;
            }
        }
    };
    server().Post(kFeedbackPath, feedback);
    server().Get(kFeedbackPath, feedback);

    // The list shape and the count are copied under the lock, and the response is built after the
    // lock is dropped.
    server().Get(kAppListPath, [this](const httplib::Request&, httplib::Response& response) {
        AppList list;
        std::size_t numbered = 0;
        {
            std::lock_guard lock(mutex_);
            list = appList_;
            numbered = numberedApps_;
        }
        switch (list) {
            case AppList::List: response.set_content(dumpJson(apps()), "application/json"); break;
            case AppList::EmptyArray: response.set_content("[]", "application/json"); break;
            case AppList::Object: response.set_content(R"({"name":"一个对象","pic":"x"})", "application/json"); break;
            case AppList::Garbage: response.set_content("<html>服务器忙</html>", "text/html"); break;
            // Builds `numbered` entries, 应用1 to 应用n, each with an icon at /icons/appN.png and a
            // download page at /download/appN. For example, setNumberedApps(2) lists two apps
            // whose icons are /icons/app1.png and /icons/app2.png, both served by the pattern
            // route below. A count of 0 gives [].
            case AppList::Numbered: {
                Value apps = Value::array();
                for (std::size_t i = 1; i <= numbered; ++i) {
                    const std::string n = std::to_string(i);
                    apps.push_back(Value{{"name", "应用" + n},
                                         {"summary", "第" + n + "个推荐的应用"},
                                         {"pic", url("/icons/app" + n + ".png")},
                                         {"downurl", url("/download/app" + n)}});
                }
                response.set_content(dumpJson(apps), "application/json");
                break;
            }
        }
    });
    // Every /icons/appN.png returns the same red PNG, so a numbered list of any length has icons
    // that load.
    server().Get(R"(/icons/app\d+\.png)", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(WebSite::redPng(), "image/png");
    });
    server().Get(kSharedIconPath, [](const httplib::Request&, httplib::Response& response) {
        response.set_content(WebSite::redPng(), "image/png");
    });
    server().Get(kBikeIconPath, [](const httplib::Request&, httplib::Response& response) {
        response.set_content(WebSite::blueJpeg(), "image/jpeg");
    });
    // Answers 404; apps() gives its second app this icon.
    server().Get(kMissingIconPath, [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("not found", "text/plain");
    });
    // Echoes the escaped word after /download/; because the match is \w+, it cannot contain a
    // slash.
    server().Get(R"(/download/(\w+))", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(page("下载", "<p>" + htmlEscaped(request.matches[1]) + "</p>"),
                             "text/html; charset=utf-8");
    });

    // Reads the flag under the lock on each request, so setLoginRequired applies from the next
    // browse or ask request onward.
    auto loginRequired = [this] {
        std::lock_guard lock(mutex_);
        return loginRequired_;
    };
    server().Get(kBrowsePath, [this, loginRequired](const httplib::Request&, httplib::Response& response) {
        if (loginRequired()) {
            response.set_redirect(url(kLoginPath));
            return;
        }
        response.set_content(
            page("问答广场", "<p>最新问题：从人民广场到外滩要怎么走？</p><p>回答：乘坐3路，两站即到。</p>"),
            "text/html; charset=utf-8");
    });
    server().Post(kAskPath, [this, loginRequired](const httplib::Request& request, httplib::Response& response) {
        if (loginRequired()) {
            response.set_redirect(url(kLoginPath));
            return;
        }
        // A missing field shows as empty, and both fields are escaped before they go into the
        // page.
        const std::string question = request.has_param("content") ? request.get_param_value("content") : "";
        const std::string city = request.has_param("city") ? request.get_param_value("city") : "";
        response.set_content(page("您的提问已发布", "<p>" + htmlEscaped(city) + "：" + htmlEscaped(question) +
                                                        "</p><p>热心网友正在赶来回答，请稍候。</p>"),
                             "text/html; charset=utf-8");
    });
    server().Get(kLoginPath, [](const httplib::Request&, httplib::Response& response) {
        response.set_content(page("请先登录", "<p>登录后即可提问和回答。</p>"), "text/html; charset=utf-8");
    });
    server().Get(kCorrectionPath, [](const httplib::Request& request, httplib::Response& response) {
        const std::string line = request.has_param("line") ? request.get_param_value("line") : "";
        response.set_content(page("线路纠错", "<p>线路：" + htmlEscaped(line) + "</p><p>请描述线路信息的错误。</p>"),
                             "text/html; charset=utf-8");
    });
    // The host settings point at baseUrl() only once the server has been started.
    start();
    ::setenv("KEST_INFO_MobileSiteHost", baseUrl().c_str(), 1);
    ::setenv("KEST_INFO_SquareHost", baseUrl().c_str(), 1);
}

// Releasing the gate before stop() lets feedback requests held in Hang finish instead of waiting
// in the gate.
FakeMobileSite::~FakeMobileSite() {
    gate_.releaseAll();
    stop();
    ::unsetenv("KEST_INFO_MobileSiteHost");
    ::unsetenv("KEST_INFO_SquareHost");
}

void FakeMobileSite::setFeedbackReply(Feedback reply) {
    std::lock_guard lock(mutex_);
    defaultReply_ = reply;
}

void FakeMobileSite::setFeedbackBody(std::string body) {
    std::lock_guard lock(mutex_);
    feedbackBody_ = std::move(body);
}

// Queued replies are added after any that are still pending, and each one answers exactly one
// feedback request, in order of arrival. For example, queuing {Refuse, Accept} with a default of
// Hang refuses the first request, accepts the second and holds the third.
void FakeMobileSite::queueFeedbackReplies(std::vector<Feedback> replies) {
    std::lock_guard lock(mutex_);
    queued_.insert(queued_.end(), replies.begin(), replies.end());
}

FakeMobileSite::Feedback FakeMobileSite::nextFeedbackReply() {
    std::lock_guard lock(mutex_);
    if (queued_.empty()) return defaultReply_;
    Feedback reply = queued_.front();
    queued_.pop_front();
    return reply;
}

std::vector<std::string> FakeMobileSite::feedbackLines() const {
    std::lock_guard lock(mutex_);
    return feedbackLines_;
}

void FakeMobileSite::setAppList(AppList list) {
    std::lock_guard lock(mutex_);
    appList_ = list;
}

// Also switches the list to Numbered, so one call is enough; a later setAppList can switch away
// and the count is kept.
void FakeMobileSite::setNumberedApps(std::size_t count) {
    std::lock_guard lock(mutex_);
    appList_ = AppList::Numbered;
    numberedApps_ = count;
}

// A fixed list of four apps. Two use the shared PNG icon, one uses the icon that answers 404 and
// one uses a JPEG icon. Every download link points at this server's /download pages except the
// third, which is an itms-apps link.
Value FakeMobileSite::apps() const {
    auto app = [](const std::string& name, const std::string& summary, const std::string& pic,
                  const std::string& down) {
        return Value{{"name", name}, {"summary", summary}, {"pic", pic}, {"downurl", down}};
    };
    Value list = Value::array();
    list.push_back(
        app("公交到站提醒", "实时查看公交车到站时间，出门不再空等", url(kSharedIconPath), url("/download/bus")));
    list.push_back(
        app("地铁换乘图", "全国地铁线路图与换乘方案，一图在手", url(kMissingIconPath), url("/download/metro")));
    list.push_back(app("城市天气", "逐小时天气预报和空气质量提醒", url(kSharedIconPath),
                       "itms-apps://apps.example.invalid/app/id1"));
    list.push_back(
        app("单车出行", "附近的共享单车一键找到，骑行路线随手规划", url(kBikeIconPath), url("/download/bike")));
    return list;
}

// Keeps the recorded requests whose path starts with /icons/ (rfind at position 0 acts as a prefix
// test), in the order they arrived.
std::vector<std::string> FakeMobileSite::iconRequests() const {
    std::vector<std::string> paths;
    for (const RecordedRequest& r : requests())
        if (r.path.rfind("/icons/", 0) == 0) paths.push_back(r.path);
    return paths;
}

void FakeMobileSite::setLoginRequired(bool required) {
    std::lock_guard lock(mutex_);
    loginRequired_ = required;
}

}  // namespace kest
