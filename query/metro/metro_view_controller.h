#pragma once
// The metro map screen: one fixed picture of a metro network ("guangzhou.png")
// that zooms (1.0 to 5.0) and pans, a callout for its one marked station
// (岗顶, the box 351.5-374.5 x 245.5-253.5 in the picture's own points), and
// a header over the hidden navigation bar with the menu button and the two
// station buttons ("起点站", "终点站"), which slide the station panel
// (SelectStationsViewController in a navigation controller of its own) up
// from the bottom in 0.45 s.
//
// No menu entry or other screen opens it: a host pushes it on a navigation
// stack. A transfer asked on its panel pushes the plan list on that stack.
// The picture is drawn for the part on screen only, so a frame costs the
// same at every zoom.
//
// Main thread only. Units: points.

#include "platform/foundation/value.h"
#include "platform/ui/button.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <string>

namespace kest {

class SelectStationsViewController;

class MetroViewController : public CustomViewController, private ScrollViewDelegate {
public:
    static constexpr const char* kMapImage = "guangzhou.png";
    static constexpr const char* kMarkedStation = "岗顶";
    // Map width over map height.
    static constexpr double kMapAspect = 1.14416;
    static constexpr double kMinimumZoom = 1.0;
    static constexpr double kMaximumZoom = 5.0;
    static constexpr double kTwoFingerZoomOut = 1.5;
    static constexpr double kPanelDuration = 0.45;
    static constexpr double kHeaderHeight = 44;
    // The marked station's box in the map's own points, bounds included.
    static inline const Rect kMarkedBox{351.5, 245.5, 23, 8};

    MetroViewController() = default;
    ~MetroViewController() override;

    // The title of the start (YES) or end (NO) button, in the normal and
    // the highlighted state.
    void setStationName(const std::string& name, bool isStartStation);
    // Forgets the plans (none are kept here: the panel pushes the plan list).
    void queryTransfer();
    // Slides the panel away (0.45 s) and lets it go; the next station button
    // builds a new one, with empty fields.
    void dismissView();
    // The start or end button's action: builds the panel when there is none,
    // titles it for that end and slides it up.
    void selectTransferStation(Button& sender);
    // Shown: the panel's top at minus the status bar's height, opaque;
    // hidden: its top at the screen's height, transparent.
    void setDefaultViewControllerFrame(bool shown);
    // A tap on the marked station centres it (at the same zoom) and shows the
    // callout; any other tap hides the callout.
    void handleSingleTap(GestureRecognizer& recognizer);
    void handleDoubleTap(GestureRecognizer& recognizer);
    // Zooms out by 1.5 around the tap.
    void handleTwoFingerTap(GestureRecognizer& recognizer);
    // The rectangle of the scroll view's size over `scale`, centred on `centre`.
    Rect zoomRectForScale(double scale, Point centre) const;
    void finishLoadData() {}

    // --- views (tests read them) -------------------------------------------------------------
    const std::shared_ptr<ImageView>& metroView() const { return metroView_; }
    const std::shared_ptr<ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<Button>& stationTitleButton() const { return stationTitleButton_; }
    const std::shared_ptr<View>& headerView() const { return headerView_; }
    const std::shared_ptr<Button>& menuButton() const { return menuButton_; }
    const std::shared_ptr<Button>& startStationButton() const { return startStationButton_; }
    const std::shared_ptr<Button>& endStationButton() const { return endStationButton_; }
    const std::shared_ptr<NavigationController>& stationsNavigation() const { return stationsNavigation_; }
    const std::shared_ptr<SelectStationsViewController>& selectStations() const { return selectStations_; }
    const std::shared_ptr<View>& transferView() const { return transferView_; }
    const Value& listData() const { return listData_; }
    bool isOnlineData() const { return isOnlineData_; }
    void setIsOnlineData(bool online) { isOnlineData_ = online; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    std::vector<ViewController*> appearanceChildren() const override;

private:
    View* viewForZooming(ScrollView& sv) override;
    void scrollViewWillBeginDragging(ScrollView& sv) override;
    double screenHeight() const;

    std::shared_ptr<ImageView> metroView_;
    std::shared_ptr<ScrollView> scrollView_;
    std::shared_ptr<Button> stationTitleButton_;
    std::shared_ptr<View> headerView_;
    std::shared_ptr<Button> menuButton_;
    std::shared_ptr<Button> startStationButton_, endStationButton_;
    std::shared_ptr<NavigationController> stationsNavigation_;
    std::shared_ptr<SelectStationsViewController> selectStations_;
    std::shared_ptr<View> transferView_;
    Value listData_ = Value::array();
    bool isOnlineData_ = false;
};

}  // namespace kest
