/*
 * Shows a zoomable metro map in a scroll view, with a translucent header holding the menu button
 * and the start and end station buttons. The screen hides the navigation bar on load and on each
 * appearance, and shows it again when leaving. Tapping inside a fixed box on the map zooms to a
 * marked station and shows its callout; dragging or tapping elsewhere hides the callout, and a
 * two-finger tap zooms out around the touch. A station button builds a child navigation controller
 * with the station picker on first use and slides it up from below the screen. dismissView slides
 * it down and removes it after the animation, so the next press builds a new one.
 */
#include "query/metro/metro_view_controller.h"

#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "query/metro/select_stations_view_controller.h"
#include "shell/custom_navigation_controller.h"

#include <algorithm>

namespace kest {

namespace {

constexpr double kCalloutWidth = 80;
constexpr double kCalloutHeight = 44;
// The point, in map-image coordinates, that the scroll view centres on when the marked box is
// tapped.
constexpr double kMarkedCentreX = 363.0;
constexpr double kMarkedCentreY = 249.5;

std::shared_ptr<Button> stationButton(Rect frame, const std::string& title) {
    auto b = Button::withType(ButtonType::Custom, frame);
    b->setTitle(title, ControlState::Normal);
    b->setTitle(title, ControlState::Highlighted);
    return b;
}

}  // namespace

// Detaches the scroll view's delegate and the picker's handler so neither calls back into a
// destroyed controller.
MetroViewController::~MetroViewController() {
    if (scrollView_) scrollView_->setDelegate(nullptr);
    if (selectStations_) selectStations_->setHandler(nullptr);
}

void MetroViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    const ViewPtr& v = view();
    // The layout follows the view as loaded, 44 points taller: the room of the bar it hides.
    Rect frame = v->frame();
    // Example: a view loaded 504 points tall becomes 548.
    frame.size.height += kHeaderHeight;
    if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    v->setFrame(frame);
    const double w = v->bounds().width();
    const double h = v->bounds().height();

    // The map fills the height below the header plus 2 points, and its width follows from
    // kMapAspect, so its proportions are kept whatever the screen size.
    const double mapHeight = h - kHeaderHeight + 2;
    const double mapWidth = mapHeight * kMapAspect;
    metroView_ = std::make_shared<ImageView>(Rect{0, 0, mapWidth, mapHeight});
    metroView_->setImage(ImageRef::named(kMapImage));
    metroView_->setDrawsVisiblePartOnly(true);

    scrollView_ = std::make_shared<ScrollView>(Rect{0, 0, w, mapHeight});
    scrollView_->setMinimumZoomScale(kMinimumZoom);
    scrollView_->setMaximumZoomScale(kMaximumZoom);
    scrollView_->setContentSize(Size{mapWidth, mapHeight});
    // As delegate this supplies viewForZooming, which makes the map image the view that the pinch
    // scales.
    scrollView_->setDelegate(this);
    scrollView_->addSubview(metroView_);

    auto single = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& g) { handleSingleTap(g); });
    // None of the recognizers cancel touches, so the scroll view still pans and zooms while they
    // watch for taps.
    single->setCancelsTouchesInView(false);
    auto twice = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& g) { handleDoubleTap(g); });
    twice->numberOfTapsRequired = 2;
    twice->setCancelsTouchesInView(false);
    auto twoFingers = std::make_shared<TapGestureRecognizer>([this](GestureRecognizer& g) { handleTwoFingerTap(g); });
    twoFingers->numberOfTouchesRequired = 2;
    twoFingers->setCancelsTouchesInView(false);
    for (const auto& g : {single, twice, twoFingers}) scrollView_->addGestureRecognizer(g);
    v->addSubview(scrollView_);

    stationTitleButton_ = Button::withType(
        ButtonType::System,
        Rect{(w - kCalloutWidth) / 2, (h - kHeaderHeight) / 2 - kHeaderHeight, kCalloutWidth, kCalloutHeight});
    stationTitleButton_->setTitle(kMarkedStation);
    stationTitleButton_->setHidden(true);
    v->addSubview(stationTitleButton_);

    headerView_ = std::make_shared<View>(Rect{10, 0, w - 20, kHeaderHeight});
    headerView_->setBackgroundColor(Color::black().withAlpha(0.2));
    v->addSubview(headerView_);
    menuButton_ = Button::withType(ButtonType::Custom, CustomNavigationController::kMenuButtonFrame);
    menuButton_->setImage(ImageRef::named("btn_menu.png"), ControlState::Normal);
    menuButton_->setImage(ImageRef::named("btn_menu_on.png"), ControlState::Highlighted);
    menuButton_->addTarget(
        [this] {
            // The menu only acts when the screen sits on a CustomNavigationController; on any
            // other controller the press does nothing.
            if (auto* nav = dynamic_cast<CustomNavigationController*>(navigationController())) nav->toggleLeftView();
        },
        ControlEvent::TouchUpInside);
    headerView_->addSubview(menuButton_);
    // These positions are in header coordinates, and the header itself starts 10 points in from
    // the left.
    startStationButton_ = stationButton(Rect{53, 0, 100, 43}, "起点站");
    endStationButton_ = stationButton(Rect{183, 0, 100, 43}, "终点站");
    for (const auto& b : {startStationButton_, endStationButton_}) {
        // The cast holds because this target is only added to the two station buttons.
        b->addTarget([this](Control* c) { selectTransferStation(*static_cast<Button*>(c)); },
                     ControlEvent::TouchUpInside);
        headerView_->addSubview(b);
    }

    // Placed at y = h, just below the visible area, and hidden.
    transferView_ = std::make_shared<View>(Rect{0, h, w, h - kHeaderHeight});
    transferView_->setBackgroundColor(Color::white());
    transferView_->setHidden(true);
    v->addSubview(transferView_);
}

void MetroViewController::viewWillAppear(bool animated) {
    // Hidden before the base call, on every appearance, because viewWillDisappear shows the bar
    // again for pushed screens.
    if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    CustomViewController::viewWillAppear(animated);
}

void MetroViewController::viewWillDisappear(bool animated) {
    CustomViewController::viewWillDisappear(animated);
    // A screen pushed from here (the plan list, a detail screen) has its bar.
    if (NavigationController* nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

std::vector<ViewController*> MetroViewController::appearanceChildren() const {
    // The picker panel receives appearance events through this screen only while it exists.
    if (stationsNavigation_) return {stationsNavigation_.get()};
    return {};
}

// --- map ----------------------------------------------------------------------------------------

View* MetroViewController::viewForZooming(ScrollView&) { return metroView_.get(); }

void MetroViewController::scrollViewWillBeginDragging(ScrollView&) {
    if (!stationTitleButton_->isHidden()) stationTitleButton_->setHidden(true);
}

// Returns the visible rect at the given scale centred on a point. For a 320 × 506 scroll view at
// scale 2 centred on (363, 249.5), it is 160 × 253 starting at (283, 123).
Rect MetroViewController::zoomRectForScale(double scale, Point centre) const {
    const Rect frame = scrollView_->frame();
    const double height = frame.height() / scale;
    const double width = frame.width() / scale;
    return Rect{centre.x - width / 2, centre.y - height / 2, width, height};
}

void MetroViewController::handleSingleTap(GestureRecognizer& recognizer) {
    // The point is taken in the map image's own coordinates, so the box test holds at any zoom.
    const Point p = recognizer.locationIn(metroView_.get());
    Log::info("point:%f %f", p.x, p.y);
    const Rect& box = kMarkedBox;
    if (p.x >= box.minX() && p.x <= box.maxX() && p.y >= box.minY() && p.y <= box.maxY()) {
        Log::info("%s", kMarkedStation);
        // The current zoom is kept and only the centre moves to the marked station; box edges
        // count as inside.
        scrollView_->zoomToRect(zoomRectForScale(scrollView_->zoomScale(), Point{kMarkedCentreX, kMarkedCentreY}),
                                true);
        stationTitleButton_->setHidden(false);
        return;
    }
    stationTitleButton_->setHidden(true);
}

void MetroViewController::handleDoubleTap(GestureRecognizer&) {}

void MetroViewController::handleTwoFingerTap(GestureRecognizer& recognizer) {
    // Dividing the current zoom by kTwoFingerZoomOut zooms out, centred on the touch point in the
    // scroll view.
    const double scale = scrollView_->zoomScale() / kTwoFingerZoomOut;
    scrollView_->zoomToRect(zoomRectForScale(scale, recognizer.locationIn(scrollView_.get())), true);
}

// --- station panel --------------------------------------------------------------------------------

double MetroViewController::screenHeight() const {
    // view() is not const, hence the cast. The result is the bottom edge used to park the picker
    // out of sight.
    return const_cast<MetroViewController*>(this)->view()->bounds().maxY();
}

void MetroViewController::setStationName(const std::string& name, bool isStartStation) {
    Button& b = isStartStation ? *startStationButton_ : *endStationButton_;
    b.setTitle(name, ControlState::Normal);
    b.setTitle(name, ControlState::Highlighted);
}

void MetroViewController::selectTransferStation(Button& sender) {
    // The panel is rebuilt whenever either part is missing, which is always the case after
    // dismissView.
    if (!stationsNavigation_ || !selectStations_) {
        selectStations_ = std::make_shared<SelectStationsViewController>();
        selectStations_->setHandler(std::static_pointer_cast<MetroViewController>(shared_from_this()));
        stationsNavigation_ = std::make_shared<NavigationController>(selectStations_);
        stationsNavigation_->navigationItem().setHidesBackButton(true);
        addChildViewController(stationsNavigation_);
        view()->addSubview(stationsNavigation_->view());
        // A panel added while this screen is already on screen is given its own appearance
        // transition, since it missed the one this screen went through.
        if (isVisible()) {
            stationsNavigation_->beginAppearanceTransition(true, false);
            stationsNavigation_->endAppearanceTransition();
        }
    }
    const ViewPtr& panel = stationsNavigation_->view();
    Rect f = panel->frame();
    // The panel starts just below the screen on each press, so it always slides up.
    f.origin.y = screenHeight();
    panel->setFrame(f);
    // Any sender other than the start button is taken as the end button.
    const bool start = &sender == startStationButton_.get();
    selectStations_->setTitle(start ? "选择起点站" : "选择终点站");
    selectStations_->setIsStartStation(start);
    Animation::animate(kPanelDuration, [this] { setDefaultViewControllerFrame(true); });
}

void MetroViewController::setDefaultViewControllerFrame(bool shown) {
    if (!stationsNavigation_) return;
    const ViewPtr& panel = stationsNavigation_->view();
    Rect f = panel->frame();
    // Shown, the panel sits one status-bar height above the top; hidden, it sits below the screen
    // and is fully transparent.
    f.origin.y = shown ? -Application::kStatusBarHeight : screenHeight();
    panel->setFrame(f);
    panel->setAlpha(shown ? 1.0 : 0.0);
}

void MetroViewController::dismissView() {
    if (!stationsNavigation_) return;
    // The completion's copy keeps the panel alive after the members are reset below, until it is
    // removed from this screen.
    std::shared_ptr<NavigationController> panel = stationsNavigation_;
    Animation::animate(
        kPanelDuration, [this] { setDefaultViewControllerFrame(false); },
        [panel](bool) {
            // Out of sight: the panel leaves the screen's view with its screens.
            if (panel->isVisible()) {
                panel->beginAppearanceTransition(false, false);
                panel->endAppearanceTransition();
            }
            panel->view()->removeFromSuperview();
            panel->removeFromParentViewController();
        });
    // The members are cleared right away, so a new press builds a fresh panel and the old picker
    // can no longer call back.
    if (selectStations_) selectStations_->setHandler(nullptr);
    selectStations_.reset();
    stationsNavigation_.reset();
}

void MetroViewController::queryTransfer() {
    listData_ = Value();
    Log::info("_listData:%s", dumpJson(listData_).c_str());
    while (listData_.is_array() && listData_.size() > 3) listData_.erase(3);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Finishing is deferred to the main queue; a controller that has gone by then is skipped
    // through the weak reference.
    MainQueue::async([weak] {
        if (auto self = std::static_pointer_cast<MetroViewController>(weak.lock())) self->finishLoadData();
    });
}

}  // namespace kest
