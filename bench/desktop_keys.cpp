// Tab on a long form, shaped as the web view shows one: /N one-line fields
// 30 points tall, 40 apart, in a scrolled page that fills the window,
// scrolled to its middle (/N/1) or left at its top (/N/0). An iteration is
// one Tab; the focus walks the dozen fields on screen and wraps round from
// the last to the first. Measured at 100, 1,000 and 10,000 fields. Target:
// /10000 median within 2 ms. When each Tab gathered every field of the
// window and tested each, and each test laid the whole window out again,
// /100/1, /1000/1 and /10000/1 took 0.14, 2.4 and 72 ms; with the walk
// that passes over the fields off the window, 0.005, 0.04 and 0.5 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/desktop_keys.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"

namespace kest {
namespace {

constexpr double kFieldHeight = 30, kFieldPitch = 40;

struct Form {
    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> page;

    Form(int fields, bool middle) {
        RunLoop::setMainThread();
        RunLoop::main().setClock(std::make_shared<ManualClock>(0.0));
        window = Application::shared().window();
        page = makeView<ScrollView>(window->bounds());
        for (int i = 0; i < fields; ++i)
            page->addSubview(makeView<TextField>(Rect{10, 10 + i * kFieldPitch, 300, kFieldHeight}));
        page->setContentSize(Size{window->bounds().width(), 20 + fields * kFieldPitch});
        window->addSubview(page);
        if (middle) page->setContentOffset(Point{0, fields * kFieldPitch / 2});
        window->layoutTree();
    }
    ~Form() {
        window->endEditing(true);
        page->removeFromSuperview();
        RunLoop::main().clear();
        RunLoop::main().setClock(nullptr);
    }
};

// /fields/middle.
void BM_TabOnLongForm(benchmark::State& state) {
    Form form(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) benchmark::DoNotOptimize(DesktopKeys::focusNextTextInput(*form.window));
    state.counters["fields"] = double(state.range(0));
}
BENCHMARK(BM_TabOnLongForm)
    ->ArgsProduct({{100, 1000, 10000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace kest

BENCHMARK_MAIN();
