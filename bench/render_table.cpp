// Drawing a full screen (320 x 568 points at 2x) holding a 12-row table:
// navigation bar, rows of a title and a detail text with separators and an
// icon. Target: median under 8 ms per frame.
#include <benchmark/benchmark.h>

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/renderer.h"
#include "platform/ui/rich_text_label.h"
#include "platform/ui/window.h"

namespace kest {
namespace {

std::shared_ptr<Window> buildScreen() {
    auto window = std::make_shared<Window>(Rect{0, 0, 320, 568});
    window->setBackgroundColor(Color::white());
    auto bar = makeView<View>(Rect{0, 0, 320, 64});
    bar->setBackgroundColor(Color::rgb255(42, 127, 212));
    auto title = makeView<Label>(Rect{60, 27, 200, 30});
    title->setText("线路查询");
    title->setFont(Font::boldSystemFont(18));
    title->setTextColor(Color::white());
    title->setTextAlignment(TextAlignment::Center);
    bar->addSubview(title);
    window->addSubview(bar);
    auto table = makeView<View>(Rect{0, 64, 320, 504});
    table->setClipsToBounds(true);
    for (int i = 0; i < 12; ++i) {
        auto row = makeView<View>(Rect{0, i * 42.0, 320, 42});
        row->setBackgroundColor(i % 2 ? Color::white() : Color::grey(0.97));
        auto icon = makeView<View>(Rect{10, 11, 20, 20});
        icon->setBackgroundColor(Color::rgb255(0, 102, 204));
        icon->setCornerRadius(4);
        auto text = makeView<Label>(Rect{38, 2, 200, 22});
        text->setText(std::to_string(i + 1) + "路 · 火车站 → 东方明珠");
        text->setFont(Font::systemFont(16));
        auto sub = makeView<Label>(Rect{38, 22, 200, 18});
        sub->setText("首班 5:30  末班 22:30  票价 2 元");
        sub->setFont(Font::systemFont(12));
        sub->setTextColor(Color::gray());
        auto detail = makeView<Label>(Rect{240, 0, 70, 41});
        detail->setText(std::to_string(12 + i) + "站");
        detail->setTextAlignment(TextAlignment::Right);
        detail->setTextColor(Color::gray());
        auto line = makeView<View>(Rect{38, 41, 282, 1});
        line->setBackgroundColor(Color::lightGray());
        for (auto v : {icon, std::static_pointer_cast<View>(text), std::static_pointer_cast<View>(sub),
                       std::static_pointer_cast<View>(detail), line})
            row->addSubview(v);
        table->addSubview(row);
    }
    window->addSubview(table);
    window->layoutTree();
    return window;
}

void BM_RenderTableScreen(benchmark::State& state) {
    auto window = buildScreen();
    Renderer renderer(window->frame().size, 2);
    renderer.render(*window);  // warm the font caches
    for (auto _ : state) {
        renderer.render(*window);
        benchmark::DoNotOptimize(renderer.pixel(100, 100));
    }
}
BENCHMARK(BM_RenderTableScreen)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace kest
BENCHMARK_MAIN();
