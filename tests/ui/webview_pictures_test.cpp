// How a page's pictures are fetched: a few at a time, with the Referer a
// browser sends, within their time from the page's start; and how their
// pixels are decoded at the size drawn within the page's budget, let go
// when they do not show and decoded again when they do.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "platform/ui/graphics.h"
#include "platform/ui/raster_image.h"
#include "tests/support/loopback_server.h"
#include "tests/ui/webview_fixture.h"

namespace kest {
namespace {

// A black square's PNG.
std::string blackPng(int side) {
    auto image = RasterImage::drawn(Size{double(side), double(side)}, 1, [side](Graphics& g) {
        g.fillRect(Rect{0, 0, double(side), double(side)}, Color::black());
    });
    return image->pngData();
}

// A black square of 16 x 16 px.
constexpr int kSquareSide = 16;
std::string squarePng() {
    static const std::string png = blackPng(kSquareSide);
    return png;
}

// A black square of 600 x 600 px: more pixels than a picture comes decoded
// with (web::kDecodedWhenFetched), so they are decoded when drawn.
constexpr int kLargeSide = 600;
std::string largePng() {
    static const std::string png = blackPng(kLargeSide);
    return png;
}

class WebPicturesTest : public WebWindowTest {
protected:
    WebPicturesTest()
        : server_([this](httplib::Server& s) {
              // Ten pictures, each answered only when the test lets it;
              // the number answered at once is counted.
              s.Get("/ten.html", [](const httplib::Request&, httplib::Response& res) {
                  std::string html = "<p>ten</p>";
                  for (int i = 0; i < 10; ++i) html += "<img src=\"/held/" + std::to_string(i) + ".png\">";
                  res.set_content(html, "text/html");
              });
              s.Get(R"(/held/(\w+)\.png)", [this](const httplib::Request&, httplib::Response& res) {
                  BackgroundWork::Hold hold;
                  std::unique_lock lock(mutex_);
                  most_ = std::max(most_, ++held_);
                  changed_.notify_all();
                  RunLoop::wakeMain();
                  changed_.wait(lock, [this] { return released_; });
                  hold.release();
                  --held_;
                  res.set_content(squarePng(), "image/png");
              });
              s.Get("/ref/page.html", [this](const httplib::Request&, httplib::Response& res) {
                  res.set_content("<img src=\"/ref/a.png\"><img src=\"" + other_.url("/ref/b.png") + "\">",
                                  "text/html");
              });
              s.Get("/ref/a.png",
                    [](const httplib::Request&, httplib::Response& res) { res.set_content(squarePng(), "image/png"); });
              // Five large pictures shown 4 px wide, and one shown 40 px
              // wide.
              s.Get("/budget.html", [](const httplib::Request&, httplib::Response& res) {
                  std::string html = "<body style=\"margin:0\">";
                  for (int i = 0; i < 5; ++i)
                      html += "<img src=\"/large/" + std::to_string(i) + ".png\" width=\"4\" height=\"4\">";
                  html += "<img src=\"/large/9.png\" width=\"40\" height=\"40\">";
                  res.set_content(html, "text/html");
              });
              // A large picture shown 16 px wide at the top, and one 2,000
              // px below.
              s.Get("/scroll.html", [](const httplib::Request&, httplib::Response& res) {
                  res.set_content("<body style=\"margin:0\"><img src=\"/large/0.png\" width=\"16\" height=\"16\">"
                                  "<div style=\"height:2000px\"></div><img src=\"/large/1.png\" width=\"16\" "
                                  "height=\"16\">",
                                  "text/html");
              });
              s.Get(R"(/large/\d+\.png)",
                    [](const httplib::Request&, httplib::Response& res) { res.set_content(largePng(), "image/png"); });
              s.Get(R"(/px/\d+\.png)",
                    [](const httplib::Request&, httplib::Response& res) { res.set_content(squarePng(), "image/png"); });
              // An SVG of 2,000 x 2,000 px shown 100 px wide.
              s.Get("/svg.html", [](const httplib::Request&, httplib::Response& res) {
                  res.set_content("<body style=\"margin:0\"><img src=\"/big.svg\" width=\"100\" height=\"100\">",
                                  "text/html");
              });
              s.Get("/big.svg", [](const httplib::Request&, httplib::Response& res) {
                  res.set_content(R"(<svg xmlns="http://www.w3.org/2000/svg" width="2000" height="2000">)"
                                  R"(<rect width="2000" height="2000" fill="#ff8000"/></svg>)",
                                  "image/svg+xml");
              });
              s.Get("/late.html", [](const httplib::Request&, httplib::Response& res) {
                  res.set_content("<p>late</p><img src=\"/held/late.png\">", "text/html");
              });
          }) {
        Log::setSink([this](std::string_view line) {
            std::lock_guard lock(mutex_);
            log_.emplace_back(line);
        });
    }
    ~WebPicturesTest() override {
        Log::setSink({});
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
        server_.stop();
    }

    // A web view in the window in place of the fixture's, whose pages may
    // hold `bytes` of decoded pixels.
    std::shared_ptr<WebView> viewWithPictureBudget(int bytes) {
        ::setenv("KEST_INFO_MaxPagePictureBytes", std::to_string(bytes).c_str(), 1);
        auto view = makeView<WebView>(Rect{0, 0, 320, 568});
        ::unsetenv("KEST_INFO_MaxPagePictureBytes");
        view->setDelegate(&recorder_);
        view_->removeFromSuperview();
        window_->addSubview(view);
        return view;
    }
    // The window rendered until `expected` of its pixels are `color` (the
    // pictures drawn are decoded meanwhile).
    bool rendersUntil(Renderer& r, std::uint32_t color, int expected) {
        return waitUntil([&] {
            window_->layoutTree();
            r.render(*window_);
            return pixelsOf(r, color) == expected;
        });
    }
    static int pixelsOf(Renderer& r, std::uint32_t color) {
        int n = 0;
        for (int y = 0; y < r.pixelHeight(); ++y)
            for (int x = 0; x < r.pixelWidth(); ++x) n += r.pixel(x, y) == color;
        return n;
    }
    int logLines(std::string_view text) {
        std::lock_guard lock(mutex_);
        return int(std::count_if(log_.begin(), log_.end(),
                                 [&](const std::string& l) { return l.find(text) != std::string::npos; }));
    }
    static int pictureTransfers() {
        const auto labels = BackgroundWork::labels();
        return int(std::count(labels.begin(), labels.end(), "web image"));
    }
    int held() {
        std::lock_guard lock(mutex_);
        return held_;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

    LoopbackServer other_{[](httplib::Server& s) {
        s.Get("/ref/b.png",
              [](const httplib::Request&, httplib::Response& res) { res.set_content(squarePng(), "image/png"); });
    }};
    LoopbackServer server_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0;  // pictures being answered
    int most_ = 0;  // the most at once
    bool released_ = false;
    std::vector<std::string> log_;
};

TEST_F(WebPicturesTest, PicturesAreFetchedAFewAtATime) {
    view_->loadURL(server_.url("/ten.html"));
    // Every fetch started has reached the server, which holds it.
    ASSERT_TRUE(waitUntil([this] { return held() > 0 && held() == pictureTransfers(); }));
    EXPECT_EQ(held(), WebView::kMaxImageFetches);
    EXPECT_TRUE(view_->isLoading());
    release();
    ASSERT_TRUE(waitUntil([&] { return recorder_.done; }));
    EXPECT_EQ(most_, WebView::kMaxImageFetches);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(server_.requestsTo("/held/" + std::to_string(i) + ".png").size(), 1u) << i;
    EXPECT_EQ(recorder_.events.back(), "finish /ten.html");
}

TEST_F(WebPicturesTest, PicturesCarryTheRefererABrowserSends) {
    view_->loadURL(server_.url("/ref/page.html?token=secret#top"));
    ASSERT_TRUE(waitUntil([&] { return recorder_.done; }));
    const auto own = server_.requestsTo("/ref/a.png");
    const auto other = other_.requestsTo("/ref/b.png");
    ASSERT_EQ(own.size(), 1u);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(own[0].header("Referer").value_or(""), server_.url("/ref/page.html?token=secret"));
    EXPECT_EQ(other[0].header("Referer").value_or(""), server_.url("/")) << "another origin gets the origin alone";
}

TEST_F(WebPicturesTest, PicturesNotComeWithinTheirTimeAreLeftOutAndTheirTransfersEnd) {
    view_->loadURL(server_.url("/late.html"));
    ASSERT_TRUE(waitUntil([this] { return held() == 1; }));
    const double limit = WebView::kImageTimeFactor * HttpRequest{}.timeoutSeconds;
    loop_.advance(limit - 0.5);
    EXPECT_FALSE(recorder_.done);
    EXPECT_EQ(pictureTransfers(), 1);
    loop_.advance(0.5);
    ASSERT_TRUE(waitUntil([&] { return recorder_.done; }));
    EXPECT_EQ(recorder_.events.back(), "finish /late.html");
    EXPECT_TRUE(waitUntil([] { return pictureTransfers() == 0; })) << "the picture's transfer outlived its time";
    std::lock_guard lock(mutex_);
    EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                            [](const std::string& l) { return l.find("1 images not shown") != std::string::npos; }),
              1);
}

// Five pictures of 1.4 MB of pixels each (600 x 600 px), on a page whose
// budget holds 3 KB, all show when drawn 4 px wide: each is decoded at the
// 8 x 8 pixels it is drawn at 2x, never at its own size. A picture whose
// pixels at its drawn size alone pass the budget is left out, with one log
// line.
TEST_F(WebPicturesTest, PicturesDrawnSmallAllShowWhateverTheirOwnSizesTotal) {
    auto view = viewWithPictureBudget(3 << 10);
    const auto decodedBefore = RasterImage::decodeCounts().pixelsDecoded;
    view->loadURL(server_.url("/budget.html"));
    ASSERT_TRUE(waitUntil([&] { return recorder_.done; }));
    EXPECT_EQ(recorder_.events.back(), "finish /budget.html");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(server_.requestsTo("/large/" + std::to_string(i) + ".png").size(), 1u) << i;
    EXPECT_EQ(RasterImage::decodeCounts().pixelsDecoded, decodedBefore) << "nothing decoded before it is drawn";

    Renderer r(Size{320, 568}, 2);
    EXPECT_TRUE(rendersUntil(r, 0xFF000000u, 5 * 8 * 8)) << "five pictures of 8 x 8 px at 2x";
    keepArtefact(r, "webview_pictures_budget");
    EXPECT_EQ(RasterImage::decodeCounts().pixelsDecoded - decodedBefore, 5u * 8 * 8);
    EXPECT_EQ(logLines("pass the page's budget"), 1);
}

// Two large pictures of 4 KB of pixels each as drawn at 2x, on a page
// whose budget holds one: the one scrolled out of view lets its pixels go for the other, and
// is decoded again when scrolled back.
TEST_F(WebPicturesTest, APictureScrolledAwayLetsItsPixelsGoAndShowsAgainWhenBack) {
    const int drawnBytes = 4 * kSquareSide * kSquareSide * 4;
    auto view = viewWithPictureBudget(drawnBytes * 3 / 2);
    const auto decodedBefore = RasterImage::decodeCounts().pixelsDecoded;
    view->loadURL(server_.url("/scroll.html"));
    ASSERT_TRUE(waitUntil([&] { return recorder_.done; }));

    const int shown = 4 * kSquareSide * kSquareSide;
    Renderer r(Size{320, 568}, 2);
    EXPECT_TRUE(rendersUntil(r, 0xFF000000u, shown)) << "the top picture";
    view->setContentOffset(Point{0, 1700});
    EXPECT_TRUE(rendersUntil(r, 0xFF000000u, shown)) << "the bottom picture";
    keepArtefact(r, "webview_pictures_scrolled");
    view->setContentOffset(Point{0, 0});
    EXPECT_TRUE(rendersUntil(r, 0xFF000000u, shown)) << "the top picture again";
    EXPECT_EQ(RasterImage::decodeCounts().pixelsDecoded - decodedBefore, 3u * shown)
        << "the top picture decoded again: its pixels had gone";
    EXPECT_EQ(logLines("pass the page's budget"), 0);
}

// An SVG of 2,000 x 2,000 px shown 100 px wide is rendered at the 200 x 200
// pixels it is drawn at 2x, never at its own size.
TEST_F(WebPicturesTest, ALargeSvgIsRenderedAtTheSizeItIsDrawn) {
    auto view = viewWithPictureBudget(8 << 20);
    const auto decodedBefore = RasterImage::decodeCounts().pixelsDecoded;
    view->loadURL(server_.url("/svg.html"));
    ASSERT_TRUE(waitUntil([&] { return recorder_.done; }));
    EXPECT_EQ(recorder_.events.back(), "finish /svg.html");

    Renderer r(Size{320, 568}, 2);
    EXPECT_TRUE(rendersUntil(r, 0xFFFF8000u, 200 * 200)) << "the picture fills its 100-px box at 2x";
    keepArtefact(r, "webview_pictures_svg");
    EXPECT_EQ(RasterImage::decodeCounts().pixelsDecoded - decodedBefore, 200u * 200);
    EXPECT_EQ(logLines("pass the page's budget"), 0);
}

}  // namespace
}  // namespace kest
