// Web pages as the web view shows them, laid out at 320 points and drawn at
// 2x, a screen (320 x 568 points) at a time.
//
// - A page of about 50 KB of mixed Chinese and Latin text in headings,
//   paragraphs and lists, a 40-row timetable and 12 inline images (PNG and
//   SVG). Targets: first layout (parse, style, layout) median under 30 ms; a
//   scrolled frame (one screen of the laid-out page drawn at a new offset,
//   97 points on from the last) median under 8 ms. The same page with its
//   rules in a linked sheet that imports them, found by the web view's scan
//   for sheets and given to the document as fetched: first layout within
//   1.1 times the page with a <style>.
// - A page of 1, 100, 500 and 2,000 links to one sheet of 8 KB (200 rules):
//   the first layout once the sheet has come. The sheet is parsed once
//   however often it is linked, so a link costs what any element costs.
//   Target: /2000 under 100 ms (it took 116 s when each link parsed the
//   sheet again; /1 takes 5 ms).
// - A notice of 40 sections, each a heading and a paragraph or two of mixed
//   Chinese and Latin text in a box with a two-coloured, dashed, dotted,
//   double or rounded border, or a rounded dotted, dashed or double one, and
//   three such boxes round the whole text (/1); and the same page with every
//   border solid, in one colour, with square corners and the same widths, so
//   that it lays out alike (/0). Target: a scrolled frame of /1 median within
//   1.25 times that of /0.
// - Twenty nested boxes with 1-px borders, dotted, dashed and two-coloured
//   in turn, 3 px of padding each, round a block 2,000,000 px tall (/1); and
//   the same boxes solid, in one colour (/0). The first frame: the top
//   screen of a newly laid-out page drawn once into a new surface; parsing
//   and layout run with the timer stopped, so only the drawing is timed.
//   Target: /1 median within 1.5 times /0.
// - A box 100 px wide and 4,000,000 px tall with a 1-px border rounded
//   1 px across and 2,000,000 px down, so that its inner curve is square on
//   one axis, dashed (/0) or dotted (/1), scrolled as the first page is.
//   Target: about a plain page's scrolled frame.
// - A box 568 px, 56,800 px and 33,554,432 px tall (/0, /1, /2) in a plain
//   colour (/x/0) or tiled with a picture of 1 x 1 px (/x/1) or 10 x 8 px
//   (/x/2), scrolled a screen at a time as above. Target: a tiled frame
//   within 1.5 times the plain one of the same height.
// - An <ol> of 2,000, 30,000 or 100,000 one-word items: the first layout
//   and first screen drawn, and then a scrolled frame. Target: linear in
//   the items (30,000 within 20 times 2,000); a scrolled frame about a
//   plain page's. And lower-roman from 2,000,000,000, where every marker
//   falls back to decimal: as cheap as a decimal list.
// - Selectors that litehtml's own matching walks again and again: a <p> in
//   `depth` nested <div> under one rule of `parts` `div` parts then `p`
//   (/depth/parts: /22/23, /30/31, /50/100), so that no ancestor chain
//   matches; a rule of 30 `p +` parts over 2,000, 10,000 and 100,000
//   sibling <p> (/items/0); `li:nth-child(2n+1)`, `li:nth-last-child(3n)`
//   and `li:last-of-type` over that many items (/items/1); and `p ~ p ~ p`
//   over that many <p> (/items/2). The first layout. Target: matching
//   costs in proportion to the elements times the parts of the rules:
//   /50/100 under 10 ms, and each sibling page at 100,000 within 70 times
//   its 2,000 in processor time, as the page itself grows. (With
//   litehtml's own matching /22/23 took 0.4 s of processor time and each
//   level doubled it, /30/31 151 s; /2000/0 took 1 s, 10,000 60 s and
//   100,000 gave no answer in 300 s.)
// - One `font-family` of 1, 1,000, 10,000 and 100,000 names, the last the
//   only one available, over a paragraph: the first layout. Target: in
//   proportion to the page's bytes, /100000 (1.3 MB) under 100 ms (47 s
//   when every name was tried).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/graphics.h"
#include "platform/ui/raster_image.h"
#include "platform/ui/web/html_document.h"
#include "platform/ui/web/style_sheets.h"
#include "platform/ui/web/web_image.h"

namespace kest {
namespace {

constexpr double kWidth = 320, kHeight = 568, kScale = 2;
constexpr const char* kAddress = "http://bench.invalid/page.html";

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

// A box's border on the styled pages: its width in CSS pixels and what
// follows the width in its `border` declaration.
struct PageBorder {
    int width;
    const char* style;
};

// The declarations of `border` on the styled page, or on the solid one:
// the same width, solid, one colour, square corners.
std::string borderRule(const PageBorder& border, bool styled) {
    return "border:" + std::to_string(border.width) + "px " + (styled ? border.style : "solid #888");
}

constexpr PageBorder kSectionBorders[] = {{2, "solid;border-color:#999 #777"},
                                          {2, "dashed #888"},
                                          {3, "dotted #888"},
                                          {6, "double #888"},
                                          {2, "solid #888;border-radius:8px"},
                                          {3, "dotted #888;border-radius:10px"},
                                          {2, "dashed #888;border-radius:6px"},
                                          {6, "double #888;border-radius:12px"}};
// Round the whole text, outermost first.
constexpr PageBorder kPageBorders[] = {
    {2, "solid;border-color:#999 #777"}, {3, "dotted #888;border-radius:12px"}, {6, "double #888"}};

std::string noticePage(bool styled) {
    std::string h = "<html><head><title>通知</title><style>"
                    "h3{color:#204080;margin:4px 0} p{margin:4px 0} .s{padding:6px;margin:8px 0} .w{padding:4px}";
    for (std::size_t i = 0; i < std::size(kSectionBorders); ++i)
        h += " .s" + std::to_string(i) + "{" + borderRule(kSectionBorders[i], styled) + "}";
    for (std::size_t i = 0; i < std::size(kPageBorders); ++i)
        h += " .w" + std::to_string(i) + "{" + borderRule(kPageBorders[i], styled) + "}";
    h += "</style></head><body>";
    for (std::size_t i = 0; i < std::size(kPageBorders); ++i) h += "<div class=\"w w" + std::to_string(i) + "\">";
    for (int section = 0; section < 40; ++section) {
        const std::string route = std::to_string(section + 1);
        h += "<div class=\"s s" + std::to_string(section % std::size(kSectionBorders)) + "\"><h3>第" + route +
             "条 线路调整通知 Notice " + route + "</h3>";
        h += "<p>自 3 月 1 日起，<b>" + route +
             " 路</b>公交车改经人民路、解放路，停靠火车站北广场。From 1 March route " + route +
             " runs via Renmin Road; 末班车延至 23:00，票价不变。</p>";
        if (section % 2 == 0)
            h += "<p>详情请拨打服务热线 12319 或访问 www.bus.example 查询。Ask at any ticket office or on board.</p>";
        h += "</div>";
    }
    for (std::size_t i = 0; i < std::size(kPageBorders); ++i) h += "</div>";
    return h + "</body></html>";
}

constexpr PageBorder kNestedBorders[] = {{1, "dotted #777"}, {1, "dashed #777"}, {1, "solid;border-color:#999 #555"}};

std::string tallNestedPage(bool styled) {
    constexpr int kBoxes = 20;
    std::string h = "<html><head><title>长页</title></head><body>";
    for (int i = 0; i < kBoxes; ++i)
        h += "<div style=\"padding:3px;" + borderRule(kNestedBorders[i % std::size(kNestedBorders)], styled) + "\">";
    h += "<div style=\"height:2000000px\">长页 A long page</div>";
    for (int i = 0; i < kBoxes; ++i) h += "</div>";
    return h + "</body></html>";
}

std::string squareCornerPage(bool dotted) {
    return std::string("<html><body><div style=\"width:100px;height:4000000px;border:1px ") +
           (dotted ? "dotted" : "dashed") + " #2040c0;border-radius:1px / 2000000px\"></div></body></html>";
}

// Both variants of a page: [0] solid, [1] styled.
const std::string& noticePageVariant(bool styled) {
    static const std::string pages[] = {noticePage(false), noticePage(true)};
    return pages[styled];
}

const std::string& tallNestedPageVariant(bool styled) {
    static const std::string pages[] = {tallNestedPage(false), tallNestedPage(true)};
    return pages[styled];
}

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

Surface newScreen() {
    return Surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth * kScale), int(kHeight * kScale)),
                   &cairo_surface_destroy);
}

// One frame: the screen of the laid-out `doc` that starts `offset` points
// down the page, on white, at kScale.
void drawScreen(web::HtmlDocument& doc, cairo_surface_t* surface, double offset) {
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
}

// A frame an iteration, each 97 points further down the laid-out `doc`
// than the last, from the top again where the next would pass its end.
void scrollFrames(benchmark::State& state, web::HtmlDocument& doc) {
    const double height = doc.height();
    const Surface surface = newScreen();
    double offset = 0;
    for (auto _ : state) {
        drawScreen(doc, surface.get(), offset);
        offset += 97;
        if (offset + kHeight > height) offset = 0;
    }
    state.counters["page_height"] = height;
}

void BM_WebPageFirstLayout(benchmark::State& state) {
    for (auto _ : state) {
        web::HtmlDocument doc(page(), kAddress);
        addImages(doc);
        benchmark::DoNotOptimize(doc.layout(kWidth, kHeight));
    }
    state.counters["page_bytes"] = double(page().size());
}
BENCHMARK(BM_WebPageFirstLayout)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The same page styled by a linked sheet that imports the page's rules: the
// scan for its sheets and the first layout with them, as the web view does
// once they have come. It should cost what the page with a <style> costs.
void BM_WebPageFirstLayoutLinkedSheets(benchmark::State& state) {
    const std::string& inline_ = page();
    const std::size_t open = inline_.find("<style>"), close = inline_.find("</style>");
    const std::string linked = inline_.substr(0, open) + R"(<link rel="stylesheet" href="site.css">)" +
                               inline_.substr(close + std::string_view("</style>").size());
    const std::string rules = inline_.substr(open + 7, close - open - 7);
    const std::string type = "http://bench.invalid/type.css";
    for (auto _ : state) {
        web::StyleSheets sheets;
        for (const std::string& url : web::linkedStyleSheets(linked, kAddress))
            sheets[url] = web::StyleSheet{url, R"(@import "type.css";)"};
        sheets[type] = web::StyleSheet{type, rules};
        web::HtmlDocument doc(linked, kAddress, std::move(sheets));
        addImages(doc);
        benchmark::DoNotOptimize(doc.layout(kWidth, kHeight));
    }
    state.counters["page_bytes"] = double(linked.size());
}
BENCHMARK(BM_WebPageFirstLayoutLinkedSheets)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A page of /N links to one sheet of 8 KB (200 rules) and forty paragraphs
// the sheet styles: the first layout once the sheet has come.
void BM_WebPageManyLinksToOneSheet(benchmark::State& state) {
    const std::string sheetUrl = "http://bench.invalid/a.css";
    std::string rules;
    for (int i = 0; i < 200; ++i)
        rules += ".c" + std::to_string(i) + " { color: #" + std::to_string(100000 + i) + "; margin: 1px 2px; }\n";
    std::string html = "<html><head>";
    for (int i = 0; i < state.range(0); ++i) html += R"(<link rel="stylesheet" href="a.css">)";
    html += "</head><body>";
    for (int i = 0; i < 40; ++i)
        html += "<p class=\"c" + std::to_string(i * 5) + "\">A paragraph of a page with many links 一段文字</p>";
    html += "</body></html>";
    for (auto _ : state) {
        web::StyleSheets sheets;
        sheets[sheetUrl] = web::StyleSheet{sheetUrl, rules};
        web::HtmlDocument doc(html, kAddress, std::move(sheets));
        benchmark::DoNotOptimize(doc.layout(kWidth, kHeight));
    }
    state.counters["page_bytes"] = double(html.size());
    state.counters["sheet_bytes"] = double(rules.size());
}
BENCHMARK(BM_WebPageManyLinksToOneSheet)->Arg(1)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_WebPageScrolledFrame(benchmark::State& state) {
    web::HtmlDocument doc(page(), kAddress);
    addImages(doc);
    doc.layout(kWidth, kHeight);
    scrollFrames(state, doc);
}
BENCHMARK(BM_WebPageScrolledFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// /0 solid borders, /1 styled.
void BM_StyledBordersScrolledFrame(benchmark::State& state) {
    web::HtmlDocument doc(noticePageVariant(state.range(0) != 0), kAddress);
    doc.layout(kWidth, kHeight);
    scrollFrames(state, doc);
}
BENCHMARK(BM_StyledBordersScrolledFrame)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// /0 dashed, /1 dotted.
void BM_SquareCornerScrolledFrame(benchmark::State& state) {
    static const std::string pages[] = {squareCornerPage(false), squareCornerPage(true)};
    web::HtmlDocument doc(pages[state.range(0) != 0], kAddress);
    doc.layout(kWidth, kHeight);
    scrollFrames(state, doc);
}
BENCHMARK(BM_SquareCornerScrolledFrame)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Repetitions(5);

// A page laid out and the surface its first frame goes to.
struct FreshPage {
    std::unique_ptr<web::HtmlDocument> doc;
    Surface screen;
};

FreshPage freshPage(const std::string& html) {
    auto doc = std::make_unique<web::HtmlDocument>(html, kAddress);
    doc->layout(kWidth, kHeight);
    return FreshPage{std::move(doc), newScreen()};
}

// /0 solid borders, /1 styled. The next page is made with the timer stopped.
void BM_TallNestedBoxesFirstFrame(benchmark::State& state) {
    const std::string& html = tallNestedPageVariant(state.range(0) != 0);
    FreshPage fresh = freshPage(html);
    const double height = fresh.doc->height();
    for (auto _ : state) {
        drawScreen(*fresh.doc, fresh.screen.get(), 0);
        state.PauseTiming();
        fresh = freshPage(html);
        state.ResumeTiming();
    }
    state.counters["page_height"] = height;
}
// Where a frame takes longer than the minimum time, as one may while a
// border's cost follows its length, a repetition is one iteration.
BENCHMARK(BM_TallNestedBoxesFirstFrame)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

constexpr int kTiledHeights[] = {568, 56800, 1 << 25};

std::string tiledBoxPage(int height, int tile) {
    const std::string background = tile == 0 ? "#4080c0" : std::string("url(tile") + std::to_string(tile) + ".png)";
    return "<html><body style=\"margin:0\"><div style=\"height:" + std::to_string(height) +
           "px;background:" + background + "\">x</div></body></html>";
}

std::string tilePng(int width, int height) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.75, 0.12, 0.12);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.12, 0.25, 0.75);
    cairo_rectangle(cr, 0, 0, width / 2.0, height / 2.0);
    cairo_rectangle(cr, width / 2.0, height / 2.0, width / 2.0, height / 2.0);
    cairo_fill(cr);
    cairo_destroy(cr);
    return RasterImage(s).pngData();  // takes the surface over
}

// /height/tile: the box's height (0, 1, 2: kTiledHeights), and its
// background (0 plain, 1 a 1 x 1 picture, 2 a 10 x 8 one).
void BM_TiledBoxScrolledFrame(benchmark::State& state) {
    const int tile = int(state.range(1));
    web::HtmlDocument doc(tiledBoxPage(kTiledHeights[state.range(0)], tile), kAddress);
    static const std::string pngs[] = {tilePng(1, 1), tilePng(10, 8)};
    for (const auto& url : doc.imageUrls()) doc.setImage(url, web::WebImage::decode(pngs[tile == 1 ? 0 : 1]));
    doc.layout(kWidth, kHeight);
    scrollFrames(state, doc);
}
BENCHMARK(BM_TiledBoxScrolledFrame)
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

std::string longListPage(int items, const char* ol) {
    std::string h = std::string("<html><body>") + ol;
    for (int i = 0; i < items; ++i) h += "<li>x";
    return h + "</ol></body></html>";
}

// /items: a numbered list of that many items, laid out and its top screen
// drawn.
void BM_LongListFirstLayout(benchmark::State& state) {
    const std::string html = longListPage(int(state.range(0)), "<ol>");
    const Surface screen = newScreen();
    for (auto _ : state) {
        web::HtmlDocument doc(html, kAddress);
        doc.layout(kWidth, kHeight);
        drawScreen(doc, screen.get(), 0);
    }
    state.counters["items"] = double(state.range(0));
}
BENCHMARK(BM_LongListFirstLayout)
    ->Arg(2000)
    ->Arg(30000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// /0 decimal from 1, /1 lower-roman from 2,000,000,000: 50 items scrolled.
void BM_ListMarkersScrolledFrame(benchmark::State& state) {
    const std::string html =
        longListPage(2000, state.range(0) ? "<ol start=\"2000000000\" style=\"list-style-type:lower-roman\">" : "<ol>");
    web::HtmlDocument doc(html, kAddress);
    doc.layout(kWidth, kHeight);
    scrollFrames(state, doc);
}
BENCHMARK(BM_ListMarkersScrolledFrame)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The first layout of `html`, and nothing drawn.
void firstLayouts(benchmark::State& state, const std::string& html) {
    for (auto _ : state) {
        web::HtmlDocument doc(html, kAddress);
        doc.layout(kWidth, kHeight);
    }
}

// /depth/parts: a <p> in `depth` nested <div>, under a rule of `parts` `div`
// parts then `p`.
void BM_NestedSelectorFirstLayout(benchmark::State& state) {
    std::string rule;
    for (int i = 0; i < int(state.range(1)); ++i) rule += "div ";
    std::string h = "<html><head><style>" + rule + "p{color:red}</style></head><body>";
    for (int i = 0; i < int(state.range(0)); ++i) h += "<div>";
    h += "<p>x</p>";
    for (int i = 0; i < int(state.range(0)); ++i) h += "</div>";
    firstLayouts(state, h + "</body></html>");
}
BENCHMARK(BM_NestedSelectorFirstLayout)
    ->Args({22, 23})
    ->Args({30, 31})
    ->Args({50, 100})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);

// `items` sibling <tag> elements under the rule `rule`.
std::string siblingsPage(const char* rule, const char* tag, int items) {
    std::string h = std::string("<html><head><style>") + rule + "</style></head><body><div>";
    const std::string element = std::string("<") + tag + ">x</" + tag + ">";
    for (int i = 0; i < items; ++i) h += element;
    return h + "</div></body></html>";
}

// /items, /kind: 0 a rule of 30 `p +` parts over <p>, 1 `li:nth-child(2n+1)`,
// `li:nth-last-child(3n)` and `li:last-of-type` over <li>, 2 `p ~ p ~ p`.
void BM_SiblingSelectorsFirstLayout(benchmark::State& state) {
    std::string adjacent;
    for (int i = 0; i < 30; ++i) adjacent += "p + ";
    adjacent += "p{color:red}";
    const int items = int(state.range(0));
    const std::string html = state.range(1) == 0 ? siblingsPage(adjacent.c_str(), "p", items)
                             : state.range(1) == 1
                                 ? siblingsPage("li:nth-child(2n+1){color:red} li:nth-last-child(3n){color:blue} "
                                                "li:last-of-type{color:green}",
                                                "li", items)
                                 : siblingsPage("p ~ p ~ p{color:red}", "p", items);
    firstLayouts(state, html);
    state.counters["items"] = double(items);
}
BENCHMARK(BM_SiblingSelectorsFirstLayout)
    ->ArgsProduct({{2000, 10000, 100000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.2);

// /names: a paragraph in one font family list of that many names, of which
// only the last is a face the system has.
void BM_LongFontListFirstLayout(benchmark::State& state) {
    std::string list;
    for (int i = 0; i < int(state.range(0)) - 1; ++i) list += "Nofont" + std::to_string(i) + ",";
    list += "DejaVu Sans";
    firstLayouts(state, "<html><body><p style=\"font-family:" + list + "\">公交 Bus 12</p></body></html>");
}
BENCHMARK(BM_LongFontListFirstLayout)->Arg(1)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kest

BENCHMARK_MAIN();
