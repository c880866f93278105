/*
 * Runs the plan detail screen: a CycleScrollView pages through the plans in listData_, each page a
 * table whose rows come from the plan's built page. When the pager gives a table a plan
 * (pageAtIndex) the table reloads and, if the plan is unbuilt, PlanPageBuilder builds it from a
 * copy through runDetached; the result is stored back on the main thread only if the plan is still
 * unbuilt and unchanged, and the page reloads. Rows are measured once and cached in the plan, and
 * the last row carries an add-alarm button that opens a picker over the plan's stops. Link taps
 * open a query screen, the share button shows the plan's share texts, and a banner ad, when one
 * arrives, shortens the pages.
 */
#include "results/transfer_detail_view_controller.h"

#include "core/global_data.h"
#include "detail/query_detail_view_controller.h"
#include "geo/bus_ring.h"
#include "platform/foundation/text_util.h"
#include "platform/services/analytics.h"
#include "platform/ui/graphics.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/raster_image.h"
#include "results/controls/rich_text_table_view_cell.h"
#include "results/controls/right_bar_button.h"
#include "results/plan_page_builder.h"
#include "settings/setting_view_controller.h"
#include "shell/app_delegate.h"
#include "shell/custom_action_sheet.h"
#include "shell/custom_navigation_controller.h"
#include "shell/registry.h"

#include <algorithm>
#include <cmath>

namespace kest {

namespace {

constexpr const char* kViewLabel = "换乘结果详情视图";
constexpr double kIconSize = 27;
constexpr double kIconX = 5;
constexpr double kBarWidth = 6;
constexpr double kStepIconSize = 15;
constexpr double kTextX = 46;      // the small icon, the separator and the measured text
constexpr double kEndTextX = 41;   // the text of the first and the last row
constexpr double kStepTextX = 61;  // the text of a middle row: 46 plus the small icon
constexpr double kAddAlarmWidth = 137;
constexpr double kAddAlarmHeight = 36;

std::size_t arraySize(const Value& v) { return v.is_array() ? v.size() : 0; }

// A shared null value that a reference can point to when a plan or list is missing.
const Value& noValue() {
    static const Value none;
    return none;
}

// True only for an object holding both members, whatever their values; a 0, 0 coordinate still
// passes.
bool hasBoth(const Value& candidate, const char* a, const char* b) {
    return candidate.is_object() && !member(candidate, a).is_null() && !member(candidate, b).is_null();
}

// Rejects NaN, infinities and anything outside latitude ±90 and longitude ±180.
bool validCoordinate(double lat, double lng) {
    return std::isfinite(lat) && std::isfinite(lng) && lat >= -90 && lat <= 90 && lng >= -180 && lng <= 180;
}

// Makes a view of type T with the frame and tag, so a cell can find it again by tag.
template <class T>
std::shared_ptr<T> taggedView(int tag, Rect frame) {
    auto v = std::make_shared<T>(frame);
    v->setTag(tag);
    return v;
}

}  // namespace

// listData_ starts as an empty array; measurer_ is an offscreen label used only to measure row
// heights.
TransferDetailViewController::TransferDetailViewController()
    : listData_(std::make_shared<Value>(Value::array())), measurer_(std::make_unique<RichTextLabel>()) {}

TransferDetailViewController::~TransferDetailViewController() {
    // The tables, picker, banner and alert hold this controller as a raw delegate, so each link is
    // cleared first; the share button sits in the navigation bar, which outlives this screen.
    if (cycleScrollView_) {
        cycleScrollView_->setDelegate(nullptr);
        for (const ViewPtr& v : cycleScrollView_->list()) {
            if (auto* table = dynamic_cast<TableView*>(v.get())) {
                table->setDataSource(nullptr);
                table->setDelegate(nullptr);
            }
        }
    }
    if (picker_) picker_->setPickerDelegate(nullptr);
    if (banner_) banner_->setDelegate(nullptr);
    if (auto alert = closeAlert_.lock()) alert->setDelegate(nullptr);
    if (editBtn_) editBtn_->removeFromSuperview();
}

bool TransferDetailViewController::offline() const {
    AppDelegate* app = AppDelegate::shared();
    // Offline only when the app has a local database and this result did not come online.
    return app && app->localDB() && !isOnlineData_;
}

Value* TransferDetailViewController::planAt(int page) const {
    // Null for a page outside the list or a plan that is not an object, so callers never index
    // past the end.
    if (!listData_ || !listData_->is_array() || page < 0 || std::size_t(page) >= listData_->size()) return nullptr;
    Value& plan = (*listData_)[std::size_t(page)];
    return plan.is_object() ? &plan : nullptr;
}

// A page view's tag is its page + 1, so tag 1 reads plan 0.
Value* TransferDetailViewController::planOf(const TableView& tv) const { return planAt(tv.tag() - 1); }

std::shared_ptr<TableView> TransferDetailViewController::pageTable(int page) const {
    // Null without a pager or when no view currently shows the page.
    return cycleScrollView_ ? std::dynamic_pointer_cast<TableView>(cycleScrollView_->getBaseViewWithIndex(page))
                            : nullptr;
}

// ---- life cycle -----------------------------------------------------------------------------------

void TransferDetailViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    Analytics::event("换乘结果详情", "换乘结果详情");
    AppDelegate* app = AppDelegate::shared();
    // The title follows whether a local database exists, not whether this result came online.
    setTitle(app && app->localDB() ? kOfflineTitle : kOnlineTitle);
    const ViewPtr& v = view();
    v->setBackgroundColor(Color::white());

    auto self = shared_from_this();
    // Each is made once; a second load keeps the existing one.
    if (!shareActionSheet_) shareActionSheet_ = CustomActionSheet::initWithParentViewController(self);
    if (!picker_) {
        picker_ = CustomTableViewPicker::make(kPickerTitle, 1);
        picker_->setPickerDelegate(this);
    }

    const double w = v->bounds().width();
    const double h = v->bounds().height();
    // One page per plan; a list that is not an array gives zero pages and so a bare pager.
    const int pages = listData_ && listData_->is_array() ? int(listData_->size()) : 0;
    cycleScrollView_ = CycleScrollView::initWithFrame(Rect{0, 0, w, h - kBottomMargin}, pages, kPageClass, this);
    v->addSubview(cycleScrollView_);
    // Places the page views around the stored page and scrolls there; each crossed page is
    // reported through currentPage, which updates currentPage_.
    cycleScrollView_->baseSetting(currentPage_);

    // A banner is shown unless the ad switch in the registry reads "on".
    if (Registry::string(DefaultsKey::kAdSwitch).value_or("") != "on") showBannerAd();
}

void TransferDetailViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    // Added once per appearance; viewWillDisappear removes it and clears editBtn_.
    if (editBtn_) return;
    NavigationController* nav = navigationController();
    if (!nav) return;
    editBtn_ = addRightBarButton(*nav, view()->bounds().width(), "btn_share.png", "btn_share_on.png",
                                 whileAlive(&TransferDetailViewController::editButtonPressed));
}

// Wraps a member function in a callback that holds only a weak pointer, so the control keeps no
// reference to the controller and does nothing once it is gone.
std::function<void()> TransferDetailViewController::whileAlive(void (TransferDetailViewController::*action)()) {
    std::weak_ptr<ViewController> weak = weak_from_this();
    return [weak, action] {
        if (auto s = std::static_pointer_cast<TransferDetailViewController>(weak.lock())) ((*s).*action)();
    };
}

void TransferDetailViewController::viewWillDisappear(bool animated) {
    CustomViewController::viewWillDisappear(animated);
    if (editBtn_) editBtn_->removeFromSuperview();
    editBtn_.reset();
}

// ---- pager ---------------------------------------------------------------------------------------------

ViewPtr TransferDetailViewController::baseViewOnSinglePage() {
    const ViewPtr& v = view();
    // Each of the three views is a table the size of the pager with this controller as data source
    // and delegate; planOf finds its plan from the tag the pager gives it.
    auto table = std::make_shared<TableView>(Rect{0, 0, v->bounds().width(), v->bounds().height() - kBottomMargin});
    table->setSeparatorColor(Color::clear());
    table->setDataSource(this);
    table->setDelegate(this);
    // The page indicator floats over the top of the pages: the plan starts
    // below it, so it never covers the start station's name.
    if (listData_ && listData_->is_array() && listData_->size() > 1) {
        // With more than one plan, a header of 15 + 16 / 2 = 23 points pushes the first row below
        // the indicator.
        const double below = CycleScrollView::kIndicatorCentreY + CycleScrollView::kIndicatorSize / 2;
        table->setTableHeaderView(std::make_shared<View>(Rect{0, 0, table->bounds().width(), below}));
    }
    return table;
}

void TransferDetailViewController::pageAtIndex(int page) {
    // The view now shows another plan: its rows follow at once.
    reloadPage(page);
    // Building starts on the first showing; later showings find the plan built and start nothing.
    Value* plan = planAt(page);
    if (plan && !PlanPageBuilder::isBuilt(*plan)) loadContentsInBackground(page);
}

void TransferDetailViewController::currentPage(int page) {
    std::shared_ptr<TableView> table = pageTable(page);
    // currentPage_ is updated even when no view shows the page.
    currentPage_ = page;
    if (!table) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The table reloads again after kReloadDelay, only if the controller still exists; the closure
    // keeps the table alive until then.
    MainQueue::afterDelay(kReloadDelay, [weak, table] {
        if (weak.lock()) table->reloadData();
    });
}

void TransferDetailViewController::reloadPage(int page) {
    if (std::shared_ptr<TableView> table = pageTable(page)) table->reloadData();
}

// ---- building ----------------------------------------------------------------------------------------------

void TransferDetailViewController::loadContentsInBackground(int index) {
    Value* plan = planAt(index);
    // building_ keeps a plan from being built twice while a build runs; a built or missing plan
    // starts nothing.
    if (!plan || PlanPageBuilder::isBuilt(*plan) || building_.count(index)) return;
    AppDelegate* app = AppDelegate::shared();
    PlanPageContext context;
    context.offline = offline();
    context.pageIndex = index;
    context.cityName = app ? app->currentCity().value_or("") : std::string();
    context.startStation = startStation_;
    context.endStation = endStation_;
    context.storeLink = Registry::appStoreLink();
    // Only offline builds need the network snapshot for names and coordinates.
    if (context.offline) context.network = GlobalData::current();
    building_.insert(index);
    buildsStarted_.push_back(index);

    auto self = std::static_pointer_cast<TransferDetailViewController>(shared_from_this());
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The build reads a copy of the plan and the context, never listData_ itself; the list is held
    // by shared pointer so the results can still land after the screen is gone.
    runDetached<TransferDetailViewController>(self, [copy = *plan, context = std::move(context), list = listData_, weak,
                                                     index](TransferDetailViewController&) {
        PlanPage page = PlanPageBuilder::build(copy, context);
        MainQueue::async([copy, page = std::move(page), offline = context.offline, list, weak, index]() mutable {
            // The plans belong to the main thread: the results go in together,
            // into the plan the build started from.
            if (list && list->is_array() && std::size_t(index) < list->size()) {
                // The page is stored only if no other build stored one first and the stops and
                // legs still match the copy; otherwise it is dropped.
                Value& plan = (*list)[std::size_t(index)];
                if (!PlanPageBuilder::isBuilt(plan) && PlanPageBuilder::samePlan(plan, copy, offline))
                    PlanPageBuilder::store(plan, std::move(page), offline);
            }
            // pageBuilt runs only while the controller lives; its building_ entry goes with it.
            if (auto s = std::static_pointer_cast<TransferDetailViewController>(weak.lock())) s->pageBuilt(index);
        });
    });
}

void TransferDetailViewController::pageBuilt(int index) {
    // Clears the in-flight mark and shows the new rows if a view still holds the page.
    building_.erase(index);
    reloadPage(index);
}

std::optional<std::string> TransferDetailViewController::addHyperlinkWithType(int type, const Value& value) const {
    const bool isOffline = offline();
    std::shared_ptr<const CityNetwork> network = isOffline ? GlobalData::current() : nullptr;
    return PlanPageBuilder::addHyperlinkWithType(type, value, isOffline, network.get());
}

// ---- page tables ----------------------------------------------------------------------------------------------

int TransferDetailViewController::numberOfRows(TableView& tv, int) {
    const Value* plan = planOf(tv);
    const std::size_t c = plan ? arraySize(member(*plan, PlanPageBuilder::kContentKey)) : 0;
    // A built page has one row per content entry plus the add-alarm row; an unbuilt or missing
    // plan shows the add-alarm row alone.
    return c == 0 ? 1 : int(c) + 1;
}

double TransferDetailViewController::rowHeight(TableView& tv, int row) {
    Value* plan = planOf(tv);
    if (!plan) return kAddAlarmRowHeight;
    const int c = int(arraySize(member(*plan, PlanPageBuilder::kContentKey)));
    // The add-alarm row is never measured: an unbuilt page's row 0 must not
    // leave its height to the start row of the built page.
    if (row >= c) return kAddAlarmRowHeight;
    // Heights are cached in the plan under the row number as a string key, so each row is measured
    // once per build.
    const std::string key = std::to_string(row);
    const Value& cached = member(member(*plan, PlanPageBuilder::kHeightsKey), key);
    if (!cached.is_null()) return doubleValue(cached);
    const double w = view()->bounds().width();
    // The measured width matches the label's: end rows start after 46 points and middle rows after
    // 61, so a 320-point view measures 274 or 259.
    const double width = row == 0 || row == c - 1 ? w - kTextX : w - kStepTextX;
    measurer_->setText(stringValue(member(*plan, PlanPageBuilder::kContentKey)[std::size_t(row)]));
    // The padding added here is taken off again for the label's height in cellForRow.
    const double h = measurer_->optimumHeight(width) + kRowTextPadding;
    // Adding the map may move the plan's other members: nothing of them is held here.
    Value& heights = (*plan)[PlanPageBuilder::kHeightsKey];
    if (!heights.is_object()) heights = Value::object();
    heights[key] = h;
    return h;
}

std::optional<double> TransferDetailViewController::heightForRow(TableView& tv, IndexPath ip) {
    return rowHeight(tv, ip.row);
}

std::shared_ptr<RichTextTableViewCell> TransferDetailViewController::makeCell() {
    auto cell = std::make_shared<RichTextTableViewCell>(kCellIdentifier);
    View* content = cell->contentView();
    // The icon is centred in the cell's initial height; the bar and separator get their real
    // frames per row in cellForRow.
    const double iconY = (cell->bounds().height() - kIconSize) / 2;
    // The bar sits under the icon's centre: 5 + 13.5 − 3 = 15.5.
    content->addSubview(taggedView<ImageView>(kBarTag, Rect{kIconX + kIconSize / 2 - kBarWidth / 2, 0, kBarWidth, 0}));
    content->addSubview(taggedView<ImageView>(kIconTag, Rect{kIconX, iconY, kIconSize, kIconSize}));
    content->addSubview(taggedView<ImageView>(kStepIconTag, Rect{kTextX, 15, kStepIconSize, kStepIconSize}));
    content->addSubview(taggedView<View>(kSeparatorTag, Rect{kTextX, 0, 0, 1}));
    auto add = Button::withType(ButtonType::Custom, Rect{0, 0, kAddAlarmWidth, kAddAlarmHeight});
    add->setTag(kAddAlarmTag);
    add->setBackgroundImage(ImageRef::named("btn_add_alarm.png"), ControlState::Normal);
    add->setBackgroundImage(ImageRef::named("btn_add_alarm_on.png"), ControlState::Highlighted);
    // cellForRow shows it only on the add-alarm row.
    add->setHidden(true);
    add->addTarget(whileAlive(&TransferDetailViewController::addRingButtonPressed), ControlEvent::TouchUpInside);
    content->addSubview(add);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Link taps reach the controller through a weak pointer, so a cell outliving the screen does
    // nothing.
    cell->richTextLabel()->setLinkHandler([weak](const std::string& href) {
        if (auto s = std::static_pointer_cast<TransferDetailViewController>(weak.lock())) s->openLink(href);
    });
    return cell;
}

std::shared_ptr<TableViewCell> TransferDetailViewController::cellForRow(TableView& tv, IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<RichTextTableViewCell>(tv.dequeueReusableCell(kCellIdentifier));
    if (!cell) cell = makeCell();
    auto* icon = cell->viewWithTagAs<ImageView>(kIconTag);
    auto* bar = cell->viewWithTagAs<ImageView>(kBarTag);
    auto* stepIcon = cell->viewWithTagAs<ImageView>(kStepIconTag);
    View* separator = cell->viewWithTag(kSeparatorTag);
    auto* add = cell->viewWithTagAs<Button>(kAddAlarmTag);
    RichTextLabel* label = cell->richTextLabel();
    // A reused cell may carry another row's images, button and text, so everything is cleared
    // before use.
    icon->setImage(ImageRef{});
    bar->setImage(ImageRef{});
    stepIcon->setImage(ImageRef{});
    separator->setBackgroundColor(Color::clear());
    add->setHidden(true);
    label->setText("");

    const int r = ip.row;
    // Measuring first: it may add the heights map to the plan.
    const double h = rowHeight(tv, r);
    const Value* plan = planOf(tv);
    const Value& content = plan ? member(*plan, PlanPageBuilder::kContentKey) : noValue();
    const int c = int(arraySize(content));
    const double cw = tv.bounds().width();
    const double vw = view()->bounds().width();
    // Rows past the content are the add-alarm row: the button is centred, e.g. x = (320 − 137) / 2
    // = 91.5 on a 320-point view.
    if (r >= c) {
        add->setFrame(Rect{(vw - kAddAlarmWidth) / 2, (h - kAddAlarmHeight) / 2, kAddAlarmWidth, kAddAlarmHeight});
        add->setHidden(false);
        return cell;
    }
    // Bar images are cached by height in quarter points: 60.3 gives key 241, so heights within the
    // same quarter share one image.
    const long barKey = std::lround(h * 4);
    auto image = barImages_.find(barKey);
    if (image == barImages_.end())
        image = barImages_.emplace(barKey, makeImage(Rect{0, 0, kBarWidth, h}, Color::grey(204.0 / 255.0))).first;
    bar->setImage(image->second);
    separator->setFrame(Rect{kTextX, h - 1, cw - kTextX, 1});
    separator->setBackgroundColor(Color::pattern("gray_line.png"));
    Rect barFrame = bar->frame();
    // The start row's bar covers its lower half and the end row's its upper half, so the bar joins
    // the icons; middle rows run it full height.
    const bool endRow = r == 0 || r == c - 1;
    if (r == 0) {
        icon->setImage(ImageRef::named("ic_start.png"));
        barFrame.origin.y = h / 2;
        barFrame.size.height = h / 2;
    } else if (r == c - 1) {
        icon->setImage(ImageRef::named("ic_end.png"));
        barFrame.origin.y = 0;
        barFrame.size.height = h / 2;
    } else {
        barFrame.origin.y = 0;
        barFrame.size.height = h;
        // Only middle rows read a walk flag, so the end row that may lack one is never asked.
        const bool walk = boolValue(element(member(*plan, PlanPageBuilder::kWalkKey), std::size_t(r)));
        stepIcon->setImage(ImageRef::named(walk ? "ic_people.png" : "ic_bus.png"));
    }
    bar->setFrame(barFrame);
    label->setText(stringValue(content[std::size_t(r)]));
    // Label heights subtract the padding added in rowHeight, so the label fits the measured
    // height.
    label->setFrame(endRow ? Rect{kEndTextX, 15, cw - kTextX, h - kRowTextPadding}
                           : Rect{kStepTextX, 15, cw - kStepTextX, h - kRowTextPadding});
    return cell;
}

void TransferDetailViewController::didSelectRow(TableView& tv, IndexPath ip) { tv.deselectRow(ip, false); }

ImageRef TransferDetailViewController::makeImage(Rect rect, const Color& color) {
    const Size size = rect.size;
    // A solid rectangle of the given size drawn at scale 2.
    return ImageRef::withImage(Image::fromRaster(RasterImage::drawn(size, 2,
                                                                    [&](Graphics& g) {
                                                                        g.fillRect(Rect{Point{}, size}, color);
                                                                    }),
                                                 "solid"));
}

// ---- links and sharing -----------------------------------------------------------------------------------------

void TransferDetailViewController::openLink(const std::string& href) {
    const std::optional<PlanPageBuilder::Link> link = PlanPageBuilder::parseLink(href);
    // An address that is not one of this screen's links opens nothing.
    if (!link) return;
    auto detail = std::make_shared<QueryDetailViewController>();
    detail->setIsOnlineData(isOnlineData_);
    detail->setIsStation(link->isStation);
    Analytics::event(link->isStation ? "查询站点" : "查询线路", "换乘方案详情视图");
    detail->setQueryString(link->name);
    detail->setQueryCode(link->code);
    float latitude = 0, longitude = 0;
    // Online stops carry coordinates scaled by 100000: y 3123456 gives latitude 31.23456; the
    // first stop with the link's name wins, and offline or no match leaves 0, 0.
    if (!offline()) {
        if (const Value* plan = planAt(currentPage_)) {
            const Value& stops = member(*plan, "zhan");
            for (std::size_t i = 0; i < arraySize(stops); ++i) {
                if (stringValue(member(stops[i], "zhan")) != link->name) continue;
                latitude = float(doubleValue(member(stops[i], "y")) / 100000.0);
                longitude = float(doubleValue(member(stops[i], "x")) / 100000.0);
                break;
            }
        }
    }
    detail->setMapLatitude(latitude);
    detail->setMapLongitude(longitude);
    if (NavigationController* nav = navigationController()) nav->pushViewController(detail, true);
}

std::string TransferDetailViewController::shareUrl() const {
    AppDelegate* app = AppDelegate::shared();
    const std::string city = app ? app->eCity().value_or("") : std::string();
    // Start and end are percent-encoded; the city part is inserted as given.
    return Registry::info(InfoKey::kMobileSiteHost) + "/" + city +
           "_so?k=p2p&q=" + escapeAllButUnreserved(startStation_) + "&q1=" + escapeAllButUnreserved(endStation_);
}

void TransferDetailViewController::editButtonPressed() {
    Analytics::event("点击换乘分享", kViewLabel);
    const Value* plan = planAt(currentPage_);
    // An out-of-range current page logs an error event with the city, both ends and the plan
    // number, and shows nothing.
    if (!listData_ || currentPage_ < 0 || std::size_t(currentPage_) >= arraySize(*listData_)) {
        AppDelegate* app = AppDelegate::shared();
        Analytics::event("点击换乘分享出错", formatObjc("城市:%@ 查询站点:%@-%@ 当前方案:%d",
                                                        app ? app->currentCity().value_or("") : std::string(),
                                                        startStation_, endStation_, currentPage_ + 1));
        return;
    }
    const Value& shareList = plan ? member(*plan, PlanPageBuilder::kShareListKey) : noValue();
    // Not built yet: the user may press again later.
    if (arraySize(shareList) < 2 || !shareActionSheet_) return;
    // The summary line becomes the share content and the route text the share detail.
    shareActionSheet_->setShareContent(stringValue(shareList[0]));
    shareActionSheet_->setShareDetail(stringValue(shareList[1]));
    shareActionSheet_->setShareTitle(Registry::shareTitle());
    shareActionSheet_->setShareUrl(shareUrl());
    shareActionSheet_->setIsWeixin(true);
    shareActionSheet_->showInView(view().get());
}

// ---- alarms ---------------------------------------------------------------------------------------------------

Value* TransferDetailViewController::candidates() const {
    Value* plan = planAt(currentPage_);
    // Offline candidates live under their own key; online they are the plan's "zhan" stops as
    // store replaced them.
    const char* key = offline() ? PlanPageBuilder::kStationRingKey : PlanPageBuilder::kStopsOnlineKey;
    if (!plan || !plan->contains(key)) return nullptr;
    Value& list = (*plan)[key];
    return list.is_array() ? &list : nullptr;
}

void TransferDetailViewController::addRingButtonPressed() {
    Analytics::event("点击添加闹铃", kViewLabel);
    if (!picker_) return;
    // Reloaded on each showing, since the current page and its checks may have changed.
    picker_->listTableView()->reloadData();
    picker_->showInView(view().get());
}

void TransferDetailViewController::tableViewPickerCancel(CustomTableViewPicker&) {}

double TransferDetailViewController::tableViewPickerHeightForRow(CustomTableViewPicker&, IndexPath) {
    return kPickerRowHeight;
}

int TransferDetailViewController::tableViewPickerNumberOfRowsInSection(CustomTableViewPicker&, int) {
    const Value* list = candidates();
    if (!list) return 0;
    // Online every stop is a row; offline only candidates holding both lat and lng count.
    if (!offline()) return int(list->size());
    return int(std::count_if(list->begin(), list->end(), [](const Value& c) { return hasBoth(c, "lat", "lng"); }));
}

std::shared_ptr<TableViewCell> TransferDetailViewController::tableViewPickerCellForRow(CustomTableViewPicker& picker,
                                                                                       IndexPath ip) {
    auto cell = picker.listTableView()->dequeueReusableCell(kPickerCellIdentifier);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kPickerCellIdentifier);
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    }
    const Value* list = candidates();
    // A row beyond the list reads the shared null value, so it shows unchecked.
    const Value& candidate = list ? element(*list, std::size_t(ip.row)) : noValue();
    cell->setAccessoryType(boolValue(member(candidate, PlanPageBuilder::kCheckedKey))
                               ? TableViewCellAccessory::Checkmark
                               : TableViewCellAccessory::None);
    std::string name;
    if (list && !offline()) {
        name = stringValue(member(candidate, "zhan"));
    } else if (list) {
        for (std::size_t i = std::size_t(ip.row); i < list->size(); ++i) {
            if (!hasBoth((*list)[i], "lat", "lng")) continue;
            name = stringValue(member((*list)[i], "stationName"));
            break;
        }
    }
    cell->textLabel()->setText(name);
    return cell;
}

void TransferDetailViewController::tableViewPickerDidSelectRow(CustomTableViewPicker& picker, IndexPath ip) {
    Value* list = candidates();
    // Rows outside the list and non-object candidates are ignored; the toggle is written into the
    // plan, so checks stay between showings of the picker.
    if (!list || ip.row < 0 || std::size_t(ip.row) >= list->size()) return;
    Value& candidate = (*list)[std::size_t(ip.row)];
    if (!candidate.is_object()) return;
    candidate[PlanPageBuilder::kCheckedKey] = !boolValue(member(candidate, PlanPageBuilder::kCheckedKey));
    picker.listTableView()->reloadRows({ip}, TableViewRowAnimation::None);
}

void TransferDetailViewController::tableViewPickerOK(CustomTableViewPicker&) {
    const Value* list = candidates();
    if (!list) return;
    const bool isOffline = offline();
    AppDelegate* app = AppDelegate::shared();
    std::vector<std::string> added, failed, withoutPoint;
    for (const Value& candidate : *list) {
        if (!boolValue(member(candidate, PlanPageBuilder::kCheckedKey))) continue;
        double latitude = 0, longitude = 0;
        std::string name;
        if (isOffline) {
            name = stringValue(member(candidate, "stationName"));
            if (hasBoth(candidate, "lat", "lng")) {
                latitude = doubleValue(member(candidate, "lat"));
                longitude = doubleValue(member(candidate, "lng"));
                // A coordinate that is not finite or is out of range becomes 0, 0.
                if (!validCoordinate(latitude, longitude)) latitude = longitude = 0;
            }
        } else {
            name = stringValue(member(candidate, "zhan"));
            // Online coordinates are scaled by 100000, as in openLink.
            latitude = doubleValue(member(candidate, "y")) / 100000.0;
            longitude = doubleValue(member(candidate, "x")) / 100000.0;
        }
        // Zero, negative or NaN in either coordinate puts the stop in the no-position list instead
        // of making an alarm.
        if (!(latitude > 0) || !(longitude > 0)) {
            withoutPoint.push_back(name);
            continue;
        }
        const bool stored = BusRing::addRezEziRingWithBusRing(BusRing::initWithBusRingWithStationName(
            name, float(longitude), float(latitude), true, kAlarmSoundType, kAlarmDistance));
        (stored ? added : failed).push_back(name);
    }
    // The app's alarm list is refreshed once, only when something was added.
    if (!added.empty() && app) app->refreshBusRingList();
    std::vector<std::string> parts;
    if (!added.empty()) parts.push_back(join(added, ",") + BusRing::kAddSucceeded);
    if (!failed.empty()) parts.push_back(join(failed, ",") + BusRing::kAddFailed);
    if (!withoutPoint.empty()) parts.push_back(join(withoutPoint, ",") + "暂时没有坐标点");
    // Each non-empty group becomes one part; e.g. two added and one without position give two
    // parts joined into one message.
    const std::string message = join(parts, "，");
    // The last argument is true only when no alarm failed.
    if (!message.empty() && app) app->showTipHUDWithText(message, std::nullopt, kTipSeconds, failed.empty());
}

// ---- banner -----------------------------------------------------------------------------------------------

void TransferDetailViewController::showBannerAd() {
    AppDelegate* app = AppDelegate::shared();
    if (app && app->isAdClosed()) return;
    const double vh = view()->bounds().height();
    // The banner sits at the bottom, keeps there on resize, and stays hidden until an ad arrives.
    banner_ = std::make_shared<AdBannerView>(
        Rect{0, vh - AdBannerView::kHeight, AdBannerView::kWidth, AdBannerView::kHeight});
    banner_->setAutoresizingMask(Autoresize::FlexibleTopMargin);
    banner_->setAdUnitID(kAdUnitId);
    banner_->setRootViewController(this);
    banner_->setDelegate(this);
    banner_->setHidden(true);
    view()->addSubview(banner_);
    // The 21-point close button sits 29 points above the banner's top.
    btnCloseAd_ = Button::withType(ButtonType::Custom, Rect{299, vh - AdBannerView::kHeight - 29, 21, 21});
    // It stays 29 points above the banner when the view resizes.
    btnCloseAd_->setAutoresizingMask(Autoresize::FlexibleTopMargin);
    btnCloseAd_->setImage(ImageRef::named("btn_closead_n.png"));
    btnCloseAd_->setHidden(true);
    btnCloseAd_->addTarget([this] { closeAdButtonPressed(); }, ControlEvent::TouchUpInside);
    view()->addSubview(btnCloseAd_);
    if (!app || !app->isAdClosed()) banner_->loadRequest();
}

void TransferDetailViewController::adViewDidReceiveAd(AdBannerView&) {
    AppDelegate* app = AppDelegate::shared();
    if ((app && app->isAdClosed()) || !banner_) return;
    banner_->setHidden(false);
    btnCloseAd_->setHidden(false);
    // Pages shrink to end at the banner's top: a banner at y 430 under a pager at 0 gives 430.
    setPageHeights(banner_->frame().minY() - cycleScrollView_->frame().minY());
}

void TransferDetailViewController::setPageHeights(double height) {
    if (!cycleScrollView_) return;
    // Never taller than the pager; views are found per page, so a page without a view is skipped.
    height = std::min(height, cycleScrollView_->bounds().height());
    for (int page = 0; page < cycleScrollView_->numberOfCount(); ++page) {
        ViewPtr v = cycleScrollView_->getBaseViewWithIndex(page);
        if (!v) continue;
        Rect f = v->frame();
        f.size.height = height;
        v->setFrame(f);
    }
}

void TransferDetailViewController::closeAdButtonPressed() {
    Analytics::event("换乘结果详情关闭广告", "换乘结果详情关闭广告");
    auto alert = AlertView::make("", kCloseAdMessage, this, std::string("稍后再说"), {"马上使用"});
    alert->setTag(kCloseAdAlertTag);
    // Held weakly so the destructor can clear the alert's delegate while it is still shown.
    closeAlert_ = alert;
    alert->show();
}

void TransferDetailViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    if (alert.tag() != kCloseAdAlertTag) return;
    // Only the close-ad alert is handled here; index 1 also opens the settings screen.
    if (index == 1) {
        auto settings = CustomNavigationController::create(std::make_shared<SettingViewController>(),
                                                           kNavigationBarMenu, kAppTypeGeneral);
        presentViewController(settings, true);
    }
    // Either button hides the banner and marks the ad closed in the app.
    hideBanner();
    if (AppDelegate* app = AppDelegate::shared()) app->setIsAdClosed(true);
    // The pages fill the pager again.
    if (cycleScrollView_) setPageHeights(cycleScrollView_->bounds().height());
}

void TransferDetailViewController::hideBanner() {
    if (banner_) banner_->setHidden(true);
    if (btnCloseAd_) btnCloseAd_->setHidden(true);
}

}  // namespace kest
