// Drawing a full screen (320 x 568 points at 2x): a navigation controller
// whose screen is a 12-row TableView (subtitle cells with an icon, a detail
// text and a disclosure accessory), made through its data source like the
// app's lists. Target: median under 8 ms per frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/foundation/clock.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/renderer.h"
#include "platform/ui/table_view.h"
#include "platform/ui/window.h"

namespace kest {
namespace {

// Serves as both data source and delegate. It reports 40 rows while only 12 fit in the window, so
// the list runs past the screen.
class BusLines : public TableViewDataSource, public TableViewDelegate {
public:
    int numberOfRows(TableView&, int) override { return 40; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override {
        // A cell is taken from the reuse queue under "line" first, and a new Subtitle cell is made
        // only when that queue is empty. Every property is set below, so a reused cell keeps
        // nothing from its last row.
        auto cell = tv.dequeueReusableCell("line");
        if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "line");
        // Rows are shown from 1: ip.row 0 is labelled 1.
        cell->textLabel()->setText(std::to_string(ip.row + 1) + "路 · 火车站 → 东方明珠");
        cell->textLabel()->setFont(Font::systemFont(16));
        cell->detailTextLabel()->setText("首班 5:30  末班 22:30  票价 2 元");
        cell->imageView()->setImage(ImageRef::named("bench_bus_icon.png"));
        cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
        return cell;
    }
};

// rows is declared before table, so it is destroyed after the table that holds a pointer to it.
struct Screen {
    std::filesystem::path images;
    BusLines rows;
    std::shared_ptr<Window> window;
    std::shared_ptr<TableView> table;

    Screen() {
        // The icon folder is made per process and removed by the destructor.
        images = std::filesystem::temp_directory_path() / ("kest-bench-images-" + std::to_string(::getpid()));
        std::filesystem::create_directories(images);
        std::ofstream(images / "bench_bus_icon.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="30" height="30"><rect x="2" y="4" width="26" height="22" rx="4" fill="#e8541b"/><rect x="6" y="8" width="18" height="8" fill="#ffffff"/></svg>)";
        ImageLoader::addSearchDirectory(images);

        RunLoop::setMainThread();
        RunLoop::main().setClock(std::make_shared<ManualClock>(0.0));
        window = Application::shared().window();
        auto list = std::make_shared<ViewController>();
        list->setTitle("线路查询");
        auto nav = std::make_shared<NavigationController>(list);
        window->setRootViewController(nav);
        window->makeKeyAndVisible();
        View& root = *list->view();
        table = std::make_shared<TableView>(root.bounds());
        // Each row gets a twelfth of the root's height, so exactly 12 rows fill it. The benchmark
        // checks for this and skips otherwise.
        table->setRowHeight(root.bounds().height() / 12);
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        root.addSubview(table);
        table->reloadData();
        window->layoutTree();
    }
    // Clears queued run-loop work and the manual clock before deleting the icon folder.
    ~Screen() {
        RunLoop::main().clear();
        RunLoop::main().setClock(nullptr);
        std::filesystem::remove_all(images);
    }
};

void BM_RenderTableScreen(benchmark::State& state) {
    Screen screen;
    // If the root's size yields any row count other than 12, the figures would not describe this
    // screen, so the benchmark stops.
    if (screen.table->visibleCells().size() != 12) {
        state.SkipWithError("the screen does not show 12 rows");
        return;
    }
    Renderer renderer(screen.window->frame().size, 2);
    renderer.render(*screen.window);  // warm the font and image caches
    // Every iteration redraws the unchanged window; nothing is laid out again between frames.
    for (auto _ : state) {
        renderer.render(*screen.window);
        benchmark::DoNotOptimize(renderer.pixel(100, 100));
    }
    state.counters["rows"] = double(screen.table->visibleCells().size());
}
// Ten repetitions, of which only the aggregates are reported.
BENCHMARK(BM_RenderTableScreen)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace kest
BENCHMARK_MAIN();
