// Editing a long text in the feedback box (a text view 280 points wide,
// 15-point font, scale 2): a click, a caret key and a typed character, each
// followed by the layout and the frame that show it. The text is Han with
// some Latin and spaces, as a pasted report is. Measured at 8,000, 20,000
// and 40,000 characters.
//
// A click and a caret key change no text: they read the layout the view
// keeps and make none, so they cost little and grow no faster than the
// text. Target: at most 2 ms of CPU at 8,000. Most of that is the frame,
// which draws the kept layout's lines that show and steps over the others.
// A typed character costs one new layout of the text, about what
// BM_TextViewLayout (one Pango layout of the same text, wrapped to the box)
// costs.
#include <benchmark/benchmark.h>
#include <pango/pango.h>

#include <memory>
#include <string>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/renderer.h"
#include "platform/ui/text_metrics.h"
#include "platform/ui/text_view.h"
#include "platform/ui/window.h"

namespace kest {
namespace {

constexpr double kBoxWidth = 280;
const Font kBoxFont = Font::systemFont(15);

// `n` characters of a report: Han, Latin, digits and spaces.
std::string longText(int n) {
    static const char* const kCharacters[] = {"中", "山", "大", "道", "南", "口", "A",  "v", "站",
                                              " ",  "7",  "路", "换", "乘", "不", "便", "e", " "};
    std::string text;
    for (int i = 0; i < n; ++i) text += kCharacters[i % 18];
    return text;
}

// The feedback box, focused, its caret at the end of the text.
struct Box {
    std::shared_ptr<Window> window;
    std::shared_ptr<TextView> view;
    Renderer renderer;

    explicit Box(int characters) : renderer(Size{kBoxWidth, 121}, 2) {
        RunLoop::setMainThread();
        RunLoop::main().setClock(std::make_shared<ManualClock>(0.0));
        window = Application::shared().window();
        view = std::make_shared<TextView>(Rect{20, 35, kBoxWidth, 121});
        view->setFont(kBoxFont);
        view->setBorderInsets(EdgeInsets{1, 1, 1, 1});
        window->addSubview(view);
        view->setText(longText(characters));
        window->layoutTree();
        window->tap(click(0));
        frame();  // and warm the font caches
    }
    ~Box() {
        view->resignFirstResponder();
        view->removeFromSuperview();
        RunLoop::main().clear();
        RunLoop::main().setClock(nullptr);
    }

    // The k-th of a run of clicks spread over the box.
    Point click(int k) const {
        const Rect box = view->convertRectTo(view->bounds(), nullptr);
        return Point{box.minX() + 2 + (k * 37) % int(box.width() - 4),
                     box.minY() + 2 + (k * 23) % int(box.height() - 4)};
    }

    void frame() {
        window->layoutTree();
        renderer.render(*view);
        benchmark::DoNotOptimize(renderer.pixel(10, 10));
    }
};

void BM_TextViewClick(benchmark::State& state) {
    Box box(int(state.range(0)));
    int k = 1;
    for (auto _ : state) {
        box.window->tap(box.click(k++));
        box.frame();
    }
    if (!box.view->isFirstResponder()) state.SkipWithError("the click did not reach the view");
}
BENCHMARK(BM_TextViewClick)->Arg(8000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_TextViewCaretKey(benchmark::State& state) {
    Box box(int(state.range(0)));
    // Round about the caret's place: each key undoes an earlier one.
    static const View::CaretMove kKeys[] = {View::CaretMove::Up,  View::CaretMove::Home, View::CaretMove::Right,
                                            View::CaretMove::End, View::CaretMove::Left, View::CaretMove::Down};
    int k = 0;
    for (auto _ : state) {
        if (!box.window->moveCaret(kKeys[k++ % 6])) state.SkipWithError("the key did not reach the view");
        box.frame();
    }
}
BENCHMARK(BM_TextViewCaretKey)->Arg(8000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_TextViewType(benchmark::State& state) {
    Box box(int(state.range(0)));
    for (auto _ : state) {
        box.window->typeText("换");
        box.frame();
        // The text keeps its length from one character to the next.
        state.PauseTiming();
        box.window->pressBackspace();
        box.frame();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TextViewType)->Arg(8000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

// The reference for a typed character: one Pango layout of the text, wrapped
// to the box as the view wraps it.
void BM_TextViewLayout(benchmark::State& state) {
    const std::string text = longText(int(state.range(0)));
    for (auto _ : state) {
        PangoLayout* layout = TextMetrics::makeLayout(text, kBoxFont, kBoxWidth - 16, 0, LineBreakMode::WordWrap);
        benchmark::DoNotOptimize(TextMetrics::layoutSize(layout).height);
        g_object_unref(layout);
    }
}
BENCHMARK(BM_TextViewLayout)->Arg(8000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
}  // namespace kest
BENCHMARK_MAIN();
