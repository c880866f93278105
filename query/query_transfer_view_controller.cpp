/*
 * Runs the transfer tab: two fields for the start and end station, each with a nearby-station
 * button, a query button, an alarm button and a go-home button, a list of history or suggestions
 * shown while editing, and a strip with the located address. Editing an empty field shows the
 * station history. Otherwise offline matches appear at once, or the server's stations and places
 * arrive after a delay through the keyword queue, and each field counts its own search generation
 * so stale steps and replies are dropped. Choosing rows fills each field's Choice, and
 * queryButtonPressed recalls missing places from history, resolves "(我当前位置)" to a nearby station
 * and pushes the results screen. Taps on action sheets and alerts return to the two click
 * handlers, which tell them apart by tag.
 */
#include "query/query_transfer_view_controller.h"

#include "core/bus_search_control.h"
#include "location/bus_ring_view_controller.h"
#include "geo/go_home.h"
#include "location/go_home_view_controller.h"
#include "geo/map_control.h"
#include "online/connection.h"
#include "online/user_control.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text_util.h"
#include "platform/services/analytics.h"
#include "platform/ui/animation.h"
#include "platform/ui/desktop_keys.h"
#include "platform/ui/font.h"
#include "query/query_support.h"
#include "query/suggestion_payload.h"
#include "results/transfer_result_view_controller.h"
#include "shell/app_delegate.h"
#include "query/center_view_controller.h"
#include "shell/registry.h"

#include <algorithm>
#include <utility>

namespace kest {

namespace {

constexpr double kMargin = 15;
constexpr double kFieldHeight = 44;
constexpr double kStartY = 15;
// The end field starts at 57, which is 2 points above the start field's bottom (15 + 44 = 59), so
// the two fields overlap slightly.
constexpr double kEndY = 57;
constexpr double kQueryButtonWidth = 262;
constexpr double kQueryButtonHeight = 42;
constexpr double kQueryButtonY = 116;
// The list's top sits at 126. Its height grows by kListGrowth (45) while editing and shrinks back
// afterwards.
constexpr double kListY = 126;
constexpr double kCancelWidth = 50;
// While editing, the fields lose 60 points to make room for the 50-wide cancel button at w - 65.
// For w 320, a field goes from 290 to 230 wide and ends at x 245, and the cancel button spans 255
// to 305.
constexpr double kFieldShrink = 60;
constexpr double kListGrowth = 45;
constexpr double kNearButtonSize = 36;
constexpr double kTipSeconds = 1.5;
constexpr const char* kNoStationTip = "不能获取当前位置的站点，请稍后再试";
constexpr const char* kNoNetworkTip = "网络不可用，使用当前位置需要设置网络";

// The names of the lines through a station of the loaded city, joined by "/".
std::string linesThrough(const std::string& station) {
    // Looks up the station's id by its name, then every tuple for that id, and uses entry 1 of
    // each tuple as the line id. Tuples with line id 0 and lines whose name is empty are skipped,
    // so lines named A and B give "A/B". No application object or no tuples give "".
    AppDelegate* app = AppDelegate::shared();
    if (!app) return {};
    const auto tuples = app->getStationAndLinesWithStationId(app->stationIdWithName(station));
    if (!tuples) return {};
    std::vector<std::string> names;
    for (const StationLineTuple& t : *tuples) {
        if (t[1] == 0) continue;
        std::string name = app->lineNameWithId(t[1]);
        if (!name.empty()) names.push_back(std::move(name));
    }
    return join(names, "/");
}

// `grey` is a 0-255 component applied to all three channels. For example, 51 gives the dark grey
// of the name line and 102 the lighter second line.
std::shared_ptr<Label> rowLabel(Rect frame, int tag, double fontSize, int grey) {
    auto label = std::make_shared<Label>(frame);
    label->setTag(tag);
    label->setBackgroundColor(Color::clear());
    label->setFont(Font::systemFont(fontSize));
    label->setTextColor(Color::rgb255(grey, grey, grey));
    return label;
}

std::shared_ptr<Button> imageButton(Rect frame, const std::string& image, const std::string& highlighted) {
    auto b = Button::withType(ButtonType::Custom, frame);
    b->setImage(ImageRef::named(image), ControlState::Normal);
    b->setImage(ImageRef::named(highlighted), ControlState::Highlighted);
    return b;
}

std::shared_ptr<Button> textButton(Rect frame, const std::string& title) {
    auto b = Button::withType(ButtonType::Custom, frame);
    b->setTitle(title);
    b->titleLabel()->setFont(Font::boldSystemFont(15));
    b->setTitleColor(Color::white());
    // The blue backgrounds stretch with 5-point caps, so any button size keeps its corners.
    b->setBackgroundImage(ImageRef::named("btn_blue.png").stretchable(5, 5), ControlState::Normal);
    b->setBackgroundImage(ImageRef::named("btn_blue_on.png").stretchable(5, 5), ControlState::Highlighted);
    return b;
}

}  // namespace

QueryTransferViewController::~QueryTransferViewController() {
    // The queue goes first: a delayed search step that finds no queue returns early.
    keywordQueue_.reset();
    // The fields' delegate is this tab, so it is cleared here and a field held elsewhere can no
    // longer call back into it.
    if (startStationField_) startStationField_->setDelegate(nullptr);
    if (endStationField_) endStationField_->setDelegate(nullptr);
    releaseList();
}

// --- layout -----------------------------------------------------------------------------

void QueryTransferViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    logQueryEvent("查询换乘方案");
    // The serial queue every delayed search step passes through. It must exist before any edit,
    // because scheduleSearch drops steps when it is missing.
    keywordQueue_ = std::make_unique<SerialQueue>(kQueueName);
    const ViewPtr& v = view();
    const double w = v->bounds().width();
    const double h = v->bounds().height();

    // Both fields span the width minus the margins: 290 points on a 320-wide view.
    startStationField_ = CustomTextField::make(Rect{kMargin, kStartY, w - 2 * kMargin, kFieldHeight}, this);
    startStationField_->setPlaceholder("请输入起点");
    startStationField_->setTag(kStartFieldTag);
    startStationField_->setText("");
    // Next on the start field and Search on the end field. textFieldShouldReturn acts on these by
    // comparing the field.
    startStationField_->setReturnKeyType(ReturnKeyType::Next);
    v->addSubview(startStationField_);
    endStationField_ = CustomTextField::make(Rect{kMargin, kEndY, w - 2 * kMargin, kFieldHeight}, this);
    endStationField_->setPlaceholder("请输入终点");
    endStationField_->setTag(kEndFieldTag);
    endStationField_->setText("");
    endStationField_->setReturnKeyType(ReturnKeyType::Search);
    v->addSubview(endStationField_);
    // Made after the fields, because makeNearButton reads each field's frame and sets the field's
    // right view.
    startNearButton_ = makeNearButton(*startStationField_, kStartNearButtonTag);
    endNearButton_ = makeNearButton(*endStationField_, kEndNearButtonTag);

    // Its right edge is at w - 15, matching the margin (w - 65 + 50). It is hidden until editing
    // begins.
    cancelButton_ = imageButton(Rect{w - 65, kStartY, kCancelWidth, kFieldHeight}, "btn_input_cancel.png",
                                "btn_input_cancel_on.png");
    cancelButton_->addTarget([this] { cancelButtonPressed(); }, ControlEvent::TouchUpInside);
    cancelButton_->setHidden(true);
    v->addSubview(cancelButton_);
    DesktopKeys::markBackControl(cancelButton_);  // shown while the fields are edited

    queryButton_ = imageButton(Rect{(w - kQueryButtonWidth) / 2, kQueryButtonY, kQueryButtonWidth, kQueryButtonHeight},
                               "btn_index_search.png", "btn_index_search_on.png");
    queryButton_->setTag(kQueryButtonTag);
    queryButton_->addTarget([this] { queryButtonPressed(); }, ControlEvent::TouchUpInside);
    v->addSubview(queryButton_);

    // The alarm and go-home buttons side by side, 15 points under the query button.
    const double half = (kQueryButtonWidth - 10) / 2;
    // With half = (262 - 10) / 2 = 126, the two buttons sit 10 points apart at y = 116 + 42 + 15 =
    // 173, together as wide as the query button.
    const double y = kQueryButtonY + kQueryButtonHeight + kMargin;
    btnStationAlarm_ = textButton(Rect{(w - kQueryButtonWidth) / 2, y, half, kQueryButtonHeight}, "到站提醒");
    btnStationAlarm_->addTarget([this] { alarmButtonPressed(); }, ControlEvent::TouchUpInside);
    v->addSubview(btnStationAlarm_);
    btnGoHome_ = textButton(Rect{(w + kQueryButtonWidth) / 2 - half, y, half, kQueryButtonHeight}, "一键回家");
    btnGoHome_->addTarget([this] { goHomeButtonPressed(); }, ControlEvent::TouchUpInside);
    v->addSubview(btnGoHome_);

    // The view's height minus 44 and the list's top. The status-bar adjustment adds room when the
    // base class asks for it.
    double listHeight = h - 44 - kListY;
    if (CustomViewController::adjustsForStatusBar()) listHeight += CustomViewController::kStatusBarAdjustment;
    listTableView_ = std::make_shared<TableView>(Rect{0, kListY, w, listHeight}, TableViewStyle::Plain);
    listTableView_->setTag(kListTag);
    listTableView_->setDataSource(this);
    listTableView_->setDelegate(this);
    // Hidden until editing begins. textFieldAnimateWithBool shows and hides it.
    listTableView_->setHidden(true);
    v->addSubview(listTableView_);

    // The location strip is built only once, even if the view loads again.
    if (!currentLocationView_) buildLocationStrip(w, h);
}

std::shared_ptr<Button> QueryTransferViewController::makeNearButton(CustomTextField& field, int tag) {
    const Rect f = field.frame();
    // A 36-point square placed 4 points in from the field's right edge and centred vertically. For
    // a 44-high field at y 15, its top is at 19.
    auto b = imageButton(Rect{f.maxX() - kNearButtonSize - 4, f.y() + (f.height() - kNearButtonSize) / 2,
                              kNearButtonSize, kNearButtonSize},
                         "btn_near_station.png", "btn_near_station_on.png");
    b->setTag(tag);
    b->addTarget([this, tag] { nearButtonPressed(tag); }, ControlEvent::TouchUpInside);
    view()->addSubview(b);
    // The button lies over the field's right end (beside it while editing,
    // when the field is narrower): the field's text stops before it.
    auto room = std::make_shared<View>(Rect{0, 0, f.maxX() - b->frame().minX(), f.height()});
    // Room is 40 points wide (36 + 4). It takes no touches, so it does not catch taps meant for
    // the field.
    room->setUserInteractionEnabled(false);
    field.setRightView(room);
    // The space is reserved only while not editing, since the near buttons are hidden during
    // editing.
    field.setRightViewMode(ViewMode::UnlessEditing);
    return b;
}

void QueryTransferViewController::buildLocationStrip(double w, double h) {
    // The strip's bottom sits 88 points above the view's bottom.
    currentLocationView_ = std::make_shared<View>(Rect{0, h - 88 - kStripHeight, w, kStripHeight});
    currentLocationView_->setBackgroundColor(Color::rgba(115 / 255.0, 129 / 255.0, 139 / 255.0, 1.0));
    auto label = std::make_shared<Label>(Rect{10, 0, w - 42, kStripHeight});
    label->setTag(kLocationLabelTag);
    label->setTextColor(Color::white());
    label->setBackgroundColor(Color::clear());
    label->setFont(Font::systemFont(15));
    // A placeholder until setCurrentLocation writes an address. Offline network shows the
    // no-network text instead.
    label->setText(networkReachable() ? "正在定位中..." : CenterViewController::kNoNetworkLocating);
    currentLocationView_->addSubview(label);
    auto refresh =
        imageButton(Rect{w - 32, (kStripHeight - 22) / 2, 22, 22}, "ic_index_position.png", "ic_index_position_on.png");
    refresh->addTarget(
        [this] {
            // The refresh is only passed on to the host. Without a handler the tap does nothing.
            if (handler_) handler_->refreshLocation();
        },
        ControlEvent::TouchUpInside);
    currentLocationView_->addSubview(refresh);
    view()->addSubview(currentLocationView_);
}

void QueryTransferViewController::setStripHidden(bool hidden) {
    if (!currentLocationView_) return;
    currentLocationView_->setHidden(hidden);
    // The label is hidden together with the strip.
    if (View* label = currentLocationView_->viewWithTag(kLocationLabelTag)) label->setHidden(hidden);
}

std::shared_ptr<Label> QueryTransferViewController::currentLocationRow() const {
    if (!currentLocationView_) return nullptr;
    View* label = currentLocationView_->viewWithTag(kLocationLabelTag);
    // Hands out shared ownership of the strip's label. Null when the strip or the tagged label is
    // missing.
    return label ? std::static_pointer_cast<Label>(label->shared()) : nullptr;
}

Button* QueryTransferViewController::nearButton(int tag) const {
    // Any tag other than the two near-button tags gives null.
    return tag == kStartNearButtonTag ? startNearButton_.get()
           : tag == kEndNearButtonTag ? endNearButton_.get()
                                      : nullptr;
}

void QueryTransferViewController::layoutActionButtons(bool editing) {
    // All five are hidden while editing and shown again afterwards. Missing buttons are skipped.
    for (const auto& b : {queryButton_, btnStationAlarm_, btnGoHome_, startNearButton_, endNearButton_})
        if (b) b->setHidden(editing);
}

// --- home-page contract -------------------------------------------------------------------

void QueryTransferViewController::resetAllData() {
    // Clears the search, the histories, the place choices and the ready flags. The fields' texts
    // are left as they are.
    dataList_ = Value();
    startPlaceName_.reset();
    endPlaceName_.reset();
    searchResult_ = Value();
    historiesList_.reset();
    startPositionId_ = endPositionId_ = 0;
    startCoordinate_ = endCoordinate_ = Point{};
    startStationReady_ = endStationReady_ = false;
    currentSearchText_.clear();
}

void QueryTransferViewController::viewNeedReset() {
    // Keeps the texts, suggestions and history, and drops only the per-field place details and
    // ready flags. The next query then recalls places from history instead of reusing stale ones.
    startPlaceName_.reset();
    endPlaceName_.reset();
    startPositionId_ = endPositionId_ = 0;
    startCoordinate_ = endCoordinate_ = Point{};
    startStationReady_ = endStationReady_ = false;
}

void QueryTransferViewController::showCurrentLocation(bool show, const std::optional<std::string>& location) {
    // The text is stored even when the strip is being hidden. A nullopt location leaves the label
    // unchanged.
    setCurrentLocation(location);
    if (!currentLocationView_) return;
    // Brought to the front only when shown, so it covers views added after it.
    if (show) view()->bringSubviewToFront(currentLocationView_.get());
    setStripHidden(!show);
}

void QueryTransferViewController::setCurrentLocation(const std::optional<std::string>& location) {
    logQueryEvent("查询换乘设置当前位置");
    // A missing or empty location leaves the label and the cache unchanged. The event is still
    // logged.
    if (!location || location->empty()) return;
    if (currentLocationView_)
        if (auto* label = currentLocationView_->viewWithTagAs<Label>(kLocationLabelTag)) label->setText(*location);
    // Cached under kCacheLocation so the address survives the screen.
    Registry::setString(DefaultsKey::kCacheLocation, *location);
}

// --- editing state ----------------------------------------------------------------------------

void QueryTransferViewController::textFieldAnimateWithBool(bool editing) {
    logQueryEvent("查询换乘方案输入");
    // A second "leave" is a no-op. This matters because the width changes below are relative
    // (±60), so calls must alternate; textFieldShouldBeginEditing only asks to enter when not
    // already editing.
    if (!editing && !isTextFieldEditing_) return;
    // The host is told first and given the tab's view.
    if (handler_) handler_->beginEditingWithBool(editing, view().get());
    isTextFieldEditing_ = editing;
    if (listTableView_) listTableView_->setHidden(!editing);
    layoutActionButtons(editing);
    if (editing) {
        // History is reloaded on each entry, in the current mode: 1 when offline data is loaded,
        // else 0.
        historiesList_ = History::getCurrentCityHistoriesWithType(History::kTypeStation, offlineDataLoaded() ? 1 : 0);
        if (listTableView_) listTableView_->reloadData();
        if (handler_) handler_->hideAdViewButton(true);
        setStripHidden(true);
    } else {
        for (const auto& f : {startStationField_, endStationField_}) {
            // Both fields give up the keyboard and their selection, so selectedField returns null
            // afterwards and the history rows stop.
            f->resignFirstResponder();
            f->setSelected(false);
        }
        if (handler_) handler_->hideAdViewButton(false);
        setStripHidden(false);
    }
    for (const auto& f : {startStationField_, endStationField_}) {
        Rect r = f->frame();
        // The width changes at once, outside the animation. For example, 290 becomes 230 on
        // entering and 290 again on leaving.
        r.size.width += editing ? -kFieldShrink : kFieldShrink;
        f->setFrame(r);
    }
    Animation::animate(kEditingAnimation, [&] {
        Rect c = cancelButton_->frame();
        // The cancel button lines up with the start field's top.
        c.origin.y = startStationField_->frame().y();
        cancelButton_->setFrame(c);
        cancelButton_->setHidden(!editing);
        Rect l = listTableView_->frame();
        // The list gains 45 points while editing and gives them back on leaving.
        l.size.height += editing ? kListGrowth : -kListGrowth;
        listTableView_->setFrame(l);
    });
}

void QueryTransferViewController::cancelButtonPressed() {
    logQueryEvent("查询换乘点击取消按键");
    textFieldAnimateWithBool(false);
    // The nullopt keeps the strip's stored address and only shows it again.
    showCurrentLocation(true, std::nullopt);
}

void QueryTransferViewController::touchesBegan(const Touch& t) {
    CustomViewController::touchesBegan(t);
    // A touch anywhere on the view ends editing.
    textFieldAnimateWithBool(false);
}

bool QueryTransferViewController::textFieldShouldBeginEditing(TextField& tf) {
    logQueryEvent("查询换乘开始输入");
    auto* field = static_cast<CustomTextField*>(&tf);
    // Selection moves to the field being edited. selectedField, pickExactPlace and stillCurrent
    // rely on only one field being selected.
    CustomTextField& other = field == startStationField_.get() ? *endStationField_ : *startStationField_;
    other.setSelected(false);
    field->setSelected(true);
    if (!isTextFieldEditing_) textFieldAnimateWithBool(true);
    // Runs the change handler right away, so the list matches the field's current text before any
    // typing.
    textFieldDidChange(*field);
    return true;
}

bool QueryTransferViewController::textFieldShouldReturn(TextField& tf) {
    if (&tf == startStationField_.get()) {
        // Return on the start field marks it ready only when it holds text, then moves to the end
        // field.
        if (!startStationField_->text().empty()) startStationReady_ = true;
        endStationField_->becomeFirstResponder();
    } else {
        // Return on the end field starts the query.
        queryButtonPressed();
    }
    // False keeps the field from handling the return itself.
    return false;
}

bool QueryTransferViewController::textFieldShouldChangeCharacters(TextField& tf, TextRange, const std::string&) {
    // "(我当前位置)" stands for one thing: typing replaces it whole, and a
    // backspace takes all of it.
    if (tf.text() == kMyPosition) tf.setText("");
    return true;
}

bool QueryTransferViewController::textFieldShouldClear(TextField& tf) {
    logQueryEvent("查询换乘消除输入");
    tf.setText("");
    // Remembered so that the change report the clear button sends next is ignored (see
    // textFieldDidChange).
    clearedField_ = &tf;
    if (listTableView_) listTableView_->reloadData();
    return true;
}

void QueryTransferViewController::scrollViewDidScroll(ScrollView&) {
    // Scrolling the list hides the keyboard. The selection stays, so the list keeps its rows.
    startStationField_->resignFirstResponder();
    endStationField_->resignFirstResponder();
}

// --- keyword search -----------------------------------------------------------------------------

QueryTransferViewController::Choice QueryTransferViewController::choiceOf(const CustomTextField& field) {
    // A Choice holds pointers to one field's members. Any field other than the end field counts as
    // the start field.
    if (&field == endStationField_.get())
        return Choice{&endStationReady_, &endPositionId_, &endCoordinate_, &endPlaceName_, &endCode_};
    return Choice{&startStationReady_, &startPositionId_, &startCoordinate_, &startPlaceName_, &startCode_};
}

void QueryTransferViewController::textFieldDidChange(CustomTextField& field) {
    // The clear button reports its change too; the list already shows the
    // history and the ready flag stays until the next edit.
    const bool cleared = std::exchange(clearedField_, nullptr) == &field;
    if (cleared && field.text().empty() && !field.hasMarkedText()) return;
    // Any change marks the rows as not online until a delayed online step runs.
    isOnlineData_ = false;
    // While text is still being composed, no search runs.
    if (field.hasMarkedText()) return;
    const std::string text = field.text();
    *choiceOf(field).ready = false;
    // The bump makes stillCurrent reject steps and replies started for an older text of this
    // field.
    ++searchGeneration_[fieldIndex(field)];
    // An empty text drops the suggestions, so the list goes back to the history rows.
    if (text.empty()) {
        currentSearchText_.clear();
        searchResult_ = Value();
        if (listTableView_) listTableView_->reloadData();
        return;
    }
    if (offlineDataLoaded()) {
        searchResult_ = Value::array();
        for (std::string& name : BusSearchControl::searchStationsWithText(text))
            searchResult_.push_back(std::move(name));
        // Shown at once, also when empty: rows of an older text would offer
        // stations the text no longer names. A delayed online step may still
        // replace them.
        if (listTableView_) listTableView_->reloadData();
        if (!searchResult_.empty()) {
            currentSearchText_ = text;
            return;
        }
    }
    // Reached when offline matching found nothing or offline data is not loaded. For example,
    // typing "ab" after "ab" was already searched schedules nothing.
    if (networkReachable() && text != currentSearchText_) scheduleSearch(field, text);
}

void QueryTransferViewController::scheduleSearch(CustomTextField& field, const std::string& text) {
    const std::size_t index = fieldIndex(field);
    // The step carries the generation and text it was made for, which stillCurrent checks later.
    const unsigned generation = searchGeneration_[index];
    // Weak, so a pending step does not keep the tab alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The wait runs on the main loop's clock; the step then takes its turn on
    // the keyword queue, which hands it back to the main thread.
    MainQueue::afterDelay(kSearchDelay, [weak, index, generation, text] {
        auto self = std::static_pointer_cast<QueryTransferViewController>(weak.lock());
        // A tab that has gone, or has already lost its queue, drops the step.
        if (!self || !self->keywordQueue_) return;
        self->keywordQueue_->async([weak, index, generation, text] {
            MainQueue::async([weak, index, generation, text] {
                if (auto s = std::static_pointer_cast<QueryTransferViewController>(weak.lock()))
                    s->runDelayedSearch(index, generation, text);
            });
        });
    });
}

bool QueryTransferViewController::stillCurrent(std::size_t index, unsigned generation, const std::string& text) const {
    // A search belongs to its field: once another field is being edited it is dropped.
    const auto& field = index == 0 ? startStationField_ : endStationField_;
    // For example, after "ab" then "abc", the step for "ab" fails on both the generation and the
    // text.
    return searchGeneration_[index] == generation && field && field->selected() && field->text() == text;
}

void QueryTransferViewController::runDelayedSearch(std::size_t index, unsigned generation, const std::string& text) {
    if (!stillCurrent(index, generation, text)) return;
    // The text counts as searched only here, which is what textFieldDidChange compares against.
    currentSearchText_ = text;
    isOnlineData_ = true;
    textFieldDidSearch(index == 0 ? *startStationField_ : *endStationField_);
}

void QueryTransferViewController::textFieldDidSearch(CustomTextField& field) {
    logQueryEvent("查询换乘");
    const std::string text = field.text();
    if (text.empty()) return;
    // In offline mode only the offline results already held are redrawn.
    if (offlineDataLoaded()) {
        if (listTableView_) listTableView_->reloadData();
        return;
    }
    // Null until a reply arrives, so the list shows no rows meanwhile.
    searchResult_ = Value();
    const std::size_t index = fieldIndex(field);
    const unsigned generation = searchGeneration_[index];
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Checked at each reply: it returns null once the tab is gone or this field's search has moved
    // on.
    auto current = [weak, index, generation, text]() -> std::shared_ptr<QueryTransferViewController> {
        auto self = std::static_pointer_cast<QueryTransferViewController>(weak.lock());
        return self && self->stillCurrent(index, generation, text) ? self : nullptr;
    };
    searchStationsThenPlaces(text, [current]() -> std::shared_ptr<KeywordSearchList> {
        auto self = current();
        // The aliasing constructor shares ownership of the tab while pointing at its
        // KeywordSearchList base.
        return self ? std::shared_ptr<KeywordSearchList>(self, static_cast<KeywordSearchList*>(self.get())) : nullptr;
    });
}

// --- list ---------------------------------------------------------------------------------------

CustomTextField* QueryTransferViewController::selectedField() const {
    // If both fields were selected, the start field wins.
    if (startStationField_ && startStationField_->selected()) return startStationField_.get();
    if (endStationField_ && endStationField_->selected()) return endStationField_.get();
    return nullptr;
}

bool QueryTransferViewController::historyRowsShown() const {
    const CustomTextField* f = selectedField();
    // History rows show only while a selected field is empty.
    return f && f->text().empty();
}

bool QueryTransferViewController::myPositionRowShown() const {
    AppDelegate* app = AppDelegate::shared();
    // The "(我当前位置)" row shows only online, when the current city equals the GPS city.
    return app && !app->localDB() && app->currentCity().value_or("") == app->gpsCity();
}

// Rows are online in online mode, or in offline mode after a delayed online step has filled them.
bool QueryTransferViewController::onlineRows() const { return !offlineDataLoaded() || isOnlineData_; }

int QueryTransferViewController::numberOfRows(TableView&, int) {
    if (historyRowsShown()) {
        const std::size_t histories = historiesList_ ? historiesList_->size() : 0;
        // There is at least one history row (the no-result row), plus the my-position row. For
        // example, no histories online in the GPS city give 2 rows, and 3 histories offline give
        // 3.
        return int(std::max<std::size_t>(histories, 1)) + (myPositionRowShown() ? 1 : 0);
    }
    if (!searchResult_.is_array()) return 0;
    // Null suggestions give 0 rows. An empty array gives the single "no result" row.
    return searchResult_.empty() ? 1 : int(searchResult_.size());
}

std::optional<double> QueryTransferViewController::heightForRow(TableView&, IndexPath) { return kRowHeight; }

std::shared_ptr<TableViewCell> QueryTransferViewController::cellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
        cell->setBackgroundColor(Color::white());
        const double w = cell->bounds().width();
        // h = (44 - 4) / 2 - 1 = 19, so the two lines are 19 high at y 4 and y 25.
        const double h = (44 - 4) / 2 - 1;
        cell->contentView()->addSubview(rowLabel(Rect{10, 4, w - 20, h}, kNameLabelTag, 15, 51));
        cell->contentView()->addSubview(rowLabel(Rect{10, 4 + h + 2, w - 20, h}, kSecondLineLabelTag, 12, 102));
        // A hidden label carries the row's choice data, which didSelectRow reads back.
        auto payload = std::make_shared<Label>(Rect{0, 0, 0, 0});
        payload->setTag(kPayloadLabelTag);
        payload->setHidden(true);
        cell->contentView()->addSubview(payload);
    }
    fillRow(*cell, ip);
    return cell;
}

void QueryTransferViewController::fillRow(TableViewCell& cell, IndexPath ip) {
    // A reused cell is blanked first so an earlier row's text or payload cannot leak into this
    // one.
    cell.textLabel()->setText("");
    cell.viewWithTagAs<Label>(kNameLabelTag)->setText("");
    cell.viewWithTagAs<Label>(kSecondLineLabelTag)->setText("");
    cell.viewWithTagAs<Label>(kPayloadLabelTag)->setText(SuggestionPayload::kEmpty);
    if (historyRowsShown())
        fillHistoryRow(cell, ip.row);
    else
        fillSearchRow(cell, ip.row);
}

void QueryTransferViewController::fillHistoryRow(TableViewCell& cell, int row) {
    auto* name = cell.viewWithTagAs<Label>(kNameLabelTag);
    auto* second = cell.viewWithTagAs<Label>(kSecondLineLabelTag);
    if (myPositionRowShown()) {
        // The my-position row takes row 0, and the histories shift down by one.
        if (row == 0) {
            name->setText(kMyPosition);
            second->setText(MapControl::sharedMap().streetName());
            return;
        }
        --row;
    }
    if (!historiesList_ || historiesList_->empty()) {
        // Written into the name label, so didSelectRow recognises it as kNoResult and changes no
        // choice.
        name->setText(kNoResult);
        return;
    }
    // Rows beyond the list stay blank.
    if (row < 0 || std::size_t(row) >= historiesList_->size()) return;
    const History& h = (*historiesList_)[std::size_t(row)];
    name->setText(h.station.value_or(""));
    second->setText(h.placeName.value_or(""));
    // The payload keeps the place id and point so a later choice can restore them.
    cell.viewWithTagAs<Label>(kPayloadLabelTag)
        ->setText(SuggestionPayload::history(h.positionId, h.coordinate.x, h.coordinate.y));
}

void QueryTransferViewController::fillSearchRow(TableViewCell& cell, int row) {
    if (!searchResult_.is_array()) return;
    if (searchResult_.empty()) {
        // Written into the text label, leaving the name empty, so selecting this row changes no
        // choice.
        cell.textLabel()->setText(kNoResult);
        return;
    }
    auto* name = cell.viewWithTagAs<Label>(kNameLabelTag);
    auto* second = cell.viewWithTagAs<Label>(kSecondLineLabelTag);
    auto* payload = cell.viewWithTagAs<Label>(kPayloadLabelTag);
    // A negative row is clamped to index 0.
    const Value& item = element(searchResult_, std::size_t(std::max(row, 0)));
    // Offline rows have no payload. Strings show a station name with its lines, and objects show
    // "map" and "address".
    if (!onlineRows()) {
        if (item.is_string()) {
            name->setText(item.get<std::string>());
            second->setText(linesThrough(item.get<std::string>()));
        } else if (item.is_object()) {
            name->setText(stringValue(member(item, "map")));
            second->setText(stringValue(member(item, "address")));
        }
        return;
    }
    if (!item.is_object()) {
        // A non-object online item is logged as an error event with both fields, both place names,
        // the city and the item; the row stays blank.
        Analytics::event("错误信息",
                         format("_startStationField.text = %s _endStationField.text = %s _startPlaceName = %s "
                                "_endPlaceName = %s kAppDelegate.eCity = %s alist = %s",
                                startStationField_->text().c_str(), endStationField_->text().c_str(),
                                startPlaceName_.value_or("(null)").c_str(), endPlaceName_.value_or("(null)").c_str(),
                                currentCityPinyin().c_str(), stringValue(item).c_str()));
        return;
    }
    const Value& zhan = member(item, "zhan");
    const Value& ezhan = member(item, "ezhan");
    // A server item shows "zhan" or, without it, "map", and "ezhan" or, without it, "address".
    name->setText(stringValue(zhan.is_null() ? member(item, "map") : zhan));
    second->setText(stringValue(ezhan.is_null() ? member(item, "address") : ezhan));
    payload->setText(SuggestionPayload::serverItem(item));
    // An item with tp 1 may fill the field's choice without a tap (see pickExactPlace).
    if (intValue(member(item, "tp")) == 1) pickExactPlace(name->text(), second->text(), payload->text());
}

void QueryTransferViewController::pickExactPlace(const std::string& name, const std::string& secondLine,
                                                 const std::string& payload) {
    CustomTextField* target = nullptr;
    // Only a selected field that is not yet ready qualifies.
    if (startStationField_->selected() && !startStationReady_)
        target = startStationField_.get();
    else if (endStationField_->selected() && !endStationReady_)
        target = endStationField_.get();
    // The field's text must equal the row's name exactly. Otherwise nothing is chosen.
    if (!target || target->text() != name) return;
    const SuggestionPayload p = SuggestionPayload::parse(payload);
    Choice c = choiceOf(*target);
    *c.ready = true;
    *c.positionId = p.id;
    *c.coordinate = Point{p.latitude, p.longitude};
    *c.placeName = secondLine;
}

void QueryTransferViewController::didSelectRow(TableView& tv, IndexPath ip) {
    tv.deselectRow(ip, true);
    auto cell = tv.cellForRow(ip);
    if (!cell) return;
    // The choice is read back from the cell's labels, so it uses exactly what the row shows.
    const std::string name = cell->viewWithTagAs<Label>(kNameLabelTag)->text();
    const std::string second = cell->viewWithTagAs<Label>(kSecondLineLabelTag)->text();
    const SuggestionPayload p = SuggestionPayload::parse(cell->viewWithTagAs<Label>(kPayloadLabelTag)->text());
    // Blank and "no result" rows skip the choice but still reach the query check below.
    if (!name.empty() && name != kNoResult) {
        if (CustomTextField* target = selectedField()) {
            Choice c = choiceOf(*target);
            *c.ready = true;
            // A place keeps its id, point, second line and code. A plain station clears all four.
            if (p.isPlace()) {
                *c.positionId = p.id;
                *c.coordinate = Point{p.latitude, p.longitude};
                *c.placeName = second;
                *c.code = p.code;
            } else {
                *c.positionId = 0;
                *c.coordinate = Point{};
                c.placeName->reset();
                c.code->reset();
            }
            target->setText(name);
            // The my-position row is not recorded in history. onLine is 1 when offline data is
            // loaded.
            if (name != kMyPosition) {
                History h = History::initHistoryWithType(History::kTypeStation);
                h.station = name;
                h.positionId = p.isPlace() ? p.id : 0;
                h.placeName = second;
                h.coordinate = ArchivePoint{p.latitude, p.longitude};
                h.onLine = offlineDataLoaded() ? 1 : 0;
                History::addNewHistoryWithHistory(std::move(h));
            }
        }
    }
    // The query starts once both ends are ready, or both fields hold text.
    if ((startStationReady_ && endStationReady_) ||
        (!startStationField_->text().empty() && !endStationField_->text().empty())) {
        queryButtonPressed();
        return;
    }
    // After choosing a start, focus and selection move on to the end field.
    if (startStationField_->selected()) {
        startStationField_->setSelected(false);
        endStationField_->becomeFirstResponder();
        endStationField_->setSelected(true);
    }
}

// --- starting a query -------------------------------------------------------------------------------

void QueryTransferViewController::showTip(const std::string& text, double delay) {
    // Shows the tip with no detail text. With delay 0 it uses whatever the HUD does for zero.
    if (AppDelegate* app = AppDelegate::shared()) app->showTipHUDWithText(text, std::nullopt, delay, false);
}

void QueryTransferViewController::queryButtonPressed() {
    // Editing ends first, even when the checks below fail.
    textFieldAnimateWithBool(false);
    const std::string start = startStationField_->text();
    const std::string end = endStationField_->text();
    if (start.empty() || end.empty()) {
        showTip("请先选择起点站和终点站", 0);
        return;
    }
    if (start == end) {
        showTip("起点站和终点站不能相同", 0);
        return;
    }
    const bool local = offlineDataLoaded();
    // Fetched lazily, and only when at least one end lacks a place name.
    const auto histories = [&] {
        return History::getCurrentCityHistoriesWithType(History::kTypeStation, local ? 1 : 0)
            .value_or(std::vector<History>{});
    };
    const std::vector<History> stationHistory =
        startPlaceName_.value_or("").empty() || endPlaceName_.value_or("").empty() ? histories()
                                                                                   : std::vector<History>{};
    const auto recall = [&](const std::string& name, std::optional<std::string>& placeName, int& positionId,
                            Point& coordinate, std::optional<std::string>& code) {
        // An end that already has a place name keeps its choice.
        if (!placeName.value_or("").empty()) return;
        // The first history entry with the same station name supplies the id, point and code. The
        // place name is kept only when the id is 1 or more; for example, an entry with id 0 clears
        // it but still gives its point and code.
        for (const History& h : stationHistory) {
            if (h.station.value_or("") != name) continue;
            positionId = h.positionId;
            coordinate = Point{h.coordinate.x, h.coordinate.y};
            code = h.code;
            placeName = h.positionId >= 1 ? h.placeName : std::nullopt;
            return;
        }
    };
    recall(start, startPlaceName_, startPositionId_, startCoordinate_, startCode_);
    recall(end, endPlaceName_, endPositionId_, endCoordinate_, endCode_);

    // Without "(我当前位置)" on either end, the query goes ahead at once.
    if (start != kMyPosition && end != kMyPosition) {
        startQuery();
        return;
    }
    AppDelegate* app = AppDelegate::shared();
    const std::optional<UserLocation> here = MapControl::sharedMap().cacheUserLocation();
    // Without a cached fix, the empty answer leads to the no-station or no-network tip.
    if (!app || !here) {
        // No fix: nothing to ask about.
        continueQueryNear(NearStationsResult{});
        return;
    }
    // The offline lookup runs inline on the main thread.
    if (local) {
        continueQueryNear(app->getNearStationsWithCenter(here->coordinate, kNearRadius));
        return;
    }
    // The online request blocks: it runs on a worker behind the busy overlay.
    app->tipHUDWithText(std::string("正在加载中..."), std::nullopt, true);
    auto self = std::static_pointer_cast<QueryTransferViewController>(shared_from_this());
    const Coordinate center = here->coordinate;
    runDetached<QueryTransferViewController>(self, [center](QueryTransferViewController& tab) {
        NearStationsResult near;
        if (AppDelegate* a = AppDelegate::shared()) near = a->getNearStationsWithCenter(center, kNearRadius);
        std::weak_ptr<ViewController> weak = tab.weak_from_this();
        MainQueue::async([weak, near = std::move(near)] {
            // The overlay is hidden even when the tab has gone. The continuation runs only while
            // it lives.
            if (AppDelegate* a = AppDelegate::shared()) a->tipHUDWithText(std::nullopt, std::nullopt, false);
            if (auto t = std::static_pointer_cast<QueryTransferViewController>(weak.lock())) t->continueQueryNear(near);
        });
    });
}

void QueryTransferViewController::continueQueryNear(const NearStationsResult& near) {
    const std::string start = startStationField_->text();
    const std::string end = endStationField_->text();
    // An empty answer shows the no-station tip when reachable, else the no-network tip, for 1.5 s.
    if (near.stations.empty()) {
        Log::info("Get near station error!!!");
        showTip(networkReachable() ? kNoStationTip : kNoNetworkTip, kTipSeconds);
        return;
    }
    for (const StationPointPair& s : near.stations) {
        // If any nearby station equals either end, a "walk there" tip shows instead of a query.
        if (s.name == start || s.name == end) {
            showTip("这么近，走路过去锻炼身体吧", 0);
            return;
        }
    }
    (start == kMyPosition ? startStationField_ : endStationField_)->setText(near.stations.front().name);
    startQuery();
}

void QueryTransferViewController::startQuery() {
    TransferQuery q;
    q.startStation = startStationField_->text();
    q.endStation = endStationField_->text();
    q.startPositionId = startPositionId_;
    q.endPositionId = endPositionId_;
    q.startCoordinate = startCoordinate_;
    q.endCoordinate = endCoordinate_;
    q.startPlaceName = startPlaceName_;
    q.endPlaceName = endPlaceName_;
    q.startCode = startCode_;
    q.endCode = endCode_;
    // A place name on either end makes the query online, whatever the list's mode was.
    q.isOnlineData = startPlaceName_ || endPlaceName_ ? true : isOnlineData_;
    auto results = std::make_shared<TransferResultViewController>();
    results->setTransferQuery(q);
    if (handler_) handler_->pushViewController(results);
    // The strip is hidden once the results screen has been pushed.
    showCurrentLocation(false, std::nullopt);
}

// --- near station, alarm, going home ------------------------------------------------------------------

void QueryTransferViewController::nearButtonPressed(int senderTag) {
    logQueryEvent("查询换乘点击附近站点按键");
    auto sheet = ActionSheet::make("", this, std::string("返回"), std::nullopt, {"我的位置", "附近站点"});
    // Tagged with the pressing button's tag, so the click handler knows which field the sheet is
    // for.
    sheet->setTag(senderTag);
    sheet->setActionSheetStyle(ActionSheetStyle::BlackOpaque);
    sheet->showInView(view().get());
}

void QueryTransferViewController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
    // The go-home sheet's index counts only places with an address, in the same order as
    // goHomeButtonPressed built its titles.
    if (sheet.tag() == kGoHomeSheetTag) {
        const std::vector<GoHome> places = GoHome::getAll();
        std::vector<const GoHome*> withAddress;
        for (const GoHome& p : places)
            if (!p.address.empty()) withAddress.push_back(&p);
        if (index >= 0 && std::size_t(index) < withAddress.size())
            routeHomeTo(withAddress[std::size_t(index)]->title, withAddress[std::size_t(index)]->coord);
        return;
    }
    // Sheets with any other tag are ignored.
    if (sheet.tag() != kStartNearButtonTag && sheet.tag() != kEndNearButtonTag) return;
    const bool forStart = sheet.tag() == kStartNearButtonTag;
    CustomTextField& target = forStart ? *startStationField_ : *endStationField_;
    CustomTextField& other = forStart ? *endStationField_ : *startStationField_;
    if (index == 0) {
        Analytics::event("点击我的位置", "主视图选择起点站");
        target.setText(kMyPosition);
        // Only one end can be "(我当前位置)": the other field is emptied if it holds it too.
        if (other.text() == kMyPosition) other.setText("");
        *choiceOf(target).ready = true;
    } else if (index == 1) {
        Analytics::event("点击附近站点", "主视图选择起点站");
        AppDelegate* app = AppDelegate::shared();
        if (!app) return;
        std::weak_ptr<ViewController> weak = weak_from_this();
        // The nearby overlay hands back a station name. The weak capture drops it once the tab has
        // gone.
        app->presentViewType(kOverlayNearby, true, [weak, forStart](const std::string& station) {
            auto self = std::static_pointer_cast<QueryTransferViewController>(weak.lock());
            if (!self) return;
            CustomTextField& field = forStart ? *self->startStationField_ : *self->endStationField_;
            field.setText(station);
            *self->choiceOf(field).ready = true;
        });
    }
}

void QueryTransferViewController::alarmButtonPressed() {
    logQueryEvent("查询换乘点击设置闹铃按键");
    // The alarm screen needs a network connection.
    if (!networkReachable()) {
        AlertView::make("", "此功能需要联网使用，请先在系统设置打开网络", nullptr, std::string("取消"), {"好的"})
            ->show();
        return;
    }
    AppDelegate* app = AppDelegate::shared();
    const std::string gpsCity = app ? app->gpsCity() : std::string();
    // A GPS city that differs from the current city leads to an alert. Its second button switches
    // online to the GPS city, then opens the alarm screen.
    if (app && !gpsCity.empty() && gpsCity != app->currentCity().value_or("")) {
        auto alert =
            AlertView::make("", "您在" + gpsCity + "，是否切换当前城市？", this, std::string("取消"), {"切换城市"});
        alert->setTag(kAlarmOtherCityAlertTag);
        alert->show();
        return;
    }
    if (handler_) handler_->pushViewController(std::make_shared<BusRingViewController>());
    Analytics::event("点击Kest闹铃", "主视图");
}

void QueryTransferViewController::goHomeButtonPressed() {
    logQueryEvent("查询换乘点击一键回家按键");
    AppDelegate* app = AppDelegate::shared();
    if (!app) return;
    // In offline mode an alert offers to go online in the current city, then opens the go-home
    // setup.
    if (app->localDB()) {
        auto alert = AlertView::make("", "使用一键回家，请切换到在线模式", this, std::string("取消"), {"确定"});
        alert->setTag(kOfflineGoHomeAlertTag);
        alert->show();
        return;
    }
    const std::string gpsCity = app->gpsCity();
    if (!gpsCity.empty() && gpsCity != app->currentCity().value_or("")) {
        auto alert =
            AlertView::make("", "您在" + gpsCity + "，是否切换当前城市？", this, std::string("取消"), {"切换城市"});
        alert->setTag(kGoHomeOtherCityAlertTag);
        alert->show();
        return;
    }
    const std::vector<GoHome> places = GoHome::getAll();
    std::vector<const GoHome*> withAddress;
    for (const GoHome& p : places) {
        Log::info("gohome.address = %s", p.address.c_str());
        if (!p.address.empty()) withAddress.push_back(&p);
    }
    // With no place that has an address, the setup screen opens instead.
    if (withAddress.empty()) {
        if (handler_) handler_->pushViewController(std::make_shared<GoHomeViewController>());
        return;
    }
    // A stored default that names no place counts as no default.
    const std::string defaultTitle = Registry::string(DefaultsKey::kDefaultGoHome).value_or("");
    const GoHome* destination = nullptr;
    // The default is matched by title among all places, and the last match wins. Otherwise a
    // single place with an address is used.
    if (!defaultTitle.empty())
        for (const GoHome& p : places)
            if (p.title == defaultTitle) destination = &p;
    if (!destination && withAddress.size() == 1) destination = withAddress.front();
    if (destination) {
        routeHomeTo(destination->title, destination->coord);
        return;
    }
    std::vector<std::string> titles;
    for (const GoHome* p : withAddress) titles.push_back(p->title);
    // For example, two places with addresses and no default give a sheet with two titles.
    auto sheet = ActionSheet::make("", this, std::string("取消"), std::nullopt, titles);
    sheet->setTag(kGoHomeSheetTag);
    sheet->showInView(view().get());
}

void QueryTransferViewController::routeHomeTo(const std::string& title, Coordinate coord) {
    // Without a known position there is no start: no route from (0, 0).
    const std::optional<UserLocation> here = MapControl::sharedMap().cacheUserLocation();
    if (!here) {
        showTip("定位失败", kTipSeconds);
        return;
    }
    TransferQuery q;
    q.isSettedLocation = true;
    q.startStation = kMyLocation;
    q.endStation = title;
    // Both points are built as (longitude, latitude) for this query.
    q.startCoordinate = Point{float(here->coordinate.longitude), float(here->coordinate.latitude)};
    q.endCoordinate = Point{float(coord.longitude), float(coord.latitude)};
    // Always marked online.
    q.isOnlineData = true;
    auto results = std::make_shared<TransferResultViewController>();
    results->setTransferQuery(q);
    if (handler_) handler_->pushViewController(results);
}

void QueryTransferViewController::switchOnlineThenPush(const std::optional<std::string>& city, bool changeBar,
                                                       bool alarmScreen) {
    AppDelegate* app = AppDelegate::shared();
    if (!app) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The mode switch's result flag is ignored. The push hops to the main thread and only runs
    // while the tab lives.
    app->onOffLine(true, city, [weak, changeBar, alarmScreen](bool) {
        MainQueue::async([weak, changeBar, alarmScreen] {
            auto self = std::static_pointer_cast<QueryTransferViewController>(weak.lock());
            if (!self) return;
            AppDelegate* a = AppDelegate::shared();
            // The bar's status changes only for the offline go-home case.
            if (changeBar && a && a->centerNavigationController())
                a->centerNavigationController()->changeOnOffLineStatus(true);
            if (!self->handler_) return;
            if (alarmScreen)
                self->handler_->pushViewController(std::make_shared<BusRingViewController>());
            else
                self->handler_->pushViewController(std::make_shared<GoHomeViewController>());
        });
    });
}

void QueryTransferViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    // Only the second button (switch city or confirm) acts. Index 0 cancels.
    if (index != 1) return;
    AppDelegate* app = AppDelegate::shared();
    if (!app) return;
    switch (alert.tag()) {
        case kOfflineGoHomeAlertTag: switchOnlineThenPush(app->currentCity(), true, false); break;
        case kAlarmOtherCityAlertTag: switchOnlineThenPush(app->gpsCity(), false, true); break;
        case kGoHomeOtherCityAlertTag: switchOnlineThenPush(app->gpsCity(), false, false); break;
        default: break;
    }
}

}  // namespace kest
