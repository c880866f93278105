/*
 * Lets the user create an arrival alarm or change an existing one. A working alarm, rezEziRing_,
 * collects the station, coordinates, distance, on/off state and ring sound, and the right bar
 * button stores it. When isRezEziRing_ is false, the screen edits currentBusRing_: viewDidLoad
 * copies in its distance, ring and switch, and its station and coordinates fill gaps when the
 * alarm is saved. The station comes from a pushed picker. Distance and ring come from a
 * PopupOptions sheet, whose tag lets popupOptionsOK route the chosen index to applyDistance or
 * applyRing; each updates both the working alarm and the visible row.
 */
#include "location/bus_ring_setting_view_controller.h"

#include "location/bus_ring_view_controller.h"
#include "platform/foundation/log.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/image_view.h"
#include "platform/ui/table_view_cell.h"
#include "shell/app_delegate.h"
#include "shell/app_screens.h"

#include <algorithm>

namespace kest {

namespace {

// Yields null once the screen is gone. The button, switch and picker callbacks hold only a weak
// reference, so they never keep the screen alive.
std::shared_ptr<BusRingSettingViewController> lockSelf(const std::weak_ptr<ViewController>& weak) {
    return std::static_pointer_cast<BusRingSettingViewController>(weak.lock());
}

// The row titles of section 1.
constexpr const char* kRowTitles[] = {"距离", "启动", "铃声"};
// Row indexes within section 1; they also index kRowTitles.
constexpr int kDistanceRow = 0;
constexpr int kSwitchRow = 1;
constexpr int kRingRow = 2;

// For example, 800 gives "800" followed by kMetres, the same text on the distance row and in its
// sheet.
std::string metresText(int metres) { return std::to_string(metres) + BusRingSettingViewController::kMetres; }

// A grey with all three channels at one 0–255 value; for example, 240 gives rgb(240, 240, 240).
Color grey255(int v) { return Color::rgb255(v, v, v); }

}  // namespace

// Built once. The order matters: sheet option i and distanceSelectedIndex_ both refer to entry i,
// so index 2 means 1000 metres.
const std::vector<int>& BusRingSettingViewController::distances() {
    static const std::vector<int> options = {500, 800, 1000, 1500};
    return options;
}

// The sound list is read once here, so ringSelectedIndex_ and sheet indexes keep pointing at the
// same entries for the life of the screen.
BusRingSettingViewController::BusRingSettingViewController() : rings_(BusRing::getAllRingSound()) {}

// The table was given this object as data source and delegate, so both are cleared here in case
// the table or sheet outlives the screen and calls back.
BusRingSettingViewController::~BusRingSettingViewController() {
    if (listTableView_) {
        listTableView_->setDataSource(nullptr);
        listTableView_->setDelegate(nullptr);
    }
    if (sheet_) sheet_->setOptionsDelegate(nullptr);
}

void BusRingSettingViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    setTitle(kTitle);
    View& root = *view();
    const double W = root.bounds().width();
    const double H = root.bounds().height();

    // The working alarm takes what the rows show, before any row is drawn.
    if (!isRezEziRing_ && currentBusRing_) {
        // When the stored distance is not one of the options (say 700), the index keeps its
        // default and the alarm takes that option's distance in applyDistance below. The ring is
        // matched the same way by sound type.
        const auto& options = distances();
        const auto d = std::find(options.begin(), options.end(), currentBusRing_->distance());
        if (d != options.end()) distanceSelectedIndex_ = int(d - options.begin());
        const auto r = std::find_if(rings_.begin(), rings_.end(),
                                    [&](const RingSound& s) { return s.ringType == currentBusRing_->soundType(); });
        if (r != rings_.end()) ringSelectedIndex_ = int(r - rings_.begin());
        rezEziRing_.setIsOn(currentBusRing_->isOn());
    } else {
        rezEziRing_.setIsOn(true);
    }
    // listTableView_ does not exist yet, so valueLabel returns null and only the working alarm is
    // set; the rows later read their text from it.
    applyDistance(distanceSelectedIndex_);
    applyRing(ringSelectedIndex_);

    std::weak_ptr<ViewController> weak = weak_from_this();
    editButton_ = Button::withType(ButtonType::Custom, Rect{0, 0, 48, 43});
    editButton_->setBackgroundImage(ImageRef::named("btn_text.png"), ControlState::Normal);
    editButton_->setBackgroundImage(ImageRef::named("btn_text_on.png"), ControlState::Highlighted);
    editButton_->setTitle(kAddButtonTitle, ControlState::Normal);
    editButton_->setTitle(kAddButtonTitle, ControlState::Highlighted);
    editButton_->setTitleColor(Color::white(), ControlState::Normal);
    editButton_->setTitleColor(Color::white(), ControlState::Highlighted);
    editButton_->setFont(Font::systemFont(15));
    editButton_->addTarget(
        [weak] {
            if (auto s = lockSelf(weak)) s->editButtonPressed();
        },
        ControlEvent::TouchUpInside);
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(editButton_));

    // 44 points shorter than the root view.
    listTableView_ = std::make_shared<TableView>(Rect{0, 0, W, H - 44}, TableViewStyle::Grouped);
    listTableView_->setBackgroundView(nullptr);
    listTableView_->setBackgroundColor(grey255(240));
    listTableView_->setDataSource(this);
    listTableView_->setDelegate(this);
    root.addSubview(listTableView_);
}

void BusRingSettingViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    // The same button adds a new alarm or saves changes, so its title follows isRezEziRing_ each
    // time the screen shows.
    const char* title = isRezEziRing_ ? kAddButtonTitle : kChangeButtonTitle;
    editButton_->setHidden(false);
    editButton_->setTitle(title, ControlState::Normal);
    editButton_->setTitle(title, ControlState::Highlighted);
}

void BusRingSettingViewController::viewWillDisappear(bool animated) {
    CustomViewController::viewWillDisappear(animated);
    if (editButton_) editButton_->setHidden(true);
}

// ---- choices ----------------------------------------------------------------------------------

void BusRingSettingViewController::applyDistance(int index) {
    const auto& options = distances();
    // An index outside the four options changes nothing, including the stored index.
    if (index < 0 || std::size_t(index) >= options.size()) return;
    rezEziRing_.setDistance(options[std::size_t(index)]);
    if (Label* label = valueLabel(IndexPath{1, kDistanceRow})) label->setText(metresText(rezEziRing_.distance()));
    distanceSelectedIndex_ = index;
}

void BusRingSettingViewController::applyRing(int index) {
    if (index < 0 || std::size_t(index) >= rings_.size()) return;
    rezEziRing_.setSoundType(rings_[std::size_t(index)].ringType);
    if (Label* label = valueLabel(IndexPath{1, kRingRow})) label->setText(rings_[std::size_t(index)].ringName);
    ringSelectedIndex_ = index;
}

void BusRingSettingViewController::popupOptionsOK(PopupOptions& options, int optionIndex) {
    // Sheets with any other tag are ignored.
    if (options.tag() == kDistanceSheetTag)
        applyDistance(optionIndex);
    else if (options.tag() == kRingSheetTag)
        applyRing(optionIndex);
}

void BusRingSettingViewController::BusRingSwitch(bool on) { rezEziRing_.setIsOn(on); }

// Does nothing without a navigation controller or installed screens. Only the picked station's
// name and coordinates are taken into the working alarm.
void BusRingSettingViewController::stationsFilter() {
    NavigationController* nav = navigationController();
    if (!nav) return;
    AppScreens* screens = AppScreens::installed();
    if (!screens) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The picker calls back once, then pops itself.
    ViewControllerPtr picker = screens->makeStationPicker([weak](const BusRing& picked) {
        if (auto s = lockSelf(weak)) s->stationPicked(picked);
    });
    nav->pushViewController(picker, true);
}

void BusRingSettingViewController::stationPicked(const BusRing& picked) {
    // Updates the row only when the table gives a cell for it; otherwise the row picks up the name
    // from the working alarm when drawn.
    if (Label* label = valueLabel(IndexPath{0, 0})) label->setText(picked.stationName());
    rezEziRing_.setStationName(picked.stationName());
    rezEziRing_.setLatitude(picked.latitude());
    rezEziRing_.setLongitude(picked.longitude());
}

void BusRingSettingViewController::distanceFilter() {
    std::vector<std::string> options;
    for (int d : distances()) options.push_back(metresText(d));
    // sheet_ is replaced on every opening. The options come from distances() in order, so the
    // chosen index feeds straight into applyDistance.
    sheet_ = PopupOptions::make("选择筛选条件" + std::string(10, '\n'), options, distanceSelectedIndex_);
    sheet_->setTag(kDistanceSheetTag);
    sheet_->setOptionsDelegate(this);
    sheet_->showInView(view().get());
}

void BusRingSettingViewController::ringFilter() {
    std::vector<std::string> options;
    for (const RingSound& s : rings_) options.push_back(s.ringName);
    sheet_ = PopupOptions::make("选择闹铃" + std::string(15, '\n'), options, ringSelectedIndex_);
    sheet_->setTag(kRingSheetTag);
    sheet_->setOptionsDelegate(this);
    sheet_->showInView(view().get());
}

// When adding, a missing station only logs and the screen stays. When editing, the station and any
// non-positive latitude or longitude are taken from currentBusRing_; if either coordinate fails
// the check, both are replaced. Editing with no currentBusRing_ just leaves without storing.
void BusRingSettingViewController::editButtonPressed() {
    if (rezEziRing_.stationName().empty()) {
        if (isRezEziRing_) {
            Log::info("%s", kNoStationLog);
            return;
        }
        if (currentBusRing_) rezEziRing_.setStationName(currentBusRing_->stationName());
    }
    NavigationController* nav = navigationController();
    if (!isRezEziRing_) {
        if (!currentBusRing_) {
            if (nav) nav->popViewController(true);
            return;
        }
        if (!(rezEziRing_.latitude() > 0) || !(rezEziRing_.longitude() > 0)) {
            rezEziRing_.setLatitude(currentBusRing_->latitude());
            rezEziRing_.setLongitude(currentBusRing_->longitude());
        }
    }
    // Adding appends a new alarm, while editing replaces currentBusRing_ with the working alarm;
    // either returns false when nothing was stored.
    const bool stored = isRezEziRing_ ? BusRing::addRezEziRingWithBusRing(rezEziRing_)
                                      : BusRing::replaceBusRingWithBusRing(*currentBusRing_, rezEziRing_);
    AppDelegate* app = AppDelegate::shared();
    if (!stored) {
        // Nothing was stored: the screen stays with the choices made.
        Log::error("alarm setting: the alarm for %s could not be stored", rezEziRing_.stationName().c_str());
        if (app)
            app->showTipHUDWithText(rezEziRing_.stationName() + BusRingViewController::kAddFailed, std::nullopt,
                                    kFailureTipSeconds, false);
        return;
    }
    // A stored alarm may ring again.
    if (app)
        if (const auto& monitor = app->busRingController()) monitor->forgetFiredAlarm(rezEziRing_);
    if (nav) nav->popViewController(true);
}

// ---- table -----------------------------------------------------------------------------------

int BusRingSettingViewController::numberOfSections(TableView& /*tv*/) { return 2; }

// Section 0 holds the station row and section 1 the distance, switch and ring rows.
int BusRingSettingViewController::numberOfRows(TableView& /*tv*/, int section) { return section == 0 ? 1 : 3; }

// Returns the right-hand value label of the row, or null when there is no table yet or the table
// gives no cell for the path. The label belongs to the cell.
Label* BusRingSettingViewController::valueLabel(IndexPath ip) const {
    if (!listTableView_) return nullptr;
    const std::shared_ptr<TableViewCell> cell = listTableView_->cellForRow(ip);
    return cell ? cell->viewWithTagAs<Label>(kValueLabelTag) : nullptr;
}

std::shared_ptr<TableViewCell> BusRingSettingViewController::cellForRow(TableView& tv, IndexPath ip) {
    const double W = view()->bounds().width();
    std::shared_ptr<TableViewCell> cell = tv.dequeueReusableCell(kCellIdentifier);
    // A new cell gets all three views (title, value and switch) once; the code after this block
    // shows only the ones its row needs, so a reused cell never keeps another row's controls.
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
        cell->setSelectionStyle(TableViewCellSelectionStyle::Blue);
        const double h = TableView::kDefaultRowHeight;
        cell->setBackgroundView(makeView<ImageView>(Rect{0, 0, W, h}));
        auto title = makeView<Label>(Rect{20, 14, 100, h - 28});
        title->setTag(kTitleLabelTag);
        title->setFont(Font::systemFont(18));
        title->setTextColor(grey255(51));
        title->setBackgroundColor(Color::clear());
        cell->contentView()->addSubview(title);
        // 140 wide, so that the value ends before the disclosure mark.
        auto value = makeView<Label>(Rect{W - 190, 14, 140, h - 28});
        value->setTag(kValueLabelTag);
        value->setFont(Font::boldSystemFont(15));
        value->setTextColor(grey255(102));
        value->setTextAlignment(TextAlignment::Right);
        value->setBackgroundColor(Color::clear());
        cell->contentView()->addSubview(value);
        // Inside the row's card (the grouped table sets it in from both
        // sides), as far from its right edge as the value's mark.
        const double cardWidth = W - 2 * TableView::kGroupedInset;
        auto toggle = makeView<Switch>(Rect{cardWidth - 80 - 10, 10, 80, h - 20});
        toggle->setTag(kSwitchTag);
        std::weak_ptr<ViewController> weak = weak_from_this();
        // Flipping the switch only changes the working alarm; nothing is stored until the bar
        // button is pressed.
        toggle->addTarget(
            [weak](Control* sender) {
                if (auto s = lockSelf(weak)) s->BusRingSwitch(static_cast<Switch*>(sender)->isOn());
            },
            ControlEvent::ValueChanged);
        cell->contentView()->addSubview(toggle);
    }
    auto* background = static_cast<ImageView*>(cell->backgroundView().get());
    background->setImage(cardBackground(tv, ip));
    auto* title = cell->viewWithTagAs<Label>(kTitleLabelTag);
    auto* value = cell->viewWithTagAs<Label>(kValueLabelTag);
    auto* toggle = cell->viewWithTagAs<Switch>(kSwitchTag);
    value->setHidden(true);
    toggle->setHidden(true);
    cell->setAccessoryType(TableViewCellAccessory::None);
    if (ip.section == 0) {
        title->setText(kStationTitle);
        std::string station = rezEziRing_.stationName();
        // When editing, the station name stays empty in the working alarm until saved, so the row
        // falls back to currentBusRing_'s name, then to kChooseText.
        if (station.empty() && !isRezEziRing_ && currentBusRing_) station = currentBusRing_->stationName();
        value->setText(station.empty() ? kChooseText : station);
        value->setHidden(false);
        return cell;
    }
    // The row index is clamped to 0–2 so the title lookup stays inside kRowTitles.
    title->setText(kRowTitles[std::clamp(ip.row, 0, 2)]);
    switch (ip.row) {
        case kDistanceRow:
            value->setText(metresText(rezEziRing_.distance()));
            value->setHidden(false);
            cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
            break;
        case kSwitchRow:
            toggle->setOn(rezEziRing_.isOn());
            toggle->setHidden(false);
            break;
        default:
            value->setText(rings_[std::size_t(ringSelectedIndex_)].ringName);
            value->setHidden(false);
            cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
            break;
    }
    return cell;
}

// The switch row opens nothing, since its toggle handles itself; every row is deselected
// afterwards.
void BusRingSettingViewController::didSelectRow(TableView& tv, IndexPath ip) {
    if (ip.section == 0)
        stationsFilter();
    else if (ip.row == kDistanceRow)
        distanceFilter();
    else if (ip.row == kRingRow)
        ringFilter();
    tv.deselectRow(ip, true);
}

}  // namespace kest
