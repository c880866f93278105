/*
 * Builds the city management screen's view and drives its update checks. viewDidLoad adds two tab
 * buttons and a spinner, then reads the city list and the installed cities in a background step.
 * That step hands a CityLists back to the main thread through MainQueue::async, and applying it
 * starts a city-database check. The check reports to finishCheckUpdate or finishFailedCheckUpdate,
 * which store the result and the registry mark, then build both child lists, rebuild the chooser,
 * or only reload the manager list. The child controllers read and change the screen's queue,
 * installed names and city lists through its accessors.
 */
#include "citydata/change_city_view_controller.h"

#include "citydata/city_table_view_controller.h"
#include "citydata/manage_table_view_controller.h"
#include "core/city_db_control.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/search_bar.h"
#include "shell/app_delegate.h"
#include "shell/registry.h"
#include "store/database_file_control.h"

#include <algorithm>
#include <cstdio>

namespace kest {

namespace {

// Title colour of the selected tab; styleTab pairs it with the "_on" images.
const Color kSelectedTabColor = Color::rgb255(57, 101, 217);
const Color kUnselectedTabColor = Color::grey(0.5);

}  // namespace

// The installed cities after the user packages were imported.
struct ChangeCityViewController::InstalledCities {
    std::vector<std::string> names;  // Chinese names the city list knows, in the installed-city list's order
};

// What viewDidLoad's background step gathers and applyCityLists moves into the fields. cities[i]
// holds the rows of provinces[i]: a province whose query returned nothing still gets an empty
// vector, so both vectors keep the same length.
struct ChangeCityViewController::CityLists {
    std::vector<Value> provinces;
    std::vector<std::vector<Value>> cities;
    std::vector<std::string> hot;
    InstalledCities installed;
};

// Imports the user packages, then reads the installed cities. Any thread.
ChangeCityViewController::InstalledCities ChangeCityViewController::readInstalledCities() {
    InstalledCities installed;
    // The import runs before the listing so that databases it installs are counted as installed.
    DatabaseFileControl::unZipUserDBFile();
    // A pinyin the city list cannot name is dropped, so names can be shorter than the downloaded
    // list.
    for (const std::string& pinyin : DatabaseFileControl::getDownloadedCitesArray())
        if (auto name = CityDBControl::getCityNameWithPinyin(pinyin)) installed.names.push_back(*name);
    return installed;
}

std::vector<std::string> ChangeCityViewController::getDownloadedCityData() {
    return DatabaseFileControl::getDownloadedCitesArray();
}

ChangeCityViewController::ChangeCityViewController() { setTitle(kTitle); }

// checkUpdate_ was given this raw pointer as its delegate. Clearing it keeps a report arriving
// after destruction from calling into a freed screen.
ChangeCityViewController::~ChangeCityViewController() {
    if (checkUpdate_) checkUpdate_->setDelegate(nullptr);
}

void ChangeCityViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    setTitle(kTitle);
    View& root = *view();
    root.setBackgroundColor(Color::white());
    // Each tab takes half the view's width: on a 320-point view both are 160 wide, the chooser tab
    // starting at x = 160.
    const double half = root.bounds().size.width / 2;
    manageDownloadButton_ = Button::withType(ButtonType::Custom, Rect{0, 0, half, kTabHeight});
    manageDownloadButton_->setTitle(kManageTabTitle);
    manageDownloadButton_->setFont(Font::systemFont(15));
    chooseCityButton_ = Button::withType(ButtonType::Custom, Rect{half, 0, half, kTabHeight});
    chooseCityButton_->setTitle(kChooseTabTitle);
    chooseCityButton_->setFont(Font::systemFont(15));
    // The targets capture a weak reference because the buttons live in this screen's own view. A
    // strong capture would keep the screen alive through its subviews.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<ChangeCityViewController>(weak.lock()); };
    manageDownloadButton_->addTarget(
        [self](Control* c) {
            if (auto s = self()) s->manageDownloadButtonPressed(static_cast<Button*>(c));
        },
        ControlEvent::TouchUpInside);
    chooseCityButton_->addTarget(
        [self](Control* c) {
            if (auto s = self()) s->chooseCityButtonPressed(static_cast<Button*>(c));
        },
        ControlEvent::TouchUpInside);
    root.addSubview(manageDownloadButton_);
    root.addSubview(chooseCityButton_);
    // The chooser tab starts selected because rebuildChooser adds the chooser's view after the
    // manager's, leaving it on top.
    styleTab(*chooseCityButton_, true, true);
    styleTab(*manageDownloadButton_, false, false);

    indicatorView_ = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
    // A 20 x 20 spinner at the centre: on a 320 x 480 view its origin is (150, 230).
    indicatorView_->setFrame(Rect{root.bounds().size.width / 2 - 10, root.bounds().size.height / 2 - 10, 20, 20});
    indicatorView_->setHidesWhenStopped(true);
    root.addSubview(indicatorView_);

    waitingArray_.clear();
    downloadedArray_.clear();
    // The check controller is made before the background step, so startBackgroundCheck, reached at
    // the end of applyInstalledCities, finds it.
    checkUpdate_ = std::make_shared<CheckUpdateViewController>();
    checkUpdate_->setDelegate(this);
    indicatorView_->startAnimating();

    // The city lists and the installed cities are read off the main thread;
    // the main thread takes them over and starts the first check.
    auto lists = std::make_shared<CityLists>();
    // The lists are filled into a shared CityLists, not into the screen's fields, which only the
    // main thread touches. The main-queue step then moves them in at once.
    runDetached<ChangeCityViewController>(
        std::static_pointer_cast<ChangeCityViewController>(shared_from_this()), [lists](ChangeCityViewController& s) {
            if (auto provinces = CityDBControl::getAllProvinces())
                lists->provinces.assign(provinces->begin(), provinces->end());
            lists->hot = CityDBControl::getHotCityNames();
            for (const Value& p : lists->provinces) {
                // Each province row's "kind" member is the key for its cities' query.
                auto rows = CityDBControl::getAllCitiesWithProvince(stringValue(member(p, "kind")));
                lists->cities.emplace_back(rows ? std::vector<Value>(rows->begin(), rows->end())
                                                : std::vector<Value>());
            }
            lists->installed = readInstalledCities();
            // A weak pointer for the main-queue step: a screen released before it runs drops the
            // lists instead of receiving them.
            std::weak_ptr<ViewController> weakSelf = s.weak_from_this();
            MainQueue::async([weakSelf, lists] {
                if (auto me = std::static_pointer_cast<ChangeCityViewController>(weakSelf.lock()))
                    me->applyCityLists(std::move(*lists));
            });
        });
}

// The city lists are stored before applyInstalledCities reloads the tables and starts the first
// check, so the check's report finds them in place.
void ChangeCityViewController::applyCityLists(CityLists lists) {
    provinceArray_ = std::move(lists.provinces);
    cityArray_ = std::move(lists.cities);
    hotCityArray_ = std::move(lists.hot);
    applyInstalledCities(std::move(lists.installed));
}

void ChangeCityViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    NavigationController* nav = navigationController();
    if (!nav) return;
    NavigationBar* bar = nav->navigationBar();
    if (!bar) return;
    // Each presentation comes in a new navigation controller: one button per bar.
    if (refreshButton_ && refreshButton_->superview() == bar) return;
    // Right edge of the bar: on a 320-point bar the button sits at x = 272, 48 by 43.
    refreshButton_ = Button::withType(ButtonType::Custom, Rect{bar->bounds().size.width - kRefreshButtonWidth, 0,
                                                               kRefreshButtonWidth, kRefreshButtonHeight});
    refreshButton_->setBackgroundImage(ImageRef::named("btn_rerash.png"));
    refreshButton_->setBackgroundImage(ImageRef::named("btn_rerash_on.png"), ControlState::Highlighted);
    std::weak_ptr<ViewController> weak = weak_from_this();
    refreshButton_->addTarget(
        [weak] {
            if (auto s = std::static_pointer_cast<ChangeCityViewController>(weak.lock())) s->refreshButtonPressed();
        },
        ControlEvent::TouchUpInside);
    bar->addSubview(refreshButton_);
}

void ChangeCityViewController::viewDidDisappear(bool animated) {
    CustomViewController::viewDidDisappear(animated);
    AppDelegate* app = AppDelegate::shared();
    // The application's own screen is kept: its queue goes on while it is hidden.
    if (!app || app->changeCityViewController().get() == this || waitingArray_.empty()) return;
    // A screen still in its navigation stack was covered by a pushed screen, not left, so its
    // queue keeps running.
    if (NavigationController* nav = navigationController()) {
        const auto& stack = nav->viewControllers();
        const bool covered =
            std::any_of(stack.begin(), stack.end(), [this](const auto& vc) { return vc.get() == this; });
        if (covered) return;
    }
    // Left for good: the downloads end with it, and the person is told which.
    const std::string cities = join(waitingArray_, "、");
    // The names were joined before the queue is emptied so the tip can still list them; the
    // manager list stops its current download first.
    if (manageController_) manageController_->stopDownload();
    waitingArray_.clear();
    Log::info("city management left: downloads of %s stopped", cities.c_str());
    app->showTipHUDWithText(format(kStoppedTip, cities.c_str()), std::nullopt, 2, false);
}

// The chooser tab uses the right-hand images and the manager tab the left-hand ones; for example,
// chooseTab true and selected false gives "tab1_right.png".
void ChangeCityViewController::styleTab(Button& button, bool chooseTab, bool selected) {
    const char* image = chooseTab ? (selected ? "tab1_right_on.png" : "tab1_right.png")
                                  : (selected ? "tab1_Left_on.png" : "tab1_Left.png");
    button.setBackgroundImage(ImageRef::named(image));
    button.setTitleColor(selected ? kSelectedTabColor : kUnselectedTabColor);
}

// The chooser is reloaded before it comes forward, so it shows changes made while the manager was
// in front. Before the lists are built, only the tab styles change.
void ChangeCityViewController::chooseCityButtonPressed(Button* sender) {
    if (sender) styleTab(*sender, true, true);
    if (manageDownloadButton_) styleTab(*manageDownloadButton_, false, false);
    if (!cityController_) return;
    cityController_->tableView()->reloadData();
    view()->bringSubviewToFront(cityController_->view().get());
}

void ChangeCityViewController::manageDownloadButtonPressed(Button* sender) {
    if (sender) styleTab(*sender, false, true);
    if (chooseCityButton_) styleTab(*chooseCityButton_, true, false);
    if (!manageController_) return;
    manageController_->tableView()->reloadData();
    view()->bringSubviewToFront(manageController_->view().get());
}

// bringSubviewToFront moves a child view to the end of subviews, so the last subview is the one on
// top. The const_cast only lets this const query call view().
bool ChangeCityViewController::isManageTabInFront() const {
    if (!manageController_ || !manageController_->isViewLoaded() || !isViewLoaded()) return false;
    const auto& subviews = const_cast<ChangeCityViewController*>(this)->view()->subviews();
    return !subviews.empty() && subviews.back() == manageController_->view();
}

void ChangeCityViewController::refreshButtonPressed() {
    if (AppDelegate* app = AppDelegate::shared()) app->tipHUDWithText(std::string("检测更新中…"), std::nullopt, true);
    // finishCheckUpdate reads this flag to close the HUD and answer with an alert.
    isRefreshDatabase_ = true;
    // No reachability test: without a connection the check finds nothing.
    checkUpdate_->beginCheckUpdate(false);
}

void ChangeCityViewController::backButtonPressed() {
    // The block, when set, is called with a null Value before the search bar stops editing and the
    // overlay is dismissed.
    if (block_) block_(Value());
    if (cityController_ && cityController_->searchBar()) cityController_->searchBar()->endEditing(true);
    if (AppDelegate* app = AppDelegate::shared()) app->dismissViewAnimated(true);
}

void ChangeCityViewController::addDownloadCity(const std::string& cityName) {
    // A name already queued is ignored, so choosing a city twice queues it once; updateDataBase is
    // called only after a real append.
    if (std::find(waitingArray_.begin(), waitingArray_.end(), cityName) != waitingArray_.end()) return;
    waitingArray_.push_back(cityName);
    if (manageController_) manageController_->updateDataBase();
}

void ChangeCityViewController::downloadedCityData() {
    // Same hand-off as in viewDidLoad: the background step reads the installed cities, and a weak
    // pointer carries them back to the main thread.
    runDetached<ChangeCityViewController>(
        std::static_pointer_cast<ChangeCityViewController>(shared_from_this()), [](ChangeCityViewController& s) {
            auto installed = std::make_shared<InstalledCities>(readInstalledCities());
            std::weak_ptr<ViewController> weak = s.weak_from_this();
            MainQueue::async([weak, installed] {
                if (auto me = std::static_pointer_cast<ChangeCityViewController>(weak.lock()))
                    me->applyInstalledCities(std::move(*installed));
            });
        });
}

// downloadedArray_ is replaced before both tables reload, so they show the new installed set.
// Every arrival of installed cities ends with a new background check.
void ChangeCityViewController::applyInstalledCities(InstalledCities installed) {
    downloadedArray_ = std::move(installed.names);
    if (manageController_) manageController_->tableView()->reloadData();
    if (cityController_) cityController_->tableView()->reloadData();
    startBackgroundCheck();
}

void ChangeCityViewController::startBackgroundCheck() { checkUpdate_->beginCheckUpdate(false); }

// The flag carries "failed" into finishCheckUpdate for the length of this one call. It is cleared
// right after, so a later plain report is not taken as failed.
void ChangeCityViewController::finishFailedCheckUpdate(const std::vector<UpdateInfo>& found) {
    lastCheckFailed_ = true;
    finishCheckUpdate(found);
    lastCheckFailed_ = false;
}

void ChangeCityViewController::finishCheckUpdate(const std::vector<UpdateInfo>& updateList) {
    const bool failed = lastCheckFailed_;
    updateList_ = updateList;
    // A check that reached no server knows nothing new about the mark.
    if (!failed || !updateList_.empty()) {
        // Examples: a successful check with no updates stores false; a failed check that still
        // found two cities stores true; a failed check that found none leaves the mark as it was.
        Registry::setBoolean(DefaultsKey::kIsCityDataNew, !updateList_.empty());
        Registry::synchronize();
    }
    Registry::post(NotificationName::kUserInfo, Value(NotificationName::kReloadTableViewObject));
    const bool built = manageController_ && cityController_;
    if (isRefreshDatabase_) {
        if (AppDelegate* app = AppDelegate::shared()) app->tipHUDWithText(std::nullopt, std::nullopt, false);
        // The alert answers the refresh that asked for it; later checks
        // (after a deletion or an installation) report silently.
        isRefreshDatabase_ = false;
        char message[128];
        // With three updates, for example, the message reads "有3个城市有新数据库，请即时更新".
        if (updateList_.empty() && failed)
            std::snprintf(message, sizeof message, "%s", CheckUpdateViewController::kNoNetworkText);
        else if (updateList_.empty())
            std::snprintf(message, sizeof message, "当前数据已是最新");
        else
            std::snprintf(message, sizeof message, "有%d个城市有新数据库，请即时更新", int(updateList_.size()));
        AlertView::make("", message, nullptr, std::string("确定"))->show();
        // A refresh before the first check reported would leave the lists
        // unbuilt for good: they are built at the end of any check.
        if (!built)
            buildChildLists();
        else {
            manageController_->tableView()->reloadData();
            cityController_->tableView()->reloadData();
        }
        return;
    }
    // Without a refresh, a manager list in front is only reloaded and the chooser behind it is
    // left as it is.
    if (built && isManageTabInFront()) {
        manageController_->tableView()->reloadData();
        return;
    }
    // The rebuild is deferred to the main queue and checks again which lists exist when it runs.
    // An earlier deferred step may have built them in between.
    std::weak_ptr<ViewController> weak = weak_from_this();
    MainQueue::async([weak] {
        auto s = std::static_pointer_cast<ChangeCityViewController>(weak.lock());
        if (!s) return;
        if (s->manageController_ && s->cityController_)
            s->rebuildChooser();
        else
            s->buildChildLists();
    });
}

// The area below the tabs: on a 320 x 480 view it is (0, 44, 320, 436).
Rect ChangeCityViewController::childListFrame() {
    const Rect b = view()->bounds();
    return Rect{0, kTabHeight, b.size.width, b.size.height - kTabHeight};
}

// The manager list is made only once and keeps its place. The chooser comes after it, so it ends
// up in front, and the spinner stops once both are built.
void ChangeCityViewController::buildChildLists() {
    if (!manageController_) {
        manageController_ = std::make_shared<ManageTableViewController>();
        manageController_->setSuperController(this);
        addChildViewController(manageController_);
        manageController_->view()->setFrame(childListFrame());
        view()->addSubview(manageController_->view());
    }
    rebuildChooser();
    indicatorView_->stopAnimating();
    // The tip comes over the chooser once the lists are on the window.
    if (AppDelegate* app = AppDelegate::shared()) app->downloadTips();
}

// The old chooser stops editing and leaves both the view tree and the child controllers before a
// new one is made from the current city lists, so only one chooser stays attached. Callers make
// sure manageController_ exists, since the last line reloads it without a check.
void ChangeCityViewController::rebuildChooser() {
    if (cityController_) {
        if (cityController_->searchBar()) cityController_->searchBar()->endEditing(true);
        cityController_->view()->removeFromSuperview();
        cityController_->removeFromParentViewController();
    }
    cityController_ = std::make_shared<CityTableViewController>();
    cityController_->setSuperController(this);
    cityController_->setCityArray(cityArray_);
    cityController_->setProvinceArray(provinceArray_);
    addChildViewController(cityController_);
    cityController_->view()->setFrame(childListFrame());
    view()->addSubview(cityController_->view());
    manageController_->tableView()->reloadData();
}

}  // namespace kest
