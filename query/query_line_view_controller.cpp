/*
 * Runs the line tab. It builds the search field, its search/cancel button and the category list,
 * loads the categories, keeps the accordion state, and sends typed or tapped line names to the
 * detail screen. offline() picks the source on every read, so counts, names and row texts always
 * follow one mode. Every background load and catalogue request carries the resetGeneration_ it
 * began in and drops its result after a later reset. catalogueMutex_ and catalogueAskedIn_ allow
 * one catalogue request per generation until it answers, fails or outlives the time-out. While the
 * field is edited, the list shows one section of search results or history instead of the
 * categories.
 */
#include "query/query_line_view_controller.h"

#include "core/bus_search_control.h"
#include "core/global_data.h"
#include "core/line_db_control.h"
#include "detail/query_detail_view_controller.h"
#include "online/user_control.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/desktop_keys.h"
#include "platform/ui/font.h"
#include "query/query_support.h"
#include "shell/app_delegate.h"
#include "query/center_view_controller.h"

#include <algorithm>

namespace kest {

namespace {

constexpr double kMargin = 15;
constexpr double kFieldHeight = 44;
constexpr double kButtonWidth = 50;
constexpr double kArrowSize = 10;
constexpr double kBottomStrip = 44;  // the home page's tab strip under the list
// A catalogue request that has not answered after the request time-out and
// this margin counts as lost (a failed transfer calls no callback).
constexpr double kLostRequestMargin = 5;

// Editing shows the cancel images and not editing shows the search images, each for both the
// normal and the highlighted state.
void setSearchImages(Button& b, bool editing) {
    b.setImage(ImageRef::named(editing ? "btn_input_cancel.png" : "btn_index_search2.png"), ControlState::Normal);
    b.setImage(ImageRef::named(editing ? "btn_input_cancel_on.png" : "btn_index_search2_on.png"),
               ControlState::Highlighted);
}

// The catalogue entries of a kind, or null.
const Value& kindLines(const Value& data, const Value& kind) {
    // Only a string kind is used as a member name of the catalogue data.
    return kind.is_string() ? member(data, kind.get_ref<const std::string&>()) : member(data, "");
}

}  // namespace

// Clears the field's delegate so the field cannot call back into a destroyed tab.
QueryLineViewController::~QueryLineViewController() {
    if (textField_) textField_->setDelegate(nullptr);
}

// --- layout -------------------------------------------------------------------------------------

void QueryLineViewController::viewDidLoad() {
    QueryCustomViewController::viewDidLoad();
    logQueryEvent("查询线路页面");
    const ViewPtr& v = view();
    const double w = v->bounds().width();
    const double h = v->bounds().height();
    // The field's width leaves both margins, a 10-point gap and the button: on a 320-wide view,
    // 320 - 30 - 10 - 50 = 230.
    textField_ = CustomTextField::make(Rect{kMargin, kMargin, w - 2 * kMargin - 10 - kButtonWidth, kFieldHeight}, this);
    textField_->setPlaceholder(kPlaceholder);
    v->addSubview(textField_);

    const Rect field = textField_->frame();
    // The button sits 10 points to the right of the field and takes the field's top and height.
    rightButton_ =
        Button::withType(ButtonType::Custom, Rect{field.maxX() + 10, field.y(), kButtonWidth, field.height()});
    setSearchImages(*rightButton_, false);
    rightButton_->addTarget([this] { rightButtonPressed(); }, ControlEvent::TouchUpInside);
    v->addSubview(rightButton_);
    // While the field is edited the button cancels: Escape presses it then.
    DesktopKeys::markBackControl(rightButton_, DesktopKeys::whileSelected);

    // The list starts at kListY and leaves 88 points below it: a 568-high view gives 568 - 84 - 88
    // = 396.
    defaultTableViewHeight_ = h - kListY - 88;
    listTableView_ = std::make_shared<TableView>(Rect{0, kListY, w, defaultTableViewHeight_}, TableViewStyle::Plain);
    listTableView_->setSeparatorStyle(TableViewSeparatorStyle::None);
    listTableView_->setDataSource(this);
    listTableView_->setDelegate(this);
    v->addSubview(listTableView_);
}

// Offline means a loaded city database with isOnlineData_ clear. Every category, count and row
// read uses this to pick its source.
bool QueryLineViewController::offline() const { return offlineDataLoaded() && !isOnlineData_; }

// --- categories -------------------------------------------------------------------------------------

void QueryLineViewController::resetAllData() {
    dataList_ = Value();
    if (textField_) textField_->setText("");
    currentSearchText_.clear();
    searchResult_.reset();
    historiesList_.reset();
    openedSection_ = -1;
    openedHeaderView_.reset();
    // Bumping the generation makes any load or catalogue reply begun earlier drop its result.
    ++resetGeneration_;
    // The reload comes before the new load so that the emptied list shows at once.
    if (listTableView_) listTableView_->reloadData();
    reloadLineTypes();
}

void QueryLineViewController::reloadLineTypes() {
    auto self = std::static_pointer_cast<QueryLineViewController>(shared_from_this());
    // The shared pointer keeps the tab alive for the detached thread.
    runDetached<QueryLineViewController>(self, [](QueryLineViewController& tab) { tab.getDataInBackground(); });
}

void QueryLineViewController::getDataInBackground() {
    // The generation is taken before anything is read, so a reset during the read makes this
    // load's result be dropped.
    const unsigned generation = resetGeneration_.load();
    std::weak_ptr<ViewController> weak = weak_from_this();
    AppDelegate* app = AppDelegate::shared();
    if (app && app->localDB()) {
        Value list;
        // A failed category query leaves the list null, which categoryCount counts as no
        // categories.
        if (std::optional<SqlRows> rows = LineDBControl::getLineCategoriesList()) list = Value(*rows);
        MainQueue::async([weak, generation, list = std::move(list)] {
            auto self = std::static_pointer_cast<QueryLineViewController>(weak.lock());
            // The list is stored only when no reset came in between. The table reload is left to
            // getDataDone.
            if (self && self->resetGeneration_.load() == generation) self->dataList_ = list;
        });
    } else if (app) {
        const Value kinds = app->onlineLineKinds();
        // Online, a request goes out only while the application object's catalogue is still empty.
        if (!kinds.is_array() || kinds.empty()) requestCatalogue(generation);
    }
    // getDataDone runs on the main thread whether or not a request was started; a tab that is gone
    // skips it.
    MainQueue::async([weak] {
        if (auto self = std::static_pointer_cast<QueryLineViewController>(weak.lock())) self->getDataDone();
    });
}

void QueryLineViewController::getDataDone() {
    if (listTableView_) listTableView_->reloadData();
}

void QueryLineViewController::requestCatalogue(unsigned generation) {
    const double now = RunLoop::main().now();
    {
        std::lock_guard<std::mutex> lock(catalogueMutex_);
        const double limit = UserControl::sharedInstance().timeoutInterval() + kLostRequestMargin;
        // With the same generation and a request younger than the time-out plus the margin, one is
        // still out and nothing is sent. With a 30-second time-out, a call 20 seconds later
        // returns here and a call 40 seconds later sends again.
        if (catalogueAskedIn_ == generation && now - catalogueAskedAt_ < limit) return;  // one is out
        catalogueAskedIn_ = generation;
        catalogueAskedAt_ = now;
    }
    // Counts only requests that were actually sent; tests read this counter.
    ++catalogueRequests_;
    AppDelegate* app = AppDelegate::shared();
    std::weak_ptr<ViewController> weak = weak_from_this();
    UserControl::sharedInstance().getLineKindsWithCityPinyin(
        app ? app->eCity().value_or("") : std::string(),
        [weak, generation](const Value& reply) {
            if (auto self = std::static_pointer_cast<QueryLineViewController>(weak.lock()))
                self->installCatalogue(generation, reply);
        },
        [weak, generation](std::optional<std::string> error) {
            Log::info("getLineKindsWithCityPinyin err:%s", error.value_or("(null)").c_str());
            // A failure frees the slot for its own generation, so the next load can ask again at
            // once instead of waiting out the time-out.
            if (auto self = std::static_pointer_cast<QueryLineViewController>(weak.lock())) {
                std::lock_guard<std::mutex> lock(self->catalogueMutex_);
                if (self->catalogueAskedIn_ == generation) self->catalogueAskedIn_.reset();
            }
        });
}

void QueryLineViewController::installCatalogue(unsigned generation, const Value& reply) {
    {
        std::lock_guard<std::mutex> lock(catalogueMutex_);
        // Any answer frees the request slot first, even one that is then discarded.
        if (catalogueAskedIn_ == generation) catalogueAskedIn_.reset();
    }
    AppDelegate* app = AppDelegate::shared();
    // A reply asked before a city or mode switch belongs to the old catalogue.
    if (!app || generation != resetGeneration_.load() || !reply.is_object()) return;
    Value kinds = app->onlineLineKinds();
    // A catalogue that is already filled, for example by an earlier reply, is not replaced.
    if (kinds.is_array() && !kinds.empty()) return;  // filled already
    kinds = Value::array();
    Value data = app->onlineLineData();
    if (!data.is_object()) data = Value::object();
    // Each top-level member of the reply becomes one kind, in the order items() yields them, and
    // its value becomes that kind's line list. Members already in the data under other keys stay.
    for (const auto& [kind, lines] : reply.items()) {
        kinds.push_back(kind);
        data[kind] = lines;
    }
    // Kinds and data are written back as whole values. The list shows them at its next reload, not
    // now.
    app->setOnlineLineKinds(kinds);
    app->setOnlineLineData(data);
}

std::string QueryLineViewController::categoryName(int section) const {
    // Offline, the name is the category row's name field. A negative section reads the first row.
    if (offline()) return stringValue(member(element(dataList_, std::size_t(std::max(section, 0))), "name"));
    AppDelegate* app = AppDelegate::shared();
    if (!app) return {};
    // Online, the name is the kind string at that index of the catalogue's kinds.
    return stringValue(element(app->onlineLineKinds(), std::size_t(std::max(section, 0))));
}

int QueryLineViewController::lineCount(int section) const {
    if (section < 0) return 0;
    if (offline()) {
        const Value& row = element(dataList_, std::size_t(section));
        if (!row.is_object()) return 0;
        const auto network = GlobalData::current();
        auto it = network->cityLineCategoryListData.find(intValue(member(row, "id")));
        if (it == network->cityLineCategoryListData.end() || it->second.empty()) return 0;
        // The first entry of the category's id list is the line count plus one, and the lines
        // follow from index 1. A front of 4 means three lines, which rowText reads at indices 1 to
        // 3; a front of 1 or less gives 0.
        return std::max(0, it->second.front() - 1);
    }
    AppDelegate* app = AppDelegate::shared();
    if (!app) return 0;
    // The catalogue comes as copies: keep them while reading into them.
    const Value data = app->onlineLineData();
    const Value kinds = app->onlineLineKinds();
    // A kind's entries count only when they are an array.
    const Value& lines = kindLines(data, element(kinds, std::size_t(section)));
    return lines.is_array() ? int(lines.size()) : 0;
}

// --- accordion ---------------------------------------------------------------------------------------

void QueryLineViewController::tableViewHeaderPressed(Button& button) {
    logQueryEvent("查看线路类型列表");
    ViewPtr keep = button.shared();  // the table may rebuild its headers meanwhile
    button.setSelected(true);
    const int old = openedSection_;
    // The section comes from the button's tag: tag 4446 is section 2.
    const int pressed = button.tag() - kHeaderButtonTag;
    auto rows = [](int section, int count) {
        std::vector<IndexPath> list;
        for (int r = 0; r < count; ++r) list.push_back(IndexPath{section, r});
        return list;
    };
    // The open section closes first. Its rows are counted before openedSection_ becomes -1,
    // because numberOfRows then reports 0 for it and the deletion must match the old count.
    if (old >= 0) {
        const int count = lineCount(old);
        openedSection_ = -1;
        listTableView_->deleteRows(rows(old, count), TableViewRowAnimation::Automatic);
        if (openedHeaderView_) {
            for (int tag : {kHeaderButtonTag + old, kArrowTag + old})
                if (auto* b = openedHeaderView_->viewWithTagAs<Button>(tag)) b->setSelected(false);
        }
        openedHeaderView_.reset();
    }
    // Pressing the open header only closes it. Any other header opens after the close, so at most
    // one section is open.
    if (pressed != old) {
        const int count = lineCount(pressed);
        // openedSection_ is set before the insertion so that numberOfRows already reports the new
        // rows.
        openedSection_ = pressed;
        // The header view is kept so its button and arrow can be unselected when this section
        // closes.
        openedHeaderView_ = button.superview() ? button.superview()->shared() : nullptr;
        listTableView_->insertRows(rows(pressed, count), TableViewRowAnimation::Automatic);
        if (openedHeaderView_)
            if (auto* arrow = openedHeaderView_->viewWithTagAs<Button>(kArrowTag + pressed)) arrow->setSelected(true);
    }
}

// --- editing and search ---------------------------------------------------------------------------------

bool QueryLineViewController::resultsShown() const {
    // Search results show only while editing, with non-empty text and a held result. Otherwise
    // editing shows the history.
    return isTextFieldEditing_ && searchResult_ && textField_ && !textField_->text().empty();
}

void QueryLineViewController::loadHistories() {
    historiesList_ = History::getCurrentCityHistoriesWithType(History::kTypeLine);
}

void QueryLineViewController::textFieldAnimateWithBool(bool editing) {
    logQueryEvent("查询线路输入");
    // Ending an edit that is not in progress does nothing. Beginning an edit always runs.
    if (!editing && !isTextFieldEditing_) return;
    // The home page is told first and gets the tab's view.
    if (handler_) handler_->beginEditingWithBool(editing, view().get());
    isTextFieldEditing_ = editing;
    if (editing) {
        // Editing closes the accordion in state only; the list reload below redraws the list as a
        // single section.
        openedSection_ = -1;
        loadHistories();
    } else {
        textField_->resignFirstResponder();
    }
    // Empty text shows the history. Text without a held result is searched again now.
    if (textField_->text().empty()) {
        loadHistories();
        listTableView_->reloadData();
    } else if (!searchResult_) {
        textFieldDidChange(*textField_);
    }
    listTableView_->reloadData();
    const double h = view()->bounds().height();
    // While editing, the list reaches the view's bottom; afterwards it leaves room for the
    // 44-point tab strip. On a 568-high view that is 484 versus 440.
    Animation::animate(kEditingAnimation, [&] {
        Rect list = listTableView_->frame();
        list.size.height = editing ? h - kListY : h - kListY - kBottomStrip;
        listTableView_->setFrame(list);
    });
    // While editing, the button shows the cancel images and is selected, which rightButtonPressed
    // reads to choose between search and cancel.
    setSearchImages(*rightButton_, editing);
    rightButton_->setSelected(editing);
}

void QueryLineViewController::touchesBegan(const Touch& t) {
    QueryCustomViewController::touchesBegan(t);
    // A touch outside the field ends editing.
    textFieldAnimateWithBool(false);
}

void QueryLineViewController::scrollViewDidScroll(ScrollView&) {
    // Scrolling only hides the keyboard; the editing mode and the list stay as they are.
    if (textField_) textField_->resignFirstResponder();
}

bool QueryLineViewController::textFieldShouldBeginEditing(TextField&) {
    logQueryEvent("查询线路开始输入");
    // Editing may always begin; the editing layout is set up only on the first call.
    if (!isTextFieldEditing_) textFieldAnimateWithBool(true);
    return true;
}

bool QueryLineViewController::textFieldShouldReturn(TextField& tf) {
    const std::string text = tf.text();
    // Return on an empty field does nothing.
    if (text.empty()) return false;
    textFieldAnimateWithBool(false);
    openTypedLine(text);
    return false;
}

bool QueryLineViewController::lineExists(const std::string& name) const {
    const bool local = offline();
    if (!local) {
        // Before the catalogue has come the server alone can tell.
        AppDelegate* app = AppDelegate::shared();
        const Value kinds = app ? app->onlineLineKinds() : Value();
        if (!kinds.is_array() || kinds.empty()) return true;
    }
    // Only ASCII letters are upper-cased, so "k12" also matches "K12" while other characters stay
    // as typed.
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    // The search runs on the typed name. Only an exact match of the name, or of its upper-cased
    // form, counts: offline against the entry's name field, online against busw.
    for (const Value& entry : BusSearchControl::searchLinesWithText(name)) {
        const std::string found = stringValue(member(entry, local ? "name" : "busw"));
        if (found == name || found == upper) return true;
    }
    return false;
}

void QueryLineViewController::openTypedLine(const std::string& name) {
    // A typed name opens without a code.
    if (lineExists(name)) {
        openLine(name, "");
        return;
    }
    // A name no line has opens nothing.
    if (AppDelegate* app = AppDelegate::shared())
        app->showTipHUDWithText(std::string(kNoLine), std::nullopt, 1.0, false);
}

bool QueryLineViewController::textFieldShouldClear(TextField& tf) {
    logQueryEvent("查询线路消除输入");
    // The field is cleared here, then the change handler drops the search and shows the history.
    tf.setText("");
    textFieldDidChange(*textField_);
    listTableView_->reloadData();
    return true;
}

void QueryLineViewController::textFieldDidChange(CustomTextField& field) {
    // Any edit clears isOnlineData_, so later reads and the detail screen take offline mode
    // whenever a database is loaded.
    isOnlineData_ = false;
    // Marked text is an input-method composition that is not yet committed; the search waits until
    // it is committed.
    if (field.hasMarkedText()) return;
    const std::string text = field.text();
    // Unchanged text does nothing. A text that matched nothing is never recorded here, so it is
    // searched again on the next call.
    if (text == currentSearchText_) return;
    if (text.empty()) {
        currentSearchText_.clear();
        searchResult_.reset();
        loadHistories();
        listTableView_->reloadData();
        return;
    }
    searchResult_ = BusSearchControl::searchLinesWithText(text);
    if (searchResult_->empty()) return;  // kept; shown at the next reload
    listTableView_->reloadData();
    currentSearchText_ = text;
}

void QueryLineViewController::rightButtonPressed() {
    logQueryEvent("查询线路");
    // Not selected means not editing, so the button searches. When selected, it cancels and goes
    // straight to ending the edit.
    if (!rightButton_->isSelected()) {
        const std::string text = textField_->text();
        if (text.empty()) {
            // Searching with an empty field shows the placeholder text as a tip.
            if (AppDelegate* app = AppDelegate::shared())
                app->showTipHUDWithText(std::string(kPlaceholder), std::nullopt, 1.0, false);
            return;
        }
        openTypedLine(text);
    }
    textFieldAnimateWithBool(false);
}

void QueryLineViewController::openLine(const std::string& name, const std::string& code) {
    // Without the home page there is nothing to push the detail screen onto.
    if (!handler_) return;
    auto detail = std::make_shared<QueryDetailViewController>();
    // The detail screen takes this tab's mode, the line name and, for catalogue or search entries,
    // their code.
    detail->setIsOnlineData(isOnlineData_);
    detail->setIsStation(false);
    detail->setQueryString(name);
    detail->setQueryCode(code);
    handler_->pushViewController(detail);
}

// --- list ---------------------------------------------------------------------------------------------------

int QueryLineViewController::categoryCount() const {
    if (offline()) return dataList_.is_array() ? int(dataList_.size()) : 0;
    AppDelegate* app = AppDelegate::shared();
    const Value kinds = app ? app->onlineLineKinds() : Value();
    return kinds.is_array() ? int(kinds.size()) : 0;
}

int QueryLineViewController::numberOfSections(TableView&) {
    // Editing shows one section. Otherwise there is at least one, so a loading header shows before
    // any categories arrive.
    return isTextFieldEditing_ ? 1 : std::max(1, categoryCount());
}

int QueryLineViewController::numberOfRows(TableView&, int section) {
    // Outside editing, only the open category has rows.
    if (!isTextFieldEditing_) return section == openedSection_ ? lineCount(section) : 0;
    if (resultsShown()) return int(searchResult_->size());
    // History shows at least one row, so the no-history text has a row to appear in.
    return std::max<int>(1, historiesList_ ? int(historiesList_->size()) : 0);
}

std::optional<double> QueryLineViewController::heightForRow(TableView&, IndexPath) { return kRowHeight; }

std::optional<double> QueryLineViewController::heightForHeader(TableView&, int) {
    return QueryCustomViewController::sectionHeaderHeight();
}

ViewPtr QueryLineViewController::viewForHeader(TableView& tv, int section) {
    ViewPtr header = defaultSectionHeader();
    const double height = QueryCustomViewController::sectionHeaderHeight();
    // The arrow is centred vertically in the header: (32 - 10) / 2 = 11 points from the top.
    auto arrow = Button::withType(ButtonType::Custom, Rect{10, (height - kArrowSize) / 2, kArrowSize, kArrowSize});
    arrow->setTag(kArrowTag + section);
    arrow->setHidden(true);
    arrow->setBackgroundImage(ImageRef::named("ic_list_cat_arrow_0.png"), ControlState::Normal);
    arrow->setBackgroundImage(ImageRef::named("ic_list_cat_arrow_1.png"), ControlState::Selected);
    header->addSubview(arrow);
    auto label = std::make_shared<Label>(Rect{10, 5, tv.bounds().width() - 10, 22});
    label->setBackgroundColor(Color::clear());
    label->setFont(Font::systemFont(13));
    label->setTextColor(Color::rgb255(85, 85, 85));
    header->addSubview(label);
    // Editing headers show only a title. Their arrow stays hidden and they get no button, so they
    // cannot be tapped.
    if (isTextFieldEditing_) {
        label->setText(resultsShown() ? "搜索结果" : "历史记录");
        return header;
    }
    // The placeholder section that shows before the categories arrive gets the loading text.
    if (section >= categoryCount()) {
        label->setText(kLoadingCategories);
        return header;
    }
    label->setText(categoryName(section));
    Rect f = label->frame();
    // A category label moves right to make room for the arrow.
    f.origin.x = 25;
    label->setFrame(f);
    arrow->setHidden(false);
    arrow->setSelected(section == openedSection_);
    auto button = Button::withType(ButtonType::Custom, header->bounds());
    button->setTag(kHeaderButtonTag + section);
    // The button covers the whole header, and its tag tells tableViewHeaderPressed which section
    // was pressed.
    button->addTarget([this](Control* c) { tableViewHeaderPressed(*static_cast<Button*>(c)); },
                      ControlEvent::TouchUpInside);
    header->addSubview(button);
    return header;
}

std::string QueryLineViewController::rowText(IndexPath ip, std::string* code) const {
    const std::size_t r = std::size_t(std::max(ip.row, 0));
    // The code is cleared first, so rows without a code give none.
    if (code) code->clear();
    if (!isTextFieldEditing_) {
        if (offline()) {
            const Value& row = element(dataList_, std::size_t(std::max(ip.section, 0)));
            const auto network = GlobalData::current();
            auto it = network->cityLineCategoryListData.find(intValue(member(row, "id")));
            // A row past the id list, or a section with no matching category, gives empty text.
            if (!row.is_object() || it == network->cityLineCategoryListData.end() || r + 1 >= it->second.size())
                return {};
            return network->lineName(it->second[r + 1]);
        }
        AppDelegate* app = AppDelegate::shared();
        if (!app) return {};
        const Value data = app->onlineLineData();
        const Value kinds = app->onlineLineKinds();
        const Value& entry = element(kindLines(data, element(kinds, std::size_t(std::max(ip.section, 0)))), r);
        // Catalogue entries give busw as the name and code as the code.
        if (code) *code = stringValue(member(entry, "code"));
        return stringValue(member(entry, "busw"));
    }
    if (resultsShown()) {
        if (r >= searchResult_->size()) return {};
        const Value& entry = (*searchResult_)[r];
        if (code) *code = stringValue(member(entry, "code"));
        AppDelegate* app = AppDelegate::shared();
        // Search entries are named by name when a database is loaded and by busw when none is.
        return stringValue(member(entry, app && app->localDB() ? "name" : "busw"));
    }
    // A missing or short history gives the no-history text, which fills the single row
    // numberOfRows keeps for an empty history.
    if (!historiesList_ || r >= historiesList_->size()) return kNoHistory;
    // A history entry without a line name gives an empty row.
    return (*historiesList_)[r].lineName.value_or("");
}

std::shared_ptr<TableViewCell> QueryLineViewController::cellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
        cell->setBackgroundColor(Color::white());
        cell->textLabel()->setBackgroundColor(Color::clear());
        cell->textLabel()->setFont(Font::systemFont(15));
        cell->textLabel()->setTextColor(Color::rgb255(51, 51, 51));
        // The dotted divider sits at y 39, the last point of a 40-point row.
        auto divider = std::make_shared<ImageView>(Rect{10, 39, cell->bounds().width() - 20, 1});
        divider->setBackgroundColor(Color::pattern("dotted_line.png"));
        cell->contentView()->addSubview(divider);
    }
    // A reused cell's text is cleared before the new text is set.
    cell->textLabel()->setText("");
    cell->textLabel()->setText(rowText(ip, nullptr));
    return cell;
}

void QueryLineViewController::didSelectRow(TableView& tv, IndexPath ip) {
    tv.deselectRow(ip, true);
    auto cell = tv.cellForRow(ip);
    const std::string text = cell ? cell->textLabel()->text() : std::string();
    // Empty rows and the no-history row open nothing.
    if (text.empty() || text == kNoHistory) return;
    // The code of the entry the row shows (none for a history row or an offline category row).
    std::string code;
    rowText(ip, &code);
    // The field shows the chosen name before editing ends, so textFieldAnimateWithBool sees
    // non-empty text and, when no search result is held, searches it.
    textField_->setText(text);
    textFieldAnimateWithBool(false);
    openLine(text, code);
}

}  // namespace kest
