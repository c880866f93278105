/*
 * A station search tab that lists nearby stations while its field is idle and, while the field is
 * edited, either recent histories or keyword search results. Every cell keeps a hidden payload
 * string, and row selection parses it to choose one of three paths: a place popup, handing a
 * station to a caller's block in picker mode, or pushing a station detail. Background work runs
 * through runDetached, a serial keyword queue and MainQueue. Each reply returns to the main thread
 * and is checked against one of three generation counters, so replies to an earlier edit, reset or
 * nearby run are dropped. Picker mode (isShowWithoutAnimation_) widens the field, hides the search
 * button and keeps the field in the editing state.
 */
#include "query/query_station_view_controller.h"

#include "core/bus_search_control.h"
#include "detail/query_detail_view_controller.h"
#include "geo/map_control.h"
#include "online/user_control.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/desktop_keys.h"
#include "platform/ui/font.h"
#include "platform/ui/graphics.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/raster_image.h"
#include "query/query_support.h"
#include "query/suggestion_payload.h"
#include "shell/app_delegate.h"
#include "query/center_view_controller.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace kest {

namespace {

constexpr double kMargin = 15;
constexpr double kFieldHeight = 44;
constexpr double kButtonWidth = 50;
constexpr double kTipWidth = 320;
constexpr double kTipHeight = 50;
constexpr double kBottomStrip = 44;  // the home page's tab strip under the list
// Coordinates travel through payload text and server replies multiplied by this factor, and
// readers divide by it again: 12.3456 is written as about 1234560.000000 and read back as 12.3456.
constexpr double kPayloadScale = 100000;
constexpr double kHeaderLabelFontSize = 13;
constexpr const char* kBusyText = "正在加载中...";

// A latitude and longitude pair is a coordinate the map kit accepts.
bool validCoordinate(float latitude, float longitude) {
    // NaN and infinity fail isfinite, so a missing or garbage reading is rejected along with
    // out-of-range pairs such as (91, 0).
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90 &&
           std::fabs(longitude) <= 180;
}

// The names of the lines through a station of the loaded city, joined by
// "/": rows without a known line are skipped, and so is a row of the same
// line as the row before it.
std::string linesThrough(const std::string& station) {
    AppDelegate* app = AppDelegate::shared();
    if (!app) return {};
    const auto tuples = app->getStationAndLinesWithStationId(app->stationIdWithName(station));
    if (!tuples) return {};
    std::vector<std::string> names;
    // previous starts at -1, so the first row is never treated as a repeat. Only adjacent repeats
    // are dropped: line ids 3, 3, 5, 3 give three names.
    int previous = -1;
    for (const StationLineTuple& t : *tuples) {
        const int line = t[1];
        if (line == previous) continue;
        previous = line;
        if (line == 0) continue;
        std::string name = app->lineNameWithId(line);
        if (!name.empty()) names.push_back(std::move(name));
    }
    return join(names, "/");
}

// Each label gets a tag so that code filling a reused cell can find it again with viewWithTag
// instead of keeping pointers.
std::shared_ptr<Label> cellLabel(Rect frame, int tag, const Font& font, const Color& colour) {
    auto label = std::make_shared<Label>(frame);
    label->setTag(tag);
    label->setBackgroundColor(Color::clear());
    label->setFont(font);
    label->setTextColor(colour);
    return label;
}

// The hidden label is the row's data record: didSelectRow reads the payload back from the chosen
// cell, not from the lists. It starts as the empty payload.
std::shared_ptr<Label> payloadLabel() {
    auto label = std::make_shared<Label>(Rect{});
    label->setTag(QueryStationViewController::kPayloadLabelTag);
    label->setHidden(true);
    label->setText(SuggestionPayload::kEmpty);
    return label;
}

// Sits at y 48, one point high, inset 10 on each side, so its width is cellWidth - 20.
std::shared_ptr<View> dottedLine(double cellWidth) {
    auto line = std::make_shared<View>(Rect{10, 48, cellWidth - 20, 1});
    line->setBackgroundColor(Color::pattern("dotted_line.png"));
    return line;
}

// A missing label makes setText a no-op and textOf return an empty string, so a cell of the other
// kind reads as empty.
Label* labelIn(TableViewCell& cell, int tag) { return cell.viewWithTagAs<Label>(tag); }

void setText(TableViewCell& cell, int tag, const std::string& text) {
    if (Label* l = labelIn(cell, tag)) l->setText(text);
}

std::string textOf(TableViewCell& cell, int tag) {
    Label* l = labelIn(cell, tag);
    return l ? l->text() : std::string();
}

}  // namespace

QueryStationViewController::~QueryStationViewController() {
    // Delegates are cleared so that the text field and picker, which can outlive this controller,
    // stop calling back into it.
    keywordQueue_.reset();
    if (textField_) textField_->setDelegate(nullptr);
    if (picker_) picker_->setPickerDelegate(nullptr);
}

// --- layout -----------------------------------------------------------------------------------

Rect QueryStationViewController::fieldFrame() const {
    // view() is not const, hence the cast. Outside picker mode, w - 90 leaves room for the button:
    // on a 320-wide view the field spans 15 to 245 and the button 255 to 305, leaving a 15-point
    // right margin.
    const double w = const_cast<QueryStationViewController*>(this)->view()->bounds().width();
    return isShowWithoutAnimation_ ? Rect{kMargin, kMargin, w - 2 * kMargin, kFieldHeight}
                                   : Rect{kMargin, kMargin, w - 90, kFieldHeight};
}

void QueryStationViewController::viewDidLoad() {
    QueryCustomViewController::viewDidLoad();
    logQueryEvent("查询站点页面");
    // The keyword queue must exist before any search is scheduled, because scheduleSearch drops
    // steps when it is null.
    keywordQueue_ = std::make_unique<SerialQueue>(kQueueName);
    const ViewPtr& v = view();
    const double w = v->bounds().width();
    const double h = v->bounds().height();

    textField_ = CustomTextField::make(fieldFrame(), this);
    textField_->setPlaceholder(kPlaceholder);
    v->addSubview(textField_);

    const Rect field = textField_->frame();
    // The button's x comes from the field's frame, so the field has to be created first.
    rightButton_ = Button::withType(ButtonType::Custom, Rect{field.maxX() + 10, kMargin, kButtonWidth, kFieldHeight});
    rightButton_->setImage(ImageRef::named("btn_index_search2.png"), ControlState::Normal);
    rightButton_->setImage(ImageRef::named("btn_index_search2_on.png"), ControlState::Highlighted);
    rightButton_->addTarget([this] { rightButtonPressed(); }, ControlEvent::TouchUpInside);
    rightButton_->setHidden(isShowWithoutAnimation_);
    v->addSubview(rightButton_);
    // While the field is edited the button cancels: Escape presses it then.
    DesktopKeys::markBackControl(rightButton_, DesktopKeys::whileSelected);

    // The list starts short of the bottom; textFieldAnimateWithBool later sets its height for the
    // editing state.
    listTableView_ = std::make_shared<TableView>(Rect{0, kListY, w, h - kListY - 88}, TableViewStyle::Plain);
    listTableView_->setSeparatorStyle(TableViewSeparatorStyle::None);
    listTableView_->setDataSource(this);
    listTableView_->setDelegate(this);
    v->addSubview(listTableView_);

    // The tip is centred on the list, which it stands in for whenever the list is hidden.
    const Point centre = listTableView_->frame().center();
    offLineTipLabel_ =
        std::make_shared<Label>(Rect{centre.x - kTipWidth / 2, centre.y - kTipHeight / 2, kTipWidth, kTipHeight});
    offLineTipLabel_->setBackgroundColor(Color::clear());
    offLineTipLabel_->setTextColor(Color::grey(0.2));
    offLineTipLabel_->setTextAlignment(TextAlignment::Center);
    offLineTipLabel_->setFont(Font::systemFont(15));
    offLineTipLabel_->setText(kOfflineTip);
    v->addSubview(offLineTipLabel_);
}

void QueryStationViewController::viewWillAppear(bool animated) {
    QueryCustomViewController::viewWillAppear(animated);
    // Picker mode can be switched on after the view loads, so the title, field width and button
    // visibility are applied again on each appearance.
    setTitle(isShowWithoutAnimation_ ? kPickerTitle : "");
    textField_->setFrame(fieldFrame());
    rightButton_->setHidden(isShowWithoutAnimation_);
    view()->setBackgroundColor(Color::rgb255(240, 240, 240));
}

void QueryStationViewController::setListHidden(bool hidden) {
    if (listTableView_) listTableView_->setHidden(hidden);
}

void QueryStationViewController::reloadList() {
    if (listTableView_) listTableView_->reloadData();
}

void QueryStationViewController::loadHistories() {
    // The second argument is 1 when offline data is loaded, else 0.
    historiesList_ = History::getCurrentCityHistoriesWithType(History::kTypeStation, offlineDataLoaded() ? 1 : 0);
}

bool QueryStationViewController::nearbyHasStations() const {
    return nearStationsList_ && !nearStationsList_->stations.empty();
}

bool QueryStationViewController::resultsShown() const {
    // A null searchResult_ (cleared, or waiting for a network reply) counts as no results, so
    // histories show in the meantime.
    return isTextFieldEditing_ && searchResult_.is_array() && textField_ && !textField_->text().empty();
}

// --- home-page contract -------------------------------------------------------------------------

void QueryStationViewController::resetAllData() {
    if (textField_) textField_->setText("");
    currentSearchText_.clear();
    searchResult_ = Value();
    historiesList_.reset();
    nearStationsList_.reset();
    // Raising stepGeneration_ drops any debounced search still waiting. Raising resetGeneration_
    // makes in-flight replies fail stillCurrent.
    ++stepGeneration_;
    ++resetGeneration_;
    reloadList();
    auto self = std::static_pointer_cast<QueryStationViewController>(shared_from_this());
    // The nearby lookup runs detached, off the main thread, with a strong reference to the tab.
    runDetached<QueryStationViewController>(self, [](QueryStationViewController& tab) { tab.getNearStations(); });
}

// Runs off the main thread. Only the lookup itself happens here, and the result is applied on the
// main queue.
void QueryStationViewController::getNearStations() {
    // The mode and the search are read where they change: on the main thread.
    bool offline = false;
    bool searching = false;
    unsigned generation = 0;
    MainQueue::sync([&] {
        offline = offlineDataLoaded();
        searching = searchResult_.is_array() && !searchResult_.empty();
        // Each run takes a new generation, so showNearStations shows only the newest run's answer.
        // A run that returns early for a search still bumps it, so an earlier answer still in
        // flight is dropped too.
        generation = ++nearbyGeneration_;
    });
    std::weak_ptr<ViewController> weak = weak_from_this();
    if (offline) {
        MainQueue::async([weak] {
            auto self = std::static_pointer_cast<QueryStationViewController>(weak.lock());
            if (!self) return;
            self->nearStationResult_ = Value::array();
            self->setListHidden(true);
            self->onOffLineTip();
            self->reloadList();
        });
        return;
    }
    if (searching) return;
    // Stays default-constructed, with no stations, when there is no cached fix or no app delegate,
    // and that leads to the tip.
    NearStationsResult answer;
    // Before the first fix there is no position to ask about.
    if (const std::optional<UserLocation> here = MapControl::sharedMap().cacheUserLocation())
        if (AppDelegate* app = AppDelegate::shared())
            answer = app->getNearStationsWithCenter(here->coordinate, kNearbyRadius);
    MainQueue::async([weak, generation, answer = std::move(answer)]() mutable {
        if (auto self = std::static_pointer_cast<QueryStationViewController>(weak.lock()))
            self->showNearStations(generation, std::move(answer));
    });
}

void QueryStationViewController::showNearStations(unsigned generation, NearStationsResult answer) {
    // nearbyGeneration_ is only changed inside MainQueue::sync, and this runs on the main queue,
    // so the comparison never races the increment.
    if (generation != nearbyGeneration_) return;  // a later run answers
    nearStationsList_ = std::move(answer);
    // While the field is edited the list serves the search; leaving the
    // editing state shows the nearby list as it then stands.
    if (isTextFieldEditing_) return;
    if (!nearbyHasStations()) {
        setListHidden(true);
        onOffLineTip();
    } else {
        setListHidden(false);
        offLineTipLabel_->setHidden(true);
    }
    reloadList();
}

void QueryStationViewController::onOffLineTip() {
    // The tip text depends on the mode. Offline it is the offline tip. Online it switches to the
    // other-city tip only when the GPS city differs from the current city; otherwise the text it
    // already shows is kept.
    if (!offLineTipLabel_) return;
    offLineTipLabel_->setHidden(false);
    if (offlineDataLoaded()) {
        offLineTipLabel_->setText(kOfflineTip);
        return;
    }
    AppDelegate* app = AppDelegate::shared();
    if (app && app->gpsCity() != app->currentCity().value_or("")) offLineTipLabel_->setText(kOtherCityTip);
}

// --- editing state ---------------------------------------------------------------------------------

void QueryStationViewController::textFieldAnimateWithBool(bool editing) {
    logQueryEvent("查询站点输入");
    // Ending an edit that never started does nothing, and neither does ending one in picker mode,
    // so picker mode stays in the editing state.
    if (!editing && (!isTextFieldEditing_ || isShowWithoutAnimation_)) return;
    // The handler is told before isTextFieldEditing_ changes, so it sees the old state.
    if (handler_) handler_->beginEditingWithBool(editing, view().get());
    isTextFieldEditing_ = editing;
    setListHidden(false);
    if (!editing) {
        textField_->resignFirstResponder();
        if (!nearbyHasStations()) {
            setListHidden(true);
            onOffLineTip();
        } else {
            reloadList();
            offLineTipLabel_->setHidden(true);
        }
    }
    // An empty field means histories. A non-empty field with no result yet runs the change
    // handler, so the search starts again.
    if (textField_->text().empty()) {
        loadHistories();
        reloadList();
    } else if (searchResult_.is_null()) {
        textFieldDidChange(*textField_);
    }
    reloadList();
    const double h = view()->bounds().height();
    // Editing outside picker mode lets the list reach the bottom of the view. Otherwise
    // kBottomStrip is left free under it.
    Animation::animate(kEditingAnimation, [&] {
        Rect list = listTableView_->frame();
        list.size.height = editing && !isShowWithoutAnimation_ ? h - kListY : h - kListY - kBottomStrip;
        listTableView_->setFrame(list);
    });
    if (editing && !isShowWithoutAnimation_) {
        rightButton_->setImage(ImageRef::named("btn_input_cancel.png"), ControlState::Normal);
        rightButton_->setImage(ImageRef::named("btn_input_cancel_on.png"), ControlState::Highlighted);
    } else if (!editing) {
        rightButton_->setImage(ImageRef::named("btn_index_search2.png"), ControlState::Normal);
        rightButton_->setImage(ImageRef::named("btn_index_search2_on.png"), ControlState::Highlighted);
    }
    // rightButtonPressed reads this selected flag to decide whether the button acts as cancel.
    rightButton_->setSelected(editing);
}

void QueryStationViewController::touchesBegan(const Touch& t) {
    QueryCustomViewController::touchesBegan(t);
    // A touch outside the field ends editing, as the cancel button does.
    textFieldAnimateWithBool(false);
}

bool QueryStationViewController::textFieldShouldBeginEditing(TextField&) {
    logQueryEvent("查询站点开始输入");
    if (!isTextFieldEditing_) textFieldAnimateWithBool(true);
    return true;
}

bool QueryStationViewController::textFieldShouldReturn(TextField& tf) {
    const std::string text = tf.text();
    // Both paths return false. A non-empty text becomes a detail push by name, with zero
    // coordinates.
    if (text.empty()) return false;
    // Editing ends first, as for a row: the home page shows its bar again
    // before the detail is laid out under it.
    textFieldAnimateWithBool(false);
    pushDetail(text, std::nullopt, 0, 0);
    return false;
}

bool QueryStationViewController::textFieldShouldClear(TextField& tf) {
    logQueryEvent("查询站点消除输入");
    tf.setText("");
    // Runs the change handler at once on the cleared text, so the histories come back without
    // waiting for a field event.
    textFieldDidChange(*textField_);
    reloadList();
    return true;
}

void QueryStationViewController::scrollViewDidScroll(ScrollView&) {
    // Only the keyboard goes away; the editing state and the list contents stay.
    if (textField_) textField_->resignFirstResponder();
}

void QueryStationViewController::rightButtonPressed() {
    logQueryEvent("查询站点");
    // In normal mode a selected button means editing is on, and the press cancels it.
    if (rightButton_->isSelected() && !isShowWithoutAnimation_) {
        textFieldAnimateWithBool(false);
        return;
    }
    const std::string text = textField_->text();
    if (text.empty()) {
        if (AppDelegate* app = AppDelegate::shared())
            app->showTipHUDWithText(std::string(kPlaceholder), std::nullopt, 1.0, false);
        return;
    }
    // A press while editing in picker mode, or one not covered above, does nothing.
    if (!isTextFieldEditing_ && !isShowWithoutAnimation_) {
        pushDetail(text, std::nullopt, 0, 0);
        textFieldAnimateWithBool(false);
    }
}

// --- keyword search ----------------------------------------------------------------------------------

void QueryStationViewController::textFieldDidChange(CustomTextField& field) {
    // Text still being composed by an input method is left alone until it is committed.
    if (field.hasMarkedText()) return;
    const std::string text = field.text();
    // A text equal to the last searched one is ignored, so repeated change events do not search
    // twice.
    if (text == currentSearchText_) return;
    // Every real change invalidates the debounced search steps already scheduled.
    ++stepGeneration_;
    if (text.empty()) {
        currentSearchText_.clear();
        searchResult_ = Value();
        loadHistories();
        reloadList();
        return;
    }
    // Offline, the local search answers at once and records currentSearchText_, so the network
    // check below sees equal texts and schedules nothing.
    if (offlineDataLoaded()) {
        searchResult_ = Value::array();
        for (std::string& name : BusSearchControl::searchStationsWithText(text))
            searchResult_.push_back(std::move(name));
        reloadList();
        currentSearchText_ = text;
    }
    // Online, the text is searched after kSearchDelay, unless a local search already covered it.
    if (networkReachable() && currentSearchText_ != text) scheduleSearch(text);
}

void QueryStationViewController::scheduleSearch(const std::string& text) {
    // The step carries the generation and text of this edit. A later edit raises stepGeneration_
    // and the step is dropped.
    const unsigned generation = stepGeneration_;
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The wait runs on the main loop's clock; the step then takes its turn on
    // the keyword queue, which hands it back to the main thread.
    MainQueue::afterDelay(kSearchDelay, [weak, generation, text] {
        auto self = std::static_pointer_cast<QueryStationViewController>(weak.lock());
        // A destroyed controller or a cleared keyword queue ends the chain here.
        if (!self || !self->keywordQueue_) return;
        self->keywordQueue_->async([weak, generation, text] {
            MainQueue::async([weak, generation, text] {
                auto s = std::static_pointer_cast<QueryStationViewController>(weak.lock());
                // A step for an earlier edit, or for a text no longer typed, is dropped.
                if (!s || s->stepGeneration_ != generation || s->textField_->text() != text) return;
                // Recorded only when the step runs, so an edit typed during the wait is still
                // searched.
                s->currentSearchText_ = text;
                s->textFieldDidSearch(*s->textField_);
            });
        });
    });
}

bool QueryStationViewController::stillCurrent(unsigned reset, const std::string& text) const {
    // A reply is current only if no reset happened since the request and the field still shows the
    // text it was asked for.
    return resetGeneration_ == reset && textField_ && textField_->text() == text;
}

void QueryStationViewController::textFieldDidSearch(CustomTextField& field) {
    logQueryEvent("查询站点");
    const std::string text = field.text();
    // Offline, the local search in textFieldDidChange has already answered.
    if (text.empty() || offlineDataLoaded()) return;
    // Clearing to null makes resultsShown false until the reply fills the list.
    searchResult_ = Value();
    std::weak_ptr<ViewController> weak = weak_from_this();
    const unsigned reset = resetGeneration_;
    // A reply counts while the field still shows the text it was asked for.
    auto current = [weak, reset, text]() -> std::shared_ptr<QueryStationViewController> {
        auto self = std::static_pointer_cast<QueryStationViewController>(weak.lock());
        return self && self->stillCurrent(reset, text) ? self : nullptr;
    };
    searchStationsThenPlaces(text, [current]() -> std::shared_ptr<KeywordSearchList> {
        auto self = current();
        // The aliasing constructor shares ownership of the whole controller while pointing at its
        // KeywordSearchList part. A null result tells the search that its reply is stale.
        return self ? std::shared_ptr<KeywordSearchList>(self, static_cast<KeywordSearchList*>(self.get())) : nullptr;
    });
}

// --- list ------------------------------------------------------------------------------------------------

int QueryStationViewController::numberOfRows(TableView&, int) {
    // Outside editing, offline shows one row (nearbyCell then hides everything but the name).
    // Online, the count follows the distances, and nearbyCell checks both vectors.
    if (!isTextFieldEditing_) {
        if (offlineDataLoaded()) return 1;
        return nearStationsList_ ? int(nearStationsList_->distances.size()) : 0;
    }
    // Besides counting, this hides or shows the tip label to match what the list shows.
    if (resultsShown()) {
        if (!searchResult_.empty()) {
            offLineTipLabel_->setHidden(true);
            return int(searchResult_.size());
        }
        // An empty result array gives a single row, which fillItemCell fills with the no-result
        // text.
        onOffLineTip();
        return 1;
    }
    offLineTipLabel_->setHidden(true);
    return historiesList_ ? int(historiesList_->size()) : 0;
}

std::optional<double> QueryStationViewController::heightForRow(TableView&, IndexPath) { return kRowHeight; }

std::optional<double> QueryStationViewController::heightForHeader(TableView&, int) {
    return QueryCustomViewController::sectionHeaderHeight();
}

ViewPtr QueryStationViewController::viewForHeader(TableView& tv, int) {
    ViewPtr header = defaultSectionHeader();
    auto label = std::make_shared<Label>(Rect{10, 5, tv.bounds().width() - 10, 22});
    label->setBackgroundColor(Color::clear());
    label->setFont(Font::systemFont(kHeaderLabelFontSize));
    label->setTextColor(Color::rgb255(85, 85, 85));
    // The header follows the same three states as numberOfRows: nearby, search results or recent
    // histories.
    label->setText(!isTextFieldEditing_ ? "附近站点" : resultsShown() ? "搜索结果" : "最近使用");
    header->addSubview(label);
    return header;
}

std::shared_ptr<TableViewCell> QueryStationViewController::cellForRow(TableView& tv, IndexPath ip) {
    return isTextFieldEditing_ ? itemCell(tv, ip) : nearbyCell(tv, ip);
}

ImageRef QueryStationViewController::makeRoundImage(Rect rect, const Color& bgColor, const Color& roundColor) {
    // Drawn at screen scale, or 2 when the scale is not known. A 24-point rect at scale 2 becomes
    // a 48 by 48 pixel surface.
    const double scale = Application::shared().scale() > 0 ? Application::shared().scale() : 2;
    const double w = rect.width() * scale, h = rect.height() * scale;
    // Sizes are rounded and kept at least 1 pixel, so a tiny rect still gives a valid surface.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(1, int(std::lround(w))),
                                                          std::max(1, int(std::lround(h))));
    cairo_t* cr = cairo_create(surface);
    {
        Graphics g(cr);
        g.fillRect(Rect{rect.origin, Size{w, h}}, bgColor);
        // The circle's diameter is the scaled width, so it fills a square rect edge to edge.
        g.fillEllipse(Rect{0, 0, w, w}, roundColor);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return ImageRef::withImage(Image::fromRaster(std::make_shared<RasterImage>(surface), "station_badge"));
}

std::shared_ptr<TableViewCell> QueryStationViewController::nearbyCell(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell(kNearbyCellIdentifier);
    // Subviews are built only for a new cell; a reused cell is found and refilled through the
    // tags.
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, kNearbyCellIdentifier);
        const double w = cell->bounds().width();
        const double h = cell->bounds().height();
        View& content = *cell->contentView();
        auto badge = Button::withType(ButtonType::Custom, Rect{10, 10, 24, 24});
        badge->setTag(kBadgeTag);
        const ImageRef round = makeRoundImage(Rect{0, 0, 24, 24}, Color::clear(), Color::rgb255(221, 221, 221));
        badge->setBackgroundImage(round, ControlState::Normal);
        badge->setBackgroundImage(round, ControlState::Highlighted);
        badge->setTitleEdgeInsets(EdgeInsets{0, 2.5, 0, 0});
        badge->setTitleColor(Color::rgb255(136, 136, 136));
        badge->titleLabel()->setFont(Font::systemFont(13));
        badge->setUserInteractionEnabled(false);
        content.addSubview(badge);
        content.addSubview(cellLabel(Rect{40, 7, 100, 30}, kNameLabelTag, Font::boldSystemFont(15), Color::darkGray()));
        auto recent = std::make_shared<ImageView>(Rect{140, (h - 16) / 2, 29, 16});
        recent->setTag(kRecentIconTag);
        recent->setImage(ImageRef::named("ic_recently.png"));
        content.addSubview(recent);
        auto distance = cellLabel(Rect{w - 100, 0, 100, h}, kDistanceLabelTag, Font::systemFont(15), Color::grey(0.4));
        distance->setTextAlignment(TextAlignment::Center);
        content.addSubview(distance);
        content.addSubview(dottedLine(w));
        content.addSubview(payloadLabel());
    }
    // Reset first, so a reused cell never keeps the previous row's payload when it returns early
    // below.
    setText(*cell, kPayloadLabelTag, SuggestionPayload::kEmpty);
    View* badge = cell->viewWithTag(kBadgeTag);
    View* recent = cell->viewWithTag(kRecentIconTag);
    View* distance = cell->viewWithTag(kDistanceLabelTag);
    View* payload = cell->viewWithTag(kPayloadLabelTag);
    const bool online = !offlineDataLoaded();
    // Offline, only the name label stays visible, with whatever text the cell already had.
    for (View* v : {badge, recent, distance, payload}) v->setHidden(!online);
    if (!online) return cell;
    cell->viewWithTag(kNameLabelTag)->setFrame(Rect{40, 7, 100, 30});
    // A negative row is clamped to 0 before the bounds check.
    const std::size_t r = std::size_t(std::max(ip.row, 0));
    if (!nearStationsList_ || r >= nearStationsList_->stations.size() || r >= nearStationsList_->distances.size())
        return cell;
    const StationPointPair& station = nearStationsList_->stations[r];
    // A leading 0 marks a station, not a place, for didSelectRow. Fields 2 and 3 carry the station
    // point scaled by kPayloadScale.
    setText(*cell, kPayloadLabelTag,
            format("0|0|%f|%f", double(station.point.x * float(kPayloadScale)),
                   double(station.point.y * float(kPayloadScale))));
    // The recent icon marks only the first, nearest row.
    recent->setHidden(r != 0);
    // Badges count from 1, so row 0 shows "1".
    static_cast<Button*>(badge)->setTitle(std::to_string(r + 1));
    setText(*cell, kDistanceLabelTag, std::to_string(nearStationsList_->distances[r]) + "米");
    setText(*cell, kNameLabelTag, station.name);
    return cell;
}

std::shared_ptr<TableViewCell> QueryStationViewController::itemCell(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell(kItemCellIdentifier);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kItemCellIdentifier);
        cell->setBackgroundColor(Color::white());
        cell->textLabel()->setBackgroundColor(Color::clear());
        cell->textLabel()->setFont(Font::systemFont(15));
        cell->textLabel()->setTextColor(Color::grey(0.2));
        const double w = cell->bounds().width();
        // Two stacked labels share the cell's height less 4 points of padding and a point of gap
        // each: a 44-point cell gives 19-point labels at y 4 and y 25.
        const double h = (cell->bounds().height() - 4) / 2 - 1;
        View& content = *cell->contentView();
        content.addSubview(
            cellLabel(Rect{10, 4, w - 20, h}, kNameLabelTag, Font::systemFont(15), Color::rgb255(51, 51, 51)));
        content.addSubview(cellLabel(Rect{10, 4 + h + 2, w - 20, h}, kDetailLabelTag, Font::systemFont(15),
                                     Color::rgb255(102, 102, 102)));
        content.addSubview(dottedLine(w));
        content.addSubview(payloadLabel());
    }
    fillItemCell(*cell, ip.row);
    return cell;
}

void QueryStationViewController::fillItemCell(TableViewCell& cell, int row) {
    // Every text is cleared first because one cell kind serves histories, results and the
    // no-result row.
    setText(cell, kNameLabelTag, "");
    setText(cell, kDetailLabelTag, "");
    cell.textLabel()->setText("");
    setText(cell, kPayloadLabelTag, SuggestionPayload::kEmpty);
    const std::size_t r = std::size_t(std::max(row, 0));
    if (!resultsShown()) {
        if (!historiesList_ || r >= historiesList_->size()) return;
        const History& h = (*historiesList_)[r];
        // A history row's payload comes from SuggestionPayload::history, built from its position
        // id and coordinate.
        setText(cell, kNameLabelTag, h.station.value_or(""));
        setText(cell, kDetailLabelTag, h.placeName.value_or(""));
        setText(cell, kPayloadLabelTag, SuggestionPayload::history(h.positionId, h.coordinate.x, h.coordinate.y));
        return;
    }
    if (searchResult_.empty()) {
        // The no-result text goes in the cell's own text label, so didSelectRow reads an empty
        // name and ignores the tap.
        cell.textLabel()->setText(kNoResult);
        return;
    }
    if (r >= searchResult_.size()) return;
    const Value& item = searchResult_[r];
    // Items take three shapes. A plain string is a station name, shown with its lines and with no
    // payload, so it is chosen by name only. An object with "map" carries a place payload. Any
    // other object shows two of its fields.
    if (item.is_string()) {
        const std::string& name = item.get_ref<const std::string&>();
        Log::info("useStationName:%s", name.c_str());
        setText(cell, kNameLabelTag, name);
        setText(cell, kDetailLabelTag, linesThrough(name));
    } else if (item.is_object() && item.contains("map")) {
        setText(cell, kNameLabelTag, stringValue(member(item, "map")));
        setText(cell, kDetailLabelTag, stringValue(member(item, "address")));
        setText(cell, kPayloadLabelTag, SuggestionPayload::stationTabPlace(item));
    } else if (item.is_object()) {
        setText(cell, kNameLabelTag, stringValue(member(item, "zhan")));
        setText(cell, kDetailLabelTag, stringValue(member(item, "ezhan")));
    }
}

// --- row choice --------------------------------------------------------------------------------------------

void QueryStationViewController::didSelectRow(TableView& tv, IndexPath ip) {
    auto cell = tv.cellForRow(ip);
    const std::string name = cell ? textOf(*cell, kNameLabelTag) : std::string();
    // While choosing_ is set, a request from an earlier tap is still running, so this tap is only
    // deselected.
    if (name.empty() || name == kNoResult || choosing_) {
        tv.deselectRow(ip, true);
        return;
    }
    // Read before leaving the editing state, which redraws the list.
    const std::vector<std::string> fields = split(textOf(*cell, kPayloadLabelTag), "|");
    // Ending the edit reloads the list, which may refill this cell; the payload was already copied
    // out above.
    textFieldAnimateWithBool(false);
    auto number = [&fields](std::size_t i) {
        // A missing field reads as 0. For example, "1|0|1234560.000000|..." gives a = 12.3456.
        return i < fields.size() ? float(doubleValue(fields[i]) / kPayloadScale) : 0.0f;
    };
    const float a = number(2), b = number(3);
    // A leading 1 marks a place: it opens the nearby-station popup instead of a station detail.
    if (!fields.empty() && intValue(fields[0]) == 1) {
        choosePlace(name, a, b);
        finishChoice(ip);
        return;
    }
    textField_->setText(name);
    if (isShowWithoutAnimation_) {
        // In picker mode the station is handed to the caller's block when one is set, not shown as
        // a detail.
        if (block_) pickStation(name);
        finishChoice(ip);
        return;
    }
    chooseStation(name, a, b, ip);
}

void QueryStationViewController::finishChoice(IndexPath row) {
    if (listTableView_) listTableView_->deselectRow(row, true);
}

void QueryStationViewController::pushDetail(const std::string& name, const std::optional<std::string>& code,
                                            float latitude, float longitude) {
    // With no handler nothing is pushed. Zero coordinates stand for a position the detail does not
    // know.
    if (!handler_) return;
    auto detail = std::make_shared<QueryDetailViewController>();
    detail->setQueryString(name);
    if (code) detail->setQueryCode(*code);
    detail->setMapLatitude(latitude);
    detail->setMapLongitude(longitude);
    detail->setIsStation(true);
    handler_->pushViewController(detail);
}

// Shows the busy HUD and sets choosing_, which blocks row taps until the reply is handled.
void QueryStationViewController::askBehindBusyOverlay(
    std::function<std::optional<Value>()> request,
    std::function<void(QueryStationViewController&, std::optional<Value>)> done) {
    AppDelegate* app = AppDelegate::shared();
    if (app) app->tipHUDWithText(std::string(kBusyText), std::nullopt, true);
    choosing_ = true;
    auto self = std::static_pointer_cast<QueryStationViewController>(shared_from_this());
    runDetached<QueryStationViewController>(
        self, [request = std::move(request), done = std::move(done)](QueryStationViewController& tab) {
            // Runs detached, off the main thread.
            std::optional<Value> answer = request();
            std::weak_ptr<ViewController> weak = tab.weak_from_this();
            MainQueue::async([weak, done, answer = std::move(answer)] {
                // The HUD is hidden even when the controller is gone, but done is only called on a
                // live controller.
                if (AppDelegate* a = AppDelegate::shared()) a->tipHUDWithText(std::nullopt, std::nullopt, false);
                auto s = std::static_pointer_cast<QueryStationViewController>(weak.lock());
                if (!s) return;
                s->choosing_ = false;
                done(*s, answer);
            });
        });
}

void QueryStationViewController::chooseStation(const std::string& name, float latitude, float longitude,
                                               IndexPath row) {
    auto finish = [row](QueryStationViewController& tab) {
        if (tab.handler_) tab.handler_->showCurrentLocation(false, std::nullopt);
        tab.finishChoice(row);
    };
    AppDelegate* app = AppDelegate::shared();
    // The payload's coordinates win when both are positive, so rows without them (zeros) fall
    // through to the lookups.
    if (latitude > 0 && longitude > 0) {
        pushDetail(name, std::nullopt, latitude, longitude);
        finish(*this);
        return;
    }
    // The local database comes next. An invalid point keeps the values passed in, and the detail
    // is pushed either way.
    if (app && app->localDB() && app->checkCoordinate()) {
        const StationPoint p = app->getCoordinateWithStationName(name).value_or(StationPoint{});
        if (validCoordinate(p.x, p.y)) {
            latitude = p.x;
            longitude = p.y;
        }
        pushDetail(name, std::nullopt, latitude, longitude);
        finish(*this);
        return;
    }
    const std::string city = currentCityPinyin();
    // With neither, the server is asked for the ":"-prefixed name. The data is read as soon as
    // getStationInfo returns, so only a reply delivered within that call counts.
    askBehindBusyOverlay(
        [name, city]() -> std::optional<Value> {
            std::optional<Value> data;
            UserControl::sharedInstance().getStationInfo(":" + name, city, [&data](const Value& d) { data = d; }, {});
            return data;
        },
        [name, finish](QueryStationViewController& tab, std::optional<Value> data) {
            if (data) {
                // yzhan becomes the latitude and xzhan the longitude, each divided by
                // kPayloadScale.
                tab.pushDetail(name, stringValue(member(*data, "code")),
                               float(doubleValue(member(*data, "yzhan")) / kPayloadScale),
                               float(doubleValue(member(*data, "xzhan")) / kPayloadScale));
            }
            // finish runs whether or not a reply came, so the row is always deselected.
            finish(tab);
        });
}

void QueryStationViewController::pickStation(const std::string& name) {
    AppDelegate* app = AppDelegate::shared();
    auto deliver = [](QueryStationViewController& tab, BusRing ring) {
        // Called once: the callback goes before it runs.
        StationPickedBlock block = std::move(tab.block_);
        tab.block_ = nullptr;
        if (!block) return;
        block(ring);
        if (NavigationController* nav = tab.navigationController()) nav->popViewController(true);
    };
    BusRing ring;
    ring.setStationName(name);
    // Same order as chooseStation without the payload step: the local point when valid, else a
    // server lookup of the bare name. The ring keeps only its name when neither gives a position.
    if (app && app->localDB() && app->checkCoordinate()) {
        const StationPoint p = app->getCoordinateWithStationName(name).value_or(StationPoint{});
        if (validCoordinate(p.x, p.y)) {
            ring.setLatitude(p.x);
            ring.setLongitude(p.y);
        }
        deliver(*this, ring);
        return;
    }
    const std::string city = currentCityPinyin();
    askBehindBusyOverlay(
        [name, city]() -> std::optional<Value> {
            std::optional<Value> data;
            UserControl::sharedInstance().getStationInfo(name, city, [&data](const Value& d) { data = d; }, {});
            return data;
        },
        [ring, deliver](QueryStationViewController& tab, std::optional<Value> data) mutable {
            if (data) {
                ring.setLatitude(float(doubleValue(member(*data, "yzhan")) / kPayloadScale));
                ring.setLongitude(float(doubleValue(member(*data, "xzhan")) / kPayloadScale));
            }
            deliver(tab, ring);
        });
}

// --- place popup ---------------------------------------------------------------------------------------------

void QueryStationViewController::choosePlace(const std::string& name, float latitude, float longitude) {
    // Asks the server for stations within kPlaceRadius of the place's coordinates.
    const std::string city = currentCityPinyin();
    askBehindBusyOverlay(
        [latitude, longitude, city]() -> std::optional<Value> {
            std::optional<Value> data;
            UserControl::sharedInstance().getNearStationsWithCoordinate(Coordinate{double(latitude), double(longitude)},
                                                                        kPlaceRadius, city,
                                                                        [&data](const Value& d) { data = d; }, {});
            return data;
        },
        [name](QueryStationViewController& tab, std::optional<Value> data) {
            // No reply shows nothing. A reply that is not an array counts as empty and brings up
            // the alert.
            if (!data) return;
            tab.nearStationResult_ = data->is_array() ? *data : Value::array();
            if (tab.nearStationResult_.empty()) {
                AlertView::make("", kNoStationNearPlace, nullptr, std::string("好的"))->show();
                return;
            }
            tab.textField_->setText(name);
            // The old picker stops calling back before the new one replaces it.
            if (tab.picker_) tab.picker_->setPickerDelegate(nullptr);
            tab.picker_ = PopupPicker::make(kPopupTitle, 1);
            tab.picker_->setPickerDelegate(&tab);
            tab.picker_->showInView(tab.view().get());
        });
}

int QueryStationViewController::pickerViewNumberOfRowsInComponent(PopupPicker&, int) {
    // Anything but an array gives zero rows, so the popup rows always match nearStationResult_.
    return nearStationResult_.is_array() ? int(nearStationResult_.size()) : 0;
}

std::optional<double> QueryStationViewController::pickerViewRowHeightForComponent(PopupPicker&, int) {
    return kPopupRowHeight;
}

ViewPtr QueryStationViewController::pickerViewViewForRow(PopupPicker&, int row, int, ViewPtr reusingView) {
    auto label = std::dynamic_pointer_cast<Label>(reusingView);
    if (!label) {
        label = std::make_shared<Label>(Rect{0, 0, 320, kPopupRowHeight});
        label->setBackgroundColor(Color::clear());
        label->setTextAlignment(TextAlignment::Center);
    }
    // Reuses a label from the picker when it is one, and clamps a negative row to 0 before the
    // lookup.
    label->setText(stringValue(member(element(nearStationResult_, std::size_t(std::max(row, 0))), "zhan")));
    return label;
}

void QueryStationViewController::popupPickerOK(PopupPicker& picker) {
    logQueryEvent("查询站点选择附近站点");
    const int row = picker.selectedRowInComponent(0);
    // The chosen station opens a detail by name only; the popup's coordinates are not passed on.
    passValue(stringValue(member(element(nearStationResult_, std::size_t(std::max(row, 0))), "zhan")));
}

void QueryStationViewController::passValue(const std::string& name) { passValueAndId(name, 0, Point{}); }

void QueryStationViewController::passValueAndId(const std::string& name, int /*id: not used*/,
                                                Point /*coordinate: not used*/) {
    // Pushes first, then sets the field and ends editing, as the return key does.
    pushDetail(name, std::nullopt, 0, 0);
    textField_->setText(name);
    textFieldAnimateWithBool(false);
}

// --- picker mode -----------------------------------------------------------------------------------------------

void QueryStationViewController::showViewWithoutAnimationWithBlock(StationPickedBlock block) {
    logQueryEvent("周边查询站点");
    isShowWithoutAnimation_ = true;
    // A null block keeps any block already set.
    if (block) block_ = std::move(block);
    // The view loads here, in picker mode: the wide field and no search button.
    view()->setBackgroundColor(Color::white());
    // Enters the editing state. In picker mode textFieldAnimateWithBool(false) returns early, so
    // the list stays in editing mode until a station is picked.
    textFieldAnimateWithBool(true);
}

}  // namespace kest
