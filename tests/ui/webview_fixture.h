#pragma once
// Web view tests: a delegate that writes down what it hears as short lines
// ("should GET /path", "start /path", "finish /path", "fail /path CODE"),
// with the navigation types of the loads offered, and may refuse loads; and
// a fixture with a phone-sized window holding one web view over the test
// site (tests/support/web_site.h), driven through the headless driver.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/http_client.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/renderer.h"
#include "platform/ui/web_view.h"
#include "platform/ui/window.h"
#include "tests/support/manual_main_loop.h"
#include "tests/support/web_site.h"
#include "tests/support/wait_until.h"
#include "tests/support/test_driver.h"
#include "tests/ui/render_support.h"

namespace kest {

// Records what the web view reports; may refuse loads by address.
class WebRecorder : public WebViewDelegate {
public:
    bool webViewShouldStartLoad(WebView& w, const HttpRequest& r, WebNavigationType t) override {
        events.push_back("should " + r.method + " " + path(r.url));
        types.push_back(t);
        return !refuse || !refuse(r.url);
    }
    void webViewDidStartLoad(WebView& w) override { events.push_back("start " + path(w.currentURL())); }
    void webViewDidFinishLoad(WebView& w) override {
        events.push_back("finish " + path(w.currentURL()));
        done = true;
        ++finished;
    }
    void webViewDidFailLoad(WebView& w, const WebError& e) override {
        events.push_back("fail " + path(e.url) + " " + std::to_string(e.code));
        lastError = e;
        done = true;
    }
    static std::string path(const std::string& url) {
        auto p = url.find('/', url.find("://") + 3);
        return p == std::string::npos ? "/" : url.substr(p);
    }
    std::function<bool(const std::string&)> refuse;
    std::vector<std::string> events;
    std::vector<WebNavigationType> types;  // of each load offered
    bool done = false;
    int finished = 0;
    WebError lastError;
    void reset() {
        events.clear();
        types.clear();
        done = false;
    }
};

class WebWindowTest : public ::testing::Test {
protected:
    WebWindowTest() {
        HttpClient::clearCookies();
        window_ = std::make_shared<Window>(Rect{0, 0, 320, 568});
        window_->setBackgroundColor(Color::white());
        view_ = makeView<WebView>(Rect{0, 0, 320, 568});
        view_->setScalesPageToFit(true);
        view_->setDelegate(&recorder_);
        window_->addSubview(view_);
        driver_ = std::make_unique<TestDriver>(window_);
    }
    ~WebWindowTest() override { HttpClient::clearCookies(); }

    // Loads `path` and serves the main loop until the delegate heard the end.
    void load(const std::string& path) {
        recorder_.reset();
        view_->loadURL(site_.url(path));
        waitForLoad();
    }
    void waitForLoad() {
        ASSERT_TRUE(waitUntil([&] { return recorder_.done; }));
    }
    // One driver command, which must succeed.
    void run(const std::string& line) {
        ASSERT_EQ(driver_->run(line), HeadlessDriver::kOk) << line << ": " << driver_->lastError();
    }
    Rect textFrame(const std::string& text) {
        auto r = view_->frameOfText(text);
        EXPECT_TRUE(r) << text;
        return r.value_or(Rect{});
    }
    // Renders the window at 2x and keeps it as NAME.png among the artefacts;
    // checks that it is not blank.
    std::unique_ptr<Renderer> shot(const std::string& name) {
        auto r = std::make_unique<Renderer>(Size{320, 568}, 2);
        window_->layoutTree();
        r->render(*window_);
        EXPECT_GT(keepArtefact(*r, name), 0u);
        EXPECT_GT(distinctColours(*r, 3), 10u) << name;
        return r;
    }

    ManualMainLoop loop_;
    WebSite site_;
    WebRecorder recorder_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<WebView> view_;
    std::unique_ptr<HeadlessDriver> driver_;
};

}  // namespace kest
