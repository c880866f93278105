#pragma once
// The line tab, the home page's first tab: the city's lines grouped by
// category as an accordion (one section per category; tapping a header
// opens it and closes the one open before), a line-name field with live
// matching, the recent line queries while the field is edited, and the
// line detail screen for a chosen line.
//
// Offline (the application object's localDB) the categories are the rows of
// the city database's `category` table and their lines come from the loaded
// network; online they come from the online line catalogue on the
// application object (onlineLineKinds, onlineLineData), which this tab
// fills from the bus service's line-kind list. One catalogue request runs
// at a time; its reply fills only an empty catalogue and only while no city
// or mode switch (resetAllData) came since it was asked. The reply does not
// redraw the list: the kinds show at the tab's next reload.
//
// Threads: main thread, except getDataInBackground (a new thread per
// reloadLineTypes), which reads the database and starts the catalogue
// request; the category list it read is stored on the main thread, and a
// load begun before a later reset is dropped there.

#include "core/history.h"
#include "platform/foundation/value.h"
#include "platform/ui/button.h"
#include "platform/ui/table_view.h"
#include "query/query_custom_view_controller.h"
#include "query/query_support.h"
#include "shell/custom_text_field.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kest {

class QueryLineViewController : public QueryCustomViewController,
                                public QueryFieldDelegate,
                                public TextFieldChangeObserver,
                                private TableViewDataSource,
                                private TableViewDelegate {
public:
    // Header tags: the header's button is kHeaderButtonTag + section, its
    // arrow kArrowTag + section.
    static constexpr int kHeaderButtonTag = 4444;
    static constexpr int kArrowTag = 4445;
    static constexpr const char* kCellIdentifier = "ItemTableViewCell";
    static constexpr const char* kPlaceholder = "请输入线路";
    // The tip when a typed name is no line of the city.
    static constexpr const char* kNoLine = "没有查询结果";
    static constexpr const char* kLoadingCategories = "线路分类加载中...";
    static constexpr const char* kNoHistory = "没有历史记录";
    static constexpr double kRowHeight = 40;
    static constexpr double kListY = 84;
    static constexpr double kEditingAnimation = 0.35;

    QueryLineViewController() = default;
    ~QueryLineViewController() override;

    // --- home-page contract --------------------------------------------------------------
    // Empties the field, the search and the history, closes the open
    // category, forgets the loaded categories, then reloadLineTypes.
    void resetAllData();
    // Starts getDataInBackground on a new thread.
    void reloadLineTypes();
    // Offline: reads the categories and hands them to the main thread.
    // Online: asks for the catalogue while it is empty and no request is
    // out. Then getDataDone on the main thread. Any thread.
    void getDataInBackground();
    void getDataDone();
    void textFieldAnimateWithBool(bool editing);

    // --- own operations -------------------------------------------------------------------
    void rightButtonPressed();
    // Opens or closes the category of the header's button (tag 4444 + section).
    void tableViewHeaderPressed(Button& button);
    void textFieldDidChange(CustomTextField& field) override;

    // --- state (the home page and tests read it) ---------------------------------------------
    const std::shared_ptr<CustomTextField>& textField() const { return textField_; }
    const std::shared_ptr<Button>& rightButton() const { return rightButton_; }
    const std::string& currentSearchText() const { return currentSearchText_; }
    const std::optional<std::vector<Value>>& searchResult() const { return searchResult_; }
    const std::optional<std::vector<History>>& historiesList() const { return historiesList_; }
    int openedSection() const { return openedSection_; }
    View* openedHeaderView() const { return openedHeaderView_.get(); }
    double defaultTableViewHeight() const { return defaultTableViewHeight_; }
    bool isOnlineData() const { return isOnlineData_; }
    // Catalogue requests started so far (tests).
    int catalogueRequests() const { return catalogueRequests_.load(); }

    void viewDidLoad() override;
    void touchesBegan(const Touch& t) override;
    bool textFieldShouldBeginEditing(TextField& tf) override;
    bool textFieldShouldReturn(TextField& tf) override;
    bool textFieldShouldClear(TextField& tf) override;

private:
    bool offline() const;
    bool resultsShown() const;
    // Categories loaded: the database's rows offline, the catalogue's kinds online.
    int categoryCount() const;
    // The lines of a category section (offline: new line ids; online: the
    // kind's catalogue entries).
    int lineCount(int section) const;
    std::string categoryName(int section) const;
    void loadHistories();
    void openLine(const std::string& name, const std::string& code);
    // Opens a typed name when a line of that name exists (online, also
    // before the catalogue is there); otherwise a tip and nothing opens.
    void openTypedLine(const std::string& name);
    bool lineExists(const std::string& name) const;
    void requestCatalogue(unsigned generation);
    void installCatalogue(unsigned generation, const Value& reply);

    int numberOfSections(TableView& tv) override;
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    std::optional<double> heightForRow(TableView& tv, IndexPath ip) override;
    std::optional<double> heightForHeader(TableView& tv, int section) override;
    ViewPtr viewForHeader(TableView& tv, int section) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;
    void scrollViewDidScroll(ScrollView& sv) override;
    std::string rowText(IndexPath ip, std::string* code) const;

    std::shared_ptr<CustomTextField> textField_;
    std::shared_ptr<Button> rightButton_;
    std::string currentSearchText_;
    std::optional<std::vector<Value>> searchResult_;
    std::optional<std::vector<History>> historiesList_;
    ViewPtr openedHeaderView_;
    int openedSection_ = -1;
    double defaultTableViewHeight_ = 0;
    bool isOnlineData_ = false;

    // Loads and catalogue requests carry the reset generation they began in.
    std::atomic<unsigned> resetGeneration_{0};
    std::mutex catalogueMutex_;                 // guards the two below (any thread)
    std::optional<unsigned> catalogueAskedIn_;  // the generation of the request out
    double catalogueAskedAt_ = 0;               // main-loop clock time it went
    std::atomic<int> catalogueRequests_{0};
};

}  // namespace kest
