#pragma once
// The line and station detail screen: one station (the lines through it,
// with their first and last departures) or one line (its stops per
// direction, times, fare, operator and note), with its map, favourite,
// share and correction actions and a banner above the tool bar.
//
// A caller makes the screen with the plain initialiser, sets the six inputs
// (queryString, isStation, isOnlineData, queryCode, mapLatitude,
// mapLongitude) and pushes it. Each appearance loads the data again: offline
// from the current city (AppDelegate localDB set and isOnlineData clear),
// else from the bus API.
//
// Threads. Every load (on appearance, after a row tap switching between a
// line and a station, after a map pin) runs on a worker thread of its own
// behind the busy overlay. It carries a generation number, builds its lists
// and texts in a DetailData of its own and hands it to the main thread,
// which installs it only while that load is still the latest; an older load
// changes nothing. The favourite requests run on a worker too. Views,
// lists and texts are read and changed on the main thread only.
//
// Units: points for frames, degrees for coordinates.

#include "core/city_data.h"
#include "detail/ad_banner_view.h"
#include "geo/map_control.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"
#include "platform/ui/table_view_cell.h"
#include "shell/custom_view_controller.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kest {

class CustomActionSheet;

// What one load produces and the screen shows: the lists and texts of the
// shown station or line. Lists are Value arrays (null: none): station rows
// ("detail line row": {"name"|"linename", "fromto"[, "code"]}), offline
// line stops as station line tuples [station, line, pm1, pm2, pm3], online
// line stops as the bus API's station entries.
struct DetailData {
    Value listData;
    Value listDataLine;
    Value listDataSingle;      // online two-direction line: stop name -> one-way flag
    Value listDataLineSingle;  // the same for the second direction
    std::string priceString;
    std::string startTimeString;
    std::string endTimeString;
    std::string lastUpdateString;
    std::string noteString;
    bool isSingleLine = false;
};

// The user's favourite records as one fetch left them (nullopt: the fetch
// failed and the copy stays as it was).
struct FavouriteLookup {
    std::uint64_t session = 0;  // UserControl::currentSession at the fetch's start
    long long ticket = 0;       // AppDelegate::takeFavouritesTicket at the fetch's start
    int favoriteId = -1;
    std::optional<Value> stationFavs;
    std::optional<Value> lineFavs;
};

class QueryDetailViewController : public CustomViewController,
                                  public TableViewDataSource,
                                  public TableViewDelegate,
                                  public MapControlDelegate,
                                  public AdBannerViewDelegate,
                                  public AlertViewDelegate {
public:
    // Tool-bar buttons.
    static constexpr int kFavoriteButtonTag = 10024;
    static constexpr int kShareButtonTag = 10026;
    static constexpr int kCorrectButtonTag = 10027;
    // Cell views.
    static constexpr int kCountLabelTag = 10025;
    static constexpr int kLineNameTag = 10004;
    static constexpr int kTimesTag = 10005;
    static constexpr int kCellStationCode = 10030;
    static constexpr int kNoteArrowTag = 10010;
    static constexpr int kHeaderNameTag = 10009;
    static constexpr int kFareTag = 10011;
    static constexpr int kFirstTimeTag = 10012;
    static constexpr int kLastTimeTag = 10014;
    static constexpr int kLastUpdateTag = 10015;
    static constexpr int kNoteHeadingTag = 10019;
    static constexpr int kNoteTextTag = 10020;
    static constexpr int kFirstDirectionTag = 10007;
    static constexpr int kSecondDirectionTag = 10008;
    static constexpr int kFirstDirectionLabelTag = 10016;
    static constexpr int kSecondDirectionLabelTag = 10017;
    static constexpr int kOneWayLabelTag = 10021;
    static constexpr int kBadgeTag = 1001;
    static constexpr int kStopNameTag = 10018;
    static constexpr int kStopPointTag = 10022;
    static constexpr int kOneWayIconTag = 10028;
    static constexpr int kMetroIconTag = 10029;
    static constexpr int kStopCodeTag = 10031;
    // The banner's close alert.
    static constexpr int kCloseAdAlertTag = 10023;
    static constexpr double kToolBarHeight = 35;
    static constexpr double kBannerHeight = 50;
    // The line header: the line name's place, and the margin under its last text.
    static constexpr double kLineNameTop = 5;
    static constexpr double kLineNameHeight = 30;
    static constexpr double kHeaderBottomMargin = 6;
    static constexpr const char* kAdUnitId = "a7e93b0f6c1d284";
    static constexpr const char* kLoadingText = "正在加载中...";
    static constexpr const char* kNoResultText = "没有查询结果！";

    QueryDetailViewController();
    ~QueryDetailViewController() override;

    // --- inputs ---------------------------------------------------------------
    const std::string& queryString() const { return queryString_; }
    void setQueryString(std::string q) { queryString_ = std::move(q); }
    bool isStation() const { return isStation_; }
    void setIsStation(bool s) { isStation_ = s; }
    bool isOnlineData() const { return isOnlineData_; }
    void setIsOnlineData(bool o) { isOnlineData_ = o; }
    const std::string& queryCode() const { return queryCode_; }
    void setQueryCode(std::string c) { queryCode_ = std::move(c); }
    float mapLatitude() const { return mapLatitude_; }
    void setMapLatitude(float v) { mapLatitude_ = v; }
    float mapLongitude() const { return mapLongitude_; }
    void setMapLongitude(float v) { mapLongitude_ = v; }

    // --- state (main thread) ----------------------------------------------------
    const DetailData& data() const { return data_; }
    const Value& listData() const { return data_.listData; }
    const Value& listDataLine() const { return data_.listDataLine; }
    bool isSingleLine() const { return data_.isSingleLine; }
    bool isBackward() const { return isBackward_; }
    bool isShowDetail() const { return isShowDetail_; }
    bool isMapShowed() const { return isMapShowed_; }
    bool isAdShowed() const { return isAdShowed_; }
    double textViewContentHeight() const { return textViewContentHeight_; }
    const std::vector<StationPointPair>& mapCoordList() const { return mapCoordList_; }
    // Generation of the latest load started, and of the latest installed.
    std::uint64_t loadGeneration() const { return generation_; }
    std::uint64_t installedGeneration() const { return installed_; }

    // --- views ----------------------------------------------------------------------
    const std::shared_ptr<Button>& editButton() const { return editButton_; }
    const std::shared_ptr<View>& bottomBar() const { return bottomBar_; }
    const std::shared_ptr<View>& stationView() const { return stationView_; }
    const std::shared_ptr<View>& lineView() const { return lineView_; }
    const std::shared_ptr<View>& mapView() const { return mapView_; }
    const std::shared_ptr<Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<TableView>& listTableStation() const { return listTableStation_; }
    const std::shared_ptr<TableView>& listTableLine() const { return listTableLine_; }
    const std::shared_ptr<ImageView>& noResultTipView() const { return noResultTipView_; }
    const std::shared_ptr<Label>& noResultLabel() const { return noResultLabel_; }
    const std::shared_ptr<AdBannerView>& banner() const { return banner_; }
    const std::shared_ptr<Button>& btnCloseAd() const { return btnCloseAd_; }
    const std::shared_ptr<CustomActionSheet>& shareActionSheet() const { return shareActionSheet_; }
    Button* toolBarButton(int tag) const;

    // --- life cycle -----------------------------------------------------------------
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void refreshMap();
    // Starts one load (main thread): title, tool bar, then the data on a
    // worker; `done` runs on the main thread after this load installed its
    // result (not when a newer load overtook it).
    void reloadData(std::function<void()> done = {});

    // --- data (any thread; pure) -------------------------------------------------------
    // The stops of `originalList` whose element `index` (2, 3 or 4) is above
    // 0, appended to `newList` and sorted by it; a stable sort, so stops with
    // equal positions keep their order.
    static void setTableDataWithSelectIndex(int index, const std::vector<StationLineTuple>& originalList,
                                            Value& newList);
    // "fromto" of a terminal-time text: the first "|" piece and a line break,
    // then the other pieces run together.
    static std::string fromtoOfTerminalTime(const std::string& time);
    // The favourite record id of a name among the records (favdata "zid" for
    // stations, "xid" for lines, "ecity" the city); -1 when none.
    static int favoriteIdIn(const Value& records, const std::string& name, bool station, const std::string& city);
    // Fetches both favourite lists (synchronous requests) and finds `name`
    // among the stations' (station) or the lines' records; any thread.
    static FavouriteLookup lookUpFavorite(const std::string& name, bool station, const std::string& city);
    // lookUpFavorite with this screen's view kind and city, storing the
    // fetched lists in the application object (main thread).
    int getFavoriteId(const std::string& name);

    // --- table ----------------------------------------------------------------------------
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    std::optional<double> heightForRow(TableView& tv, IndexPath ip) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;
    std::shared_ptr<TableViewCell> headerStationCellForRow(TableView& tv, IndexPath ip);
    std::shared_ptr<TableViewCell> titleStationCellForRow(TableView& tv, IndexPath ip);
    std::shared_ptr<TableViewCell> headerCellForRow(TableView& tv, IndexPath ip);
    std::shared_ptr<TableViewCell> tagCellForRow(TableView& tv, IndexPath ip);
    std::shared_ptr<TableViewCell> titleCellForRow(TableView& tv, IndexPath ip);
    void showHideNoteTextView();
    void changeTerminal(Control* sender);
    // The stop badge: a filled circle of `roundColor` on `bgColor`.
    static ImageRef makeRoundImage(Rect rect, const Color& bgColor, const Color& roundColor);
    static double radians(double degrees);

    // --- switch and map -------------------------------------------------------------------
    void commitAnimation(bool animated, bool isPush);
    void editButtonPressed();
    void hideMap();
    // The shared back button hides the map while it shows (taken over from
    // the navigation controller and given back when the map goes).
    void takeOverBackButton();
    void giveBackBackButton();
    void mapCommitAnimation(bool animated, bool isPush);
    void mapDidLoad(MapControl& map) override;
    void mapControlDidSelectStation(MapControl& map, const std::string& station) override;
    void hideTipHUD();
    void showTipHUDWithText(const std::string& text);

    // --- actions ------------------------------------------------------------------------------
    void favoriteButtonPressed(Button* sender);
    void shareButtonPressed();
    void correctButtonPressed();
    // The texts the last share handed to the sheet.
    struct ShareTexts {
        std::string detail, content, title, url;
    };
    ShareTexts shareTexts() const;
    // The correction page's address for the shown line.
    std::string correctionUrl() const;
    // "https://.../<city>_z_<digest>" (station) or "_x_" (line).
    std::string shareLink() const;

    // --- banner -----------------------------------------------------------------------------------
    void showBannerAd();
    void adViewDidReceiveAd(AdBannerView& banner) override;
    void closeAdButtonPressed();
    void alertViewClickedButtonAtIndex(AlertView& alert, int index) override;

private:
    // What a load found, handed to the main thread.
    struct LoadOutcome {
        std::uint64_t generation = 0;
        bool station = false;
        DetailData data;
        std::string queryCode;
        float mapLatitude = 0, mapLongitude = 0;
        enum class Show { Station, Line, NoResult, Nothing } show = Show::Nothing;
        bool reloadTable = false;
        bool runTail = true;
        std::optional<std::string> failureTip;
        bool favouriteSelected = false;
        FavouriteLookup favourites;
    };
    struct LoadInput {
        std::uint64_t generation = 0;
        bool station = false;
        bool offline = false;
        bool localDB = false;
        std::string queryString, queryCode, eCity;
        float mapLatitude = 0, mapLongitude = 0;
        DetailData data;
    };
    static LoadOutcome runLoad(const LoadInput& in);
    static void loadOfflineStation(const LoadInput& in, LoadOutcome& out);
    static void loadOfflineLine(const LoadInput& in, LoadOutcome& out);
    static void loadOnline(const LoadInput& in, LoadOutcome& out);
    void install(LoadOutcome outcome, const std::function<void()>& done);
    bool offline() const;
    void layoutToolBar();
    void slideIn(View& oldView, View& newView, TableView& newTable);
    void selectFavoriteButton(bool selected);
    void showBannerAndButton();
    void beginSwitch();
    // The stops shown by the line table now.
    const Value& shownStops() const;
    double viewWidth() const;
    std::shared_ptr<QueryDetailViewController> self();

    // inputs
    std::string queryString_;
    bool isStation_ = false;
    bool isOnlineData_ = false;
    std::string queryCode_;
    float mapLatitude_ = 0;
    float mapLongitude_ = 0;
    // state
    DetailData data_;
    bool isBackward_ = false;
    bool isShowDetail_ = false;
    bool isMapShowed_ = false;
    bool isAdShowed_ = false;
    bool adArrived_ = false;
    double textViewContentHeight_ = 0;
    std::vector<StationPointPair> mapCoordList_;
    std::uint64_t generation_ = 0;
    std::uint64_t installed_ = 0;
    // One press of the favourite button: add (not selected) or remove.
    struct FavouriteRequest {
        bool selected = false;
        bool station = false;
        std::string name;
        std::string city;
    };
    static void sendFavouriteRequest(const std::weak_ptr<ViewController>& weak, const FavouriteRequest& request);
    bool favouriteBusy_ = false;
    ShareTexts shared_;
    ScopedObserver refreshMapObserver_;
    ScopedObserver sessionObserver_;  // the star goes off when another session begins
    // views
    std::shared_ptr<Button> editButton_;
    std::shared_ptr<View> bottomBar_;
    std::shared_ptr<View> stationView_;
    std::shared_ptr<View> lineView_;
    std::shared_ptr<View> mapView_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<TableView> listTableStation_;
    std::shared_ptr<TableView> listTableLine_;
    std::shared_ptr<ImageView> noResultTipView_;
    std::shared_ptr<Label> noResultLabel_;
    std::shared_ptr<AdBannerView> banner_;
    std::shared_ptr<Button> btnCloseAd_;
    std::shared_ptr<CustomActionSheet> shareActionSheet_;
};

}  // namespace kest
