#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/text_util.h"
#include "platform/ui/button.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/web/html_document.h"
#include "platform/ui/web/page_encoding.h"
#include "tests/support/loopback_server.h"
#include "tests/ui/webview_fixture.h"

namespace kest {
namespace {

// A page's forms and controls as the document gathers them, before any
// layout.
struct GatheredPage {
    explicit GatheredPage(const std::string& body) : doc("<html><body>" + body + "</body></html>", kPage) {}
    const web::HtmlControl& control(const std::string& name) const {
        for (const auto& c : doc.controls())
            if (c.name == name) return c;
        ADD_FAILURE() << "no control " << name;
        static const web::HtmlControl none;
        return none;
    }
    static constexpr const char* kPage = "http://site.invalid/dir/page.html";
    web::HtmlDocument doc;
};

TEST(WebFormGatherTest, NoValidateOnTheFormAndFormNoValidateOnItsSubmitters) {
    GatheredPage page(R"(<form novalidate><input name=t formnovalidate><input type=submit name=s formnovalidate>
<input type=image name=i formnovalidate><button name=b>B</button></form><form><button name=c formnovalidate>C</button>
<button type=button name=d formnovalidate>D</button></form>)");
    ASSERT_EQ(page.doc.forms().size(), 2u);
    EXPECT_TRUE(page.doc.forms()[0].noValidate);
    EXPECT_FALSE(page.doc.forms()[1].noValidate);
    // Only a submit button carries formnovalidate.
    EXPECT_FALSE(page.control("t").formNoValidate);
    EXPECT_TRUE(page.control("s").formNoValidate);
    EXPECT_TRUE(page.control("i").formNoValidate);
    EXPECT_FALSE(page.control("b").formNoValidate);
    EXPECT_TRUE(page.control("c").formNoValidate);
    EXPECT_FALSE(page.control("d").formNoValidate);
}

// What a form sent, as the server received it.
struct SentForm {
    std::string request;  // "POST /s", "GET /s?a=1"
    std::string contentType;
    std::string body;  // as sent, a multipart body too
};

// A page, what is done on it (steps as WebFormDataTest::send takes them)
// and what its form sends.
struct FormDataCase {
    const char* name;
    std::string page;
    const char* steps;
    SentForm expected;
    const char* charset = "utf-8";
};

// Pages of the tests' own, in UTF-8 or GBK, and a server that writes down
// what their forms send to /s and /other, whatever the method.
class WebFormDataTest : public WebWindowTest {
protected:
    WebFormDataTest()
        : server_([this](httplib::Server& s) {
              s.Get(R"(/page/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
                  const Page& page = pages_[std::stoul(req.matches[1].str())];
                  res.set_content(page.bytes, "text/html; charset=" + page.charset);
              });
              for (const char* path : {"/s", "/other"}) {
                  s.Get(path, [this](const httplib::Request& req, httplib::Response& res) { answer(req, "", res); });
                  s.Post(path, [this](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& read) {
                      std::string body;
                      read([&](const char* data, std::size_t length) {
                          body.append(data, length);
                          return true;
                      });
                      answer(req, body, res);
                  });
              }
          }) {}

    // Shows a page of `body`, served in `charset` ("utf-8" or "gbk").
    void open(const std::string& body, const std::string& charset = "utf-8") {
        const std::string html = "<html><head><title>form</title></head><body>" + body + "</body></html>";
        pages_.push_back({charset == "utf-8" ? html : web::encodeFromUtf8(html, charset), charset});
        recorder_.reset();
        view_->loadURL(server_.url("/page/" + std::to_string(pages_.size() - 1)));
        waitForLoad();
        window_->layoutTree();
        std::lock_guard<std::mutex> lock(mutex_);
        sent_.clear();
    }
    // One step: "field NAME" taps the control for the field NAME; any
    // other is a driver command.
    void step(const std::string& line) {
        if (!startsWith(line, "field ")) {
            run(line);
            return;
        }
        View* field = view_->viewForField(line.substr(6));
        ASSERT_TRUE(field) << line;
        const Rect f = field->convertRectTo(field->bounds(), window_.get());
        run("tap " + std::to_string(int(f.midX())) + " " + std::to_string(int(f.midY())));
    }
    // Runs the steps (separated by "; ") and returns the one form sent.
    SentForm send(const std::string& steps) {
        recorder_.reset();
        for (const std::string& line : split(steps, "; ")) step(line);
        waitForLoad();
        std::lock_guard<std::mutex> lock(mutex_);
        if (sent_.size() != 1) return {"forms sent: " + std::to_string(sent_.size()), "", ""};
        return sent_.front();
    }

    // Sends each case's form and checks what it sent.
    void check(const std::vector<FormDataCase>& cases) {
        for (const FormDataCase& c : cases) {
            SCOPED_TRACE(c.name);
            open(c.page, c.charset);
            const SentForm sent = send(c.steps);
            EXPECT_EQ(sent.request, c.expected.request);
            EXPECT_EQ(sent.contentType, c.expected.contentType);
            EXPECT_EQ(sent.body, c.expected.body);
        }
    }

    void answer(const httplib::Request& req, const std::string& body, httplib::Response& res) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            sent_.push_back({req.method + " " + req.target, req.get_header_value("Content-Type"), body});
        }
        res.set_content("<p>ok</p>", "text/html; charset=utf-8");
    }

    struct Page {
        std::string bytes;
        std::string charset;
    };
    std::vector<Page> pages_;
    std::mutex mutex_;
    std::vector<SentForm> sent_;  // on the server's threads
    LoopbackServer server_;
};

// A page with one form, posted to /s, whose first control is a submit
// button named go: what the table's cases tap unless they say otherwise.
std::string postForm(const std::string& inside) {
    return R"(<form action="/s" method=post><input type=submit name=go value=Go>)" + inside + "</form>";
}

constexpr const char* kUrlEncoded = "application/x-www-form-urlencoded";

const std::vector<FormDataCase> kSelectCases = {
    {"options in groups",
     postForm(R"(<select name=city><optgroup label="江苏"><option value=nj>南京<option value=sz>苏州</optgroup>)"
              R"(<optgroup label="浙江"><option value=hz>杭州</optgroup></select>)"),
     "tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go&city=nj"}},
    {"a step reaches the option in a group",
     postForm("<select name=s><option>P<optgroup label=g><option>Q</optgroup><option>R</select>"),
     "field s; tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go&s=Q"}},
    {"the first option not disabled is chosen",
     postForm("<select name=s2><option disabled>d1<option>d2</select>"),
     "tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go&s2=d2"}},
    {"a chosen disabled option is not sent",
     postForm("<select name=s3><option disabled selected>请选择<option>a</select>"),
     "tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go"}},
    {"steps pass over disabled options and disabled groups",
     postForm("<select name=s4><option>a<option disabled>b<optgroup disabled label=g><option>c</optgroup>"
              "<optgroup label=h><option>d</optgroup><option>e</select>"),
     "field s4; tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go&s4=d"}},
    {"steps wrap round to the first option not disabled",
     postForm("<select name=s5><option disabled>a<option>b<option>c<option disabled>d</select>"),
     "field s5; field s5; tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go&s5=b"}},
    {"the last option marked selected is chosen",
     postForm("<select name=l><option selected>l1<option selected>l2<option>l3</select>"),
     "tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go&l=l2"}},
    {"an option's text, stripped and collapsed, is its value",
     postForm("<select name=t><option>  a\n   b  </option><option value=' x '>y</select>"),
     "tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go&t=a+b"}},
    {"a value is sent as it is written",
     postForm("<select name=v><option>a<option value=' x  y '>b</select>"),
     "field v; tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go&v=+x++y+"}},
    {"a multiple select sends every chosen option",
     postForm("<select name=m multiple><option selected>m1<option selected>m2<option>m3"
              "<option selected disabled>m4</select>"),
     "tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go&m=m1&m=m2"}},
    {"a multiple select with none chosen sends nothing",
     postForm("<select name=n multiple><option>n1</select><select name=o size=3><option>o1</select>"),
     "tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go"}},
};

TEST_F(WebFormDataTest, SelectsSendTheirChosenOptions) { check(kSelectCases); }

// A select with its options in groups shows its first option, and a tap
// shows the next, in a group or not.
TEST_F(WebFormDataTest, ASelectShowsItsOptionsInGroups) {
    open(postForm(R"(<p><select name=city><optgroup label="江苏"><option value=nj>南京<option value=sz>苏州</optgroup>)"
                  R"(<optgroup label="浙江"><option value=hz>杭州</optgroup></select></p>)"));
    auto* select = dynamic_cast<Button*>(view_->viewForField("city"));
    ASSERT_TRUE(select);
    EXPECT_EQ(select->visibleText(), "南京");
    // Sized to its widest option: its label is not cut.
    select->layoutSubviews();
    EXPECT_GE(select->bounds().width(), TextMetrics::width("南京", select->titleLabel()->font()) + 16);
    shot("webview_select_optgroup");
    step("field city");
    step("field city");
    EXPECT_EQ(select->visibleText(), "杭州");
}

}  // namespace
}  // namespace kest
