#pragma once
// The choose-city tab of the city management screen. Sections: 0 "GPS定位"
// (the located city), 1 "热门城市" (the hot cities), then one collapsible
// section per province of the city list from its sixth group on (section s
// shows group s + 3: the first five groups hold only cities of the hot list,
// which the search finds too), and last a link header "也可访问<host>进行查询"
// to the mobile web site (Info setting "MobileSiteHost"). With fewer than
// five groups there are no province sections: 0, 1 and the link.
//
// A search text switches to one section of matches: a text starting with a
// latin letter matches the beginning of the pinyin, whole or by syllables
// ("nan", "nj": 南京; sorted), any other text Chinese names containing it
// (those starting with it first).
//
// Choosing a city makes it current in online mode and closes the overlay;
// its download button queues it with the parent (ChangeCityViewController)
// and its manage button opens the manager's sheet on that city's own row. A
// located city the city list does not know is neither chosen nor queued.
// Everything runs on the main thread; the parent's shared fields are read at
// every reload.

#include "platform/foundation/notification_center.h"
#include "platform/foundation/value.h"
#include "platform/ui/search_bar.h"
#include "platform/ui/table_view.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kest {

class Button;
class ChangeCityViewController;

class CityTableViewController : public CustomViewController,
                                private TableViewDataSource,
                                private TableViewDelegate,
                                private SearchBarDelegate {
public:
    static constexpr const char* kLocatingText = "正在定位，请稍候...";
    static constexpr const char* kNotLocatedText = "暂时无法定位...";
    static constexpr const char* kDownloadingText = "正在下载...";
    static constexpr const char* kMobileSiteHostKey = "MobileSiteHost";
    static constexpr const char* kMobileSiteHostDefault = "https://m.example.invalid";
    // The first groups of the city list that get no section of their own.
    static constexpr int kGroupsWithoutSection = 5;
    static constexpr double kTableTop = 44;
    // Tags.
    static constexpr int kHeaderLabelTag = 8000;
    static constexpr int kHeaderToggleTagBase = 1000;
    static constexpr int kHeaderArrowTagBase = 2000;
    static constexpr int kDownloadButtonTag = 4000;
    static constexpr int kManageButtonTag = 4001;
    static constexpr int kNewDataBadgeTag = 4002;
    static constexpr int kStatusTag = 4003;
    static constexpr int kNameTag = 8000;

    // The mobile web site: its address (scheme and host, no path) and the
    // host's name shown in the link.
    static std::string mobileSiteUrl();
    static std::string mobileSiteHostName();

    CityTableViewController();
    ~CityTableViewController() override;

    void viewDidLoad() override;

    ChangeCityViewController* superController() const { return superController_; }
    void setSuperController(ChangeCityViewController* c) { superController_ = c; }
    // Set before the view loads.
    void setCityArray(std::vector<std::vector<Value>> cities) { cityArray_ = std::move(cities); }
    void setProvinceArray(std::vector<Value> provinces) { provinceArray_ = std::move(provinces); }
    const std::vector<std::vector<Value>>& cityArray() const { return cityArray_; }
    const std::vector<Value>& provinceArray() const { return provinceArray_; }

    const std::shared_ptr<TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<SearchBar>& searchBar() const { return searchBar_; }
    const std::optional<std::string>& selectedCity() const { return selectedCity_; }
    const std::optional<std::string>& readyDownloadCity() const { return readyDownloadCity_; }
    const std::vector<std::string>& switchArray() const { return switchArray_; }
    const std::vector<std::string>& searchCities() const { return searchCities_; }
    bool isSearching() const { return isSearching_; }
    // Number of province sections (never negative).
    int provinceSectionCount() const;
    // The text the located-city row shows now.
    static std::string locatedCityText();

    // Runs the search for a text as typing it would.
    void searchTextDidChange(const std::string& text);
    // Opens or closes a section (the header's toggle).
    void switchSection(int section);
    // The row actions, as their buttons call them (`cell` is the row's cell).
    void downloadCityData(View* cell);
    void manageCityData(View* cell);
    void mobileBus();
    void reloadGPSCity();

private:
    int numberOfSections(TableView& tv) override;
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    std::optional<double> heightForRow(TableView& tv, IndexPath ip) override;
    std::optional<double> heightForHeader(TableView& tv, int section) override;
    ViewPtr viewForHeader(TableView& tv, int section) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;
    void scrollViewDidScroll(ScrollView& sv) override;
    void searchBarTextDidChange(SearchBar& sb, const std::string& text) override;
    void searchBarTextDidEndEditing(SearchBar& sb) override;

    std::string nameAt(IndexPath ip) const;
    static bool isStatusText(const std::string& name);
    // The city list knows the name (its pinyin comes from there).
    static bool isListedCity(const std::string& name);

    ChangeCityViewController* superController_ = nullptr;
    std::shared_ptr<TableView> tableView_;
    std::shared_ptr<SearchBar> searchBar_;
    std::optional<std::string> selectedCity_;
    std::optional<std::string> readyDownloadCity_;
    std::vector<std::vector<Value>> cityArray_;
    std::vector<Value> provinceArray_;
    std::vector<std::string> switchArray_;
    std::vector<std::string> searchCities_;
    bool isSearching_ = false;
    ScopedObserver gpsCityObserver_;
};

}  // namespace kest
