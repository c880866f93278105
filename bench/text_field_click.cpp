// A click in a one-line field that holds a long text (pasted, say): the
// touch, the caret placed at the character boundary under it, and the
// layout that keeps the caret in view. The text is Han with some Latin, as
// the app's station names are. Measured at 10 and 8,000 characters: a click
// should cost about the same at both. Target: median under 5 ms at 8,000.
//
// BM_TextFieldClickAndDraw adds drawing the field after the click, which
// draws the layout the field keeps for its caret: no new layout of the text.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/renderer.h"
#include "platform/ui/text_field.h"
#include "platform/ui/window.h"

namespace kest {
namespace {

// `n` characters of station names, Han and Latin.
std::string longText(int n) {
    static const char* const kCharacters[] = {"中", "山", "大", "道", "南", "口", "A", "v", "站", " ", "7", "路"};
    std::string text;
    for (int i = 0; i < n; ++i) text += kCharacters[i % 12];
    return text;
}

struct Field {
    std::shared_ptr<Window> window;
    std::shared_ptr<TextField> field;

    explicit Field(int characters) {
        RunLoop::setMainThread();
        RunLoop::main().setClock(std::make_shared<ManualClock>(0.0));
        window = Application::shared().window();
        field = std::make_shared<TextField>(Rect{15, 100, 290, 44});
        field->setBorderStyle(TextBorderStyle::RoundedRect);
        field->setFont(Font::systemFont(16));
        window->addSubview(field);
        field->setText(longText(characters));
        window->layoutTree();
    }
    ~Field() {
        field->resignFirstResponder();
        field->removeFromSuperview();
        RunLoop::main().clear();
        RunLoop::main().setClock(nullptr);
    }

    // The k-th of a run of clicks spread over the field's text area.
    Point click(int k) const {
        const Rect box = field->convertRectTo(field->textRect(), nullptr);
        return Point{box.minX() + 1 + (k * 37) % int(box.width() - 2), box.midY()};
    }
};

void BM_TextFieldClick(benchmark::State& state) {
    Field f(int(state.range(0)));
    int k = 0;
    for (auto _ : state) {
        f.window->tap(f.click(k++));
        f.window->layoutTree();
        benchmark::DoNotOptimize(f.field->caretPosition());
    }
    if (!f.field->isEditing()) state.SkipWithError("the click did not reach the field");
}
BENCHMARK(BM_TextFieldClick)->Arg(10)->Arg(8000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_TextFieldClickAndDraw(benchmark::State& state) {
    Field f(int(state.range(0)));
    Renderer renderer(f.field->frame().size, 2);
    renderer.render(*f.field);  // warm the font caches
    int k = 0;
    for (auto _ : state) {
        f.window->tap(f.click(k++));
        f.window->layoutTree();
        renderer.render(*f.field);
        benchmark::DoNotOptimize(renderer.pixel(10, 10));
    }
}
BENCHMARK(BM_TextFieldClickAndDraw)->Arg(10)->Arg(8000)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace
}  // namespace kest
BENCHMARK_MAIN();
