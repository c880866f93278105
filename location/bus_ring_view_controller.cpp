/*
 * Runs the arrival-alarm list and, in the instance the application object holds as
 * busRingController, the monitor that rings alarms. Each refresh loads the archive's current-city
 * alarms into listData_. Each tick of the main-loop timer, or in the background of the worker
 * loop's timer, asks the map for a position, and the answer comes back through
 * mapControlDidUpdateUserCoordinate. There calcDistances rings reached alarms and stores them
 * switched off, then the refresh reloads the rows and posts busRingListRefreshed so that other
 * list instances reload too. Switches, deletes and shares act on rows built in cellForRow, which
 * measures each distance again from the map's cached location. A background period pairs a
 * background task with a worker thread, and endBackgroundLoop joins that thread before a new
 * period or teardown.
 */
#include "location/bus_ring_view_controller.h"

#include "location/bus_ring_setting_view_controller.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/services/audio_player.h"
#include "platform/services/background_tasks.h"
#include "platform/services/local_notifications.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/switch_control.h"
#include "platform/ui/table_view_cell.h"
#include "shell/app_delegate.h"
#include "shell/custom_action_sheet.h"
#include "shell/registry.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace kest {

namespace {

// Assumes the weak pointer came from weak_from_this of a BusRingViewController, as every caller
// here passes; an expired pointer gives null, which each callback checks.
std::shared_ptr<BusRingViewController> lockSelf(const std::weak_ptr<ViewController>& weak) {
    return std::static_pointer_cast<BusRingViewController>(weak.lock());
}

// printf-style formatting into a 512-byte buffer; snprintf cuts a longer result to 511 bytes and
// keeps it terminated.
std::string format(const char* pattern, auto... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

// The clock's wall time as local "yyyy-MM-dd HH:mm:ss".
std::string localTimeText() {
    // The time comes from the main loop's clock, so the printed time follows whatever clock that
    // loop is given.
    const std::time_t now = std::time_t(RunLoop::main().clock()->wallTime());
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

// The same value on all three channels, e.g. grey255(51) is rgb 51, 51, 51.
Color grey255(int v) { return Color::rgb255(v, v, v); }

// Posted by the monitor whenever it has reloaded the alarms (a position
// measured, an alarm rung, the archive changed): the other lists follow.
constexpr const char* kAlarmsRefreshed = "busRingListRefreshed";

}  // namespace

BusRingViewController::BusRingViewController() {
    setTitle(kTitle);
    // This screen deletes rows. The call lives in this object, so it never outlives it.
    commitEditingStyle = [this](TableView& tv, TableViewCellEditingStyle style, IndexPath ip) {
        deleteAlarm(tv, style, ip);
    };
}

// endBackgroundLoop joins the worker thread here; a std::thread member still joinable when
// destroyed would call std::terminate.
BusRingViewController::~BusRingViewController() {
    if (normalTimer_) normalTimer_->invalidate();
    endBackgroundLoop();
    if (backgroundTask_ != BackgroundTasks::kInvalid) BackgroundTasks::shared().end(backgroundTask_);
    if (listTableView_) {
        listTableView_->setDataSource(nullptr);
        listTableView_->setDelegate(nullptr);
    }
    // The map control is shared: the longTime delegate is released only when it points here, so a
    // monitor elsewhere keeps it.
    MapControl& map = MapControl::sharedMap();
    if (map.longTimeDelegate() == this) map.unbindLongTimeDelegate();
    map.removeFromView();
}

std::shared_ptr<BusRingViewController> BusRingViewController::self() {
    return std::static_pointer_cast<BusRingViewController>(shared_from_this());
}

// False when there is no application object; the monitor is the one instance whose address matches
// busRingController.
bool BusRingViewController::isMonitor() const {
    AppDelegate* app = AppDelegate::shared();
    return app && app->busRingController().get() == this;
}

bool BusRingViewController::isMonitoring() const { return normalTimer_ && normalTimer_->isValid(); }

bool BusRingViewController::isMonitoringInBackground() const { return backgroundTimer_ && backgroundTimer_->isValid(); }

// ---- monitor ------------------------------------------------------------------------------------

void BusRingViewController::showStoredAlarms() {
    // Every distance starts at -1, which distanceText shows as waiting; cellForRow writes measured
    // values in as rows are drawn.
    listData_ = BusRing::getAllCurrentCityBusRings();
    distanceData_.assign(listData_.size(), -1);
}

void BusRingViewController::refreshBusRingList() {
    showStoredAlarms();
    // A listing instance does not post itself: it calls the monitor, whose own refresh posts, and
    // the monitor.get() != this check keeps the call from looping.
    if (!isMonitor()) {
        reloadList();
        if (AppDelegate* app = AppDelegate::shared())
            if (const auto& monitor = app->busRingController(); monitor && monitor.get() != this)
                monitor->refreshBusRingList();
        return;
    }
    // A fired alarm is forgotten once it is stored switched off (or gone).
    std::erase_if(fired_, [this](const FiredKey& key) {
        return std::none_of(listData_.begin(), listData_.end(), [&](const BusRing& r) {
            return r.isOn() && r.cityPinyin() == key.first && r.stationName() == key.second;
        });
    });
    // Armed means at least one stored current-city alarm is on: three alarms all off stop the
    // timer, one on starts it unless it already runs.
    const bool armed = std::any_of(listData_.begin(), listData_.end(), [](const BusRing& r) { return r.isOn(); });
    MapControl& map = MapControl::sharedMap();
    if (!armed) {
        // Only a bound monitor lets go of the map: another screen's map stays.
        if (map.longTimeDelegate() == this) map.unbindLongTimeDelegate();
        if (normalTimer_) normalTimer_->invalidate();
        normalTimer_.reset();
    } else if (!normalTimer_) {
        map.bindLongTimeDelegate(this);
        std::weak_ptr<ViewController> weak = weak_from_this();
        // The timer holds only a weak pointer, so a tick after this object is gone does nothing;
        // it repeats every kMonitorInterval seconds.
        normalTimer_ = RunLoop::main().addTimer(kMonitorInterval, true, [weak](Timer&) {
            if (auto s = lockSelf(weak)) s->timerOnFire();
        });
        // Asks for a position at once instead of waiting out the first interval.
        timerOnFire();
    }
    reloadList();
    // Posted with this as sender; the observer set in viewDidLoad skips its own sender and the
    // monitor, so only other lists reload.
    NotificationCenter::defaultCenter().postFrom(this, kAlarmsRefreshed);
}

// The position comes back through mapControlDidUpdateUserCoordinate, not as a return value.
void BusRingViewController::timerOnFire() { MapControl::sharedMap().WhereAmI(nullptr); }

void BusRingViewController::mapControlDidUpdateUserCoordinate(MapControl& map, Coordinate coordinate) {
    userCoordinate_ = coordinate;
    // Measuring comes first: calcDistances stores rung alarms switched off, and the refresh then
    // reloads the archive, so the rows and the armed check already see those writes.
    calcDistances();
    refreshBusRingList();
    // Positioning stops until the next tick asks again.
    if (const auto& view = map.mapView()) view->setShowsUserLocation(false);
}

// Works on listData_ from the last refresh, index by index with distanceData_; the loop bound
// covers both sizes.
void BusRingViewController::calcDistances() {
    AppDelegate* app = AppDelegate::shared();
    for (std::size_t i = 0; i < listData_.size() && i < distanceData_.size(); ++i) {
        BusRing& alarm = listData_[i];
        // No application object, an alarm switched off, or a zero latitude or longitude counts as
        // no position: the distance stays -1 and nothing rings.
        if (!app || !alarm.isOn() || userCoordinate_.latitude == 0 || userCoordinate_.longitude == 0) {
            distanceData_[i] = -1;
            continue;
        }
        const int d = app->measureDistanceFrom(userCoordinate_, Coordinate{alarm.latitude(), alarm.longitude()});
        distanceData_[i] = d;
        // Rings only at or inside the alarm's distance: with 800 m set, 650 m rings and 900 m
        // stays armed.
        if (d > alarm.distance()) continue;
        const FiredKey key{alarm.cityPinyin(), alarm.stationName()};
        if (fired_.count(key)) continue;  // rang already; its switch-off did not reach the archive
        // Ring, remember, then switch off locally and in the archive; if the write fails the
        // fired_ entry keeps it silent until a refresh sees it off or the user switches it on
        // again.
        ring(alarm, d);
        fired_.insert(key);
        alarm.setIsOn(false);
        BusRing::updateBusRingWithBusRing(alarm);
    }
}

// The first ring whose ringType matches gives resource path sounds/<ringName>.wav; no match gives
// nullopt.
std::optional<std::filesystem::path> BusRingViewController::soundFile(int soundType) {
    for (const RingSound& sound : BusRing::getAllRingSound()) {
        if (sound.ringType == soundType) return Paths::resource("sounds/" + sound.ringName + "." + kSoundType);
    }
    return std::nullopt;
}

void BusRingViewController::ring(const BusRing& alarm, int metres) {
    // In the background only a local notification is shown, dated now on the main loop's clock; no
    // sound plays and no alert is made.
    if (backgroundMode_) {
        LocalNotification note;
        note.fireDate = RunLoop::main().clock()->wallTime();
        note.alertBody = format("距离%d米即将到达“%s”\n", metres, alarm.stationName().c_str());
        note.alertAction = kAlertButton;
        LocalNotifications::shared().presentNow(note);
        return;
    }
    // A sound still playing from an earlier ring stops first, so only the latest alarm's sound
    // plays.
    if (audioPlayer_ && audioPlayer_->isPlaying()) audioPlayer_->stop();
    audioPlayer_.reset();
    // A ring type outside the table plays nothing; the alert shows all the same.
    if (const std::optional<std::filesystem::path> file = soundFile(alarm.soundType())) {
        audioPlayer_ = std::make_unique<AudioPlayer>(*file);
        if (!audioPlayer_->play()) Log::error("arrival alarm: the sound %s cannot be played", file->c_str());
    } else {
        Log::info("arrival alarm: no sound for ring type %d", alarm.soundType());
    }
    auto alert = AlertView::make(
        "", format("距离%d米即将到达“%s”\n时间：%s", metres, alarm.stationName().c_str(), localTimeText().c_str()),
        this, std::string(kAlertButton));
    // The tag lets alertViewClickedButtonAtIndex tell this alert from any other alert this object
    // is delegate of.
    alert->setTag(kRingAlertTag);
    alert->show();
}

void BusRingViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    // Only the cancel button of a ring alert silences the sound and refreshes; any other alert or
    // button does nothing here.
    if (alert.tag() != kRingAlertTag || index != alert.cancelButtonIndex()) return;
    if (audioPlayer_ && audioPlayer_->isPlaying()) audioPlayer_->stop();
    audioPlayer_.reset();
    // The rows show what the archive holds now: the rung alarm switched off.
    refreshBusRingList();
}

void BusRingViewController::forgetFiredAlarm(const BusRing& ring) {
    fired_.erase(FiredKey{ring.cityPinyin(), ring.stationName()});
}

// Starts one background period: a background task, then a fresh worker loop and thread with their
// own repeating timer.
void BusRingViewController::startBackgroundTimer() {
    if (!isMonitoring()) return;  // no armed alarm: no background work
    backgroundMode_ = true;
    // A task of an earlier period that never ended goes first.
    if (backgroundTask_ != BackgroundTasks::kInvalid) BackgroundTasks::shared().end(backgroundTask_);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // When the system expires the task, the end runs on the main queue and only while a task is
    // still recorded, so it is not ended twice.
    const int task = BackgroundTasks::shared().begin([weak] {
        MainQueue::async([weak] {
            auto s = lockSelf(weak);
            if (!s || s->backgroundTask_ == BackgroundTasks::kInvalid) return;
            BackgroundTasks::shared().end(s->backgroundTask_);
            s->backgroundTask_ = BackgroundTasks::kInvalid;
        });
    });
    // The worker keeps this id as task; a later period records another id, so an old worker's end
    // leaves the new task alone.
    backgroundTask_ = task;

    // A timer of an earlier period still running goes first.
    endBackgroundLoop();

    // The worker keeps time on the main loop's clock; each tick asks on the main thread.
    backgroundLoop_ = std::make_shared<RunLoop>();
    // Sharing the main loop's clock puts the worker's ticks on the same time source as the
    // foreground timer.
    backgroundLoop_->setClock(RunLoop::main().clock());
    backgroundTimer_ = backgroundLoop_->addTimer(kMonitorInterval, true, [weak](Timer&) {
        MainQueue::async([weak] {
            if (auto s = lockSelf(weak)) s->timerOnFire();
        });
    });
    // The thread holds its own share of the loop, so the loop lives until run() returns even after
    // backgroundLoop_ is reset.
    backgroundThread_ = std::thread([loop = backgroundLoop_, weak, task] {
        loop->run();
        // The loop has ended: so does this period's background task.
        MainQueue::async([weak, task] {
            auto s = lockSelf(weak);
            if (!s || s->backgroundTask_ != task) return;
            BackgroundTasks::shared().end(task);
            s->backgroundTask_ = BackgroundTasks::kInvalid;
        });
    });
}

// Does nothing unless a background period is running; the task is ended by the worker's exit, not
// here.
void BusRingViewController::stopBackgroundTimer() {
    if (!backgroundMode_) return;
    backgroundMode_ = false;
    endBackgroundLoop();
}

void BusRingViewController::endBackgroundLoop() {
    if (backgroundLoop_) {
        // The stop runs on the worker's own loop; the loop's end ends the task.
        backgroundLoop_->post([timer = backgroundTimer_, loop = backgroundLoop_.get()] {
            if (timer) timer->invalidate();
            loop->stop();
        });
    }
    if (backgroundTimer_) backgroundTimer_->invalidate();  // seen at once on this thread too
    backgroundTimer_.reset();
    // Blocks the main thread until the worker's loop has ended; the worker's last post to the main
    // queue is asynchronous, so it does not wait on this thread.
    if (backgroundThread_.joinable()) backgroundThread_.join();
    backgroundLoop_.reset();
}

// ---- list ---------------------------------------------------------------------------------------

void BusRingViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    setTitle(kTitle);
    View& root = *view();
    root.setBackgroundColor(Color::white());
    // The table takes all but the bottom 130 points, and the add button sits 116 points above the
    // bottom.
    const double W = root.bounds().width();
    const double H = root.bounds().height();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // A list that does not monitor shows what the monitor measured and stored.
    alarmsObserver_ = ScopedObserver(
        NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver(kAlarmsRefreshed, [weak](const Notification& note) {
            auto s = lockSelf(weak);
            // A listing instance reloads from the archive, so its rows show the switch-offs the
            // monitor stored.
            if (!s || note.sender == s.get() || s->isMonitor()) return;
            s->showStoredAlarms();
            s->reloadList();
        }));

    editButton_ = Button::withType(ButtonType::Custom, Rect{0, 0, 48, 43});
    setEditButtonTitle(kEditTitle);
    editButton_->setTitleColor(Color::white(), ControlState::Normal);
    editButton_->setTitleColor(Color::white(), ControlState::Highlighted);
    editButton_->setFont(Font::systemFont(15));
    editButton_->setBackgroundImage(ImageRef::named("btn_text.png"), ControlState::Normal);
    editButton_->setBackgroundImage(ImageRef::named("btn_text_on.png"), ControlState::Highlighted);
    editButton_->addTarget(
        [weak] {
            if (auto s = lockSelf(weak)) s->editButtonPressed();
        },
        ControlEvent::TouchUpInside);
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(editButton_));

    listTableView_ = std::make_shared<TableView>(Rect{0, 0, W, H - 130}, TableViewStyle::Plain);
    listTableView_->setBackgroundView(nullptr);
    listTableView_->setDataSource(this);
    listTableView_->setDelegate(this);
    root.addSubview(listTableView_);

    // Centred horizontally: with W = 320, x = (320 - 290) / 2 = 15.
    addButton_ = Button::withType(ButtonType::Custom, Rect{(W - 290) / 2, H - 116, 290, 42});
    addButton_->setTag(kAddButtonTag);
    addButton_->setTitle(kAddTitle, ControlState::Normal);
    addButton_->setTitle(kAddTitle, ControlState::Highlighted);
    addButton_->setFont(Font::boldSystemFont(15));
    addButton_->setBackgroundImage(ImageRef::named("btn_green.png").stretchable(3, 0), ControlState::Normal);
    addButton_->setBackgroundImage(ImageRef::named("btn_green_on.png").stretchable(3, 0), ControlState::Highlighted);
    addButton_->addTarget(
        [weak] {
            if (auto s = lockSelf(weak)) s->addButtonPressed();
        },
        ControlEvent::TouchUpInside);
    root.addSubview(addButton_);
}

void BusRingViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    editButton_->setHidden(false);
    refreshBusRingList();
    View& root = *view();
    // The empty-state image and label are built once, on the first appearance, and found by tag
    // afterwards.
    if (!root.viewWithTag(kEmptyImageTag)) {
        const double W = root.bounds().width();
        const double H = root.bounds().height();
        // With H = 480 the image top is (480 - 44 - 83) / 2 - 45 = 131.5.
        auto image = makeView<ImageView>(Rect{(W - 96) / 2, (H - 44 - 83) / 2 - 45, 96, 83});
        image->setImage(ImageRef::named("im_no_data.png"));
        image->setTag(kEmptyImageTag);
        root.addSubview(image);
        auto label = makeView<Label>(Rect{0, image->frame().maxY() + 5, W, 38});
        label->setTag(kEmptyLabelTag);
        label->setText(kEmptyText);
        label->setTextAlignment(TextAlignment::Center);
        label->setFont(Font::boldSystemFont(17));
        label->setTextColor(Color::grey(0.6));
        label->setBackgroundColor(Color::clear());
        root.addSubview(label);
    }
    // An empty list leaves editing mode, so the button does not read kDoneTitle with no rows.
    if (listData_.empty()) {
        listTableView_->setEditing(false, true);
        setEditButtonTitle(kEditTitle);
    }
    showEmptyState(listData_.empty());
}

void BusRingViewController::viewWillDisappear(bool animated) {
    CustomViewController::viewWillDisappear(animated);
    if (editButton_) editButton_->setHidden(true);
}

void BusRingViewController::showEmptyState(bool empty) {
    View& root = *view();
    listTableView_->setHidden(empty);
    editButton_->setHidden(empty);
    if (View* image = root.viewWithTag(kEmptyImageTag)) image->setHidden(!empty);
    if (View* label = root.viewWithTag(kEmptyLabelTag)) label->setHidden(!empty);
}

void BusRingViewController::reloadList() {
    if (listTableView_) listTableView_->reloadData();
}

void BusRingViewController::setEditButtonTitle(const char* title) {
    editButton_->setTitle(title, ControlState::Normal);
    editButton_->setTitle(title, ControlState::Highlighted);
}

// A fresh setting screen with isRezEziRing set and no alarm given; without a navigation controller
// nothing is shown.
void BusRingViewController::addButtonPressed() {
    auto setting = std::make_shared<BusRingSettingViewController>();
    setting->setTitle(kAddTitle);
    setting->setIsRezEziRing(true);
    if (NavigationController* nav = navigationController()) nav->pushViewController(setting, true);
}

void BusRingViewController::editButtonPressed() {
    // Reloads after toggling so that cellForRow hides or shows each row's distance and switch.
    const bool editing = !listTableView_->isEditing();
    listTableView_->setEditing(editing, true);
    setEditButtonTitle(editing ? kDoneTitle : kEditTitle);
    listTableView_->reloadData();
}

// Works on a copy: listData_ changes only through the refresh that follows the archive write.
void BusRingViewController::BusRingSwitch(int row, bool on) {
    if (row < 0 || std::size_t(row) >= listData_.size()) return;
    BusRing alarm = listData_[std::size_t(row)];
    alarm.setIsOn(on);
    // Switching on clears the monitor's fired_ entry before the write, so an alarm that rang may
    // ring again; the monitor may be another instance.
    if (on) {
        AppDelegate* app = AppDelegate::shared();
        if (app && app->busRingController()) app->busRingController()->forgetFiredAlarm(alarm);
    }
    BusRing::updateBusRingWithBusRing(alarm);
    // The refresh reaches the monitor whichever instance this is, so the switch can start or stop
    // watching.
    refreshBusRingList();
}

// Below zero means unmeasured; up to 1000 m shows metres, beyond shows kilometres with one
// decimal: 1000 gives 距离:1000米, 1500 gives 距离:1.5公里.
std::string BusRingViewController::distanceText(int metres) {
    if (metres < 0) return kWaitingText;
    if (metres <= 1000) return format("距离:%d米", metres);
    return format("距离:%.1f公里", double(metres) / 1000.0);
}

std::string BusRingViewController::shareContent(const BusRing& ring, int metres) {
    if (metres < 0)
        return format("我正在使用@Kest公交 到站提醒追踪%s站，可以提醒你到站下车，挺好用的。",
                      ring.stationName().c_str());
    // Past 1000 m integer division gives whole kilometres: 2600 m reads 2公里, while 800 m reads
    // 800米.
    const bool near = metres <= 1000;
    return format("我正在使用@Kest公交 到站提醒，可以提醒你到站下车，挺好用的。现在距离“%s”还有%d%s",
                  ring.stationName().c_str(), near ? metres : metres / 1000, near ? "米" : "公里");
}

void BusRingViewController::shareButtonPressed(int row) {
    if (row < 0 || std::size_t(row) >= listData_.size()) return;
    // A row without a stored distance shares the text without one.
    const int metres = std::size_t(row) < distanceData_.size() ? distanceData_[std::size_t(row)] : -1;
    shareSheet_ = CustomActionSheet::initWithParentViewController(shared_from_this());
    shareSheet_->setShareContent(shareContent(listData_[std::size_t(row)], metres));
    shareSheet_->setShareTitle(Registry::shareTitle());
    shareSheet_->setShareUrl(Registry::onlineConfig(OnlineConfigKey::kShareUrl, Registry::defaultShareUrl()));
    shareSheet_->showInView(view().get());
}

// Cells are reused, so a control's row is found at tap time by walking up to the first enclosing
// cell and asking the table; a cell the table does not place gives nullopt.
std::optional<int> BusRingViewController::rowOfControl(const View* control) const {
    for (const View* v = control; v; v = v->superview()) {
        if (const auto* cell = dynamic_cast<const TableViewCell*>(v)) {
            const std::optional<IndexPath> ip = listTableView_->indexPathForCell(cell);
            if (ip) return ip->row;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

int BusRingViewController::numberOfRows(TableView& /*tv*/, int /*section*/) { return int(listData_.size()); }

std::optional<double> BusRingViewController::heightForRow(TableView& /*tv*/, IndexPath /*ip*/) { return kRowHeight; }

std::shared_ptr<TableViewCell> BusRingViewController::cellForRow(TableView& tv, IndexPath ip) {
    const double W = view()->bounds().width();
    std::shared_ptr<TableViewCell> cell = tv.dequeueReusableCell(kCellIdentifier);
    // Subviews are made only for a new cell; a reused cell already has them, which the tag lookups
    // below rely on.
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        cell->textLabel()->setBackgroundColor(Color::clear());
        auto station = makeView<Label>(Rect{20, 15, W - 158, 30});
        station->setTag(kStationLabelTag);
        station->setFont(Font::boldSystemFont(18));
        station->setTextColor(grey255(51));
        station->setBackgroundColor(Color::clear());
        // The name and the share button move aside for the delete badge in edit mode.
        cell->contentView()->addSubview(station);
        auto distance = makeView<Label>(Rect{W - 138, 15, 130, 30});
        distance->setTag(kDistanceLabelTag);
        distance->setFont(Font::systemFont(15));
        distance->setTextColor(Color::rgba(0, 0.4, 0.8));
        distance->setBackgroundColor(Color::clear());
        // The distance label and the switch go on the cell itself, not its content view, unlike
        // the name and share button.
        cell->addSubview(distance);
        std::weak_ptr<ViewController> weak = weak_from_this();
        auto share = Button::withType(ButtonType::Custom, Rect{20, 52, 51, 27});
        share->setTag(kShareButtonTag);
        share->setImage(ImageRef::named("btn_alarm_share.png"), ControlState::Normal);
        share->setImage(ImageRef::named("btn_alarm_share_on.png"), ControlState::Highlighted);
        share->addTarget(
            [weak](Control* sender) {
                auto s = lockSelf(weak);
                if (!s) return;
                if (std::optional<int> row = s->rowOfControl(sender)) s->shareButtonPressed(*row);
            },
            ControlEvent::TouchUpInside);
        cell->contentView()->addSubview(share);
        auto toggle = makeView<Switch>(Rect{W - 138, 52, 130, 30});
        toggle->setTag(kSwitchTag);
        toggle->addTarget(
            [weak](Control* sender) {
                auto s = lockSelf(weak);
                if (!s) return;
                if (std::optional<int> row = s->rowOfControl(sender))
                    s->BusRingSwitch(*row, static_cast<Switch*>(sender)->isOn());
            },
            ControlEvent::ValueChanged);
        cell->addSubview(toggle);
    }
    const std::size_t r = std::size_t(ip.row);
    if (r >= listData_.size()) return cell;
    const BusRing& alarm = listData_[r];
    cell->viewWithTagAs<Label>(kStationLabelTag)->setText(alarm.stationName());
    auto* toggle = cell->viewWithTagAs<Switch>(kSwitchTag);
    toggle->setOn(alarm.isOn());

    int metres = -1;
    // The distance is measured again from the map's cached location and written back, so sharing
    // uses the number the row shows; no cached location gives -1.
    const std::optional<UserLocation> here = MapControl::sharedMap().cacheUserLocation();
    AppDelegate* app = AppDelegate::shared();
    if (here && app)
        metres = app->measureDistanceFrom(here->coordinate, Coordinate{alarm.latitude(), alarm.longitude()});
    if (r < distanceData_.size()) distanceData_[r] = metres;
    auto* distance = cell->viewWithTagAs<Label>(kDistanceLabelTag);
    distance->setText(distanceText(metres));

    const bool editing = tv.isEditing();
    distance->setHidden(editing);
    toggle->setHidden(editing);
    return cell;
}

// Only the delete style acts; the archive entry goes first, then both lists lose the same index,
// so rows and distances stay aligned.
void BusRingViewController::deleteAlarm(TableView& tv, TableViewCellEditingStyle style, IndexPath ip) {
    if (style != TableViewCellEditingStyle::Delete) return;
    const std::size_t r = std::size_t(ip.row);
    if (r >= listData_.size()) return;
    BusRing::deleteBusRingWithBusRing(listData_[r]);
    listData_.erase(listData_.begin() + std::ptrdiff_t(r));
    if (r < distanceData_.size()) distanceData_.erase(distanceData_.begin() + std::ptrdiff_t(r));
    tv.reloadData();
    // Deleting the last row leaves editing mode and shows the empty state.
    if (!listData_.empty()) return;
    tv.setEditing(false, true);
    setEditButtonTitle(kEditTitle);
    showEmptyState(true);
}

void BusRingViewController::didSelectRow(TableView& tv, IndexPath ip) {
    const std::size_t r = std::size_t(ip.row);
    if (r < listData_.size()) {
        auto setting = std::make_shared<BusRingSettingViewController>();
        setting->setTitle(kEditAlarmTitle);
        // The setting screen gets a copy of the alarm and keeps isRezEziRing at its default false,
        // unlike addButtonPressed.
        setting->setCurrentBusRing(listData_[r]);
        if (NavigationController* nav = navigationController()) nav->pushViewController(setting, true);
    }
    // The row is deselected even when its index lies past the list.
    tv.deselectRow(ip, true);
}

}  // namespace kest
