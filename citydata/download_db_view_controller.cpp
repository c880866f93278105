/*
 * Drives the offline package screen: it lists the installed city databases, asks the update
 * checker for newer packages, and downloads queued packages one at a time through a
 * DatabaseFileControl. Two pairs of parallel vectors carry the state. downloaded_ and
 * downloadedSize_ are filled together by listDownloadedCities, and downloading_ and
 * downloadingInfo_ form the queue, whose head is the running download. Taps go from didSelectRow
 * to a sheet, then to chooseAction, and either queue a package, open an alert or switch the city.
 * Download callbacks carry a generation number, so reports from a download that was replaced or
 * cancelled are dropped. The table is hidden whenever both lists are empty, which leaves the guide
 * view beneath it visible.
 */
#include "citydata/download_db_view_controller.h"

#include "citydata/change_city_view_controller.h"
#include "citydata/city_database_switch.h"
#include "core/city_db_control.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "shell/app_delegate.h"
#include "shell/registry.h"
#include "store/database_file_control.h"

#include <algorithm>
#include <cmath>

namespace kest {

namespace {

// The cast assumes the weak pointer was taken from a DownloadDBViewController, as every caller in
// this file does. It yields null once the controller is gone, so the callbacks that use it can
// check before acting.
std::shared_ptr<DownloadDBViewController> lockSelf(const std::weak_ptr<ViewController>& weak) {
    return std::static_pointer_cast<DownloadDBViewController>(weak.lock());
}

std::shared_ptr<Label> makeLabel(Rect frame, double fontSize, const Color& color) {
    auto label = makeView<Label>(frame);
    label->setFont(Font::systemFont(fontSize));
    label->setTextColor(color);
    return label;
}

}  // namespace

DownloadDBViewController::DownloadDBViewController() = default;

// Clears the checker's delegate so that a report the checker makes later cannot reach this
// destroyed object.
DownloadDBViewController::~DownloadDBViewController() {
    if (checkUpdate_) checkUpdate_->setDelegate(nullptr);
}

void DownloadDBViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    // Button targets capture only this weak pointer, so the bar buttons do not keep the controller
    // alive.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto back = Button::withType(ButtonType::Custom, Rect{0, 0, 52, 31});
    back->setImage(ImageRef::named("backArrow.png"));
    back->setImage(ImageRef::named("backArrowSelected.png"), ControlState::Highlighted);
    back->addTarget(
        [weak] {
            if (auto self = lockSelf(weak)) self->btnBack_onTouchUpInside();
        },
        ControlEvent::TouchUpInside);
    navigationItem().setLeftBarButtonItem(BarButtonItem::withCustomView(back));
    // The queue is emptied every time the view loads, so a screen that loads again starts with no
    // downloads.
    downloading_.clear();
    downloadingInfo_.clear();
    auto more = Button::withType(ButtonType::Custom, Rect{0, 0, 42, 31});
    more->setBackgroundImage(ImageRef::named("btn_downdb_n.png"));
    more->setBackgroundImage(ImageRef::named("btn_downdb_h.png"), ControlState::Highlighted);
    more->addTarget(
        [weak] {
            if (auto self = lockSelf(weak)) self->gotoDownload();
        },
        ControlEvent::TouchUpInside);
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(more));

    View& root = *view();
    // The guide view fills the root and resizes with it. It is added before the table, so the
    // table covers it whenever the table is shown.
    nodataView_ = makeView<View>(root.bounds());
    nodataView_->setAutoresizingMask(Autoresize::FlexibleWidth | Autoresize::FlexibleHeight);
    auto smile = makeView<ImageView>(ImageRef::named("smile.png"));
    smile->setFrame(Rect{123, 60, 74, 62});
    nodataView_->addSubview(smile);
    auto title = makeLabel(Rect{25, 210, 270, 20}, 15, Color::darkGray());
    title->setText(kGuideTitle);
    nodataView_->addSubview(title);
    auto guide = makeLabel(Rect{25, 230, 260, 200}, 15, Color::grey(0.5));
    guide->setNumberOfLines(20);
    guide->setLineBreakMode(LineBreakMode::WordWrap);
    guide->setText(kGuideText);
    nodataView_->addSubview(guide);
    root.addSubview(nodataView_);

    // Runs before the table exists, so the first row counts and updateHiddenState below already
    // see the listed cities.
    getDownloadedCities();

    dataTableView_ = CustomViewController::addTableView(root, std::nullopt, this, this);
    dataTableView_->setBackgroundColor(Color::white());
    dataTableView_->setBackgroundView(nullptr);
    updateHiddenState();

    checkUpdate_ = std::make_shared<CheckUpdateViewController>();
    checkUpdate_->setDelegate(this);
    // The check runs at set-up only when a city is installed; otherwise userPackagesImported
    // starts it once the first city appears.
    if (!downloaded_.empty()) checkUpdate_->beginCheckUpdate(false);
}

void DownloadDBViewController::updateHiddenState() {
    if (dataTableView_) dataTableView_->setHidden(downloaded_.empty() && downloading_.empty());
}

void DownloadDBViewController::getDownloadedCities() {
    listDownloadedCities();
    // The import unpacks and checks whole databases: on a worker. The list
    // is read again once it has ended.
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The worker captures only the weak pointer, so the main-thread step is skipped if the screen
    // is gone by the time the import ends.
    BackgroundWork::detach("user packages", [weak] {
        DatabaseFileControl::unZipUserDBFile();
        MainQueue::async([weak] {
            if (auto self = lockSelf(weak)) self->userPackagesImported();
        });
    });
}

void DownloadDBViewController::userPackagesImported() {
    // Read before listing again; this is what lets the update check start only on the change from
    // no cities to some.
    const bool noneBefore = downloaded_.empty();
    listDownloadedCities();
    updateHiddenState();
    if (dataTableView_) dataTableView_->reloadData();
    // The check starts with the first installed city (it did not at set-up).
    if (noneBefore && !downloaded_.empty() && checkUpdate_) checkUpdate_->beginCheckUpdate(false);
}

// All three values are rebuilt together so downloaded_ and downloadedSize_ keep matching indices.
// A pinyin the city database cannot name is skipped, adding neither a name nor a size.
void DownloadDBViewController::listDownloadedCities() {
    downloaded_.clear();
    downloadedSize_.clear();
    downloadedTotalSize_ = 0;
    for (const std::string& pinyin : DatabaseFileControl::getDownloadedCitesArray()) {
        auto name = CityDBControl::getCityNameWithPinyin(pinyin);
        if (!name) continue;
        downloaded_.push_back(*name);
        // Bytes become megabytes; for example, 3145728 bytes gives 3.0, which also adds 3.0 to the
        // total shown in the last row.
        const float mb = float(CityDBControl::getFileSizeWithCityName(*name)) / 1024 / 1024;
        downloadedSize_.push_back(mb);
        downloadedTotalSize_ += mb;
    }
}

void DownloadDBViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    // finishCheckUpdate drops reports while this flag is false.
    visible_ = true;
    if (checkUpdate_) checkUpdate_->setDelegate(this);
    updateHiddenState();
    dataTableView_->reloadData();
    // Resumes the queue from its head after a cancel by viewWillDisappear, because stopDownload
    // left the queue vectors untouched.
    startQueueIfIdle();
}

void DownloadDBViewController::viewWillDisappear(bool animated) {
    CustomViewController::viewWillDisappear(animated);
    visible_ = false;
    if (checkUpdate_) checkUpdate_->setDelegate(nullptr);
    stopDownload();
}

void DownloadDBViewController::stopDownload() {
    // The cancelled download is unmarked, so the queue restarts from its
    // head when the screen comes back.
    ++generation_;
    fileControl_.reset();
    currentDownCity_.reset();
    progress_ = 0;
}

void DownloadDBViewController::startQueueIfIdle() {
    if (!currentDownCity_ && !downloadingInfo_.empty()) downloadDB(downloadingInfo_.front());
}

void DownloadDBViewController::finishCheckUpdate(const std::vector<UpdateInfo>& updateList) {
    // A report that arrives while the screen is hidden is dropped, and updateList_ keeps its older
    // contents.
    if (!visible_) return;
    updateList_ = updateList;
    dataTableView_->reloadData();
}

// --- table ---------------------------------------------------------------------------

int DownloadDBViewController::numberOfSections(TableView&) { return downloading_.empty() ? 1 : 2; }

// With nothing downloading, section 0 is the installed list; otherwise section 0 is the queue and
// section 1 the installed list.
std::optional<std::string> DownloadDBViewController::titleForHeader(TableView&, int section) {
    return installedSection(section) ? "下载完成" : "正在下载";
}

int DownloadDBViewController::numberOfRows(TableView&, int section) {
    // The installed section has one extra row, the total-size row, at index downloaded_.size().
    return installedSection(section) ? int(downloaded_.size()) + 1 : int(downloading_.size());
}

std::optional<double> DownloadDBViewController::heightForRow(TableView&, IndexPath ip) {
    return installedSection(ip.section) ? 44.0 : 65.0;
}

std::shared_ptr<TableViewCell> DownloadDBViewController::cellForRow(TableView& tv, IndexPath ip) {
    if (!installedSection(ip.section)) {
        auto cell = tv.dequeueReusableCell("downloadingCell");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "downloadingCell");
            auto name = makeLabel(Rect{10, 15, 150, 20}, 16, Color::black());
            name->setTag(kCityLabelTag);
            cell->contentView()->addSubview(name);
            auto state = makeLabel(Rect{160, 15, 150, 20}, 16, Color::rgb255(0, 97, 160));
            state->setTag(kStateLabelTag);
            state->setTextAlignment(TextAlignment::Right);
            cell->contentView()->addSubview(state);
            auto track = makeView<ImageView>(ImageRef::named("progress_bg.png").stretchable(2, 2));
            track->setFrame(Rect{10, 40, kBarWidth, 10});
            cell->contentView()->addSubview(track);
            auto bar = makeView<ImageView>(ImageRef::named("progress_ing.png").stretchable(2, 2));
            bar->setFrame(Rect{10, 40, 0, 10});
            bar->setTag(kBarTag);
            cell->contentView()->addSubview(bar);
        }
        // Rows follow the queue's order, so row 0 is the head, which is the city being downloaded
        // while a download runs.
        const std::string& city = downloading_[std::size_t(ip.row)];
        cell->viewWithTagAs<Label>(kCityLabelTag)->setText(city);
        auto* state = cell->viewWithTagAs<Label>(kStateLabelTag);
        View* bar = cell->viewWithTag(kBarTag);
        // Only the row whose name equals currentDownCity_ shows progress; every other queued row
        // shows waiting with an empty bar.
        if (currentDownCity_ && city == *currentDownCity_) {
            state->setText(format("已下载%d%%", progress_));
            // For example, progress_ 37 gives floor(0.37 × 300) = 111 points of bar.
            bar->setFrame(Rect{10, 40, std::floor(double(progress_) / 100 * kBarWidth), 10});
        } else {
            state->setText("等待中");
            bar->setFrame(Rect{10, 40, 0, 10});
        }
        return cell;
    }
    // The row just past the last city is the total-size row.
    if (std::size_t(ip.row) == downloaded_.size()) {
        auto cell = tv.dequeueReusableCell("downloadedSizeCell");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "downloadedSizeCell");
            cell->textLabel()->setTextColor(Color::darkGray());
            cell->textLabel()->setFont(Font::systemFont(16));
            cell->textLabel()->setTextAlignment(TextAlignment::Center);
            // Taps are turned off here, and willSelectRow also refuses this row.
            cell->setUserInteractionEnabled(false);
        }
        cell->textLabel()->setText(format("已为您节省流量：%.1fMB", double(downloadedTotalSize_)));
        return cell;
    }
    auto cell = tv.dequeueReusableCell("downloadedCell");
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, "downloadedCell");
        cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
        cell->textLabel()->setFont(Font::systemFont(16));
        cell->detailTextLabel()->setFont(Font::systemFont(15));
        cell->detailTextLabel()->setTextColor(Color::rgb255(0, 97, 136));
    }
    const std::string& city = downloaded_[std::size_t(ip.row)];
    cell->textLabel()->setText(format("%s(%.1fMB)", city.c_str(), double(downloadedSize_[std::size_t(ip.row)])));
    // Stays empty when no update matches, which clears text left in a reused cell.
    std::string detail;
    for (const UpdateInfo& u : updateList_)
        if (u.mCity == city) {
            detail = format("更新包%.1fMB", double(u.size) / 1024 / 1024);
            break;
        }
    cell->detailTextLabel()->setText(detail);
    return cell;
}

std::optional<IndexPath> DownloadDBViewController::willSelectRow(TableView&, IndexPath ip) {
    // Returning no index path stops the total row from being selected.
    if (installedSection(ip.section) && std::size_t(ip.row) == downloaded_.size()) return std::nullopt;
    return ip;
}

// Examples: a city with an update that is not current gets 使用, 更新, 删除, 返回; the current city with
// an update gets 使用, 更新, 返回; the current city without one gets an empty list, so no sheet is
// offered.
std::vector<std::string> DownloadDBViewController::sheetButtonsForCity(const std::string& city) const {
    std::vector<std::string> buttons{"使用"};
    bool update = false;
    for (const UpdateInfo& u : updateList_) {
        if (u.mCity == city) {
            buttons.push_back("更新");
            update = true;
        }
    }
    AppDelegate* app = AppDelegate::shared();
    const bool current = app && app->currentCity() == city;
    if (!current) buttons.push_back("删除");
    buttons.push_back("返回");
    // For the current city with no update, the only action left would be to use the city already
    // in use.
    if (!update && current) return {};
    return buttons;
}

void DownloadDBViewController::didSelectRow(TableView& tv, IndexPath ip) {
    if (installedSection(ip.section) && std::size_t(ip.row) < downloaded_.size()) {
        const std::string city = downloaded_[std::size_t(ip.row)];
        std::vector<std::string> buttons = sheetButtonsForCity(city);
        if (!buttons.empty()) {
            // Removed from the other buttons because it is passed separately as the cancel title.
            buttons.pop_back();  // "返回" is the cancel button
            ActionSheet::make(city, this, std::string("返回"), std::nullopt, buttons)->showInView(view().get());
        }
    }
    tv.deselectRow(ip, true);
}

void DownloadDBViewController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
    if (index == sheet.cancelButtonIndex()) return;
    // The sheet's title is the city name set when it was shown, and the list is built again here
    // to map the index to an action.
    std::vector<std::string> buttons = sheetButtonsForCity(sheet.title());
    // The +1 bound keeps the trailing 返回 out of reach, and negative indices are rejected.
    if (index < 0 || std::size_t(index) + 1 >= buttons.size()) return;
    chooseAction(buttons[std::size_t(index)], sheet.title());
}

void DownloadDBViewController::chooseAction(const std::string& title, const std::string& city) {
    if (title == "删除") {
        // The alert title carries the city, and alertViewClickedButtonAtIndex reads it back to
        // find the pinyin.
        auto alert = AlertView::make(city, "确定删除离线数据？", this, std::string("取消"), {"删除"});
        alert->setTag(kDeleteAlertTag);
        alert->show();
    } else if (title == "更新") {
        auto answer =
            std::find_if(updateList_.begin(), updateList_.end(), [&](const UpdateInfo& u) { return u.mCity == city; });
        if (answer == updateList_.end()) return;
        // The city leaves both installed vectors at the same index so they stay aligned; it comes
        // back after a successful download, when didEndDownload lists the cities again.
        auto at = std::find(downloaded_.begin(), downloaded_.end(), city);
        if (at != downloaded_.end()) {
            downloadedSize_.erase(downloadedSize_.begin() + (at - downloaded_.begin()));
            downloaded_.erase(at);
        }
        // Both queue vectors grow together, keeping each name at the same index as its answer.
        downloadingInfo_.push_back(*answer);
        downloading_.push_back(city);
        // With the answer erased, the sheet no longer offers 更新 for this city, so it cannot be
        // queued twice this way.
        updateList_.erase(answer);
        updateHiddenState();
        dataTableView_->reloadData();
        // Starts the download only when none is running; otherwise it waits its turn in the queue.
        startQueueIfIdle();
    } else if (title == "使用") {
        AppDelegate* app = AppDelegate::shared();
        if (!app) return;
        // Through the switch, in the current query mode: offline the city's
        // own data is loaded (setting the name alone left the old city's
        // data answering).
        if (Registry::isOnLine())
            app->onOffLine(true, city, [](bool) {});
        else
            loadCityDatabaseInBackground(shared_from_this(), city);
        dataTableView_->reloadData();
    }
}

void DownloadDBViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    // Tags tell apart the delete alert and the stop alert, which share this delegate.
    if (index == alert.cancelButtonIndex()) return;
    if (alert.tag() == kDeleteAlertTag) {
        auto pinyin = CityDBControl::getPinyinWithCityName(alert.title());
        // Files are removed only when the name maps to a pinyin that passes isSafePinyin. The list
        // is read again in every case.
        if (pinyin && DatabaseFileControl::isSafePinyin(*pinyin)) {
            const std::string folder = DatabaseFileControl::dbFolder();
            DatabaseFileControl::deleteDBFileWithPath(folder, *pinyin);
            DatabaseFileControl::deleteCachesFileWithPath(folder, *pinyin);
        }
        // This also starts the package import on a worker again, and the list is refreshed once
        // more when that import ends.
        getDownloadedCities();
        updateHiddenState();
        dataTableView_->reloadData();
    } else if (alert.tag() == kStopAlertTag) {
        leave();
    }
}

// --- downloads -----------------------------------------------------------------------

void DownloadDBViewController::downloadDB(const UpdateInfo& answer) {
    progress_ = 0;
    currentDownCity_ = answer.mCity;
    // The number is bumped before the callbacks capture it, so callbacks of any earlier download
    // become stale at once.
    const std::uint64_t generation = ++generation_;
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Yields the controller only when it is alive and no newer download or stop has changed the
    // generation.
    auto self = [weak, generation]() -> std::shared_ptr<DownloadDBViewController> {
        auto me = lockSelf(weak);
        return me && me->generation_ == generation ? me : nullptr;
    };
    DatabaseFileControlDelegate delegate;
    delegate.didReceiveData = [self](float percent) {
        if (auto me = self()) me->didReceiveData(percent);
    };
    // The success flag is ignored, and a finished download always causes the installed list to be
    // read again.
    delegate.didFinishDownload = [self](bool) {
        if (auto me = self()) me->didEndDownload(true);
    };
    // The failure is logged even for a stale download; a current one leaves the queue without a
    // reread, and the next one starts.
    delegate.didFailDownload = [self](const std::string& error) {
        Log::info("offline packages: the download failed: %s", error.c_str());
        if (auto me = self()) me->didEndDownload(false);
    };
    // Replaces any earlier control object held in this field.
    fileControl_ = std::make_shared<DatabaseFileControl>();
    fileControl_->setDelegate(std::move(delegate));
    fileControl_->downloadDBFileWithUrl(answer.URL, answer.size, answer.eCity);
}

void DownloadDBViewController::didReceiveData(float percent) {
    // Percent is truncated, so 42.9 shows as 42.
    progress_ = int(percent);
    dataTableView_->reloadData();
}

// Drops the queue head, which is the download that just ended, from both vectors.
void DownloadDBViewController::didEndDownload(bool reread) {
    if (!downloading_.empty()) downloading_.erase(downloading_.begin());
    if (!downloadingInfo_.empty()) downloadingInfo_.erase(downloadingInfo_.begin());
    if (reread) getDownloadedCities();
    updateHiddenState();
    dataTableView_->reloadData();
    // downloadDB bumps the generation again, so late reports from the download that just ended are
    // ignored.
    if (!downloadingInfo_.empty())
        downloadDB(downloadingInfo_.front());
    else
        currentDownCity_.reset();
}

void DownloadDBViewController::gotoDownload() {
    if (NavigationController* nav = navigationController())
        nav->pushViewController(std::make_shared<ChangeCityViewController>(), true);
}

void DownloadDBViewController::btnBack_onTouchUpInside() {
    // While anything is queued, leaving needs confirmation; the confirm button reaches leave
    // through the stop alert's tag.
    if (!downloading_.empty()) {
        auto alert = AlertView::make("", "正在下载数据，是否确认停止下载？", this, std::string("取消"), {"确认"});
        alert->setTag(kStopAlertTag);
        alert->show();
        return;
    }
    leave();
}

void DownloadDBViewController::leave() {
    // The delegate is cleared and the download stopped before the pop, so no report reaches a
    // screen that is leaving; viewWillDisappear repeats both steps, which does no harm.
    if (checkUpdate_) checkUpdate_->setDelegate(nullptr);
    stopDownload();
    if (NavigationController* nav = navigationController()) nav->popViewController(true);
}

}  // namespace kest
