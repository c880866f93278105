/*
 * Shows the account's favourite stations and lines in one table, with a second tab that only ever
 * shows an empty view. A refresh (favoritesTable, or compareHistoryWithFavoriteRecords on load)
 * fetches both lists on a worker, installs them on the application object under a ticket taken
 * first, and then takeCopies snapshots those copies into stations_ and lines_ with one mark per
 * row. A star tap (deleteRecords) adds an entry to deleteFavArray_, and synFavRecords sends the
 * pending entries on a worker, one at a time, while syncing_, syncAgain_ and sending_ keep to one
 * run at a time. rowsSession_ ties the rows and their pending removals to the session they were
 * taken in. busy_ counts running refreshes and synchronisations: each increment is matched by a
 * decrement on the main queue on every exit path.
 */
#include "account/history_view_controller.h"

#include "core/city_db_control.h"
#include "online/connection.h"
#include "online/session_check.h"
#include "account/login_view_controller.h"
#include "online/user_control.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/weak_call.h"
#include "platform/services/analytics.h"
#include "platform/ui/application.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"
#include "shell/app_delegate.h"
#include "shell/app_screens.h"
#include "shell/custom_navigation_controller.h"

#include <algorithm>
#include <cmath>

namespace kest {

namespace {

// Page name passed to the analytics begin and end calls when the screen appears and disappears.
constexpr const char* kPageName = "历史记录视图";
// Height of the two tab buttons; the table and both empty views start directly below them.
constexpr double kTabHeight = 40;

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx). For example, "[北京]" is 8
// bytes (two ASCII bytes plus two three-byte characters), so it counts 4.
std::size_t characterCount(const std::string& text) {
    std::size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

// Anything that is not an array becomes an empty array, so later size() calls and indexing never
// see null or an object.
Value asArray(Value v) { return v.is_array() ? v : Value::array(); }

// Strings come back without quotes and null becomes empty text; any other value is serialised, so
// the number 12 gives "12".
std::string textOf(const Value& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    return v.dump();
}

// The whole-number value of a record's id (a number or a digit text); -1 when none.
long long idOf(const Value& record) {
    if (!record.is_object() || !record.contains("id")) return -1;
    const Value& id = record["id"];
    if (id.is_number_integer()) return id.get<long long>();
    // A floating id is truncated toward zero, so 3.9 gives 3.
    if (id.is_number()) return static_cast<long long>(id.get<double>());
    if (id.is_string()) {
        try {
            // Leading digits are enough ("12ab" gives 12). Text with no digits, or a value out of
            // range, throws, which is caught as -1.
            return std::stoll(id.get<std::string>());
        } catch (...) {
            return -1;
        }
    }
    return -1;
}

// Returns the record's "favdata" object, or an empty object, so callers can call contains on the
// result without checking its type first.
Value favdataOf(const Value& record) {
    return record.is_object() && record.contains("favdata") && record["favdata"].is_object() ? record["favdata"]
                                                                                             : Value::object();
}

// Gives empty text when the favdata object lacks the key.
std::string favField(const Value& record, const char* key) {
    const Value data = favdataOf(record);
    return data.contains(key) ? textOf(data[key]) : std::string();
}

// Compares whole values, so two pending entries match only when both their "fav" and their "tag"
// are equal.
bool contains(const Value& list, const Value& item) { return std::find(list.begin(), list.end(), item) != list.end(); }

// Removes the first element equal to `item`; true when one was there.
bool removeFirst(Value& list, const Value& item) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (*it == item) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

// An empty view with one line of text; `label` gets that line's label.
std::shared_ptr<View> makeEmptyView(Rect frame, const std::string& text, std::shared_ptr<Label>* label = nullptr) {
    auto v = std::make_shared<View>(frame);
    v->setBackgroundColor(Color::rgb255(240, 243, 247));
    // The line sits 80 points from the top and is inset 20 points on each side.
    auto line = std::make_shared<Label>(Rect{20, 80, frame.width() - 40, 30});
    line->setText(text);
    line->setFont(Font::systemFont(15));
    line->setTextColor(Color::rgb255(110, 110, 110));
    line->setTextAlignment(TextAlignment::Center);
    v->addSubview(line);
    if (label) *label = line;
    return v;
}

}  // namespace

// Sets the title at construction, before any view is loaded.
HistoryViewController::HistoryViewController() { setTitle(kTitle); }

// The table can outlive this controller, so its data source and delegate are cleared before the
// controller goes away.
HistoryViewController::~HistoryViewController() {
    if (sharedTableView_) {
        sharedTableView_->setDataSource(nullptr);
        sharedTableView_->setDelegate(nullptr);
    }
}

// All three list views share listFrame, so whichever one showInFront raises covers the others
// exactly. With a width of 320, each tab is 160 wide.
void HistoryViewController::loadView() {
    const Size size = Application::shared().applicationFrame().size;
    auto root = std::make_shared<View>(Rect{0, 0, size.width, size.height});
    root->setBackgroundColor(Color::white());
    setView(root);
    const double w = size.width;
    favoritesButton_ = Button::withType(ButtonType::Custom, Rect{0, 0, w / 2, kTabHeight});
    historyButton_ = Button::withType(ButtonType::Custom, Rect{w / 2, 0, w / 2, kTabHeight});
    favoritesButton_->addTarget([this] { favoritesTable(); }, ControlEvent::TouchUpInside);
    historyButton_->addTarget([this] { historyTable(); }, ControlEvent::TouchUpInside);
    root->addSubview(favoritesButton_);
    root->addSubview(historyButton_);
    const Rect listFrame{0, kTabHeight, w, size.height - kTabHeight - 64};
    // This controller serves as both the data source and the delegate of the table.
    sharedTableView_ = CustomViewController::addTableView(*root, listFrame, this, this);
    // The label is kept so that favoritesTable and showFailure can change the empty view's text
    // later.
    emptyFavoritesView_ = makeEmptyView(listFrame, kLoginToSee, &emptyFavoritesLabel_);
    // Centred in the empty favourites view: x = w/2 - 60 with width 120.
    loginButton_ = Button::withType(ButtonType::Custom, Rect{w / 2 - 60, 130, 120, 40});
    loginButton_->setTitle("登录");
    loginButton_->setTitleColor(Color::white());
    loginButton_->setBackgroundColor(Color::rgb255(47, 111, 214));
    loginButton_->addTarget([this] { loginButtonPressed(); }, ControlEvent::TouchUpInside);
    emptyFavoritesView_->addSubview(loginButton_);
    // Not added to the view here; showInFront adds it on its first use.
    emptyHistoryView_ = makeEmptyView(listFrame, "暂无历史记录");
}

// The application object's copies start empty, so takeCopies shows no rows until a fetch installs
// lists.
void HistoryViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    isHistory_ = true;
    setTitle(kTitle);
    if (auto* app = AppDelegate::shared()) {
        app->setMyLineFavs(Value::array());
        app->setMyStationFavs(Value::array());
    }
    deleteFavArray_ = Value::array();
    if (UserControl::sharedInstance().isLogin()) compareHistoryWithFavoriteRecords();
    // Added after the table, so it covers the table until favoritesTable raises one of the two.
    view()->addSubview(emptyFavoritesView_);
    favoritesTable();
}

void HistoryViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    Analytics::beginLogPageView(kPageName);
    favoritesButton_->setHidden(false);
    historyButton_->setHidden(false);
}

void HistoryViewController::viewWillDisappear(bool animated) {
    CustomViewController::viewWillDisappear(animated);
    // Sends any removal still pending before the screen goes, including ones an earlier run left
    // behind.
    synFavRecords();
    Analytics::endLogPageView(kPageName);
    favoritesButton_->setHidden(true);
    historyButton_->setHidden(true);
}

// The ticket is taken on the main thread before the worker starts. Whether the rows are taken
// again depends on what installFavourites returns.
void HistoryViewController::compareHistoryWithFavoriteRecords() {
    auto* app = AppDelegate::shared();
    if (!app) return;
    // Both copies are fetched on a worker; a later fetch (the refresh) wins.
    const long long ticket = app->takeFavouritesTicket();
    // The worker holds only a weak reference. If the screen has gone, the copies may still be
    // installed but nothing is reloaded.
    std::weak_ptr<ViewController> weak = weak_from_this();
    BackgroundWork::detach("favourites", [weak, ticket] {
        // The refresh that follows the loading tells of a failure; this fetch
        // shows only a whole answer.
        auto lists = std::make_shared<FavouriteLists>(fetchFavourites());
        MainQueue::async([weak, ticket, lists] {
            AppDelegate* a = AppDelegate::shared();
            // An incomplete fetch installs nothing and changes nothing on screen.
            if (!lists->whole() || !a || !a->installFavourites(ticket, lists->stations, lists->lines)) return;
            auto self = std::static_pointer_cast<HistoryViewController>(weak.lock());
            if (!self) return;
            self->takeCopies();
            self->sharedTableView_->reloadData();
        });
    });
}

// The active tab gets the "_on" image: history when isHistory_ is set, favourites otherwise.
void HistoryViewController::applyTabImages() {
    historyButton_->setImage(ImageRef::named(isHistory_ ? "btn_tabs_bar_history_on.png" : "btn_tabs_bar_history.png"));
    favoritesButton_->setImage(
        ImageRef::named(isHistory_ ? "btn_tabs_bar_collect.png" : "btn_tabs_bar_collect_on.png"));
}

// Adds the view on its first use, then raises it above its siblings that share the same frame.
void HistoryViewController::showInFront(const std::shared_ptr<View>& v) {
    if (!v->superview()) view()->addSubview(v);
    view()->bringSubviewToFront(v.get());
}

// Rebuilds the rows from the application object's copies and gives each row a mark. Pending
// removals from another session survive only when the new list holds the same favourite.
void HistoryViewController::takeCopies() {
    auto* app = AppDelegate::shared();
    const std::uint64_t session = UserControl::sharedInstance().currentSession();
    stations_ = app ? asArray(app->myStationFavs()) : Value::array();
    lines_ = app ? asArray(app->myLineFavs()) : Value::array();
    if (session != rowsSession_) {
        // The rows of another session: a removal marked before is kept only
        // when the person of now holds the same favourite.
        Value kept = Value::array();
        for (const auto& pending : deleteFavArray_) {
            // Tag "1" means a station entry; any other tag means a line entry.
            const Value& list = pending["tag"] == "1" ? stations_ : lines_;
            if (contains(list, pending["fav"])) kept.push_back(pending);
        }
        deleteFavArray_ = std::move(kept);
        rowsSession_ = session;
    }
    // Stations come first, then lines, which is the same count numberOfRows gives for the
    // favourites tab.
    const int rows = static_cast<int>(stations_.size() + lines_.size());
    // Every row starts filled ("1"). For example, with 2 stations and 3 lines there are 5 marks,
    // and a pending entry for lines_[0] turns row 2 to "0".
    isFavMarkArray_.assign(static_cast<std::size_t>(rows), "1");
    // Rows still waiting for their deletion keep their mark.
    for (int r = 0; r < rows; ++r) {
        if (contains(deleteFavArray_, entryForRow(r))) isFavMarkArray_[static_cast<std::size_t>(r)] = "0";
    }
}

// busy_ is raised before the worker starts, and each of the three exit paths lowers it on the main
// queue.
void HistoryViewController::favoritesTable() {
    isHistory_ = false;
    applyTabImages();
    busy_.fetch_add(1);
    runDetached<HistoryViewController>(
        std::static_pointer_cast<HistoryViewController>(shared_from_this()), [](HistoryViewController& screen) {
            auto self = std::static_pointer_cast<HistoryViewController>(screen.shared_from_this());
            UserControl& user = UserControl::sharedInstance();
            // When offline or logged out, the empty view asks for a login instead of fetching.
            if (!Connection::sharedConnection().isReachability() || !user.isLogin()) {
                MainQueue::async([self] {
                    self->emptyFavoritesLabel_->setText(kLoginToSee);
                    self->showInFront(self->emptyFavoritesView_);
                    self->busy_.fetch_sub(1);
                });
                return;
            }
            // After a login that the check asks for, the refresh runs again;
            // a check that fails says why.
            if (checkSessionNow(weakly(self.get(), &HistoryViewController::favoritesTable),
                                weakly(self.get(), &HistoryViewController::showFailure)) != SessionCheck::Passed) {
                MainQueue::async([self] { self->busy_.fetch_sub(1); });
                return;
            }
            // The ticket falls back to 0 when there is no application object, and then nothing is
            // installed.
            const long long ticket = AppDelegate::shared() ? AppDelegate::shared()->takeFavouritesTicket() : 0;
            FavouriteLists lists = fetchFavourites();
            MainQueue::async([self, ticket, lists] {
                // A list refused or not answered is no empty list: what was
                // shown stays, and the failure is told.
                if (!lists.whole()) {
                    self->showFailure(lists.failure.value_or(""));
                } else {
                    if (auto* app = AppDelegate::shared()) app->installFavourites(ticket, lists.stations, lists.lines);
                    // takeCopies reads whatever the application object holds after the install
                    // attempt, so a newer install is what gets shown.
                    self->takeCopies();
                    // Lets later failures keep this table in front instead of the empty view.
                    self->hasList_ = true;
                    self->showInFront(self->sharedTableView_);
                    self->sharedTableView_->reloadData();
                }
                self->busy_.fetch_sub(1);
            });
        });
}

// Stations are asked for with 3 and lines with 1, the same numbers didSelectRow stores in
// selectedType_. The callbacks write by reference into the local lists, so the result is what they
// had set when both calls returned.
HistoryViewController::FavouriteLists HistoryViewController::fetchFavourites() {
    FavouriteLists lists;
    UserControl& user = UserControl::sharedInstance();
    // Only the first failure message is kept: if stations fail with "x" and lines with "y",
    // failure is "x".
    auto failed = [&lists](const std::string& message) {
        if (!lists.failure) lists.failure = message;
    };
    user.getMyFav(
        3, [&lists](const Value& list) { lists.stations = asArray(list); }, failed);
    user.getMyFav(
        1, [&lists](const Value& list) { lists.lines = asArray(list); }, failed);
    return lists;
}

void HistoryViewController::showFailure(const std::string& message) {
    const std::string text = accountFailureText(message);
    // Compares the session the rows were taken in with the current session.
    if (rowsSession_ != UserControl::sharedInstance().currentSession()) {
        // The list shown was fetched for a session that has ended (a logout,
        // or another person's login): it is no one's to see now.
        stations_ = Value::array();
        lines_ = Value::array();
        isFavMarkArray_.clear();
        hasList_ = false;
        sharedTableView_->reloadData();
    }
    // Only the favourites tab changes its views; the history tab keeps its empty view.
    if (!isHistory_) {
        if (hasList_) {
            showInFront(sharedTableView_);
            sharedTableView_->reloadData();  // the history tab showed no rows
        } else {
            emptyFavoritesLabel_->setText(text);
            showInFront(emptyFavoritesView_);
        }
    }
    if (auto* app = AppDelegate::shared()) app->showTipHUDWithText(text, std::nullopt, kFailureTipSeconds, false);
}

// Reloads the table under isHistory_, so its row count comes from histories_, then covers it with
// the empty history view.
void HistoryViewController::historyTable() {
    isHistory_ = true;
    sharedTableView_->reloadData();
    showInFront(emptyHistoryView_);
    applyTabImages();
}

// When the check passes, the list is fetched at once. Otherwise the two callbacks passed in run
// later: one after a login, the other after a failure.
void HistoryViewController::loginButtonPressed() {
    // Without a valid login the login screen comes first and the list is
    // fetched after the login succeeds.
    if (checkSessionNow(weakly(this, &HistoryViewController::favoritesTable),
                        weakly(this, &HistoryViewController::showFailure)) == SessionCheck::Passed)
        favoritesTable();
}

// Rows below the station count map to stations with tag "1"; the rest map to lines with tag "0".
// With 2 stations, row 3 gives lines_[1]. The row must be below the total row count.
Value HistoryViewController::entryForRow(int row) const {
    const int stations = static_cast<int>(stations_.size());
    Value entry = Value::object();
    if (row < stations) {
        entry["fav"] = stations_[static_cast<std::size_t>(row)];
        entry["tag"] = "1";
    } else {
        entry["fav"] = lines_[static_cast<std::size_t>(row - stations)];
        entry["tag"] = "0";
    }
    return entry;
}

// Walks up from the star to its cell, because the cell, not the button, gives the row.
void HistoryViewController::deleteRecords(Button* star) {
    if (isHistory_ || !star) return;
    View* v = star->superview();
    TableViewCell* cell = nullptr;
    while (v && !(cell = dynamic_cast<TableViewCell*>(v))) v = v->superview();
    if (!cell) return;
    auto ip = sharedTableView_->indexPathForCell(cell);
    // A row outside the marks is ignored, since the marks and the rows come from the same
    // takeCopies.
    if (!ip || ip->row < 0 || static_cast<std::size_t>(ip->row) >= isFavMarkArray_.size()) return;
    const Value entry = entryForRow(ip->row);
    // Its removal is on its way: the star waits for the answer.
    if (contains(sending_, entry)) return;
    std::string& mark = isFavMarkArray_[static_cast<std::size_t>(ip->row)];
    const bool pending = contains(deleteFavArray_, entry);
    // A filled star that is not yet pending is marked hollow and sent at once.
    if (mark == "1" && !pending) {
        deleteFavArray_.push_back(entry);
        mark = "0";
        sharedTableView_->reloadData();
        synFavRecords();
        return;
    }
    // A hollow star whose entry is still pending but not being sent is restored and its removal
    // dropped. A hollow star that is not pending (its removal is done) only reloads the table.
    if (mark == "0" && pending) {
        removeFirst(deleteFavArray_, entry);
        mark = "1";
    }
    sharedTableView_->reloadData();
}

void HistoryViewController::synFavRecords() {
    // Does nothing when no removal is pending.
    if (deleteFavArray_.empty()) return;
    // While a run is under way, the new removals are left for the run that follows it.
    if (syncing_) {
        syncAgain_ = true;
        return;
    }
    syncing_ = true;
    busy_.fetch_add(1);
    // sending_ blocks star taps on these entries until the run ends. The pending entries and the
    // session are copied for the worker.
    sending_ = deleteFavArray_;
    const Value pending = deleteFavArray_;
    const std::uint64_t marked = rowsSession_;
    runDetached<HistoryViewController>(
        std::static_pointer_cast<HistoryViewController>(shared_from_this()),
        [pending, marked](HistoryViewController& screen) {
            auto self = std::static_pointer_cast<HistoryViewController>(screen.shared_from_this());
            UserControl& user = UserControl::sharedInstance();
            bool awaitingLogin = false;
            for (const auto& entry : pending) {
                // Each entry gets its own session check; after a login, the retry callback runs
                // synFavRecords again.
                const SessionCheck check = checkSessionNow(weakly(self.get(), &HistoryViewController::synFavRecords));
                // One login screen at a time: the rest waits for that login,
                // after which everything pending is sent.
                if (check == SessionCheck::AwaitingLogin) {
                    awaitingLogin = true;
                    break;
                }
                // An entry whose check fails is skipped and stays pending for a later run.
                if (check != SessionCheck::Passed) continue;
                // Marked on the list of a session that has ended: nothing is
                // sent under the session of now until its own list shows
                // that it holds the same favourites (takeCopies). The check
                // and the sid sent are taken together, so no logout and login
                // can come between them.
                bool deleted = false;
                // Returns false when the marking session is no longer current, and then every
                // remaining entry stays pending.
                if (!user.deleteFavInSession(
                        marked, idOf(entry["fav"]), [&] { deleted = true; }, [](auto&&...) {})) {
                    Log::infoLine("favourite removals wait for the list of the session of now");
                    break;
                }
                if (!deleted) continue;
                MainQueue::async([self, entry, marked] {
                    // The local copies of the marking session only: after a
                    // logout and another login they are the next person's,
                    // who hears nothing of this removal either.
                    bool edited = false;
                    if (auto* app = AppDelegate::shared()) {
                        const bool station = entry["tag"] == "1";
                        edited =
                            app->changeFavouritesInSession(marked, [&entry, station](Value& stations, Value& lines) {
                                Value& list = station ? stations : lines;
                                if (!list.is_array()) list = Value::array();
                                removeFirst(list, entry["fav"]);
                            });
                    }
                    // The row keeps its place and its hollow star until
                    // the list is fetched again.
                    if (!removeFirst(self->deleteFavArray_, entry)) return;
                    // The success tip shows only when the local copy changed and this was the last
                    // pending removal.
                    if (edited && self->deleteFavArray_.empty()) {
                        if (auto* app = AppDelegate::shared())
                            app->showTipHUDWithText(std::string(kSynced), std::nullopt, 3, true);
                    }
                });
            }
            MainQueue::async([self, awaitingLogin] {
                // Clearing syncing_ lets the next call start a new run.
                self->syncing_ = false;
                self->sending_ = Value::array();
                // Removals marked meanwhile go out now, unless a login is
                // awaited: that login sends them.
                const bool again = self->syncAgain_ && !awaitingLogin;
                self->syncAgain_ = false;
                if (again) self->synFavRecords();
                self->busy_.fetch_sub(1);
            });
        });
}

// Switches online for the favourite's city, then pushes the detail screen for the row chosen in
// didSelectRow.
void HistoryViewController::changeCityDone(const Value& favdata) {
    auto* app = AppDelegate::shared();
    if (!app) return;
    app->tipHUDWithText(std::nullopt, std::nullopt, false);
    // The city comes from the favdata "ecity" field; it is empty text when the field is missing.
    const std::string pinyin = favdata.contains("ecity") ? textOf(favdata["ecity"]) : std::string();
    std::weak_ptr<ViewController> weak = weak_from_this();
    app->onOffLine(true, CityDBControl::getCityNameWithPinyin(pinyin), [weak](bool) {
        auto self = std::static_pointer_cast<HistoryViewController>(weak.lock());
        if (!self) return;
        // Type 3 means stations, as set in didSelectRow.
        const bool station = self->selectedType_ == 3;
        Analytics::event(station ? "查询站点" : "查询线路", "收藏列表视图");
        const Value& list = station ? self->stations_ : self->lines_;
        const auto index = static_cast<std::size_t>(self->selectedIndex_);
        AppScreens* screens = AppScreens::installed();
        if (!screens) return;
        ViewControllerPtr detail = screens->makeDetail(
            station, index < list.size() ? favField(list[index], station ? "zid" : "xid") : std::string());
        if (auto* nav = dynamic_cast<CustomNavigationController*>(self->navigationController()))
            nav->pushViewController(detail, true);
    });
}

int HistoryViewController::numberOfRows(TableView&, int) {
    if (isHistory_) return static_cast<int>(histories_.size());
    return static_cast<int>(stations_.size() + lines_.size());
}

// The name label and star are found by tag on a reused cell and created only once for each new
// cell.
std::shared_ptr<TableViewCell> HistoryViewController::cellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell(kCellIdentifier);
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
    auto* name = cell->viewWithTagAs<Label>(kNameLabelTag);
    auto* star = cell->viewWithTagAs<Button>(kStarTag);
    if (!name) {
        auto label = std::make_shared<Label>();
        label->setTag(kNameLabelTag);
        label->setBackgroundColor(Color::clear());
        label->setFont(Font::systemFont(15));
        cell->addSubview(label);
        name = label.get();
        auto button = Button::withType(ButtonType::Custom);
        button->setTag(kStarTag);
        // The star looks up its row at tap time in deleteRecords, so reusing the cell does not
        // matter.
        button->addTarget([this](Control* c) { deleteRecords(dynamic_cast<Button*>(c)); }, ControlEvent::TouchUpInside);
        cell->addSubview(button);
        star = button.get();
    }
    // History rows, and rows outside the favourites, get the cell without any data filled in.
    if (isHistory_ || ip.row < 0 || static_cast<std::size_t>(ip.row) >= stations_.size() + lines_.size()) return cell;
    const bool station = static_cast<std::size_t>(ip.row) < stations_.size();
    const Value& record = station ? stations_[static_cast<std::size_t>(ip.row)]
                                  : lines_[static_cast<std::size_t>(ip.row) - stations_.size()];
    const std::string pinyin = favField(record, "ecity");
    // Falls back to the pinyin itself when no city name is found for it.
    const std::string city = CityDBControl::getCityNameWithPinyin(pinyin).value_or(pinyin);
    cell->textLabel()->setText("[" + city + "]");
    cell->textLabel()->setFont(Font::systemFont(15));
    cell->textLabel()->setTextColor(Color::rgb255(85, 85, 85));
    name->setText(favField(record, station ? "zid" : "xid"));
    const Size fitted = name->sizeThatFits(Size{10000, kRowHeight});
    // The name starts after the city text, at 20 points per code point: "[北京]" counts 4, giving x
    // = 90.
    const double x = 10 + 20.0 * static_cast<double>(characterCount(cell->textLabel()->text()));
    // The width is the fitted width rounded down, capped at kNameMaxWidth.
    name->setFrame(Rect{x, 0, std::min(std::floor(fitted.width), kNameMaxWidth), kRowHeight});
    // The star sits 50 points from the right edge and is 60 points wide.
    star->setFrame(Rect{tv.bounds().width() - 50, 0, 60, kRowHeight});
    const std::string& mark = isFavMarkArray_.at(static_cast<std::size_t>(ip.row));
    // A filled star for "1"; a hollow star for a pending or finished removal.
    star->setImage(ImageRef::named(mark == "1" ? "btn_collect_on.png" : "btn_collect.png"));
    return cell;
}

// Stores the row as an index within its own list. With 2 stations, row 3 gives selectedIndex_ 1
// and selectedType_ 1.
void HistoryViewController::didSelectRow(TableView& tv, IndexPath ip) {
    if (isHistory_) return;
    const int stations = static_cast<int>(stations_.size());
    Value favdata;
    if (ip.row < stations) {
        favdata = favdataOf(stations_[static_cast<std::size_t>(ip.row)]);
        selectedIndex_ = ip.row;
        selectedType_ = 3;
    } else {
        favdata = favdataOf(lines_[static_cast<std::size_t>(ip.row - stations)]);
        selectedIndex_ = ip.row - stations;
        selectedType_ = 1;
    }
    changeCityDone(favdata);
    tv.deselectRow(ip, true);
}

}  // namespace kest
