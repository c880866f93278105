#include "shell/custom_view_controller.h"

#include "platform/ui/navigation_controller.h"

#include <atomic>

namespace kest {

namespace {
std::atomic<bool>& adjusts() {
    static std::atomic<bool> value{true};
    return value;
}
}  // namespace

bool CustomViewController::adjustsForStatusBar() { return adjusts().load(); }
void CustomViewController::setAdjustsForStatusBar(bool value) { adjusts().store(value); }

void CustomViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (!adjustsForStatusBar()) return;
    // No edges extended under the bars: our navigation controller already
    // lays screens out below its bar. The view gives up the status-bar strip.
    const ViewPtr& v = view();
    Rect f = v->frame();
    f.size.height -= kStatusBarAdjustment;
    v->setFrame(f);
}

std::shared_ptr<TableView> CustomViewController::addTableView(View& parent, std::optional<Rect> frame,
                                                              TableViewDataSource* dataSource,
                                                              TableViewDelegate* delegate) {
    auto table = std::make_shared<TableView>(frame.value_or(parent.bounds()));
    if (!frame) table->setAutoresizingMask(Autoresize::FlexibleWidth | Autoresize::FlexibleHeight);
    table->setDataSource(dataSource);
    table->setDelegate(delegate);
    parent.addSubview(table);
    return table;
}

void CustomViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (!adjustsForStatusBar()) return;
    NavigationController* nav = navigationController();
    if (nav && nav->isNavigationBarHidden()) {
        const ViewPtr& v = view();
        Rect b = v->bounds();
        b.origin = Point{0, -kStatusBarAdjustment};
        v->setBounds(b);
    }
}

}  // namespace kest
