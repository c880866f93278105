// A web page as the web view shows it: about 50 KB of mixed Chinese and Latin
// text in headings, paragraphs and lists, a 40-row timetable and 12 inline
// images (PNG and SVG), laid out at 320 points and drawn at 2x.
// Targets: first layout (parse, style, layout) median under 30 ms; a
// scrolled frame (one screen of the laid-out page drawn at a new offset)
// median under 8 ms.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <string>

#include "platform/ui/graphics.h"
#include "platform/ui/raster_image.h"
#include "platform/ui/web/html_document.h"
#include "platform/ui/web/web_image.h"

namespace kest {
namespace {

constexpr double kWidth = 320, kHeight = 568, kScale = 2;

std::string pngBytes(double r, double g, double b) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 60, 40);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_paint(cr);
    cairo_destroy(cr);
    return RasterImage(s).pngData();  // takes the surface over
}

const std::string& page() {
    static const std::string html = [] {
        std::string h = "<html><head><title>线路</title><style>"
                        "h2{color:#204080} td{border:1px solid #999;padding:2px} .n{background:#f4f4f4}"
                        "</style></head><body>";
        int image = 0;
        for (int section = 0; h.size() < 50 * 1024; ++section) {
            h += "<h2>第" + std::to_string(section + 1) + "节 公交线路 Route " + std::to_string(section) + "</h2>";
            h += "<p class=\"n\">本线路由火车站开往东方明珠，全程约 <b>18</b> 公里，途经人民广场、南京东路、"
                 "外滩等站点。Buses run every 5 to 8 minutes; 票价 2 元，可使用交通卡。</p>";
            if (image < 12) {
                h += "<p><img src=\"img" + std::to_string(image) + (image % 2 ? ".svg" : ".png") +
                     "\"> 图片说明文字 caption</p>";
                ++image;
            }
            if (section % 3 == 0) {
                h += "<table><tr><th>站名</th><th>首班</th><th>末班</th></tr>";
                for (int row = 0; row < 40 / 4; ++row)
                    h += "<tr><td>人民广场" + std::to_string(row) + "</td><td>05:30</td><td>22:30</td></tr>";
                h += "</table>";
            }
            h += "<ul><li>换乘地铁 1 号线</li><li>换乘地铁 2 号线</li><li>Transfer to line 8</li></ul>";
        }
        return h + "</body></html>";
    }();
    return html;
}

void addImages(web::HtmlDocument& doc) {
    static const std::string png = pngBytes(0.9, 0.3, 0.1);
    static const std::string svg =
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="60" height="40"><rect width="60" height="40" rx="6" fill="#2a7"/></svg>)";
    for (const auto& url : doc.imageUrls()) doc.setImage(url, web::WebImage::decode(url.ends_with(".svg") ? svg : png));
}

void BM_WebPageFirstLayout(benchmark::State& state) {
    for (auto _ : state) {
        web::HtmlDocument doc(page(), "http://bench.invalid/page.html");
        addImages(doc);
        benchmark::DoNotOptimize(doc.layout(kWidth, kHeight));
    }
    state.counters["page_bytes"] = double(page().size());
}
BENCHMARK(BM_WebPageFirstLayout)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_WebPageScrolledFrame(benchmark::State& state) {
    web::HtmlDocument doc(page(), "http://bench.invalid/page.html");
    addImages(doc);
    double height = doc.layout(kWidth, kHeight);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth * kScale), int(kHeight * kScale));
    double offset = 0;
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, kScale, kScale);
        {
            Graphics g(cr);
            g.fillRect(Rect{0, 0, kWidth, kHeight}, Color::white());
            g.translate(0, -offset);
            doc.draw(g, Rect{0, offset, kWidth, kHeight});
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        offset += 97;
        if (offset + kHeight > height) offset = 0;
    }
    cairo_surface_destroy(surface);
    state.counters["page_height"] = height;
}
BENCHMARK(BM_WebPageScrolledFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace kest

BENCHMARK_MAIN();
