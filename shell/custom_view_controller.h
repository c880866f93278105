#pragma once
// The base class of nearly every screen. It only adapts the layout to the
// full-screen status bar: the view is 20 points shorter than the screen
// area it was made for, and when the screen's navigation bar is hidden the
// content starts below the status bar.

#include "platform/ui/table_view.h"
#include "platform/ui/view_controller.h"

#include <memory>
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

// A screen of a modal form whose keyboard may be dismissed automatically.
class CustomModelViewController : public CustomViewController {
public:
    bool disablesAutomaticKeyboardDismissal() const { return false; }
};

}  // namespace kest
