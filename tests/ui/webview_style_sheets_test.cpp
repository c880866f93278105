// A page's linked style sheets and the sheets they import, fetched from a
// loopback server and applied as Chromium applies them. The boxes' places
// were measured once in Debian's Chromium (getBoundingClientRect at a
// 320-px wide window) and are written here as constants.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/web/style_sheet_loader.h"
#include "platform/ui/web/style_sheets.h"
#include "tests/ui/webview_pixels.h"

namespace kest {
namespace {

// A box the page shows in one colour of its own, in CSS pixels.
struct Box {
    unsigned rgb;
    int x, y, width, height;
};

// The test's pages and sheets, by path: body and content type.
struct Served {
    std::string body;
    std::string type = "text/css";
};

const std::map<std::string, Served>& servedFiles() {
    static const std::map<std::string, Served> files = {
        // The page the tester met: a linked sheet importing another.
        {"/report.html",
         {R"(<head><link rel="stylesheet" href="/ext.css"></head>)"
          R"(<body><div class="l"></div><div class="i"></div><div style="background:#f00;height:40px"></div></body>)",
          "text/html"}},
        {"/ext.css", {R"(@import url("ext-imported.css"); .l { background: #0a0; height: 40px; })"}},
        {"/ext-imported.css", {".i { background: #00f; height: 40px; }"}},
        // Every way a sheet comes or fails to.
        {"/sheets/page.html",
         {R"(<!DOCTYPE html><html><head><meta charset="utf-8"><base href="/sheets/dir/">)"
          R"(<style>body{margin:0;width:320px;font-family:"Noto Sans CJK SC"} div{height:10px}</style>)"
          R"(<link rel="stylesheet" href="/sheets/ext.css">)"
          R"(<link rel="stylesheet" href="rel.css">)"
          R"(<link rel="stylesheet" href="/sheets/print.css" media="print">)"
          R"(<link rel="stylesheet" href="/sheets/missing.css">)"
          R"(<link rel="stylesheet" href="/sheets/hang.css">)"
          R"(<link rel="stylesheet" href="/sheets/loop-a.css">)"
          R"(<link rel="stylesheet" href="/sheets/gbk-at.css">)"
          R"(<link rel="stylesheet" href="/sheets/gbk-header.css">)"
          R"(</head><body><div class="l"></div><div class="i"></div><div class="q"></div><div class="r"></div>)"
          R"(<div class="p"></div><div class="m"></div><div class="h"></div><div class="a"></div><div class="b"></div>)"
          R"(<div class="中"></div><div class="国"></div><div style="background:#f00;height:40px"></div></body></html>)",
          "text/html"}},
        {"/sheets/ext.css",
         {"@import url(\"ext-imported.css\");\n@import url(\"print-imported.css\") print;\n"
          ".l { background: #0a0; height: 40px; }\n"}},
        {"/sheets/ext-imported.css", {".i { background: #00f; height: 30px; margin-left: 20px; }\n"}},
        {"/sheets/print-imported.css", {".q { background: #f0f; height: 50px; }\n"}},
        {"/sheets/dir/rel.css", {".r { background: #a0a; height: 24px; width: 100px; }\n"}},
        {"/sheets/print.css", {".p { background: #ff0; height: 50px; }\n"}},
        {"/sheets/loop-a.css", {"@import \"loop-b.css\";\n.a { background: #0aa; height: 16px; margin: 4px 30px; }\n"}},
        {"/sheets/loop-b.css", {"@import \"loop-a.css\";\n.b { background: #aa0; height: 18px; }\n"}},
        // "中" and "国" in GBK: by the sheet's @charset, and by its header.
        {"/sheets/gbk-at.css", {"@charset \"gbk\";\n.\xD6\xD0 { background: #08f; height: 22px; }\n"}},
        {"/sheets/gbk-header.css", {".\xB9\xFA { background: #f80; height: 26px; }\n", "text/css; charset=gbk"}},
        // A GBK page whose sheet names no charset, linked by a rel in
        // other letters.
        {"/gbk-page.html",
         {"<link rel=\"StyleSheet\" href=\"/plain-gbk.css\"><div class=\"\xD6\xD0\"></div>"
          "<div style=\"background:#f00;height:10px\"></div>",
          "text/html; charset=gbk"}},
        {"/plain-gbk.css", {".\xD6\xD0 { background: #08f; height: 22px; margin: 0 30px; }"}},
        // Charsets: a GBK sheet by its header importing one that names
        // none, and a UTF-8 sheet by its header opening with a stray
        // @charset "gbk".
        {"/cs/gbk.css", {"@import \"plain.css\";\n.\xB9\xFA { height: 1px }", "text/css; charset=gbk"}},
        {"/cs/plain.css", {".\xD6\xD0 { height: 2px }"}},
        {"/cs/stray.css", {"@charset \"gbk\";\n.\xE4\xB8\xAD\xE6\x96\x87 { height: 3px }", "text/css; charset=utf-8"}},
        // A page whose only sheet never answers.
        {"/stop.html", {R"(<link rel="stylesheet" href="/sheets/hang.css"><p>stop</p>)", "text/html"}},
        // Ten sheets, each answered only when the test lets it.
        {"/slow.html",
         {R"(<link rel="stylesheet" href="/slow/0.css"><link rel="stylesheet" href="/slow/1.css">)"
          R"(<link rel="stylesheet" href="/slow/2.css"><link rel="stylesheet" href="/slow/3.css">)"
          R"(<link rel="stylesheet" href="/slow/4.css"><link rel="stylesheet" href="/slow/5.css">)"
          R"(<link rel="stylesheet" href="/slow/6.css"><link rel="stylesheet" href="/slow/7.css">)"
          R"(<link rel="stylesheet" href="/slow/8.css"><link rel="stylesheet" href="/slow/9.css">)"
          R"(<div class="s9"></div>)",
          "text/html"}},
    };
    return files;
}

// Boxes as Chromium placed them.
const std::vector<Box> kReportBoxes = {
    {0x00aa00, 8, 8, 304, 40},
    {0x0000ff, 8, 48, 304, 40},
    {0xff0000, 8, 88, 304, 40},
};
const std::vector<Box> kSheetsPageBoxes = {
    {0x00aa00, 0, 0, 320, 40},                                  // linked
    {0x0000ff, 20, 40, 300, 30},                                // imported
    {0xaa00aa, 0, 80, 100, 24},                                 // linked relative to <base href>
    {0x00aaaa, 30, 138, 260, 16},                               // an import loop: each sheet once
    {0xaaaa00, 0, 158, 320, 18},  {0x0088ff, 0, 176, 320, 22},  // @charset "gbk"
    {0xff8800, 0, 198, 320, 26},                                // charset=gbk in the header
    {0xff0000, 0, 224, 320, 40},
};
// Colours of sheets that must not apply: a print-only import and link.
const std::vector<unsigned> kSheetsPageAbsent = {0xff00ff, 0xffff00, 0x654321};
const std::vector<Box> kGbkPageBoxes = {
    {0x0088ff, 38, 8, 244, 22},
    {0xff0000, 8, 30, 304, 10},
};

class WebStyleSheetsTest : public WebPixelsTest {
protected:
    WebStyleSheetsTest()
        : server_([this](httplib::Server& s) {
              for (const auto& [path, file] : servedFiles())
                  s.Get(path, [file = file](const httplib::Request&, httplib::Response& res) {
                      res.set_content(file.body, file.type);
                  });
              s.Get("/sheets/missing.css", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
              // Answers only when the test ends.
              s.Get("/sheets/hang.css", [this](const httplib::Request&, httplib::Response& res) {
                  BackgroundWork::Hold hold;
                  std::unique_lock lock(mutex_);
                  hung_ = true;
                  changed_.notify_all();
                  RunLoop::wakeMain();
                  changed_.wait(lock, [this] { return released_; });
                  hold.release();
                  res.set_content(".h { background: #654321; height: 60px; }", "text/css");
              });
              // A chain of imports deeper than any page follows, then a
              // page of two hundred links.
              s.Get(R"(/deep/(\d+)\.css)", [](const httplib::Request& req, httplib::Response& res) {
                  int n = std::stoi(req.matches[1]);
                  res.set_content("@import \"" + std::to_string(n + 1) + ".css\";\n.d" + std::to_string(n) +
                                      " { background: #10203" + std::to_string(n % 10) + "; height: 4px; }",
                                  "text/css");
              });
              s.Get(R"(/many/(\d+)\.css)", [](const httplib::Request& req, httplib::Response& res) {
                  res.set_content(".m" + std::string(req.matches[1]) + " { background: #302010; height: 6px; }",
                                  "text/css");
              });
              s.Get("/many.html", [](const httplib::Request&, httplib::Response& res) {
                  std::string html;
                  for (int i = 0; i < 200; ++i)
                      html += R"(<link rel="stylesheet" href="/many/)" + std::to_string(i) + R"(.css">)";
                  res.set_content(html + R"(<div class="m0"></div><div class="m63"></div><div class="m64"></div>)",
                                  "text/html");
              });
              // Counts the sheets being answered at once.
              s.Get(R"(/slow/(\d+)\.css)", [this](const httplib::Request& req, httplib::Response& res) {
                  BackgroundWork::Hold hold;
                  std::unique_lock lock(mutex_);
                  maxSlow_ = std::max(maxSlow_, ++slow_);
                  changed_.notify_all();
                  RunLoop::wakeMain();
                  changed_.wait(lock, [this] { return slowReleased_; });
                  hold.release();
                  --slow_;
                  res.set_content(".s" + std::string(req.matches[1]) + " { background: #405060; height: 8px; }",
                                  "text/css");
              });
              // Sheets of 900 KB: three are more than a page keeps.
              s.Get(R"(/big/(\d+)\.css)", [](const httplib::Request& req, httplib::Response& res) {
                  res.set_content(
                      ".b" + std::string(req.matches[1]) + " { height: 1px }" + std::string(900 * 1024, ' '),
                      "text/css");
              });
              // A page with a query, linking a sheet of its own origin and
              // one of another (the second server).
              s.Get("/ref/page.html", [this](const httplib::Request&, httplib::Response& res) {
                  res.set_content(R"(<link rel="stylesheet" href="/ref/a.css"><link rel="stylesheet" href=")" +
                                      other_.url("/ref/b.css") + R"(">)",
                                  "text/html");
              });
              s.Get("/deep.html", [](const httplib::Request&, httplib::Response& res) {
                  res.set_content(R"(<link rel="stylesheet" href="/deep/1.css"><div class="d1"></div>)"
                                  R"(<div class="d8"></div><div class="d9"></div>)",
                                  "text/html");
              });
          }) {
        Log::setSink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            log_.emplace_back(line);
        });
    }
    ~WebStyleSheetsTest() override {
        Log::setSink({});
        {
            std::lock_guard lock(mutex_);
            released_ = true;
            slowReleased_ = true;
        }
        changed_.notify_all();
        server_.stop();
    }

    void loadFrom(const std::string& path) {
        recorder_.reset();
        view_->loadURL(server_.url(path));
    }
    // The style sheet transfers in flight.
    static int sheetTransfers() {
        const auto labels = BackgroundWork::labels();
        return int(std::count(labels.begin(), labels.end(), "style sheet"));
    }
    // Log lines that name `what`.
    int logLinesNaming(const std::string& what) {
        std::lock_guard lock(mutex_);
        return int(std::count_if(log_.begin(), log_.end(),
                                 [&](const std::string& l) { return l.find(what) != std::string::npos; }));
    }
    // Draws the page at 2x and finds each box's colour exactly where
    // Chromium placed the box, and none of `absent`.
    void expectBoxes(const std::string& name, const std::vector<Box>& boxes, const std::vector<unsigned>& absent = {}) {
        Renderer r(Size{320, 568}, 2);
        window_->layoutTree();
        r.render(*window_);
        keepArtefact(r, name);
        const auto extents = PagePixels(r).extents();
        for (const Box& box : boxes) {
            SCOPED_TRACE(rgbHex(box.rgb));
            auto found = extents.find(box.rgb);
            ASSERT_NE(found, extents.end()) << "colour not drawn";
            const PagePixels::Extent& e = found->second;
            EXPECT_EQ(e.x0, 2 * box.x);
            EXPECT_EQ(e.y0, 2 * box.y);
            EXPECT_EQ(e.x1, 2 * (box.x + box.width));
            EXPECT_EQ(e.y1, 2 * (box.y + box.height));
            EXPECT_EQ(e.count, 4 * box.width * box.height);
        }
        for (unsigned rgb : absent) EXPECT_EQ(extents.count(rgb), 0u) << rgbHex(rgb);
    }

    // Answers every sheet with a rule.
    LoopbackServer other_{[](httplib::Server& s) {
        s.Get(R"(/.*\.css)",
              [](const httplib::Request&, httplib::Response& res) { res.set_content("p{}", "text/css"); });
    }};
    LoopbackServer server_;
    std::mutex mutex_;
    int slow_ = 0;     // sheets being answered
    int maxSlow_ = 0;  // the most at once
    bool slowReleased_ = false;
    std::condition_variable changed_;
    bool hung_ = false;
    bool released_ = false;
    std::vector<std::string> log_;
};

TEST_F(WebStyleSheetsTest, LinkedAndImportedSheetsStyleThePage) {
    // Table of pages whose sheets all come: the boxes Chromium draws.
    const struct {
        const char* path;
        const std::vector<Box>& boxes;
    } cases[] = {{"/report.html", kReportBoxes}, {"/gbk-page.html", kGbkPageBoxes}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        loadFrom(c.path);
        ASSERT_TRUE(waitUntil([&] { return recorder_.done; }));
        EXPECT_EQ(recorder_.events.back(), std::string("finish ") + c.path);
        expectBoxes(std::string("webview_sheets") + replaceAll(c.path, "/", "_"), c.boxes);
    }
}

TEST_F(WebStyleSheetsTest, PageWaitsForItsSheetsUpToItsTimeLimitOnly) {
    loadFrom("/sheets/page.html");
    // Every sheet but the one that never answers has come and been read.
    ASSERT_TRUE(waitUntil(mutex_, changed_, [this] { return hung_; }));
    ASSERT_TRUE(waitSettled());
    EXPECT_TRUE(view_->isLoading());
    EXPECT_FALSE(recorder_.done) << "the page went on before its sheets";
    // Each sheet was asked for once, the loop's too; the page is not yet
    // drawn.
    for (const char* path : {"/sheets/ext.css", "/sheets/ext-imported.css", "/sheets/dir/rel.css", "/sheets/loop-a.css",
                             "/sheets/loop-b.css", "/sheets/missing.css"})
        EXPECT_EQ(server_.requestsTo(path).size(), 1u) << path;
    EXPECT_EQ(view_->contentSize().height, 0);

    // At the page's own time limit it is drawn without the sheet that
    // never came.
    loop_.advance(HttpRequest{}.timeoutSeconds - 0.5);
    EXPECT_FALSE(recorder_.done);
    loop_.advance(0.5);
    ASSERT_TRUE(waitUntil([&] { return recorder_.done; }));
    EXPECT_EQ(recorder_.events.back(), "finish /sheets/page.html");
    expectBoxes("webview_sheets_page", kSheetsPageBoxes, kSheetsPageAbsent);
    // The log says once of each sheet left out.
    EXPECT_EQ(logLinesNaming("/sheets/missing.css"), 1);
    EXPECT_EQ(logLinesNaming("/sheets/hang.css"), 1);
}

TEST_F(WebStyleSheetsTest, ImportChainsAndManyLinksEndAtTheLimits) {
    // A chain of imports without end, and two hundred links: the page is
    // drawn with the sheets within the limits, and the log says once what
    // was left out.
    const struct {
        const char* page;
        const char* sheets;  // the paths the sheets have in common
        int fetched;
        const char* logged;
        std::vector<Box> boxes;
    } cases[] = {
        {"/deep.html",
         "/deep/",
         web::kMaxStyleSheetDepth,
         "imported more than",
         {{0x102031, 8, 8, 304, 4}, {0x102038, 8, 12, 304, 4}}},
        {"/many.html", "/many/", web::kMaxStyleSheets, "style sheets left out", {{0x302010, 8, 8, 304, 12}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        loadFrom(c.page);
        ASSERT_TRUE(waitUntil([&] { return recorder_.done; }));
        int fetched = 0;
        for (const auto& request : server_.requests()) fetched += request.path.rfind(c.sheets, 0) == 0;
        EXPECT_EQ(fetched, c.fetched);
        EXPECT_EQ(logLinesNaming(c.logged), 1);
        expectBoxes(std::string("webview_sheets") + replaceAll(c.page, "/", "_"), c.boxes);
    }
}

TEST_F(WebStyleSheetsTest, SheetsAreFetchedAFewAtATime) {
    loadFrom("/slow.html");
    // Every fetch started has reached the server, which holds it.
    ASSERT_TRUE(waitUntil([this] {
        std::lock_guard lock(mutex_);
        return slow_ > 0 && slow_ == sheetTransfers();
    }));
    {
        std::lock_guard lock(mutex_);
        EXPECT_EQ(slow_, web::kMaxStyleSheetFetches);
        slowReleased_ = true;
    }
    changed_.notify_all();
    ASSERT_TRUE(waitUntil([&] { return recorder_.done; }));
    EXPECT_EQ(maxSlow_, web::kMaxStyleSheetFetches);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(server_.requestsTo("/slow/" + std::to_string(i) + ".css").size(), 1u) << i;
    expectBoxes("webview_sheets_slow", {{0x405060, 8, 8, 304, 8}});
}

TEST_F(WebStyleSheetsTest, StoppingAPageEndsItsSheetTransfers) {
    auto sheetWork = [] { return sheetTransfers() > 0; };
    // The page's time limit is longer than any wait here: only cancelling
    // ends the transfer.
    auto load = [this] {
        recorder_.reset();
        HttpRequest request = HttpRequest::get(server_.url("/stop.html"));
        request.timeoutSeconds = 100 * kHangGuardSeconds;
        view_->loadRequest(request);
    };
    // Stopped: the transfer ends while the server still holds its answer.
    load();
    ASSERT_TRUE(waitUntil(mutex_, changed_, [this] { return hung_; }));
    ASSERT_TRUE(sheetWork());
    view_->stopLoading();
    EXPECT_TRUE(waitUntil([&] { return !sheetWork(); })) << "the sheet's transfer outlived the stop";

    // The view gone: the same, and nothing of the page runs after it.
    {
        std::lock_guard lock(mutex_);
        hung_ = false;
    }
    load();
    ASSERT_TRUE(waitUntil(mutex_, changed_, [this] { return hung_; }));
    view_->removeFromSuperview();
    view_.reset();
    EXPECT_TRUE(waitUntil([&] { return !sheetWork(); })) << "the sheet's transfer outlived its view";
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
    ASSERT_TRUE(waitSettled());
    EXPECT_FALSE(recorder_.done);
}

TEST_F(WebStyleSheetsTest, SheetsAreFetchedWithTheRefererABrowserSends) {
    loadFrom("/ref/page.html?session=1#top");
    ASSERT_TRUE(waitUntil([&] { return recorder_.done; }));
    const auto own = server_.requestsTo("/ref/a.css");
    const auto other = other_.requestsTo("/ref/b.css");
    ASSERT_EQ(own.size(), 1u);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(own[0].header("Referer").value_or(""), server_.url("/ref/page.html?session=1"));
    EXPECT_EQ(other[0].header("Referer").value_or(""), server_.url("/"));
}

TEST_F(WebStyleSheetsTest, ASheetIsReadInItsHeadersCharsetElseItsImportersOne) {
    std::optional<web::StyleSheets> got;
    auto loader = web::StyleSheetLoader::start({server_.url("/cs/gbk.css"), server_.url("/cs/stray.css")},
                                               server_.url("/page.html"), "utf-8", {1 << 20, 30},
                                               [&](web::StyleSheets sheets) { got = std::move(sheets); });
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    auto text = [&](const std::string& path) {
        auto found = got->find(server_.url(path));
        return found == got->end() ? std::string("(missing)") : found->second.text;
    };
    EXPECT_NE(text("/cs/gbk.css").find(".\u56FD {"), std::string::npos) << text("/cs/gbk.css");
    EXPECT_NE(text("/cs/plain.css").find(".\u4E2D {"), std::string::npos) << text("/cs/plain.css");
    EXPECT_NE(text("/cs/stray.css").find(".\u4E2D\u6587 {"), std::string::npos) << text("/cs/stray.css");
}

TEST_F(WebStyleSheetsTest, APageKeepsNoMoreSheetTextThanItsBudget) {
    std::optional<web::StyleSheets> got;
    auto loader = web::StyleSheetLoader::start(
        {server_.url("/big/1.css"), server_.url("/big/2.css"), server_.url("/big/3.css")}, server_.url("/page.html"),
        "utf-8", {1 << 20, 30}, [&](web::StyleSheets sheets) { got = std::move(sheets); });
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    EXPECT_EQ(got->size(), 2u);
    std::size_t kept = 0;
    for (const auto& [url, sheet] : *got) kept += sheet.text.size();
    EXPECT_LE(kept, web::kMaxStyleBytes);
    EXPECT_EQ(logLinesNaming("sheets are over the bound"), 1);
}

}  // namespace
}  // namespace kest
