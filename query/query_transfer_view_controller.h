#pragma once
// The transfer tab, the home page's middle tab: a start and an end field, a
// suggestion list while a field is edited, the query button with the
// arrival-alarm and go-home buttons under it, a near-station button at the
// right end of each field, and the location strip at the bottom.
//
// Suggestions: the station history while the edited field is empty; the
// offline database's matching stations at once; the server's stations (and,
// for 10 or fewer, its places) 0.5 s after the last edit. Each field counts
// its edits: a delayed search step or a server reply made for an earlier
// text of the field is dropped. The wait is timed on the main run loop's
// clock; the step then passes through the serial queue "TransferKeywordQueue"
// and does its work on the main thread.
//
// A query hands a TransferQuery to a new plan list pushed through the home
// page. Points kept for a start or end: x = latitude, y = longitude
// (degrees); the points of a route home are x = longitude, y = latitude.
// Main thread, except the online near-station request of a query from the
// user's position, which runs on a worker behind the busy overlay.

#include "core/history.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/value.h"
#include "platform/map/coordinate.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "query/query_custom_view_controller.h"
#include "query/query_support.h"
#include "shell/custom_text_field.h"
#include "shell/custom_view_controller.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kest {

struct NearStationsResult;
class TransferResultViewController;

class QueryTransferViewController : public CustomViewController,
                                    public QueryTabBase,
                                    public QueryFieldDelegate,
                                    public TextFieldChangeObserver,
                                    private KeywordSearchList,
                                    private TableViewDataSource,
                                    private TableViewDelegate,
                                    private ActionSheetDelegate,
                                    private AlertViewDelegate {
public:
    // View tags.
    static constexpr int kLocationLabelTag = 10000;
    static constexpr int kStartFieldTag = 10001;
    static constexpr int kEndFieldTag = 10002;
    static constexpr int kListTag = 10004;
    static constexpr int kQueryButtonTag = 10005;
    static constexpr int kNameLabelTag = 10006;
    static constexpr int kSecondLineLabelTag = 10007;
    static constexpr int kStartNearButtonTag = 10008;
    static constexpr int kEndNearButtonTag = 10009;
    static constexpr int kPayloadLabelTag = 10010;
    // Alert tags.
    static constexpr int kOfflineGoHomeAlertTag = 10011;
    static constexpr int kAlarmOtherCityAlertTag = 7;
    static constexpr int kGoHomeOtherCityAlertTag = 8;
    // The sheet of several go-home places.
    static constexpr int kGoHomeSheetTag = 10012;

    static constexpr const char* kMyPosition = "(我当前位置)";
    static constexpr const char* kMyLocation = "我的位置";
    static constexpr const char* kNoResult = "没有查询结果";
    static constexpr const char* kCellIdentifier = "ItemTableViewCell";
    static constexpr const char* kQueueName = "TransferKeywordQueue";
    static constexpr double kRowHeight = 49;
    static constexpr double kSearchDelay = 0.5;
    static constexpr double kEditingAnimation = 0.35;
    static constexpr double kStripHeight = 35;
    static constexpr int kNearRadius = 1000;

    QueryTransferViewController() = default;
    ~QueryTransferViewController() override;

    // The home page's set-up: the view loads first, the handler is set last.
    void setViewWithBackgroundColor(float grey, Rect frame, CenterViewController* handler) {
        setUpTab(*this, grey, frame, handler);
    }

    // --- home-page contract ---------------------------------------------------
    void resetAllData();
    void viewNeedReset();
    void showCurrentLocation(bool show, const std::optional<std::string>& location);
    void setCurrentLocation(const std::optional<std::string>& location);

    // --- editing and search ----------------------------------------------------------
    void textFieldAnimateWithBool(bool editing);
    void textFieldDidChange(CustomTextField& field) override;
    void textFieldDidSearch(CustomTextField& field);
    void cancelButtonPressed();

    // --- actions ---------------------------------------------------------------------
    void queryButtonPressed();
    void nearButtonPressed(int senderTag);
    void alarmButtonPressed();
    void goHomeButtonPressed();

    // --- state (tests and the station tab read it) --------------------------------------
    const std::shared_ptr<CustomTextField>& startStationField() const { return startStationField_; }
    const std::shared_ptr<CustomTextField>& endStationField() const { return endStationField_; }
    bool startStationReady() const { return startStationReady_; }
    bool endStationReady() const { return endStationReady_; }
    int startPositionId() const { return startPositionId_; }
    int endPositionId() const { return endPositionId_; }
    Point startCoordinate() const { return startCoordinate_; }
    Point endCoordinate() const { return endCoordinate_; }
    const std::optional<std::string>& startPlaceName() const { return startPlaceName_; }
    const std::optional<std::string>& endPlaceName() const { return endPlaceName_; }
    const std::optional<std::string>& startCode() const { return startCode_; }
    const std::optional<std::string>& endCode() const { return endCode_; }
    const std::string& currentSearchText() const { return currentSearchText_; }
    const Value& searchResult() const { return searchResult_; }
    const std::optional<std::vector<History>>& historiesList() const { return historiesList_; }
    bool isOnlineData() const { return isOnlineData_; }
    const std::shared_ptr<Button>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<Button>& queryButton() const { return queryButton_; }
    const std::shared_ptr<Button>& btnStationAlarm() const { return btnStationAlarm_; }
    const std::shared_ptr<Button>& btnGoHome() const { return btnGoHome_; }
    const std::shared_ptr<View>& currentLocationView() const { return currentLocationView_; }
    Button* nearButton(int tag) const;
    // The strip's label (tag 10000); hidden together with the strip.
    std::shared_ptr<Label> currentLocationRow() const;
    // Short names used by the home page's own checks.
    const std::shared_ptr<CustomTextField>& startField() const { return startStationField_; }
    const std::shared_ptr<CustomTextField>& endField() const { return endStationField_; }
    std::string startName() const { return startPlaceName_.value_or(""); }
    std::string endName() const { return endPlaceName_.value_or(""); }
    bool startReady() const { return startStationReady_; }
    bool endReady() const { return endStationReady_; }

    void viewDidLoad() override;
    void touchesBegan(const Touch& t) override;
    bool textFieldShouldBeginEditing(TextField& tf) override;
    bool textFieldShouldReturn(TextField& tf) override;
    bool textFieldShouldClear(TextField& tf) override;
    bool textFieldShouldChangeCharacters(TextField& tf, TextRange range, const std::string& replacement) override;

private:
    // What a field stands for besides its text.
    struct Choice {
        bool* ready;
        int* positionId;
        Point* coordinate;
        std::optional<std::string>* placeName;
        std::optional<std::string>* code;
    };
    Choice choiceOf(const CustomTextField& field);
    CustomTextField* selectedField() const;
    std::size_t fieldIndex(const CustomTextField& field) const { return &field == endStationField_.get() ? 1 : 0; }
    bool historyRowsShown() const;
    bool myPositionRowShown() const;
    bool onlineRows() const;
    void buildLocationStrip(double width, double height);
    void setStripHidden(bool hidden);
    std::shared_ptr<Button> makeNearButton(CustomTextField& field, int tag);
    void layoutActionButtons(bool editing);
    void scheduleSearch(CustomTextField& field, const std::string& text);
    void runDelayedSearch(std::size_t index, unsigned generation, const std::string& text);
    bool stillCurrent(std::size_t index, unsigned generation, const std::string& text) const;
    Value& keywordResults() override { return searchResult_; }
    void reloadKeywordResults() override {
        if (listTableView_) listTableView_->reloadData();
    }
    // The rest of a query from the user's position, once the stations near
    // the user are known.
    void continueQueryNear(const NearStationsResult& near);
    void startQuery();
    void routeHomeTo(const std::string& title, Coordinate coord);
    void showTip(const std::string& text, double delay);
    void switchOnlineThenPush(const std::optional<std::string>& city, bool changeBar, bool alarmScreen);

    void fillRow(TableViewCell& cell, IndexPath ip);
    void fillHistoryRow(TableViewCell& cell, int row);
    void fillSearchRow(TableViewCell& cell, int row);
    void pickExactPlace(const std::string& name, const std::string& secondLine, const std::string& payload);

    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    std::optional<double> heightForRow(TableView& tv, IndexPath ip) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;
    void scrollViewDidScroll(ScrollView& sv) override;
    void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) override;
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override;

    std::shared_ptr<CustomTextField> startStationField_, endStationField_;
    bool startStationReady_ = false, endStationReady_ = false;
    int startPositionId_ = 0, endPositionId_ = 0;
    Point startCoordinate_, endCoordinate_;
    std::optional<std::string> startPlaceName_, endPlaceName_;
    std::optional<std::string> startCode_, endCode_;
    std::string currentSearchText_;
    Value searchResult_;  // null: no rows
    std::optional<std::vector<History>> historiesList_;
    bool isOnlineData_ = false;
    std::array<unsigned, 2> searchGeneration_{0, 0};
    // The field whose clear button was just tapped: its change is no edit.
    const TextField* clearedField_ = nullptr;
    std::unique_ptr<SerialQueue> keywordQueue_;
    std::shared_ptr<Button> cancelButton_, queryButton_, btnStationAlarm_, btnGoHome_;
    std::shared_ptr<Button> startNearButton_, endNearButton_;
    std::shared_ptr<View> currentLocationView_;
};

}  // namespace kest
