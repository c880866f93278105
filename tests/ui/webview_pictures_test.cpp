// How a page's pictures are fetched: a few at a time, with the Referer a
// browser sends, within their time from the page's start and within the
// page's budget of decoded pixels.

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

// A black square of 16 x 16 px.
constexpr int kSquareSide = 16;
std::string squarePng() {
    static const std::string png = [] {
        auto image = RasterImage::drawn(Size{kSquareSide, kSquareSide}, 1, [](Graphics& g) {
            g.fillRect(Rect{0, 0, kSquareSide, kSquareSide}, Color::black());
        });
        return image->pngData();
    }();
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
              s.Get("/budget.html", [](const httplib::Request&, httplib::Response& res) {
                  std::string html = "<body style=\"margin:0\">";
                  for (int i = 0; i < 5; ++i) html += "<img src=\"/px/" + std::to_string(i) + ".png\">";
                  res.set_content(html, "text/html");
              });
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

// Five pictures of 1 KB of pixels each, on a page whose budget holds
// three: three show, two are left out before their pixels are decoded, and
// the log says so once.
TEST_F(WebPicturesTest, PicturesPastThePagesBudgetOfPixelsAreLeftOut) {
    const int pictureBytes = kSquareSide * kSquareSide * 4;
    auto view = viewWithPictureBudget(3 * pictureBytes);
    const auto decodedBefore = RasterImage::decodeCounts().pixelsDecoded;
    view->loadURL(server_.url("/budget.html"));
    ASSERT_TRUE(waitUntil([&] { return recorder_.done; }));
    EXPECT_EQ(recorder_.events.back(), "finish /budget.html");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(server_.requestsTo("/px/" + std::to_string(i) + ".png").size(), 1u) << i;
    EXPECT_EQ(RasterImage::decodeCounts().pixelsDecoded - decodedBefore, 3u * kSquareSide * kSquareSide);

    Renderer r(Size{320, 568}, 2);
    window_->layoutTree();
    r.render(*window_);
    keepArtefact(r, "webview_pictures_budget");
    int black = 0;
    for (int y = 0; y < r.pixelHeight(); ++y)
        for (int x = 0; x < r.pixelWidth(); ++x) black += r.pixel(x, y) == 0xFF000000u;
    EXPECT_EQ(black, 3 * 4 * kSquareSide * kSquareSide) << "three pictures at 2x";
    std::lock_guard lock(mutex_);
    EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                            [](const std::string& l) { return l.find("past the page's budget") != std::string::npos; }),
              1);
}

// A large SVG is rendered no larger than the screen: within a budget of
// 8 MB of pixels, which its own 2,000 x 2,000 px (16 MB) would pass, it
// shows, in the box the page gives it.
TEST_F(WebPicturesTest, ALargeSvgIsRenderedNoLargerThanTheScreen) {
    auto view = viewWithPictureBudget(8 << 20);
    view->loadURL(server_.url("/svg.html"));
    ASSERT_TRUE(waitUntil([&] { return recorder_.done; }));
    EXPECT_EQ(recorder_.events.back(), "finish /svg.html");

    Renderer r(Size{320, 568}, 2);
    window_->layoutTree();
    r.render(*window_);
    keepArtefact(r, "webview_pictures_svg");
    int orange = 0;
    for (int y = 0; y < r.pixelHeight(); ++y)
        for (int x = 0; x < r.pixelWidth(); ++x) orange += r.pixel(x, y) == 0xFFFF8000u;
    EXPECT_EQ(orange, 200 * 200) << "the picture fills its 100-px box at 2x";
    std::lock_guard lock(mutex_);
    EXPECT_EQ(std::count_if(log_.begin(), log_.end(),
                            [](const std::string& l) { return l.find("past the page's budget") != std::string::npos; }),
              0);
}

}  // namespace
}  // namespace kest
