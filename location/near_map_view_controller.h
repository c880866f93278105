#pragma once
// The nearby stations map ("Kest地图"): the stations handed over by the
// nearby list as pins on the shared map, a fixed marker whose foot is the
// middle of the view, and the button "查看周边站点" above it, which looks
// for stations within the list's distance around the map's centre.
//
// In a city whose data has station coordinates the look-up is the
// application object's near-station search, run on a worker thread per
// press with the centre and radius of that press; its stations replace the
// pins on the main thread, in the order the answers come back. Otherwise the
// map kit searches places for "公交" around the centre; the places replace
// the pins and become `dataSource`, nearest first.
//
// The user's position is asked for once per appearance, on the first
// mapDidLoad announcement; the map control announces again after every fix,
// and answering those would keep locating and pull the map back to the user
// after each pan. Everything but the worker's look-up runs on the main thread.

#include "core/city_data.h"
#include "geo/map_control.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <string>

namespace kest {

class Button;
class ImageView;

class NearMapViewController : public CustomViewController, public MapControlDelegate {
public:
    static constexpr const char* kTitle = "Kest地图";
    static constexpr const char* kLookNearStations = "查看周边站点";
    static constexpr const char* kPlaceKeyword = "公交";
    // Opened from the nearby list: only then does a station open its detail.
    static constexpr int kStateNearbyList = 3;

    NearMapViewController();
    ~NearMapViewController() override;

    // --- set by the opener before the push ---------------------------------------------------
    void setResultData(NearStationsResult data) { resultData_ = std::move(data); }
    const NearStationsResult& resultData() const { return resultData_; }
    // radius = distanceType × 500 + 500 metres.
    void setDistanceType(int type) { distanceType_ = type; }
    int distanceType() const { return distanceType_; }
    int radius() const { return distanceType_ * 500 + 500; }
    void setState(int state) { state_ = state; }
    int state() const { return state_; }

    // --- what the screen shows -------------------------------------------------------------------
    const std::shared_ptr<ImageView>& pinMyLocation() const { return pinMyLocation_; }
    const std::shared_ptr<Button>& lookNearStationButton() const { return lookNearStationButton_; }
    // The centre of the next search: the map's centre after the last region
    // change or button press.
    Coordinate coordThatSearchNearStations() const { return coordThatSearchNearStations_; }
    // The places of the last place search with their distances, nearest first.
    const NearStationsResult& dataSource() const { return dataSource_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Searches around the map's centre within radius().
    void lookNearStationButtonPressed();
    // Shows a near-station result as the station pins.
    void getNearStationDone(const NearStationsResult& result);
    // Opens the station's detail (state 3, a city with coordinates).
    void didSelectStation(const std::string& name);

    // MapControlDelegate
    void mapDidLoad(MapControl& map) override;
    void mapWillChangeRegion(MapControl& map) override;
    void mapDidChangeRegion(MapControl& map) override;
    void mapControlDidUpdateUserCoordinate(MapControl& map, Coordinate coordinate) override;
    void mapControlDidFindPosition(MapControl& map, const std::vector<StationPointPair>& places) override;
    void mapControlDidSelectStation(MapControl& map, const std::string& station) override;

private:
    // The worker's part of a press: the near-station search, then its
    // result handed to the main thread.
    void getNearStationInBackground(Coordinate center, int radius);
    void switchUserLocationOff(MapControl& map);
    // The marker's foot at the middle of the view, the button above it.
    void placeMarker();

    int distanceType_ = 0;
    int state_ = 0;
    NearStationsResult resultData_;
    NearStationsResult dataSource_;
    Coordinate coordThatSearchNearStations_;
    std::shared_ptr<ImageView> pinMyLocation_;
    std::shared_ptr<Button> lookNearStationButton_;
    bool positionAsked_ = false;  // in this appearance
};

}  // namespace kest
