#pragma once
// The plan list of one route question (TransferQuery): a header with the
// start and the end, at most 7 plan rows and a closing row offering a route
// correction ("方案纠错") or a question to the community ("去广场求助"), and
// a swap button on the navigation bar while the list is the visible screen.
//
// Loading: viewDidLoad and every swap show the busy overlay and run one
// query on a background thread of its own — offline from the route search
// when the city's database is loaded and the question is not marked online,
// else online by the two names (place ids as numbers) or, going home, by the
// two points. The finished plans are installed on the main thread, which
// alone changes `listData`; the same list object is handed to the plan
// detail, which a plan row opens on its plan. A non-empty answer of the offline path or of the name query adds
// three history entries (start, end, pair). An online failure empties the
// list and shows "网络连接不可用,请检测网络" (no network) or
// "无知错误,请稍后再试" for 1.5 s, unless a notice is still on screen (the
// mode switch that led here), which it does not cover. A query that ends
// without a plan (any path, failures included) leaves "没有查询结果" at the
// top of the list, above the closing row; it goes while the next query runs.

#include "platform/foundation/value.h"
#include "platform/ui/button.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image_ref.h"
#include "platform/ui/table_view.h"
#include "results/controls/custom_label.h"
#include "results/transfer_plan.h"
#include "results/transfer_query.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <optional>
#include <string>

namespace kest {

class Label;
class RichTextLabel;

class TransferResultViewController : public CustomViewController,
                                     private TableViewDataSource,
                                     private TableViewDelegate {
public:
    static constexpr const char* kOfflineTitle = "换乘方案(离线)";
    static constexpr const char* kOnlineTitle = "换乘方案(在线)";
    static constexpr const char* kLoadingText = "正在查询换乘结果...";
    static constexpr const char* kNoNetworkTip = "网络连接不可用,请检测网络";
    static constexpr const char* kServerErrorTip = "无知错误,请稍后再试";
    static constexpr const char* kNoPlansText = "没有查询结果";
    static constexpr const char* kPlanCellIdentifier = "SolutionTableViewCell";
    static constexpr const char* kAskCellIdentifier = "AskTableViewCell";
    static constexpr int kStartLabelTag = 10007;
    static constexpr int kEndLabelTag = 10008;
    static constexpr int kNumberLabelTag = 10004;
    static constexpr int kTitleLabelTag = 10005;
    static constexpr int kInfoLabelTag = 10006;
    static constexpr std::size_t kMaxPlans = 7;
    static constexpr double kHeaderHeight = 65;
    static constexpr double kClosingRowHeight = 120;
    static constexpr double kNoPlansHeight = 60;
    static constexpr double kRowTextInset = 34;
    static constexpr double kFailureTipSeconds = 1.5;

    TransferResultViewController();
    ~TransferResultViewController() override;

    // --- the question (set before the view loads) ------------------------------------
    const TransferQuery& transferQuery() const { return query_; }
    void setTransferQuery(TransferQuery q) { query_ = std::move(q); }
    void setIsSettedLocation(bool value) { query_.isSettedLocation = value; }
    bool isSettedLocation() const { return query_.isSettedLocation; }
    void setStartStation(std::string name) { query_.startStation = std::move(name); }
    const std::string& startStation() const { return query_.startStation; }
    void setEndStation(std::string name) { query_.endStation = std::move(name); }
    const std::string& endStation() const { return query_.endStation; }
    void setStartCoordinate(Point point) { query_.startCoordinate = point; }
    Point startCoordinate() const { return query_.startCoordinate; }
    void setEndCoordinate(Point point) { query_.endCoordinate = point; }
    Point endCoordinate() const { return query_.endCoordinate; }
    void setIsOnlineData(bool value) { query_.isOnlineData = value; }
    bool isOnlineData() const { return query_.isOnlineData; }

    // --- state --------------------------------------------------------------------------
    // The plans (an array of TransferPlan), shared with the plan detail.
    const std::shared_ptr<Value>& listData() const { return listData_; }
    void setListData(std::shared_ptr<Value> list) { listData_ = std::move(list); }
    const std::shared_ptr<TableView>& listTableView() const { return listTableView_; }
    const std::shared_ptr<Button>& editBtn() const { return editBtn_; }
    int startStationId() const { return startStationId_; }
    int endStationId() const { return endStationId_; }
    // True while the offline path answers (database loaded, question not online).
    bool offlinePath() const;
    CustomLabel* startLabel();
    CustomLabel* endLabel();

    // Shows the busy overlay and runs one query in the background.
    void reloadData();
    // Reloads the table, shows it and hides the busy overlay.
    void finishLoadData();

    // --- actions -------------------------------------------------------------------------
    void btnCorrectPressed();
    void btnTipPressed();
    void editButtonPressed();

    // The number disc: the background colour with a disc of the other colour
    // of diameter rect.width centred at (w/2, w/2).
    static ImageRef makeRoundImage(Rect rect, const Color& bgColor, const Color& roundColor);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    struct Outcome;
    void lookUpStationIds();
    void finish(const TransferQuery& query, bool offline, std::optional<Value> plans, bool failed);
    void addHistories(const TransferQuery& query, bool offline);
    void computeRowTexts(std::size_t row);
    // Puts "没有查询结果" above the closing row, or takes it away.
    void showNoPlans(bool shown);

    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    std::optional<double> heightForRow(TableView& tv, IndexPath ip) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;

    std::shared_ptr<TableViewCell> planCell(TableView& tv, IndexPath ip);
    std::shared_ptr<TableViewCell> askCell(TableView& tv);

    TransferQuery query_;
    int startStationId_ = 0;
    int endStationId_ = 0;
    std::shared_ptr<Value> listData_;
    std::shared_ptr<TableView> listTableView_;
    std::shared_ptr<Button> editBtn_;
    std::shared_ptr<Label> noPlansLabel_;
    std::unique_ptr<RichTextLabel> measurer_;
};

}  // namespace kest
