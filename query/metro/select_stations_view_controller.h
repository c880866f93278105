#pragma once
// The root screen of the metro map's station panel: a start and an end
// field over a table. While the active field (the one marked selected) is
// empty the table shows three yellow-headed groups: "附近的站点" (one row,
// "正在定位..."), "历史记录" (the current city's station entries that a
// metro line serves; online, those this panel recorded) and "按线路查询"
// (at most five metro lines, coloured, opening StationsListViewController);
// otherwise it shows the metro station search results. A chosen row fills
// the active field and is recorded in the history (with appType 2); once
// both ends are there the panel closes and the plan list for the pair is
// pushed on the map screen's navigation controller.
//
// Threads: main thread, except getDataInBackground (a new thread when the
// view loads), which reads the metro lines of the offline data and hands
// them to the main thread.

#include "core/history.h"
#include "platform/foundation/value.h"
#include "platform/ui/color.h"
#include "platform/ui/table_view.h"
#include "query/query_support.h"
#include "shell/custom_text_field.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kest {

class MetroViewController;

class SelectStationsViewController : public CustomViewController,
                                     public QueryFieldDelegate,
                                     public TextFieldChangeObserver,
                                     private TableViewDataSource,
                                     private TableViewDelegate {
public:
    // One metro line of the line group.
    struct MetroLine {
        long long id = 0;  // the database's line id
        std::string name;
        Color colour = Color::black();
        std::string shortName;
        Color nameColour = Color::black();
    };

    static constexpr int kNameLabelTag = 4444;
    static constexpr int kMaxLineRows = 5;
    static constexpr double kHeaderHeight = 44;
    static constexpr double kRowHeight = 40;
    static constexpr const char* kCellIdentifier = "ItemTableViewCell";
    static constexpr const char* kLocating = "正在定位...";
    static constexpr const char* kNoHistory = "没有历史记录";
    static constexpr const char* kNoResult = "没有查询结果";

    SelectStationsViewController() = default;
    ~SelectStationsViewController() override;

    // The map screen (not retained).
    MetroViewController* handler() const { return handler_.lock().get(); }
    void setHandler(const std::shared_ptr<MetroViewController>& handler) { handler_ = handler; }
    bool isStartStation() const { return isStartStation_; }
    void setIsStartStation(bool start) { isStartStation_ = start; }
    bool isOnlineData() const { return isOnlineData_; }
    void setIsOnlineData(bool online) { isOnlineData_ = online; }

    void textFieldWithBool(bool editing);
    void getDataInBackground(bool offline);
    void getDataDone();
    void queryButtonPressed();
    // The panel's back button: hands both texts to the map screen, which
    // closes the panel.
    void dismissView();
    void textFieldDidChange(CustomTextField& field) override;

    // --- state (tests read it) -------------------------------------------------------------------
    const std::shared_ptr<CustomTextField>& startTextField() const { return startTextField_; }
    const std::shared_ptr<CustomTextField>& endTextField() const { return endTextField_; }
    const std::shared_ptr<TableView>& listTableView() const { return listTableView_; }
    const std::shared_ptr<Button>& backButton() const { return backButton_; }
    bool isTextFieldEditing() const { return isTextFieldEditing_; }
    bool startStationReady() const { return startStationReady_; }
    bool endStationReady() const { return endStationReady_; }
    const std::vector<MetroLine>& dataList() const { return dataList_; }
    const std::optional<Value>& metroCategoryId() const { return metroCategoryId_; }
    const std::vector<History>& historiesList() const { return historiesList_; }
    // Empty mode: the active field is empty (three groups); else search mode.
    bool emptyMode() const;

    void viewDidLoad() override;
    bool textFieldShouldBeginEditing(TextField& tf) override;
    bool textFieldShouldReturn(TextField& tf) override;
    bool textFieldShouldClear(TextField& tf) override;
    void textFieldDidEndEditing(TextField& tf) override;

private:
    bool offline() const;
    void loadHistories();
    CustomTextField* activeField() const;
    std::string rowText(IndexPath ip) const;

    int numberOfSections(TableView& tv) override;
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    std::optional<double> heightForRow(TableView& tv, IndexPath ip) override;
    std::optional<double> heightForHeader(TableView& tv, int section) override;
    ViewPtr viewForHeader(TableView& tv, int section) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;
    void scrollViewDidScroll(ScrollView& sv) override;

    std::weak_ptr<MetroViewController> handler_;
    bool isStartStation_ = false;
    bool isOnlineData_ = false;
    std::shared_ptr<CustomTextField> startTextField_, endTextField_;
    std::shared_ptr<Button> backButton_;
    bool isTextFieldEditing_ = false;
    bool startStationReady_ = false, endStationReady_ = false;
    std::shared_ptr<TableView> listTableView_;
    std::vector<MetroLine> dataList_;
    std::optional<Value> metroCategoryId_;
    std::optional<std::vector<std::string>> searchResult_;
    std::vector<History> historiesList_;
    std::string currentSearchText_;
};

}  // namespace kest
