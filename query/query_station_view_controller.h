#pragma once
// The station tab, the home page's third tab, and the station picker of the
// alarm setting screen.
//
// Not editing, the list shows the stations within 500 m of the user
// (online only; offline, or with none near, a tip instead). Editing, it
// shows the station history of the current city and query mode while the
// field is empty, else the suggestions of the typed text: the offline
// database's stations at once, or the server's stations (and, for 10 or
// fewer, its places) 0.5 s after the last edit. The query mode is the
// application object's localDB alone.
//
// A chosen station opens the line and station detail screen through the
// home page; a chosen place (a server place, or a history entry with a
// place id) opens a popup of the stations within 500 m of it. In picker
// mode (showViewWithoutAnimationWithBlock) the tab is pushed by the alarm
// setting screen: it stays in the editing state, and the first station
// chosen goes to the callback as an alarm record, once, before the tab pops.
//
// Threads: everything runs on the main thread except getNearStations (the
// home page starts it on a new thread each time the tab is chosen), which
// reads the mode and the search on the main thread first, asks the bus
// service there and installs its answer on the main thread. The blocking
// requests of a row choice (the station record, the stations near a place)
// run on a worker behind the busy overlay; the choice goes on on the main
// thread with the answer. Each edit counts a search generation: a delayed
// search step, a server reply or a nearby answer made for an earlier text
// or an earlier reset is dropped.
//
// Points: x = latitude, y = longitude, degrees; payloads and server values
// carry 1/100000 degree. Distances are whole metres.

#include "core/city_data.h"
#include "core/history.h"
#include "geo/bus_ring.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/value.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "query/query_custom_view_controller.h"
#include "query/query_support.h"
#include "shell/custom_text_field.h"
#include "shell/popup_picker.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kest {

class QueryStationViewController : public QueryCustomViewController,
                                   public QueryFieldDelegate,
                                   public TextFieldChangeObserver,
                                   public PopupPickerDelegate,
                                   private KeywordSearchList,
                                   private TableViewDataSource,
                                   private TableViewDelegate {
public:
    // Picker mode's callback: an alarm record made with BusRing's default
    // constructor, with the chosen station's name and point (0 and 0 when
    // none was found). Called at most once, on the main thread.
    using StationPickedBlock = std::function<void(const BusRing& ring)>;

    // Cell tags.
    static constexpr int kNameLabelTag = 10004;
    static constexpr int kDetailLabelTag = 10005;
    static constexpr int kBadgeTag = 10006;
    static constexpr int kRecentIconTag = 10008;
    static constexpr int kDistanceLabelTag = 10009;
    static constexpr int kPayloadLabelTag = 100011;

    static constexpr const char* kNearbyCellIdentifier = "NearStationsTableViewCell";
    static constexpr const char* kItemCellIdentifier = "ItemTableViewCell";
    static constexpr const char* kQueueName = "StationKeywordQueue";
    static constexpr const char* kPlaceholder = "请输入站点";
    static constexpr const char* kOfflineTip = "切换到在线模式可查询附近站点";
    static constexpr const char* kOtherCityTip = "请切换到你当前所在的城市查看附近站点";
    static constexpr const char* kNoResult = "没有查询结果";
    static constexpr const char* kPopupTitle = "该地附近的站点";
    static constexpr const char* kNoStationNearPlace = "该地点附近500米没有公交车站";
    static constexpr const char* kPickerTitle = "选择站点";
    static constexpr double kRowHeight = 49;
    static constexpr double kPopupRowHeight = 40;
    static constexpr double kListY = 84;
    static constexpr double kSearchDelay = 0.5;
    static constexpr double kEditingAnimation = 0.35;
    static constexpr int kNearbyRadius = 500;
    static constexpr int kPlaceRadius = 500;

    QueryStationViewController() = default;
    ~QueryStationViewController() override;

    // --- home-page contract ----------------------------------------------------------
    // Empties the field, the search and both lists, then starts
    // getNearStations on a new thread. The editing state stays.
    void resetAllData();
    // Loads the nearby list (any thread; see the threads above).
    void getNearStations();
    void textFieldAnimateWithBool(bool editing);

    // --- own operations ------------------------------------------------------------------
    // Shows the tip over the list: offline "切换到在线模式可查询附近站点";
    // online in another city than the located one "请切换到你当前所在的城市查看附近站点";
    // online in the located city the text stays.
    void onOffLineTip();
    void rightButtonPressed();
    void textFieldDidChange(CustomTextField& field) override;
    void textFieldDidSearch(CustomTextField& field);
    // Opens the detail screen of a station chosen in the place popup.
    void passValue(const std::string& name);
    void passValueAndId(const std::string& name, int id, Point coordinate);
    // Picker mode: no host, the wide field, no search button, always editing.
    void showViewWithoutAnimationWithBlock(StationPickedBlock block);
    // A filled circle of `roundColor` on `bgColor`, at the screen scale.
    static ImageRef makeRoundImage(Rect rect, const Color& bgColor, const Color& roundColor);

    // --- state (tests read it) --------------------------------------------------------------
    const std::shared_ptr<CustomTextField>& textField() const { return textField_; }
    const std::shared_ptr<Button>& rightButton() const { return rightButton_; }
    const std::shared_ptr<Label>& offLineTipLabel() const { return offLineTipLabel_; }
    const std::string& currentSearchText() const { return currentSearchText_; }
    const Value& searchResult() const { return searchResult_; }
    const std::optional<std::vector<History>>& historiesList() const { return historiesList_; }
    const std::optional<NearStationsResult>& nearStationsList() const { return nearStationsList_; }
    const Value& nearStationResult() const { return nearStationResult_; }
    const std::shared_ptr<PopupPicker>& picker() const { return picker_; }
    bool isShowWithoutAnimation() const { return isShowWithoutAnimation_; }
    bool hasBlock() const { return static_cast<bool>(block_); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void touchesBegan(const Touch& t) override;
    bool textFieldShouldBeginEditing(TextField& tf) override;
    bool textFieldShouldReturn(TextField& tf) override;
    bool textFieldShouldClear(TextField& tf) override;

    // --- the place popup's rows -------------------------------------------------------------
    int pickerViewNumberOfRowsInComponent(PopupPicker& picker, int component) override;
    ViewPtr pickerViewViewForRow(PopupPicker& picker, int row, int component, ViewPtr reusingView) override;
    std::optional<double> pickerViewRowHeightForComponent(PopupPicker& picker, int component) override;
    void popupPickerOK(PopupPicker& picker) override;

private:
    Rect fieldFrame() const;
    bool resultsShown() const;
    bool nearbyHasStations() const;
    void setListHidden(bool hidden);
    void reloadList();
    void loadHistories();
    void showNearStations(unsigned generation, NearStationsResult answer);
    void scheduleSearch(const std::string& text);
    bool stillCurrent(unsigned reset, const std::string& text) const;
    Value& keywordResults() override { return searchResult_; }
    void reloadKeywordResults() override { reloadList(); }
    void pushDetail(const std::string& name, const std::optional<std::string>& code, float latitude, float longitude);
    // Runs a blocking bus request on a worker behind the busy overlay, then
    // `done` on the main thread with the reply's data (nullopt: no answer).
    void askBehindBusyOverlay(std::function<std::optional<Value>()> request,
                              std::function<void(QueryStationViewController&, std::optional<Value>)> done);
    void choosePlace(const std::string& name, float latitude, float longitude);
    void chooseStation(const std::string& name, float latitude, float longitude, IndexPath row);
    void pickStation(const std::string& name);
    void finishChoice(IndexPath row);

    std::shared_ptr<TableViewCell> nearbyCell(TableView& tv, IndexPath ip);
    std::shared_ptr<TableViewCell> itemCell(TableView& tv, IndexPath ip);
    void fillItemCell(TableViewCell& cell, int row);

    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    std::optional<double> heightForRow(TableView& tv, IndexPath ip) override;
    std::optional<double> heightForHeader(TableView& tv, int section) override;
    ViewPtr viewForHeader(TableView& tv, int section) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;
    void scrollViewDidScroll(ScrollView& sv) override;

    std::shared_ptr<CustomTextField> textField_;
    std::shared_ptr<Button> rightButton_;
    std::shared_ptr<Label> offLineTipLabel_;
    std::string currentSearchText_;
    Value searchResult_;  // null: no search result
    std::optional<std::vector<History>> historiesList_;
    std::optional<NearStationsResult> nearStationsList_;
    Value nearStationResult_ = Value::array();
    std::shared_ptr<PopupPicker> picker_;
    bool isShowWithoutAnimation_ = false;
    StationPickedBlock block_;
    bool choosing_ = false;         // a row choice waits for its request
    unsigned stepGeneration_ = 0;   // counts edits and resets: a delayed step of an earlier one is dropped
    unsigned resetGeneration_ = 0;  // counts resets: a reply from before one is dropped
    unsigned nearbyGeneration_ = 0;
    std::unique_ptr<SerialQueue> keywordQueue_;
};

}  // namespace kest
