// Pages of many pictures as the web view loads them: from a server on
// 127.0.0.1, the main loop served as the app serves it, the view laid out
// when it asks to be at most once every 16 ms (a frame). Each iteration
// loads the page in a new view, from the request to the delegate's finish.
// Times are wall-clock; the CPU column is the process's, workers included.
//
// - 500 and 2,000 small distinct pictures (8 x 8 px PNGs, each its own
//   address) in a page of text. Target: /2000 within 5 times /500 (it took
//   10.8 times when each arrival laid the page out and pictures came one at
//   a time), /2000 under 5 s of wall time.
// - 50 PNGs of 4096 x 4096 px (about 55 KB each, one flat colour) shown
//   10 px wide, the page loaded and then drawn screen by screen at 2x,
//   each screen drawn again once the pictures it asked for are decoded.
//   The counter rss_mb is the resident memory the page holds then (less
//   before its load), the counter shown the pictures drawn. Target: rss_mb under 400
//   with all 50 shown (it held 275 MB and showed 4 when its pictures were
//   decoded at their own size and refused past the page's 256 MB).
// - One SVG of 250 bytes, 4000 x 4000 px with a blur, shown 300 px wide,
//   the page loaded and drawn.
//   Target: under 10 s of processor time (Chromium takes 4 s; rendered at
//   its own size it took 63.6 s).
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/raster_image.h"
#include "platform/ui/renderer.h"
#include "platform/ui/web_view.h"

namespace kest {
namespace {

std::string flatPng(int width, int height, double r, double g, double b) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    return RasterImage(s).pngData();  // takes the surface over
}

// The pictures' server, for the whole run.
class PictureServer {
public:
    PictureServer() {
        big_ = flatPng(4096, 4096, 0.2, 0.5, 0.8);
        server_.Get(R"(/small/(\d+)\.png)", [](const httplib::Request& req, httplib::Response& res) {
            const int n = std::stoi(req.matches[1]);
            res.set_content(flatPng(8, 8, (n % 16) / 15.0, (n / 16 % 16) / 15.0, (n / 256 % 16) / 15.0), "image/png");
        });
        server_.Get(R"(/big/(\d+)\.png)",
                    [this](const httplib::Request&, httplib::Response& res) { res.set_content(big_, "image/png"); });
        server_.Get("/blur.svg", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4000" height="4000">)"
                            R"(<filter id="b"><feGaussianBlur stdDeviation="40"/></filter>)"
                            R"svg(<circle cx="2000" cy="2000" r="1500" fill="#2a7" filter="url(#b)"/></svg>)svg",
                            "image/svg+xml");
        });
        server_.Get("/page/svg.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<p>模糊 blur</p><img src=\"/blur.svg\" style=\"width:300px\">",
                            "text/html; charset=utf-8");
        });
        server_.Get(R"(/page/(small|big)/(\d+)\.html)", [](const httplib::Request& req, httplib::Response& res) {
            const bool big = req.matches[1] == "big";
            const int count = std::stoi(req.matches[2]);
            std::string html = "<html><body><h1>图片 Pictures</h1>";
            for (int i = 0; i < count; ++i) {
                html += "<p>第" + std::to_string(i) + "张 picture " + std::to_string(i) + " <img src=\"/" +
                        (big ? "big/" : "small/") + std::to_string(i) + ".png\"" +
                        (big ? " width=\"10\" height=\"10\"" : "") + "></p>";
            }
            res.set_content(html + "</body></html>", "text/html; charset=utf-8");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~PictureServer() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    static PictureServer& shared() {
        static PictureServer* server = new PictureServer();  // serves until the program ends
        return *server;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::string big_;
};

class Finished : public WebViewDelegate {
public:
    void webViewDidFinishLoad(WebView&) override { done = true; }
    void webViewDidFailLoad(WebView&, const WebError&) override { done = failed = true; }
    bool done = false;
    bool failed = false;
};

double residentMegabytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The pixels of the page of large pictures' pictures (one flat blue) drawn
// in `r`.
int picturePixels(const Renderer& r) {
    int blue = 0;
    for (int y = 0; y < r.pixelHeight(); ++y)
        for (int x = 0; x < r.pixelWidth(); ++x) {
            const unsigned p = r.pixel(x, y);
            blue += (p & 0xff) > 150 && ((p >> 16) & 0xff) < 100;
        }
    return blue;
}

// Draws `view` screen by screen, each screen again once the pictures it
// asked for are decoded; returns the pictures shown, by their pixels over
// the 20 x 20 each covers at 2x.
int drawEveryScreen(WebView& view) {
    Renderer r(view.bounds().size, 2);
    auto decoding = [] {
        const auto labels = BackgroundWork::labels();
        return std::count(labels.begin(), labels.end(), "web picture") > 0;
    };
    int shown = 0;
    const double screen = view.bounds().height();
    for (double y = 0; y < view.contentSize().height; y += screen) {
        view.setContentOffset(Point{0, y});
        view.layoutIfNeeded();
        r.render(view);
        MainQueue::runMainUntil([&] { return !decoding(); }, 60);
        MainQueue::runMainUntil([] { return false; }, 0.02);  // the decoded pixels posted back
        r.render(view);
        shown += picturePixels(r);
    }
    return shown / (20 * 20);
}

struct Loaded {
    double residentMegabytes = 0;  // what the page adds
    int shown = 0;                 // pictures drawn, when asked for
};

// Loads `path` in a new view, serving the main loop and laying the view out
// at most once a frame, until the delegate hears the end (then, with
// `draw`, draws it screen by screen); returns the resident memory the page
// adds.
Loaded loadPage(benchmark::State& state, const std::string& path, bool draw = false) {
    const double before = residentMegabytes();
    Finished finished;
    auto view = std::make_shared<WebView>(Rect{0, 0, 320, 568});
    view->setDelegate(&finished);
    view->loadURL(PictureServer::shared().url(path));
    auto frame = std::chrono::steady_clock::now();
    MainQueue::runMainUntil(
        [&] {
            const auto now = std::chrono::steady_clock::now();
            if (now - frame >= std::chrono::milliseconds(16)) {
                frame = now;
                view->layoutIfNeeded();
            }
            return finished.done;
        },
        600);
    if (!finished.done || finished.failed) state.SkipWithError("the page did not load");
    Loaded loaded;
    if (draw) loaded.shown = drawEveryScreen(*view);
    loaded.residentMegabytes = residentMegabytes() - before;
    view->setDelegate(nullptr);
    return loaded;
}

void BM_WebViewSmallPictures(benchmark::State& state) {
    const std::string path = "/page/small/" + std::to_string(state.range(0)) + ".html";
    for (auto _ : state) loadPage(state, path);
}
BENCHMARK(BM_WebViewSmallPictures)
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_WebViewLargePictures(benchmark::State& state) {
    Loaded loaded;
    for (auto _ : state) loaded = loadPage(state, "/page/big/50.html", true);
    state.counters["rss_mb"] = loaded.residentMegabytes;
    state.counters["shown"] = loaded.shown;
}
BENCHMARK(BM_WebViewLargePictures)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_WebViewLargeSvg(benchmark::State& state) {
    for (auto _ : state) loadPage(state, "/page/svg.html", true);
}
BENCHMARK(BM_WebViewLargeSvg)->Unit(benchmark::kMillisecond)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace kest

BENCHMARK_MAIN();
