#pragma once
// The go-home places screen ("一键回家设置"). For now it lists the saved
// places (GoHome::getAll) with their addresses; a tap marks the chosen
// destination, which is stored under the user default "defaultGoHome" when
// the screen disappears. Editing the places comes later. Main thread.

#include "location/go_home.h"
#include "platform/ui/table_view.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kest {

class GoHomeViewController : public CustomViewController, private TableViewDataSource, private TableViewDelegate {
public:
    static constexpr const char* kTitle = "一键回家设置";
    static constexpr const char* kCellIdentifier = "goHomeCell";

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    const std::vector<GoHome>& places() const { return places_; }
    // The title of the chosen place ("" while none is chosen).
    const std::string& chosenTitle() const { return chosen_; }
    const std::shared_ptr<TableView>& tableView() const { return table_; }

private:
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;

    std::vector<GoHome> places_;
    std::string chosen_;
    std::shared_ptr<TableView> table_;
};

}  // namespace kest
