#pragma once
// The nearby stations list ("附近站点"): the stations within 500, 1000 or
// 1500 m of the user's cached position, nearest first, with their distances;
// an address bar at the bottom shows the user's address and refreshes it.
//
// Two modes: browsing (the side menu's screen; a tapped station opens the
// station detail) and picking (the overlay the transfer tab asks the
// application object for; a tapped station goes to the block and the
// overlay closes). Both add a station history entry.
//
// The list is looked up when the view loads and after each distance choice,
// never by a refresh of the address. A look-up runs on a worker thread and
// is installed on the main thread; when look-ups overlap the latest one
// wins. Without a cached position no look-up is made and the list stays
// empty. Everything else runs on the main thread.

#include "core/city_data.h"
#include "geo/map_control.h"
#include "shell/custom_view_controller.h"
#include "shell/popup_options.h"

#include <functional>
#include <memory>
#include <string>

namespace kest {

class Button;
class Label;

class NearbyViewController : public CustomViewController,
                             private TableViewDataSource,
                             private TableViewDelegate,
                             public MapControlDelegate,
                             public PopupOptionsDelegate {
public:
    // Receives the name of the station the user picked.
    using Block = std::function<void(const std::string& station)>;

    static constexpr const char* kTitle = "附近站点";
    static constexpr const char* kSheetTitle = "选择筛选条件\n\n\n\n\n\n\n\n\n\n";
    static constexpr const char* kNoNetworkLocating = "网络不可用，定位失败";
    static constexpr double kRowHeight = 44;
    static constexpr double kAddressBarHeight = 35;
    // Row subview tags.
    static constexpr int kBadgeTag = 10004;
    static constexpr int kNameTag = 10005;
    static constexpr int kNearestIconTag = 10006;
    static constexpr int kDistanceTag = 10007;
    // The address label inside the address bar, and the distance button.
    static constexpr int kAddressLabelTag = 10004;
    static constexpr int kDistanceButtonTag = 10008;

    NearbyViewController();
    ~NearbyViewController() override;

    // Keeps a copy of the block (nil: browsing).
    void setBlock(Block block) { block_ = std::move(block); }
    const Block& block() const { return block_; }
    bool isPicker() const { return static_cast<bool>(block_); }

    // radius = filterIndex × 500 + 500 metres.
    int filterIndex() const { return filterIndex_; }
    void setFilterIndex(int index) { filterIndex_ = index; }
    int radius() const { return filterIndex_ * 500 + 500; }
    const NearStationsResult& listData() const { return listData_; }
    void setListData(NearStationsResult data);
    const std::shared_ptr<TableView>& nearbyTableView() const { return table_; }
    const std::shared_ptr<View>& currentLocationView() const { return currentLocationView_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Shows `text` in the address bar (see setCurrentLocation), then shows
    // or hides the bar.
    void showCurrentLocation(bool show, const std::optional<std::string>& text);
    // A non-empty text goes to the address label and the user default
    // "cacheLocation"; nil or "" changes nothing.
    void setCurrentLocation(const std::optional<std::string>& text);
    // Asks for the user's position (with a network), else a timed tip.
    void refreshLocation();
    // Opens the distance sheet "选择筛选条件".
    void distancefilter();
    // Pushes the nearby map with this list.
    void showStationMap();

    void mapControlDidUpdateUserCoordinate(MapControl& map, Coordinate coordinate) override;
    void mapControlDidFailToLocateUserWithError(MapControl& map, const std::string& error) override;
    void mapControlDidLocateAddress(MapControl& map, const std::string& address) override;
    void popupOptionsOK(PopupOptions& options, int optionIndex) override;

    // A badge image: `rect` at the screen scale, filled with `bgColor`, with a
    // disc of `roundColor` as wide as the image.
    static ImageRef makeRoundImage(Rect rect, const Color& bgColor, const Color& roundColor);

private:
    int numberOfRows(TableView& tv, int section) override;
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    std::optional<double> heightForRow(TableView& tv, IndexPath ip) override;
    void didSelectRow(TableView& tv, IndexPath ip) override;

    void buildRightBarItem();
    void buildAddressBar();
    // Looks the stations up around the cached position, on a worker thread.
    void searchNearStations();

    Block block_;
    int filterIndex_ = 0;
    NearStationsResult listData_;
    std::shared_ptr<TableView> table_;
    std::shared_ptr<View> currentLocationView_;
    std::shared_ptr<PopupOptions> sheet_;
    unsigned lookupSerial_ = 0;  // the look-up whose answer is installed
};

}  // namespace kest
