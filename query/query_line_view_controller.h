#pragma once
// The line tab of the home page, as far as the home page and the city data
// use it: its view, its reset after a city or mode switch, and the line
// categories it loads in the background.

#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"
#include "shell/custom_text_field.h"
#include "shell/custom_view_controller.h"

#include <atomic>
#include <memory>
#include <string>

namespace kest {

class CenterViewController;

class QueryLineViewController : public CustomViewController,
                                public TextFieldDelegate,
                                public TextFieldChangeObserver,
                                private TableViewDataSource {
public:
    QueryLineViewController() = default;

    // Grey level 0-255 for red, green and blue (opaque), the frame, and the
    // home page as handler (not retained).
    void setViewWithBackgroundColor(float grey, Rect frame, CenterViewController* handler);
    CenterViewController* handler() const { return handler_; }

    // Clears the list, the field, the search and the history, closes the
    // open section and reloads the line categories.
    void resetAllData();
    // The loaded line categories; null until the first load.
    const Value& dataList() const { return dataList_; }
    // Starts loading the line categories on a background thread: offline
    // from the city database; online from the bus service's line catalogue,
    // whose kinds (in the reply's order) and lines also go into the
    // application object's onlineLineKinds and onlineLineData.
    void reloadLineTypes();
    // Loads started so far.
    int lineTypeLoads() const { return loads_.load(); }

    void textFieldDidChange(CustomTextField& field) override;

    const std::shared_ptr<CustomTextField>& textField() const { return textField_; }
    const std::shared_ptr<TableView>& tableView() const { return table_; }
    const std::string& searchText() const { return searchText_; }
    int openSection() const { return openSection_; }

private:
    void buildViews();
    void loadOnlineLineKinds();
    void showLineTypes(const Value& list);
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;

    CenterViewController* handler_ = nullptr;
    Value dataList_;
    std::string searchText_;
    Value searchResult_;
    Value historyList_;
    int openSection_ = -1;
    std::atomic<int> loads_{0};
    std::shared_ptr<CustomTextField> textField_;
    std::shared_ptr<TableView> table_;
};

}  // namespace kest
