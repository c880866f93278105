#pragma once
// The base class of nearly every screen. It only adapts the layout to the
// full-screen status bar: the view is 20 points shorter than the screen
// area it was made for, and when the screen's navigation bar is hidden the
// content starts below the status bar.

#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <optional>

namespace kest {

class CustomViewController : public ViewController {
public:
    // The status bar is drawn over the screens (as on systems from 7.0 on):
    // the layout rule applies. Tests may switch it off to see the plain layout.
    static bool adjustsForStatusBar();
    static void setAdjustsForStatusBar(bool adjusts);

    // Height of the status-bar strip the layout rule makes room for.
    static constexpr double kStatusBarAdjustment = 20;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // A table added to `parent` with its data source and delegate; a null
    // frame fills the parent and follows its size.
    static std::shared_ptr<TableView> addTableView(View& parent, std::optional<Rect> frame,
                                                   TableViewDataSource* dataSource, TableViewDelegate* delegate);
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
template <class T>
void runDetached(std::shared_ptr<T> owner, std::function<void(T&)> work) {
    detachedRunsInFlight().fetch_add(1);
    BackgroundWork::detach("screen background run", [owner = std::move(owner), work = std::move(work)]() mutable {
        work(*owner);
        MainQueue::async([keep = std::move(owner)] {});
        detachedRunsInFlight().fetch_sub(1);
    });
}

// A screen of a modal form whose keyboard may be dismissed automatically.
class CustomModelViewController : public CustomViewController {
public:
    bool disablesAutomaticKeyboardDismissal() const { return false; }
};

}  // namespace kest
