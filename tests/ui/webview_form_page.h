#pragma once
// Web view tests of a form's controls: a fixture that shows pages of the
// test's own markup, each a form posting to /s with a submit button "Go"
// first, from a loopback server that records what the form sends.

#include <string>
#include <vector>

#include "tests/support/loopback_server.h"
#include "tests/ui/webview_fixture.h"

namespace kest {

class WebFormPageTest : public WebWindowTest {
protected:
    WebFormPageTest()
        : server_([this](httplib::Server& s) {
              s.Get(R"(/form/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
                  res.set_content("<html><head><meta charset=\"utf-8\"></head><body>" +
                                      bodies_[std::stoul(req.matches[1].str())] + "</body></html>",
                                  "text/html; charset=utf-8");
              });
              s.Post("/s", [](const httplib::Request&, httplib::Response& res) {
                  res.set_content("<p>已发送</p>", "text/html; charset=utf-8");
              });
          }) {}

    // Shows the form `fields` on a page of its own: `<form action=/s
    // method=post ATTRS><input type=submit name=go value=Go>FIELDS</form>`.
    void open(const std::string& fields, const std::string& formAttributes = "") {
        openPage("<form action=\"/s\" method=\"post\"" + formAttributes +
                 "><input type=\"submit\" name=\"go\" value=\"Go\">" + fields + "</form>");
    }
    // Shows a page of `body`; what was sent and heard before is forgotten.
    void openPage(const std::string& body) {
        bodies_.push_back(body);
        server_.clearRequests();
        recorder_.reset();
        view_->loadURL(server_.url("/form/" + std::to_string(bodies_.size() - 1)));
        waitForLoad();
        window_->layoutTree();
        recorder_.reset();
    }
    // The frame of the control for the field `name` (empty, and a failure,
    // where there is none).
    Rect frameOf(const std::string& name) {
        View* view = view_->viewForField(name);
        EXPECT_TRUE(view) << name;
        return view ? view->frame() : Rect{};
    }
    // Taps the middle of the control for the field `name`.
    void tapField(const std::string& name) {
        const Rect f = frameOf(name);
        run("tap " + std::to_string(f.midX()) + " " + std::to_string(f.midY()));
    }

    std::vector<std::string> bodies_;
    LoopbackServer server_;
};

}  // namespace kest
