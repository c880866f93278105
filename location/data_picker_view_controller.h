#pragma once
// The place search picker: a modal keyword search that picks a station or a
// place online and stores it as the saved place edited on the
// place-picking screen (its record's address and coordinate, then
// GoHome::writeToFile), then pops that screen and dismisses itself.
//
// One second after each edit of at least two characters the picker checks
// the text: unless a search for that same text is still waiting for its
// reply, it asks the online station query for that text and, when no
// station matches, the online place query for the text then in the bar. The check runs on the main thread, so the
// keyword in flight is read and written there only.
//
// A station pick takes its coordinate from the synchronous online station
// query; when that query fails nothing is stored. Main thread.

#include "platform/foundation/value.h"
#include "platform/map/coordinate.h"
#include "platform/ui/search_bar.h"
#include "platform/ui/table_view.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <optional>
#include <string>

namespace kest {

class PickCoordViewController;

class DataPickerViewController : public CustomViewController,
                                 private TableViewDataSource,
                                 private TableViewDelegate,
                                 private SearchBarDelegate {
public:
    static constexpr int kStateGoHome = 106;
    static constexpr const char* kPageView = "站点选择视图";
    static constexpr const char* kRecentHeader = "最近搜索";
    static constexpr const char* kNoResult = "搜索不到相关结果";
    static constexpr const char* kNoRecord = "找不到搜索记录";
    static constexpr const char* kCellIdentifier = "DataTableViewCell";
    static constexpr double kCheckDelay = 1.0;

    int state() const { return state_; }
    void setState(int state) { state_ = state; }
    bool onlineData() const { return onlineData_; }
    void setOnlineData(bool online) { onlineData_ = online; }
    void setPickCoordViewController(const std::shared_ptr<PickCoordViewController>& screen) {
        pickCoordViewController_ = screen;
    }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // Stores a pick: a station (id 0, point 0, 0) or a place (its id, and
    // x = latitude, y = longitude in degrees).
    void passValue(const std::string& text);
    // Stores the pick in the go-home place of the place picker: a place with
    // its point at once, a station (placeId 0) once the bus service has
    // given its point on a worker.
    void passValueAndIdAndCoord(const std::string& text, int placeId, float latitude, float longitude);
    // The top bar outside the search bar: closes without storing.
    void btnCancel_onTouchUpInside();

    const std::shared_ptr<SearchBar>& searchBar() const { return searchBar_; }
    const std::shared_ptr<TableView>& resultTableView() const { return resultTableView_; }
    // The keyword whose search waits for its reply; nullopt when none does.
    const std::optional<std::string>& keywordHadQuery() const { return keywordHadQuery_; }

    void searchBarTextDidChange(SearchBar& sb, const std::string& text) override;
    void searchBarSearchButtonClicked(SearchBar& sb) override;

private:
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    std::optional<std::string> titleForHeader(TableView& tv, int section) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;
    void scrollViewDidScroll(ScrollView& sv) override;

    // The delayed check of an edited text, and the search it starts (the
    // stations, then the places when no station matches).
    void checkKeyword(const std::string& text);
    void search(const std::string& text);
    void reload();
    // Writes the pick into the place picker's go-home place and pops it.
    static void storeGoHomePlace(const std::weak_ptr<PickCoordViewController>& target, const std::string& text,
                                 Coordinate coord);

    int state_ = kStateGoHome;
    bool onlineData_ = true;
    std::weak_ptr<PickCoordViewController> pickCoordViewController_;
    std::optional<Value> searchResult_;    // the last station reply; nullopt before one
    std::optional<Value> positionResult_;  // the last place reply; nullopt before one
    std::shared_ptr<SearchBar> searchBar_;
    std::shared_ptr<TableView> resultTableView_;
    std::optional<std::string> keywordHadQuery_;
};

}  // namespace kest
