/*
 * Checks what a page's forms send, in two ways. The first reads the forms and controls straight
 * from a parsed document with no layout. The second sends each form through the web view to a
 * loopback server. The fixture serves each test page from `pages_` by its index in the URL.
 * `SentBodies` sits in the delegate seat: it keeps the body of every form load it is offered and
 * passes every call on to the recorder. The server's `answer` writes down each request under
 * `mutex_`. The calls run in order: `open` loads a page and then clears what the server recorded,
 * `send` runs the steps and expects exactly one form sent and one offered, and `check` compares
 * the result with a random multipart boundary replaced by BOUNDARY.
 */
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
    // The body is wrapped in a bare html/body page, and `kPage` is the document's address, so
    // relative and empty actions resolve against it.
    explicit GatheredPage(const std::string& body) : doc("<html><body>" + body + "</body></html>", kPage) {}
    // Scans the gathered controls in document order and returns the first one with that name. On a
    // miss it records a failure and returns a default control, so the test goes on instead of
    // crashing.
    const web::HtmlControl& control(const std::string& name) const {
        for (const auto& c : doc.controls())
            if (c.name == name) return c;
        ADD_FAILURE() << "no control " << name;
        // Static, so the reference returned on a miss outlives the call.
        static const web::HtmlControl none;
        return none;
    }
    static constexpr const char* kPage = "http://site.invalid/dir/page.html";
    web::HtmlDocument doc;
};

// The attributes are unquoted on purpose. The controls mix submitters (a submit input, an image
// input, buttons with and without a type) with a text field and a plain button, each carrying
// formnovalidate.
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
    // `b` has no formnovalidate of its own, and its form's novalidate is not copied onto it.
    EXPECT_FALSE(page.control("b").formNoValidate);
    // A button with no type counts as a submitter and keeps the attribute; `d`, of type button,
    // does not.
    EXPECT_TRUE(page.control("c").formNoValidate);
    EXPECT_FALSE(page.control("d").formNoValidate);
}

// An action is resolved against the page's base, but an empty one is the
// page's own address, as is an empty formaction.
TEST(WebFormGatherTest, AnEmptyActionIsThePageItself) {
    // The base href redirects `a.do` and `t.do` to another host, but the empty action and the
    // empty formaction stay on the page's own address.
    GatheredPage page(R"(<base href="http://cdn.invalid/x/"><form><input type=submit name=s formaction="">)"
                      R"(<input type=submit name=t formaction="t.do"></form><form action="a.do" method=POST>)"
                      R"(<input name=u></form>)");
    ASSERT_EQ(page.doc.forms().size(), 2u);
    EXPECT_EQ(page.doc.forms()[0].action, GatheredPage::kPage);
    // A form with no method reports "GET"; a method written as POST is reported as "POST".
    EXPECT_EQ(page.doc.forms()[0].method, "GET");
    EXPECT_EQ(page.doc.forms()[1].action, "http://cdn.invalid/x/a.do");
    EXPECT_EQ(page.doc.forms()[1].method, "POST");
    EXPECT_EQ(page.control("s").formAction, GatheredPage::kPage);
    EXPECT_EQ(page.control("t").formAction, "http://cdn.invalid/x/t.do");
    // A text field has no formaction at all. Its `form` is an index into `forms()`, so 1 is the
    // second form in document order.
    EXPECT_FALSE(page.control("u").formAction);
    EXPECT_EQ(page.control("u").form, 1);
}

// What a form sent, as the server received it.
struct SentForm {
    // The method and the full target as the server saw it, so a GET's query is part of the
    // request.
    std::string request;  // "POST /s", "GET /s?a=1"
    std::string contentType;
    std::string body;  // as sent, a multipart body too
    // A multipart body's, as the server read them ("name=content"), in the
    // order of their names.
    std::vector<std::string> parts = {};
};

// Hands what the web view says to the fixture's recorder, and keeps the body
// of each form it sends: the server reads a multipart body into its parts.
class SentBodies : public WebViewDelegate {
public:
    // Holds the fixture's recorder by reference. `recorder_` lives in the base class, so it is
    // built before this member and outlives it.
    explicit SentBodies(WebRecorder& recorder) : recorder_(recorder) {}
    bool webViewShouldStartLoad(WebView& w, const HttpRequest& r, WebNavigationType t) override {
        // Only loads of type FormSubmitted have their body kept. Every load is still forwarded, so
        // the recorder's events and `done` work as with no wrapper.
        if (t == WebNavigationType::FormSubmitted) bodies.push_back(r.body);
        return recorder_.webViewShouldStartLoad(w, r, t);
    }
    void webViewDidStartLoad(WebView& w) override { recorder_.webViewDidStartLoad(w); }
    void webViewDidFinishLoad(WebView& w) override { recorder_.webViewDidFinishLoad(w); }
    void webViewDidFailLoad(WebView& w, const WebError& e) override { recorder_.webViewDidFailLoad(w, e); }

    std::vector<std::string> bodies;

private:
    WebRecorder& recorder_;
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
    // The server's routes are set up in the callback given to its constructor, and they capture
    // `this` to reach the fixture's pages and records.
    WebFormDataTest()
        : server_([this](httplib::Server& s) {
              // `/page/N` serves `pages_[N]` with the charset it was stored with; N is the regex
              // capture.
              s.Get(R"(/page/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
                  const Page& page = pages_[std::stoul(req.matches[1].str())];
                  res.set_content(page.bytes, "text/html; charset=" + page.charset);
              });
              // GET and POST on both `/s` and `/other` go to `answer`, so a test can tell which
              // action and method a submitter chose.
              for (const char* path : {"/s", "/other"}) {
                  s.Get(path, [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
                  s.Post(path, [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
              }
          }) {
        // Replaces the fixture's delegate with `bodies_`. Because `bodies_` forwards to
        // `recorder_`, `waitForLoad` still sees the end of each load.
        view_->setDelegate(&bodies_);
    }

    // Shows a page of `body`, served in `charset` ("utf-8" or "gbk").
    void open(const std::string& body, const std::string& charset = "utf-8") {
        const std::string html = "<html><head><title>form</title></head><body>" + body + "</body></html>";
        // A GBK page is converted from the UTF-8 source, so its bytes match the charset it is
        // declared in.
        pages_.push_back({charset == "utf-8" ? html : web::encodeFromUtf8(html, charset), charset});
        recorder_.reset();
        // After the push the new page's index is `size() - 1`. For example, the third page opened
        // is served at `/page/2`.
        view_->loadURL(server_.url("/page/" + std::to_string(pages_.size() - 1)));
        waitForLoad();
        window_->layoutTree();
        // Cleared after the page has loaded, under the lock the server's threads take, so `send`
        // sees only what the steps cause.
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
        // The driver taps in window points, so the control's bounds are converted to window
        // coordinates. Its centre is truncated to whole points.
        const Rect f = field->convertRectTo(field->bounds(), window_.get());
        run("tap " + std::to_string(int(f.midX())) + " " + std::to_string(int(f.midY())));
    }
    // Runs the steps (separated by "; ") and returns the one form sent.
    SentForm send(const std::string& steps) {
        recorder_.reset();
        bodies_.bodies.clear();
        // Steps are split on "; ". For example, "field s5; field s5; tap-text Go" taps the select
        // twice and then the Go button.
        for (const std::string& line : split(steps, "; ")) step(line);
        waitForLoad();
        std::lock_guard<std::mutex> lock(mutex_);
        // Anything but exactly one post and one offered body comes back as a message in `request`,
        // with an empty type and body. For example, two posts give "forms sent: 2, offered: 2", so
        // the case's comparison fails and shows why.
        if (sent_.size() != 1 || bodies_.bodies.size() != 1)
            return {
                "forms sent: " + std::to_string(sent_.size()) + ", offered: " + std::to_string(bodies_.bodies.size()),
                "", ""};
        SentForm sent = sent_.front();
        // For a multipart form the body compared is the one the web view offered, while `parts`
        // keeps the server's reading of it.
        if (!sent.parts.empty()) sent.body = bodies_.bodies.front();
        return sent;
    }

    // Sends each case's form and checks what it sent.
    void check(const std::vector<FormDataCase>& cases) {
        for (const FormDataCase& c : cases) {
            SCOPED_TRACE(c.name);
            open(c.page, c.charset);
            SentForm sent = send(c.steps);
            // A multipart body's boundary is drawn at random: it is compared
            // as BOUNDARY.
            const std::string multipart = "multipart/form-data; boundary=";
            // For example, a type of "multipart/form-data; boundary=abc…" takes `abc…` as the
            // boundary. Every occurrence of it in the body is replaced, and the type becomes
            // "multipart/form-data; boundary=BOUNDARY".
            if (startsWith(sent.contentType, multipart)) {
                const std::string boundary = sent.contentType.substr(multipart.size());
                // A boundary shorter than 16 characters fails the case.
                EXPECT_GE(boundary.size(), 16u);
                sent.body = replaceAll(sent.body, boundary, "BOUNDARY");
                sent.contentType = multipart + "BOUNDARY";
                // The server read each part, as the body has them.
                EXPECT_EQ(sent.parts, c.expected.parts);
            }
            EXPECT_EQ(sent.request, c.expected.request);
            EXPECT_EQ(sent.contentType, c.expected.contentType);
            EXPECT_EQ(sent.body, c.expected.body);
        }
    }

    // Records the request and then answers with a small UTF-8 page, so the form's load finishes
    // and `waitForLoad` returns.
    void answer(const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Built from the method and target, so a GET form reads as, for example, "GET /s?t=T".
            SentForm sent{req.method + " " + req.target, req.get_header_value("Content-Type"), req.body, {}};
            // Each part is recorded as "name=content"; a part with an empty value gives "e=".
            for (const auto& [name, part] : req.files) sent.parts.push_back(part.name + "=" + part.content);
            sent_.push_back(std::move(sent));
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
    // Built from the base class's recorder; it must be declared before the constructor body hands
    // it to the view.
    SentBodies bodies_{recorder_};
    // Declared last, so it is destroyed first, before the pages, mutex and records its handlers
    // use.
    LoopbackServer server_;
};

// A page with one form, posted to /s, whose first control is a submit
// button named go: what the table's cases tap unless they say otherwise.
// `attributes` are the form's others.
std::string postForm(const std::string& inside, const std::string& attributes = "") {
    // For example, postForm("<x>", "enctype=e") gives `<form action="/s" method=post
    // enctype=e><input type=submit name=go value=Go><x></form>`. Go comes first, so its entry
    // leads every body.
    return R"(<form action="/s" method=post )" + attributes + "><input type=submit name=go value=Go>" + inside +
           "</form>";
}

constexpr const char* kUrlEncoded = "application/x-www-form-urlencoded";

// A "field" step moves a select to its next enabled option. For s5 (a disabled, b, c, d disabled)
// the select starts on b; the first tap gives c, and the second passes over d and a and wraps
// round to b.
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

// Each case opens its page, taps as told, and compares the request line, type and body.
TEST_F(WebFormDataTest, SelectsSendTheirChosenOptions) { check(kSelectCases); }

// CR, LF and CR LF all become CR LF in text areas and hidden values, while a text field drops
// them. A character the encoding lacks is sent as a decimal reference, so U+1F600 on a GBK page
// goes as "&#128512;", percent-encoded "%26%23128512%3B".
const std::vector<FormDataCase> kValueCases = {
    {"line breaks in a text area, a hidden field and typed go as CR LF",
     postForm("<textarea name=ta>\na\nb\rc\r\nd</textarea><input type=hidden name=h value='e&#10;f'>"
              "<textarea name=typed></textarea>"),
     "field typed; type x; key return; type y; tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go&ta=a%0D%0Ab%0D%0Ac%0D%0Ad&h=e%0D%0Af&typed=x%0D%0Ay"}},
    {"a text field's value drops its line breaks",
     postForm("<input name=nl value='a&#10;b&#13;c'><input type=password name=pw value='d&#10;e'>"),
     "tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go&nl=abc&pw=de"}},
    {"a hidden field named _charset_ sends the form's encoding",
     postForm("<input type=hidden name=_charset_><input type=hidden name=_CHARSET_ value=x>"),
     "tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go&_charset_=UTF-8&_CHARSET_=UTF-8"}},
    {"_charset_ on a GBK page",
     postForm("<input type=hidden name=_charset_>"),
     "tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go&_charset_=GBK"},
     "gbk"},
    {"accept-charset chooses GBK on a UTF-8 page",
     postForm("<input type=hidden name=h value=中文><input type=hidden name=_charset_>", "accept-charset=gbk"),
     "tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go&h=%D6%D0%CE%C4&_charset_=GBK"}},
    {"accept-charset passes over labels of encodings not sent",
     postForm("<input type=hidden name=h value=中文>", "accept-charset='iso-8859-1\tGB2312 utf-8'"),
     "tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go&h=%D6%D0%CE%C4"}},
    {"accept-charset naming no such encoding sends UTF-8",
     postForm("<input type=hidden name=h value=中文>", "accept-charset=koi8-r"),
     "tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go&h=%E4%B8%AD%E6%96%87"},
     "gbk"},
    {"a character GBK lacks goes as a character reference",
     postForm("<input type=hidden name=h value='&#8364;&#128512;中'>"),
     "tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go&h=%80%26%23128512%3B%D6%D0"},
     "gbk"},
    {"accept-charset gb18030 holds every character",
     postForm("<input type=hidden name=h value='&#8364;&#128512;'>", "accept-charset=gb18030"),
     "tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go&h=%A2%E3%949%FC6"},
     "gbk"},
    {"multipart",
     postForm("<input type=hidden name=h value='中 文'><textarea name='a\"b'>x\ny</textarea>"
              "<input type=hidden name=e>",
              "enctype=multipart/form-data"),
     "tap-text Go",
     {"POST /s",
      "multipart/form-data; boundary=BOUNDARY",
      "--BOUNDARY\r\nContent-Disposition: form-data; name=\"go\"\r\n\r\nGo\r\n"
      "--BOUNDARY\r\nContent-Disposition: form-data; name=\"h\"\r\n\r\n中 文\r\n"
      "--BOUNDARY\r\nContent-Disposition: form-data; name=\"a%22b\"\r\n\r\nx\r\ny\r\n"
      "--BOUNDARY\r\nContent-Disposition: form-data; name=\"e\"\r\n\r\n\r\n"
      "--BOUNDARY--\r\n",
      {"a%22b=x\r\ny", "e=", "go=Go", "h=中 文"}}},
    {"multipart in GBK, a name's line break escaped",
     postForm("<input type=hidden name='中&#10;' value='&#128512;文'>", "enctype=MULTIPART/FORM-DATA"),
     "tap-text Go",
     {"POST /s",
      "multipart/form-data; boundary=BOUNDARY",
      "--BOUNDARY\r\nContent-Disposition: form-data; name=\"go\"\r\n\r\nGo\r\n"
      "--BOUNDARY\r\nContent-Disposition: form-data; name=\"\xD6\xD0%0D%0A\"\r\n\r\n&#128512;\xCE\xC4\r\n"
      "--BOUNDARY--\r\n",
      {"go=Go", "\xD6\xD0%0D%0A=&#128512;\xCE\xC4"}},
     "gbk"},
    {"text/plain",
     postForm("<textarea name=t>a\nb</textarea><input type=hidden name=h value='c=d&amp;e'>", "enctype=text/plain"),
     "tap-text Go",
     {"POST /s", "text/plain", "go=Go\r\nt=a\r\nb\r\nh=c=d&e\r\n"}},
    {"an unknown encoding type is urlencoded",
     postForm("<input type=hidden name=h value='a b'>", "enctype=text/html"),
     "tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go&h=a+b"}},
    {"GET puts the entries in the query whatever the encoding type",
     R"(<form action="/s?old=1#top" method=get enctype=multipart/form-data><input type=submit name=go value=Go>)"
     "<textarea name=t>a\nb</textarea></form>",
     "tap-text Go",
     {"GET /s?go=Go&t=a%0D%0Ab", "", ""}},
};

// Runs every value case through `check`; GBK cases serve their page in GBK.
TEST_F(WebFormDataTest, ValuesAreSentAsTheStandardSendsThem) { check(kValueCases); }

// Covers which form a control joins through its form attribute, and how a submitter's formaction,
// formmethod and formenctype override the form's own for that send only.
const std::vector<FormDataCase> kOwnerCases = {
    {"a field outside joins the form its form attribute names",
     R"(<form id=f1 action="/s" method=post><input type=submit name=go value=Go><input name=in value=i></form>)"
     "<input name=out value=o form=f1>",
     "tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go&in=i&out=o"}},
    {"a button outside submits the form it names",
     R"(<form id=f1 action="/s" method=post><input name=in value=i></form><button form=f1 name=b value=B>Send</button>)",
     "tap-text Send",
     {"POST /s", kUrlEncoded, "in=i&b=B"}},
    {"a form attribute naming no form takes the field out of its form",
     R"(<div id=d></div><form id=f2 action="/other" method=post><input name=x value=1 form=nowhere>)"
     R"(<input name=y value=2 form=d><input name=z value=3 form=f1><input type=submit name=go value=Go></form>)"
     R"(<form id=f1 action="/s" method=post></form>)",
     "tap-text Go",
     {"POST /other", kUrlEncoded, "go=Go"}},
    {"the first element of the id counts",
     R"(<p id=f1></p><form id=f1 action="/s" method=post><input type=submit name=go value=Go></form>)"
     "<input name=out value=o form=f1>",
     "tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go"}},
    {"formaction and formmethod choose the request",
     postForm(R"(<button name=b value=B formaction="/other" formmethod=get>Other</button>)"
              "<input type=hidden name=a value=1>"),
     "tap-text Other",
     {"GET /other?b=B&a=1", "", ""}},
    {"formmethod post on a GET form",
     R"(<form action="/s"><input type=submit name=p value=P formmethod=POST><input type=hidden name=a value=1></form>)",
     "tap-text P",
     {"POST /s", kUrlEncoded, "p=P&a=1"}},
    {"formenctype chooses the encoding",
     postForm(R"(<input type=submit name=t value=T formenctype=text/plain><input type=hidden name=a value=1>)",
              "enctype=multipart/form-data"),
     "tap-text T",
     {"POST /s", "text/plain", "t=T\r\na=1\r\n"}},
    {"another submit button leaves the form's own",
     postForm(R"(<input type=submit name=t value=T formaction="/other" formmethod=get formenctype=text/plain>)"
              "<input type=hidden name=a value=1>"),
     "tap-text Go",
     {"POST /s", kUrlEncoded, "go=Go&a=1"}},
    {"an unknown formmethod is GET",
     postForm(R"(<input type=submit name=t value=T formmethod=put>)"),
     "tap-text T",
     {"GET /s?t=T", "", ""}},
};

// Runs every owner case through `check`, so each one also shows which path, /s or /other, the
// server heard.
TEST_F(WebFormDataTest, ControlsJoinTheirFormAndSubmittersChooseTheRequest) { check(kOwnerCases); }

// Several labels name one encoding: UTF8 gives UTF-8, and GB2312 and x-gbk both give GBK. A label
// of an encoding forms are not sent in names none.
TEST(WebFormEncodingTest, CharsetLabelsNameTheEncodingsFormsAreSentIn) {
    const std::pair<const char*, const char*> cases[] = {
        {"utf-8", "UTF-8"},     {"UTF8", "UTF-8"}, {"gbk", "GBK"},     {"GB2312", "GBK"}, {"x-gbk", "GBK"},
        {"gb18030", "gb18030"}, {"big5", "Big5"},  {"iso-8859-1", ""}, {"", ""},
    };
    for (const auto& [label, name] : cases) EXPECT_EQ(web::encodingName(label), name) << label;
    // GBK sends the euro sign as 0x80 and what it lacks as a reference;
    // GB18030 holds both.
    EXPECT_EQ(web::encodeFromUtf8("\u20AC\U0001F600\uE5E5中", "gbk"), "\x80&#128512;&#58853;\xD6\xD0");
    EXPECT_EQ(web::encodeFromUtf8("\u20AC", "gb18030"), "\xA2\xE3");
}

// A select with its options in groups shows its first option, and a tap
// shows the next, in a group or not.
TEST_F(WebFormDataTest, ASelectShowsItsOptionsInGroups) {
    // The same grouped select as the first select case, shown inside a paragraph on a laid-out
    // page.
    open(postForm(R"(<p><select name=city><optgroup label="江苏"><option value=nj>南京<option value=sz>苏州</optgroup>)"
                  R"(<optgroup label="浙江"><option value=hz>杭州</optgroup></select></p>)"));
    // The web view shows a select as a Button, whose visible text is the chosen option.
    auto* select = dynamic_cast<Button*>(view_->viewForField("city"));
    ASSERT_TRUE(select);
    EXPECT_EQ(select->visibleText(), "南京");
    // Sized to its widest option: its label is not cut.
    select->layoutSubviews();
    EXPECT_GE(select->bounds().width(), TextMetrics::width("南京", select->titleLabel()->font()) + 16);
    shot("webview_select_optgroup");
    // Two taps step from 南京 to 苏州 and then on to 杭州, crossing from one option group into the next.
    step("field city");
    step("field city");
    EXPECT_EQ(select->visibleText(), "杭州");
}

}  // namespace
}  // namespace kest
