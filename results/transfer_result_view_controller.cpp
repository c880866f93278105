/*
 * Runs the plan list screen and its table. viewDidLoad builds the two header halves and a hidden
 * table, then starts the first query. reloadData copies the question, the path and the station
 * ids, and runs the query off the main thread. The result goes back through a weak pointer to
 * finish, which installs a new list, shows or clears the no-plans notice, shows any failure tip
 * and saves histories. heightForRow writes each plan's row texts before planCell reads them, so
 * both must keep the same label arithmetic. The swap, correction and community actions reuse
 * reloadData or push other screens.
 */
#include "results/transfer_result_view_controller.h"

#include "core/history.h"
#include "online/connection.h"
#include "online/user_control.h"
#include "platform/foundation/text_util.h"
#include "platform/services/analytics.h"
#include "platform/ui/font.h"
#include "platform/ui/graphics.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/image_view.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/raster_image.h"
#include "platform/ui/rich_text_label.h"
#include "results/controls/right_bar_button.h"
#include "results/transfer_detail_view_controller.h"
#include "settings/feed_back_view_controller.h"
#include "settings/square_view_controller.h"
#include "shell/app_delegate.h"

#include <cmath>

namespace kest {

namespace {

// The own-position name; a question with it at either end gets no prefilled question text in the
// community square.
constexpr const char* kMyPosition = "(我当前位置)";
// Side of the number disc, in points; with its x of 10 plus 5 points of space it gives the
// 34-point text inset of the row.
constexpr double kDiscSize = 19;

// Logs an analytics event whose label is the same text as its id.
void event(const std::string& id) { Analytics::event(id, id); }

// The range is counted in UTF-16 units, so a four-character Chinese name gives {0, 4}.
AttributedRange wholeText(const std::string& text) { return AttributedRange{0, (long long)utf16Length(text)}; }

// A header label's text with its font and colour over the whole of it; a new
// text drops the ranges of the old one, so they are set again each time.
void setHeaderText(CustomLabel& label, const std::string& text) {
    label.setText(text);
    label.setFont(Font::systemFont(17), wholeText(text));
    label.setColor(Color::rgb255(55, 55, 55), wholeText(text));
}

// The tag is how startLabel and endLabel find the label again, so a swap can retitle it in place.
std::shared_ptr<CustomLabel> headerLabel(Rect frame, int tag, float left, float right, const std::string& text) {
    auto label = std::make_shared<CustomLabel>(frame, left, right);
    label->setTag(tag);
    setHeaderText(*label, text);
    label->setTextAlignment(TextAlignment::Center);
    label->setNumberOfLines(2);
    label->setLineBreakMode(LineBreakMode::TruncateTail);
    return label;
}

// Both states use images stretchable at 5, 5; the title shadow sits one point above the text.
void styleAskButton(Button& b, const std::string& title) {
    b.setTitle(title);
    b.titleLabel()->setFont(Font::boldSystemFont(15));
    b.titleLabel()->setShadowOffset(Size{0, -1});
    b.setTitleColor(Color::white());
    b.setTitleShadowColor(Color::rgb255(76, 107, 132));
    b.setBackgroundImage(ImageRef::named("btn_blue.png").stretchable(5, 5), ControlState::Normal);
    b.setBackgroundImage(ImageRef::named("btn_blue_on.png").stretchable(5, 5), ControlState::Highlighted);
}

// Used for the closing row's texts and for the no-plans notice, which then switches to 15 points.
std::shared_ptr<Label> greyLabel(Rect frame, const std::string& text, bool centred) {
    auto label = std::make_shared<Label>(frame);
    label->setText(text);
    label->setFont(Font::systemFont(14));
    label->setTextColor(Color::rgb255(153, 153, 153));
    label->setBackgroundColor(Color::clear());
    if (centred) label->setTextAlignment(TextAlignment::Center);
    return label;
}

// Narrows to the float pair that history entries store; x and y keep their order, so their meaning
// follows the question.
ArchivePoint archivePoint(Point p) { return ArchivePoint{float(p.x), float(p.y)}; }

}  // namespace

// The list starts as an empty array, so the table methods can read it before any query ends. One
// rich-text label is kept for measuring every row.
TransferResultViewController::TransferResultViewController()
    : listData_(std::make_shared<Value>(Value::array())), measurer_(std::make_unique<RichTextLabel>()) {}

// The table is detached first, so it calls nothing on this controller if it is still held
// elsewhere. The swap button sits on the navigation bar rather than in this view, so it is removed
// explicitly.
TransferResultViewController::~TransferResultViewController() {
    if (listTableView_) {
        listTableView_->setDataSource(nullptr);
        listTableView_->setDelegate(nullptr);
    }
    if (editBtn_) editBtn_->removeFromSuperview();
}

// Offline needs both the application object and a loaded city database; isOnlineData sends the
// question to the server even then.
bool TransferResultViewController::offlinePath() const {
    AppDelegate* app = AppDelegate::shared();
    return app && app->localDB() && !query_.isOnlineData;
}

// Null until the view has loaded.
CustomLabel* TransferResultViewController::startLabel() {
    return isViewLoaded() ? view()->viewWithTagAs<CustomLabel>(kStartLabelTag) : nullptr;
}

CustomLabel* TransferResultViewController::endLabel() {
    return isViewLoaded() ? view()->viewWithTagAs<CustomLabel>(kEndLabelTag) : nullptr;
}

// The ids only feed the offline rebuild; on the online path the previous ids are left as they are.
void TransferResultViewController::lookUpStationIds() {
    if (!offlinePath()) return;
    AppDelegate* app = AppDelegate::shared();
    startStationId_ = app->stationIdWithName(query_.startStation);
    endStationId_ = app->stationIdWithName(query_.endStation);
}

// The title depends only on whether the city database is loaded; isOnlineData does not change it.
void TransferResultViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    event("换乘结果页面");
    const ViewPtr& v = view();
    v->setBackgroundColor(Color::white());
    AppDelegate* app = AppDelegate::shared();
    setTitle(app && app->localDB() ? kOfflineTitle : kOnlineTitle);
    lookUpStationIds();

    // The halves leave a 15-point gap in the middle for the arrow. At width 320 the start spans 0
    // to 152.5, the end 167.5 to 320, and the arrow 151.5 to 166.5.
    const double w = v->bounds().width();
    const double h = v->bounds().height();
    auto start = headerLabel(Rect{0, 0, w / 2 - 7.5, kHeaderHeight}, kStartLabelTag, 10, 0, query_.startStation);
    start->setBackgroundColor(Color::pattern("bg_ride.png"));
    v->addSubview(start);
    auto end = headerLabel(Rect{w / 2 + 7.5, 0, w / 2 - 7.5, kHeaderHeight}, kEndLabelTag, 20, 10, query_.endStation);
    end->setBackgroundColor(Color::rgb255(227, 227, 227));
    v->addSubview(end);
    auto arrow = std::make_shared<ImageView>(Rect{(w - 15) / 2 - 1, 0, 15, kHeaderHeight});
    arrow->setImage(ImageRef::named("bg_ride_start.png"));
    v->addSubview(arrow);

    // The table takes the height below the header less 44 points and stays hidden until
    // finishLoadData runs.
    listTableView_ = std::make_shared<TableView>(Rect{0, kHeaderHeight, w, h - kHeaderHeight - 44});
    listTableView_->setSeparatorStyle(TableViewSeparatorStyle::SingleLine);
    listTableView_->setDataSource(this);
    listTableView_->setDelegate(this);
    listTableView_->setHidden(true);
    v->addSubview(listTableView_);

    // The first query starts as soon as the view exists, so the question must be set before then.
    reloadData();
}

void TransferResultViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    // The button is cleared in viewWillDisappear, so each return to this screen builds it again,
    // and a repeated willAppear adds no second button.
    if (editBtn_) return;
    NavigationController* nav = navigationController();
    if (!nav) return;
    editBtn_ = addRightBarButton(*nav, view()->bounds().width(), "btn_return.png", "btn_return_on.png",
                                 [this] { editButtonPressed(); });
}

void TransferResultViewController::viewWillDisappear(bool animated) {
    CustomViewController::viewWillDisappear(animated);
    if (editBtn_) editBtn_->removeFromSuperview();
    editBtn_.reset();
}

// --- loading -------------------------------------------------------------------------------------

void TransferResultViewController::reloadData() {
    AppDelegate* app = AppDelegate::shared();
    if (!app) return;
    showNoPlans(false);  // said again only when this query ends without a plan
    app->tipHUDWithText(std::string(kLoadingText), std::nullopt, true);
    // The question, the path and the ids are copied now, so a swap made during the query changes
    // neither what it asks nor how its answer is saved.
    const TransferQuery query = query_;
    const bool offline = offlinePath();
    const int startId = startStationId_, endId = endStationId_;
    const std::string city = app->eCity().value_or("");
    // The detached run gets the owning pointer. Only a weak pointer is posted back below, so a
    // controller gone by then gets no finish call.
    auto self = std::static_pointer_cast<TransferResultViewController>(shared_from_this());
    runDetached<TransferResultViewController>(
        self, [query, offline, startId, endId, city](TransferResultViewController& screen) {
            std::optional<Value> plans;
            bool failed = false;
            // The offline path always produces a plan array, empty when the route text does not
            // parse, so it never reports a failure.
            if (offline) {
                std::string text;
                if (AppDelegate* a = AppDelegate::shared())
                    text = a->getTransferResultWithStartStationName(query.startStation, query.endStation);
                plans = TransferPlans::rebuildOffline(text, startId, endId);
            } else {
                // A success whose body is not an array counts as an empty list rather than a
                // failure. These callbacks capture locals by reference, so they must be called
                // before the query call returns.
                auto success = [&plans](const Value& data) { plans = data.is_array() ? data : Value::array(); };
                auto failure = [&failed](std::optional<std::string>) { failed = true; };
                if (query.isSettedLocation) {
                    // Points are x = longitude, y = latitude here, so a point (121.47, 31.23) goes
                    // in as {31.23, 121.47}.
                    const Coordinate from{query.startCoordinate.y, query.startCoordinate.x};
                    const Coordinate to{query.endCoordinate.y, query.endCoordinate.x};
                    UserControl::sharedInstance().queryTransferFromCoord(from, to, query.startStation, query.endStation,
                                                                         city, success, failure);
                } else {
                    // A place with a server id of 1 or more is asked by its number; a station (id
                    // 0) is asked by its name.
                    const Value from =
                        query.startPositionId >= 1 ? Value(query.startPositionId) : Value(query.startStation);
                    const Value to = query.endPositionId >= 1 ? Value(query.endPositionId) : Value(query.endStation);
                    UserControl::sharedInstance().queryTransferFrom(from, to, query.startStation, query.endStation,
                                                                    city, success, failure);
                }
                // A transport failure calls neither callback.
                if (!plans) failed = true;
            }
            // Only the weak pointer, the copied question and the result cross to the main queue,
            // so finish sees the question this query asked even after a swap.
            std::weak_ptr<ViewController> weak = screen.weak_from_this();
            MainQueue::async([weak, query, offline, plans = std::move(plans), failed]() mutable {
                if (auto s = std::static_pointer_cast<TransferResultViewController>(weak.lock()))
                    s->finish(query, offline, std::move(plans), failed);
            });
        });
}

// A new list object replaces the old one instead of being filled, so a detail screen holding the
// previous list keeps its pages.
void TransferResultViewController::finish(const TransferQuery& query, bool offline, std::optional<Value> plans,
                                          bool failed) {
    if (plans) {
        listData_ = std::make_shared<Value>(std::move(*plans));
    } else if (failed) {
        // No plans of an earlier question (the other direction) stay under the new names.
        listData_ = std::make_shared<Value>(Value::array());
    }
    finishLoadData();
    // A failure returns here, before any history is saved.
    if (failed && !plans) {
        AppDelegate* app = AppDelegate::shared();
        // A notice still on screen (the mode switch that led here) is not covered.
        const bool tipShown = app && app->tipHUD() && app->tipHUD()->isShowing();
        // The failure tip names the cause by reachability: no network when the connection is
        // unreachable, otherwise the server error text.
        if (app && !tipShown)
            app->showTipHUDWithText(
                std::string(Connection::sharedConnection().isReachability() ? kServerErrorTip : kNoNetworkTip),
                std::nullopt, kFailureTipSeconds, false);
        return;
    }
    // Histories need a non-empty answer, and an online question by points (going home) never saves
    // them.
    if (!listData_->empty() && (offline || !query.isSettedLocation)) addHistories(query, offline);
}

void TransferResultViewController::finishLoadData() {
    // The table is reloaded and shown in every case, so the closing row appears under the notice
    // too; the busy overlay is hidden last.
    showNoPlans(!listData_->is_array() || listData_->empty());
    if (listTableView_) {
        listTableView_->reloadData();
        listTableView_->setHidden(false);
    }
    if (AppDelegate* app = AppDelegate::shared()) app->tipHUDWithText(std::nullopt, std::nullopt, false);
}

void TransferResultViewController::addHistories(const TransferQuery& q, bool offline) {
    AppDelegate* app = AppDelegate::shared();
    // onLine records whether the city database was loaded when saving (1) or not (0), whichever
    // path answered.
    const int onLine = app && app->localDB() ? 1 : 0;
    // The three entries go to the store in one write.
    std::vector<History> entries;
    // Pass 0 builds the start entry and pass 1 the end entry, each from its own side of the
    // question; server codes are kept only for online answers.
    for (int end = 0; end < 2; ++end) {
        History h = History::initHistoryWithType(History::kTypeStation);
        h.station = end ? q.endStation : q.startStation;
        h.positionId = end ? q.endPositionId : q.startPositionId;
        h.coordinate = archivePoint(end ? q.endCoordinate : q.startCoordinate);
        h.placeName = end ? q.endPlaceName : q.startPlaceName;
        h.onLine = onLine;
        if (!offline) h.code = end ? q.endCode : q.startCode;
        entries.push_back(std::move(h));
    }
    // The pair entry holds both ends in one record.
    History pair = History::initHistoryWithType(History::kTypeStartEnd);
    pair.startStation = q.startStation;
    pair.endStation = q.endStation;
    pair.startPositionId = q.startPositionId;
    pair.endPositionId = q.endPositionId;
    pair.startCoordinate = archivePoint(q.startCoordinate);
    pair.endCoordinate = archivePoint(q.endCoordinate);
    pair.startPlaceName = q.startPlaceName;
    pair.endPlaceName = q.endPlaceName;
    pair.onLine = onLine;
    if (!offline) {
        pair.startCode = q.startCode;
        pair.endCode = q.endCode;
    }
    entries.push_back(std::move(pair));
    History::addNewHistoriesWithHistories(std::move(entries));
}

// The table's header view serves as the notice slot. The label is made once, at the table width of
// that moment, and then reused.
void TransferResultViewController::showNoPlans(bool shown) {
    if (!listTableView_) return;
    if (!shown) {
        if (listTableView_->tableHeaderView()) listTableView_->setTableHeaderView(nullptr);
        return;
    }
    if (!noPlansLabel_) {
        noPlansLabel_ = greyLabel(Rect{0, 0, listTableView_->bounds().width(), kNoPlansHeight}, kNoPlansText, true);
        noPlansLabel_->setFont(Font::systemFont(15));
    }
    // It is set only when it is not already the header.
    if (listTableView_->tableHeaderView() != noPlansLabel_) listTableView_->setTableHeaderView(noPlansLabel_);
}

// --- table ----------------------------------------------------------------------------------------

int TransferResultViewController::numberOfRows(TableView&, int) {
    // The shared list itself is trimmed, so the detail sees the same plans. A non-array becomes
    // empty and plans past the seventh are dropped from the end. The extra row is the closing row:
    // 9 plans become 7 kept and 8 rows.
    if (!listData_->is_array()) *listData_ = Value::array();
    while (listData_->size() > kMaxPlans) listData_->erase(listData_->size() - 1);
    return int(listData_->size()) + 1;
}

// This writes the texts into the shared plan. Without an application object, each station id names
// as an empty string.
void TransferResultViewController::computeRowTexts(std::size_t row) {
    AppDelegate* app = AppDelegate::shared();
    TransferPlans::computeRowTexts((*listData_)[row], offlinePath(),
                                   [app](int id) { return app ? app->stationNameWithId(id) : std::string(); });
}

// The texts are written here, before the cell is built, so planCell reads what this put into the
// plan. Both use floor of the optimum height plus 5, so a row and its cell agree.
std::optional<double> TransferResultViewController::heightForRow(TableView& tv, IndexPath ip) {
    const std::size_t row = std::size_t(ip.row);
    if (row >= listData_->size()) return kClosingRowHeight;
    computeRowTexts(row);
    // Measured at the width of the row's own labels.
    return TransferPlans::rowHeight((*listData_)[row], tv.bounds().width() - kRowTextInset, *measurer_);
}

std::shared_ptr<TableViewCell> TransferResultViewController::cellForRow(TableView& tv, IndexPath ip) {
    // Only the row past the last plan reaches this.
    if (std::size_t(ip.row) >= listData_->size()) return askCell(tv);
    return planCell(tv, ip);
}

// Subviews are built once per cell and found again by tag on reuse. A title whose optimum height
// is 18.6 gets 18 + 5 = 23 points and spans 15 to 38, so the info label starts at 45, matching
// rowHeight's sum.
std::shared_ptr<TableViewCell> TransferResultViewController::planCell(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell(kPlanCellIdentifier);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kPlanCellIdentifier);
        cell->contentView()->setBackgroundColor(Color::white());
        // The cell's width at creation, not the table's, sets the text label width of c - 34.
        const double c = cell->bounds().width();
        const Rect disc{10, 15, kDiscSize, kDiscSize};
        auto image = std::make_shared<ImageView>(disc);
        image->setImage(makeRoundImage(disc, Color::white(), Color::rgb255(221, 221, 221)));
        cell->contentView()->addSubview(image);
        auto number = std::make_shared<Label>(disc);
        number->setTag(kNumberLabelTag);
        number->setFont(Font::systemFont(15));
        number->setTextColor(Color::rgb255(136, 136, 136));
        number->setBackgroundColor(Color::clear());
        number->setTextAlignment(TextAlignment::Center);
        number->setUserInteractionEnabled(false);
        cell->contentView()->addSubview(number);
        // The info label's y of 41 is only the start; it is moved below the title on every use.
        for (const auto& [tag, y] : {std::pair{kTitleLabelTag, 15.0}, std::pair{kInfoLabelTag, 41.0}}) {
            auto label = std::make_shared<RichTextLabel>(Rect{kRowTextInset, y, c - kRowTextInset, 19});
            label->setTag(tag);
            label->setUserInteractionEnabled(false);
            label->setBackgroundColor(Color::clear());
            cell->contentView()->addSubview(label);
        }
    }
    const Value& plan = (*listData_)[std::size_t(ip.row)];
    // Numbers are 1-based: row 0 shows "1".
    cell->viewWithTagAs<Label>(kNumberLabelTag)->setText(format("%d", ip.row + 1));
    auto* title = cell->viewWithTagAs<RichTextLabel>(kTitleLabelTag);
    auto* info = cell->viewWithTagAs<RichTextLabel>(kInfoLabelTag);
    title->setText(stringValue(member(plan, TransferPlans::kTitleKey)));
    Rect tf = title->frame();
    tf.size.height = std::floor(title->optimumHeight(tf.width())) + TransferPlans::kLabelExtra;
    title->setFrame(tf);
    info->setText(stringValue(member(plan, TransferPlans::kInfoKey)));
    Rect inf = info->frame();
    inf.origin.y = tf.maxY() + TransferPlans::kGap;
    inf.size.height = std::floor(info->optimumHeight(inf.width())) + TransferPlans::kLabelExtra;
    info->setFrame(inf);
    return cell;
}

// Nothing in this cell depends on the row, so a reused one is returned as it is.
std::shared_ptr<TableViewCell> TransferResultViewController::askCell(TableView& tv) {
    if (auto cell = tv.dequeueReusableCell(kAskCellIdentifier)) return cell;
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kAskCellIdentifier);
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    const double c = cell->bounds().width();
    cell->contentView()->addSubview(greyLabel(Rect{0, 10, c, 15}, "方案有错？不合适？", true));
    // At width 320 the correction button spans 45 to 145, "或" starts at 150, and the question
    // button spans 170 to 270.
    auto correct = Button::withType(ButtonType::Custom, Rect{(c - 100) / 4 - 10, 30, 100, 45});
    styleAskButton(*correct, "方案纠错");
    correct->addTarget([this] { btnCorrectPressed(); }, ControlEvent::TouchUpInside);
    cell->contentView()->addSubview(correct);
    cell->contentView()->addSubview(greyLabel(Rect{c / 2 - 10, 30, 50, 40}, "或", false));
    auto ask = Button::withType(ButtonType::Custom, Rect{(c - 100) / 2 + 60, 30, 100, 45});
    styleAskButton(*ask, "去广场求助");
    ask->addTarget([this] { btnTipPressed(); }, ControlEvent::TouchUpInside);
    cell->contentView()->addSubview(ask);
    return cell;
}

void TransferResultViewController::didSelectRow(TableView& tv, IndexPath ip) {
    auto cell = tv.cellForRow(ip);
    // Only plan cells carry the number label, so a tap on the closing row opens nothing but is
    // still deselected.
    if (cell && cell->viewWithTag(kNumberLabelTag)) {
        // The detail shares this list: its pages are stored in these plans.
        auto detail = std::make_shared<TransferDetailViewController>();
        detail->setIsOnlineData(query_.isOnlineData);
        detail->setListData(listData_);
        // The page is the row's 0-based index into the shared list.
        detail->setCurrentPage(ip.row);
        detail->setStartStation(query_.startStation);
        detail->setEndStation(query_.endStation);
        if (NavigationController* nav = navigationController()) nav->pushViewController(detail, true);
    }
    tv.deselectRow(ip, false);
}

// --- actions -----------------------------------------------------------------------------------

void TransferResultViewController::btnCorrectPressed() {
    AppDelegate* app = AppDelegate::shared();
    // With city C and ends A and B, the correction text reads "[C]  [A] - [B]"; an unknown city
    // gives "[]".
    const std::string city = app ? app->currentCity().value_or("") : std::string();
    auto form = std::make_shared<FeedBackViewController>();
    form->setCorrectString("[" + city + "]  [" + query_.startStation + "] - [" + query_.endStation + "]");
    if (NavigationController* nav = navigationController()) nav->pushViewController(form, true);
}

void TransferResultViewController::btnTipPressed() {
    event("换乘结果点击广场按键");
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The square opens only after the session update succeeds; a failure does nothing.
    UserControl::sharedInstance().updateSidSuccess(
        [weak] {
            auto self = std::static_pointer_cast<TransferResultViewController>(weak.lock());
            if (!self) return;
            const TransferQuery& q = self->query_;
            // The question text is prefilled only for a logged-in user with neither end at the own
            // position; otherwise the square opens empty.
            const bool ask =
                UserControl::sharedInstance().isLogin() && q.startStation != kMyPosition && q.endStation != kMyPosition;
            auto square = std::make_shared<SquareViewController>();
            square->setContent(ask ? "请问从" + q.startStation + "到" + q.endStation + "要怎么走？" : std::string());
            if (NavigationController* nav = self->navigationController()) nav->pushViewController(square, true);
        },
        [] {});
}

void TransferResultViewController::editButtonPressed() {
    event("换乘结果点击始终站切换按键");
    // The headers show the swapped names at once, while the old plans stay listed until finish
    // replaces them, or a failure empties them.
    query_.swapEnds();
    if (CustomLabel* s = startLabel()) setHeaderText(*s, query_.startStation);
    if (CustomLabel* e = endLabel()) setHeaderText(*e, query_.endStation);
    lookUpStationIds();
    reloadData();
}

// Only the width sets the disc: a taller rect keeps background colour below it.
ImageRef TransferResultViewController::makeRoundImage(Rect rect, const Color& bgColor, const Color& roundColor) {
    const Size size = rect.size;
    auto draw = [&](Graphics& g) {
        g.fillRect(Rect{Point{}, size}, bgColor);
        g.fillEllipse(Rect{0, 0, size.width, size.width}, roundColor);
    };
    return ImageRef::withImage(Image::fromRaster(RasterImage::drawn(size, 2, draw), "round"));
}

}  // namespace kest
