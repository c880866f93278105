#pragma once
// The place-picking screen ("目的地"): sets the address and coordinate of
// one saved place of the go-home screen. The record is shared with that
// screen, which shows the change when it comes back without reading the
// store again.
//
// The shared map fills the view behind a panel with the keyword field. A
// place is set in one of three ways, each storing the record
// (GoHome::writeToFile) and popping the screen:
//   - a long press drops the pin "选择此点"; its callout accessory takes the
//     pin's point and the reverse-geocoded address;
//   - "使用我的位置" (the sheet of the button inside the field) takes the
//     last reverse-geocoded address with the point it belongs to;
//   - a keyword lists stations and places (offline names at once, the
//     online search 1.5 s after each edit, or at once on Return); a tapped
//     row gives both. With an empty field the list shows the city's station
//     and place history. Escape leaves the search as its cancel button does.
//
// A point taken from a fix or the chosen pin is held by this screen until
// its place is stored: the shared record never carries a point without its
// address. A pick without a usable point, or whose address comes back
// empty, stores nothing and says the place was not found; a pick refused for
// want of the network says "网络不可用，设置失败". An empty last address
// (a failed reverse geocode) counts as none for "使用我的位置". Every delayed
// search runs, but a reply for a text no longer in the field is dropped.
// A search that ends without a result leaves one row, "没有结果...", which
// takes nothing when tapped. A row tapped without the network shows the tip
// and leaves the search as it was, the field keeping the keyboard.
// Main thread.

#include "core/history.h"
#include "geo/go_home.h"
#include "geo/map_control.h"
#include "online/user_control.h"
#include "platform/foundation/value.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/table_view.h"
#include "shell/custom_text_field.h"
#include "shell/custom_view_controller.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kest {

class Button;
class View;

class PickCoordViewController : public CustomViewController,
                                public MapControlDelegate,
                                public TextFieldDelegate,
                                public TextFieldChangeObserver,
                                private TableViewDataSource,
                                private TableViewDelegate,
                                private ActionSheetDelegate {
public:
    static constexpr const char* kTitle = "目的地";
    static constexpr const char* kPlaceholder = "输入目的地";
    static constexpr const char* kMyLocation = "使用我的位置";
    static constexpr const char* kNoResult = "没有结果...";
    static constexpr const char* kSettingFailed = "网络不可用，设置失败";
    static constexpr const char* kPlaceNotFound = "无法确定该地点的位置，设置失败";
    static constexpr const char* kCellIdentifier = "cell";
    static constexpr int kLocateButtonTag = 1000;
    static constexpr double kPanelHeight = 67;
    static constexpr double kRowHeight = 44;
    static constexpr double kSearchDelay = 1.5;
    static constexpr double kEditingFieldWidth = 240;
    static constexpr double kBrowsingFieldWidth = 290;
    // Fewer offline names than this also ask the online places; online, more
    // stations than this skip them.
    static constexpr std::size_t kFewNames = 10;

    PickCoordViewController() { setTitle(kTitle); }
    ~PickCoordViewController() override;

    // The record being edited, set by the opener before the push.
    const std::shared_ptr<GoHome>& goHome() const { return goHome_; }
    void setGoHome(std::shared_ptr<GoHome> place) { goHome_ = std::move(place); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // --- actions ---------------------------------------------------------------------------
    void btnLocate_onTouchUpInside();
    void chooseActionSheet();
    void btnMyLocation_onTouchUpInside();
    void cancelButtonPressed();
    // The delayed online search for the field's text.
    void textFieldDidSearch(CustomTextField& field);

    // --- what the screen holds -------------------------------------------------------------
    bool isFirstLook() const { return isFirstLook_; }
    bool isSearching() const { return isSearching_; }
    // The results: names (offline), station and place dictionaries (online);
    // nullopt while a delayed search waits for its stations.
    const std::optional<Value>& searchResult() const { return searchResult_; }
    const std::vector<History>& historyArray() const { return historyArray_; }
    // The point taken for a place not stored yet.
    const std::optional<Coordinate>& heldCoordinate() const { return heldCoord_; }
    const std::shared_ptr<CustomTextField>& textField() const { return textField_; }
    const std::shared_ptr<TableView>& tableView() const { return tableView_; }
    const std::shared_ptr<Button>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<Button>& selectButton() const { return selectButton_; }
    const std::shared_ptr<Button>& locateButton() const { return locateButton_; }
    const std::shared_ptr<View>& panel() const { return panel_; }

    // MapControlDelegate
    void mapControlDidUpdateUserCoordinate(MapControl& map, Coordinate coordinate) override;
    void mapWillChangeRegion(MapControl& map) override;
    void mapControlOnTap(MapControl& map) override;
    void mapControlDidSelectStation(MapControl& map, const std::string& station) override;
    void mapControlDidLocateAddress(MapControl& map, const std::string& address) override;

    // Text field
    void textFieldDidBeginEditing(TextField& tf) override;
    // Return: the online search for the field's text at once, unless the
    // offline names already fill the list.
    bool textFieldShouldReturn(TextField& tf) override;
    void textFieldDidChange(CustomTextField& field) override;

private:
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    std::optional<double> heightForRow(TableView& tv, IndexPath ip) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;
    void scrollViewDidScroll(ScrollView& sv) override;
    void actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) override;

    void reloadHistory();
    void reload();
    // Whether `text` is still what the field holds (a reply for another text
    // is dropped).
    bool stillTyped(const std::string& text) const;
    // A reply handler that runs `handle` while the field still holds `text`
    // (and the screen is alive); a reply for another text is dropped.
    UserControl::SuccessBlock replyFor(const std::string& text,
                                       std::function<void(PickCoordViewController&, const Value&)> handle);
    // The online places for `text`, after the offline names.
    void queryPlacesAfterOfflineNames(const std::string& text);
    // The online places for `text`, appended to the online stations.
    void queryPlacesAfterStations(const std::string& text);
    void setCancelImages(bool editing);
    void setFieldWidth(double width);
    // The point a tapped row stands for, from the search's items or the
    // offline data; nullopt for a row whose point the bus service gives.
    std::optional<StationPoint> pointOfRow(int row, const std::string& label);
    // Whether the point of a row is asked of the bus service (on a worker).
    bool rowAsksTheService(int row) const;
    // The point of the tapped row arrived: stored with `address`, or the
    // failure tip when there is none.
    void pointPicked(const std::string& address, std::optional<StationPoint> point);
    // Stores the place with `address` and `coord` and pops; an empty address
    // or an unusable point stores nothing and shows the failure tip.
    void storePlace(const std::string& address, Coordinate coord);
    void showFailure(const char* text = kSettingFailed);

    bool isFirstLook_ = false;
    bool isSearching_ = false;
    std::shared_ptr<GoHome> goHome_;
    std::shared_ptr<Button> cancelButton_;
    std::shared_ptr<CustomTextField> textField_;
    std::shared_ptr<Button> selectButton_;
    std::shared_ptr<Button> locateButton_;
    std::shared_ptr<View> panel_;
    std::vector<History> historyArray_;
    std::shared_ptr<TableView> tableView_;
    std::optional<Value> searchResult_;
    std::shared_ptr<ActionSheet> sheet_;
    std::optional<Coordinate> heldCoord_;
};

}  // namespace kest
