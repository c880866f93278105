/*
 * Implements the status-bar layout rule and the borrowing of controls. The rule is a process-wide
 * atomic flag, read in viewDidLoad and viewWillAppear. takeOver saves a control's own targets once
 * in borrowed_ and installs a weakly bound action. giveBack and giveBackAll put the saved targets
 * back, and viewWillDisappear and the destructor both call giveBackAll, so no borrowed control
 * keeps this screen's action past either.
 */
#include "shell/custom_view_controller.h"

#include "platform/foundation/weak_call.h"
#include "platform/ui/navigation_controller.h"

#include <atomic>

namespace kest {

namespace {
// The function-local static exists from its first use and starts true; being atomic, it may be
// flipped from any thread.
std::atomic<bool>& adjusts() {
    static std::atomic<bool> value{true};
    return value;
}
}  // namespace

CustomViewController::~CustomViewController() { giveBackAll(); }

void CustomViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    giveBackAll();
}

void CustomViewController::takeOver(const std::shared_ptr<Control>& control, unsigned events,
                                    std::function<void()> action) {
    if (!control) return;
    // Only the first takeOver of a control saves its targets; saving again would record this
    // screen's own action as the control's original targets. The raw pointer serves only as a
    // lookup key.
    if (!holds(*control)) borrowed_.push_back(Borrowed{control, control.get(), control->takeTargets(events)});
    control->removeTargets(events);
    // The action is bound weakly to this screen, so it runs only while the screen lives.
    std::function<void()> weak = weakly(this, [action = std::move(action)](CustomViewController&) { action(); });
    control->addTarget(std::move(weak), events);
}

void CustomViewController::giveBack(const Control& control) {
    for (auto it = borrowed_.begin(); it != borrowed_.end(); ++it) {
        if (it->key != &control) continue;
        // The entry is moved out before erase, because erase invalidates it. holds keeps at most
        // one entry per control, so the loop stops at the first match.
        Borrowed b = std::move(*it);
        borrowed_.erase(it);
        // When the control is already gone, lock fails and its saved targets are simply dropped.
        if (auto c = b.control.lock()) c->restoreTargets(std::move(b.saved));
        return;
    }
}

void CustomViewController::giveBackAll() {
    // borrowed_ is emptied before any target is restored. clear() is needed because a moved-from
    // vector is only valid, not guaranteed empty.
    std::vector<Borrowed> all = std::move(borrowed_);
    borrowed_.clear();
    // The latest first, so a control taken twice ends with its own targets.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (auto c = it->control.lock()) c->restoreTargets(std::move(it->saved));
    }
}

bool CustomViewController::holds(const Control& control) const {
    for (const Borrowed& b : borrowed_)
        if (b.key == &control) return true;
    return false;
}

bool CustomViewController::adjustsForStatusBar() { return adjusts().load(); }
void CustomViewController::setAdjustsForStatusBar(bool value) { adjusts().store(value); }

void CustomViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (!adjustsForStatusBar()) return;
    // No edges extended under the bars: our navigation controller already
    // lays screens out below its bar. The view gives up the status-bar strip.
    const ViewPtr& v = view();
    Rect f = v->frame();
    // A view 480 high, for example, becomes 460.
    f.size.height -= kStatusBarAdjustment;
    v->setFrame(f);
}

std::shared_ptr<TableView> CustomViewController::addTableView(View& parent, std::optional<Rect> frame,
                                                              TableViewDataSource* dataSource,
                                                              TableViewDelegate* delegate) {
    // A null frame fills the parent's bounds and resizes with it; a given frame stays fixed.
    auto table = std::make_shared<TableView>(frame.value_or(parent.bounds()));
    if (!frame) table->setAutoresizingMask(Autoresize::FlexibleWidth | Autoresize::FlexibleHeight);
    table->setDataSource(dataSource);
    table->setDelegate(delegate);
    parent.addSubview(table);
    return table;
}

ImageRef CustomViewController::cardBackground(TableView& table, IndexPath ip) {
    // In a section of three rows, row 0 gets the top image and rows 1 and 2 the bottom image. A
    // section of one row gets the single image.
    const char* name = ip.row != 0                           ? "bg_setting_mt_bottom.png"
                       : table.numberOfRows(ip.section) == 1 ? "bg_setting_mt_single.png"
                                                             : "bg_setting_mt_top.png";
    return ImageRef::named(name).stretchable(3, 0);
}

void CustomViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    if (!adjustsForStatusBar()) return;
    NavigationController* nav = navigationController();
    if (nav && nav->isNavigationBarHidden()) {
        const ViewPtr& v = view();
        Rect b = v->bounds();
        // A bounds origin of −20 shifts the content 20 points down, below the status bar. This
        // happens only while the navigation bar is hidden.
        b.origin = Point{0, -kStatusBarAdjustment};
        v->setBounds(b);
    }
}

}  // namespace kest
