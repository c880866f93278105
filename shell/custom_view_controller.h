#pragma once
// The base class of nearly every screen. It only adapts the layout to the
// full-screen status bar: the view is 20 points shorter than the screen
// area it was made for, and when the screen's navigation bar is hidden the
// content starts below the status bar.

#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/control.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <optional>
#include <vector>

namespace kest {

class CustomViewController : public ViewController {
public:
    ~CustomViewController() override;

    // The status bar is drawn over the screens (as on systems from 7.0 on):
    // the layout rule applies. Tests may switch it off to see the plain layout.
    static bool adjustsForStatusBar();
    static void setAdjustsForStatusBar(bool adjusts);

    // Height of the status-bar strip the layout rule makes room for.
    static constexpr double kStatusBarAdjustment = 20;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // Gives back every control this screen took over (takeOver).
    void viewWillDisappear(bool animated) override;

    // Borrows a control this screen does not own (its navigation
    // controller's back button, say): `action` replaces what the control does
    // on `events` until giveBack, until the screen disappears or until it is
    // destroyed, whichever comes first; then the control's own targets are
    // back. The action runs only while this screen lives. Taking over a
    // control already held replaces the action and keeps the saved targets.
    // Main thread.
    void takeOver(const std::shared_ptr<Control>& control, unsigned events, std::function<void()> action);
    void giveBack(const Control& control);
    void giveBackAll();
    bool holds(const Control& control) const;

    // A table added to `parent` with its data source and delegate; a null
    // frame fills the parent and follows its size.
    static std::shared_ptr<TableView> addTableView(View& parent, std::optional<Rect> frame,
                                                   TableViewDataSource* dataSource, TableViewDelegate* delegate);
    // The card background of a settings-style row: the first row of a
    // section "bg_setting_mt_top.png", a section's only row
    // "bg_setting_mt_single.png" (closed at the bottom too), every other row
    // "bg_setting_mt_bottom.png"; stretched with a left cap of 3.
    static ImageRef cardBackground(TableView& table, IndexPath ip);

private:
    struct Borrowed {
        std::weak_ptr<Control> control;
        const Control* key = nullptr;
        Control::SavedTargets saved;
    };
    std::vector<Borrowed> borrowed_;
};

// Runs `work` on a new thread of its own while it holds `owner`; the
// thread's hold is handed back to the main thread at the end, so that a
// screen is never released for the last time off the main thread.
// Screens' background runs still working (tests wait for none before they
// tear the application down).
inline std::atomic<int>& detachedRunsInFlight() {
    static std::atomic<int> count{0};
    return count;
}

// The run counts as background work (BackgroundWork) until the hold is
// handed back, so the headless driver's wait lets it finish.
// While the application ends no new run starts (BackgroundWork::close):
// the work is dropped unrun and the count goes back down.
struct DetachedRunCount {
    DetachedRunCount() { detachedRunsInFlight().fetch_add(1); }
    ~DetachedRunCount() { detachedRunsInFlight().fetch_sub(1); }
    DetachedRunCount(const DetachedRunCount&) = delete;
    DetachedRunCount& operator=(const DetachedRunCount&) = delete;
};

template <class T>
void runDetached(std::shared_ptr<T> owner, std::function<void(T&)> work) {
    auto count = std::make_shared<DetachedRunCount>();
    BackgroundWork::detach("screen background run",
                           [owner = std::move(owner), work = std::move(work), count = std::move(count)]() mutable {
                               work(*owner);
                               MainQueue::async([keep = std::move(owner)] {});
                               count.reset();
                           });
}

// A screen of a modal form whose keyboard may be dismissed automatically.
class CustomModelViewController : public CustomViewController {
public:
    bool disablesAutomaticKeyboardDismissal() const { return false; }
};

}  // namespace kest
