/*
 * Drives a one-section table whose rows are the screen's waiting queue followed by its installed
 * cities, and works through that queue one package at a time. updateDataBase asks the update
 * server off the main thread and, back on the main queue, schedules beginDownload. beginDownload
 * creates a DatabaseFileControl whose callbacks reach this list only through generation-checked
 * closures. endDownload, stopDownload and a head cancel bump generation_, clear the task map and
 * reload the table. The queue, the installed names and the check results all live in
 * superController_, so row lookups and queue edits read and change its arrays directly.
 */
#include "citydata/manage_table_view_controller.h"

#include "citydata/change_city_view_controller.h"
#include "citydata/city_database_switch.h"
#include "core/city_db_control.h"
#include "core/history.h"
#include "online/connection.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "shell/app_delegate.h"
#include "shell/registry.h"
#include "store/database_file_control.h"
#include "store/update_control.h"

#include <algorithm>
#include <any>
#include <cmath>

namespace kest {

namespace {

const Color kProgressTextColor = Color::rgb255(0, 97, 160);

// Decimal key of section * 100 + row: {0,0} gives "0" and {1,3} gives "103".
std::string taskKey(IndexPath ip) { return format("%d", ip.section * 100 + ip.row); }

ImageRef barImage(const char* name) { return ImageRef::named(name).stretchable(2, 2); }

// The part of a name before its first "(".
std::string plainCityName(const std::string& name) { return name.substr(0, name.find('(')); }

}  // namespace

// Example: 2097152 bytes at 50.9 gives p = 50, mb = 2.0, "1.0/2.0M", "50%" and a bar of 150. 51200
// bytes is about 0.049 MB, so at 50 it takes the K branch: "25.0/50.0K".
ManageTableViewController::ProgressTexts ManageTableViewController::progressTexts(double downloadSize, float percent) {
    ProgressTexts t;
    // NaN or infinite input counts as 0. Anything else is clamped to 0..100 and then truncated, so
    // 99.9 shows as 99.
    const int p = std::isfinite(percent) ? int(std::clamp(percent, 0.0f, 100.0f)) : 0;
    const double mb = downloadSize / 1024 / 1024;
    // The 0.09 MB limit is about 94 KB; smaller packages are shown in K so their figures are not
    // all 0.0M.
    if (mb > 0.09) {
        t.size = format("%.1f/%.1fM", mb * p / 100, mb);
    } else {
        const double kb = downloadSize / 1024;
        t.size = format("%.1f/%.1fK", kb * p / 100, kb);
    }
    t.percent = format("%d%%", p);
    // Rounded down, so the bar only reaches the full 300 points at exactly 100 per cent.
    t.barWidth = std::floor(double(p) / 100 * kBarWidth);
    return t;
}

ManageTableViewController::ManageTableViewController() = default;

ManageTableViewController::~ManageTableViewController() {
    // Letting the tasks go cancels them; they report nothing afterwards.
    fileControlList_.clear();
    superController_ = nullptr;
}

void ManageTableViewController::loadView() {
    // The fixed 320 x 460 frame is the table's starting size; the list is both its data source and
    // its delegate.
    auto table = std::make_shared<TableView>(Rect{0, 0, 320, 460}, TableViewStyle::Plain);
    table->setDataSource(this);
    table->setDelegate(this);
    setView(table);
}

// A freshly loaded view starts idle with no task, whatever state was left before.
void ManageTableViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    isDownloading_ = false;
    fileControlList_.clear();
}

std::shared_ptr<TableView> ManageTableViewController::tableView() {
    // Relies on loadView having installed a TableView as the view.
    return std::static_pointer_cast<TableView>(view());
}

std::shared_ptr<DatabaseFileControl> ManageTableViewController::runningTask() const {
    // Key "0" is where beginDownload stores the task when the download's row is {0,0}, which
    // updateDataBase sets before each request.
    auto it = fileControlList_.find(taskKey(IndexPath{0, 0}));
    return it == fileControlList_.end() ? nullptr : it->second;
}

int ManageTableViewController::waitingCount() const {
    return superController_ ? int(superController_->waitingArray().size()) : 0;
}

// Matches the display name against mCity exactly, and only entries flagged hasUpdate count.
bool ManageTableViewController::hasUpdate(const std::string& city) const {
    if (!superController_) return false;
    const auto& list = superController_->updateList();
    return std::any_of(list.begin(), list.end(), [&](const UpdateInfo& u) { return u.hasUpdate && u.mCity == city; });
}

// --- table ---------------------------------------------------------------------------

int ManageTableViewController::numberOfRows(TableView&, int) {
    // Row 0 is the queue's head whenever the queue is non-empty; the installed cities follow the
    // whole queue.
    if (!superController_) return 0;
    return waitingCount() + int(superController_->downloadedArray().size());
}

std::shared_ptr<TableViewCell> ManageTableViewController::cellForRow(TableView& tv, IndexPath ip) {
    const int waiting = waitingCount();
    // The head always gets the progress cell, even before a task exists; showProgress then shows
    // 0.
    if (ip.row == 0 && waiting > 0) return downloadingCellForRow(tv, ip);
    // Subviews are built only for a new cell; a reused cell finds them again by their tags.
    auto cell = tv.dequeueReusableCell("Cell");
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Cell");
        auto name = makeView<Label>(Rect{10, 0, 80, 30});
        name->setTag(kNameTag);
        cell->contentView()->addSubview(name);
        auto mark = makeView<ImageView>(ImageRef::named("ic_news.png"));
        mark->setTag(kNewDataTag);
        cell->contentView()->addSubview(mark);
        auto status = makeView<Label>(Rect{180, 0, 120, 30});
        status->setTag(kStatusTag);
        status->setFont(Font::systemFont(15));
        status->setTextAlignment(TextAlignment::Right);
        cell->contentView()->addSubview(status);
        auto bar = makeView<ImageView>(Rect{10, 30, kBarWidth, 6});
        bar->setTag(kBarTag);
        cell->contentView()->addSubview(bar);
    }
    auto* name = cell->viewWithTagAs<Label>(kNameTag);
    auto* mark = cell->viewWithTagAs<ImageView>(kNewDataTag);
    auto* status = cell->viewWithTagAs<Label>(kStatusTag);
    auto* bar = cell->viewWithTagAs<ImageView>(kBarTag);
    std::string city;
    // Example: with 2 waiting cities, row 1 is waitingArray()[1] and row 3 is
    // downloadedArray()[1].
    if (ip.row < waiting) {
        city = superController_->waitingArray()[std::size_t(ip.row)];
        bar->setImage(barImage("progress_bg.png"));
        status->setText("等待下载");
    } else {
        city = superController_->downloadedArray()[std::size_t(ip.row - waiting)];
        bar->setImage(barImage("progress_ing.png"));
        status->setText("完成");
    }
    // The frame is reset before sizeToFit so a reused cell's old width does not carry over. The
    // fitted width is then kept at height 30, and the mark sits 5 points past the label's right
    // edge.
    name->setFrame(Rect{10, 0, 80, 30});
    name->setText(city);
    name->sizeToFit();
    name->setFrame(Rect{10, 0, name->frame().size.width, 30});
    mark->setFrame(Rect{name->frame().size.width + 15, 0, 18, 16});
    mark->setHidden(!hasUpdate(city));
    return cell;
}

// The track and the progress bar share one frame. The track is drawn first and stays full width,
// while showProgress narrows the bar on top of it.
std::shared_ptr<TableViewCell> ManageTableViewController::downloadingCellForRow(TableView& tv, IndexPath) {
    auto cell = tv.dequeueReusableCell("downloadingCell");
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "downloadingCell");
        auto name = makeView<Label>(Rect{10, 0, 80, 30});
        name->setTag(kDownloadingNameTag);
        name->setFont(Font::boldSystemFont(16));
        cell->contentView()->addSubview(name);
        auto percent = makeView<Label>(Rect{277, 10, 33, 11});
        percent->setTag(kPercentTag);
        percent->setFont(Font::systemFont(11));
        percent->setTextColor(kProgressTextColor);
        percent->setTextAlignment(TextAlignment::Right);
        cell->contentView()->addSubview(percent);
        auto track = makeView<ImageView>(Rect{10, 30, kBarWidth, 6});
        track->setImage(barImage("progress_bg.png"));
        cell->contentView()->addSubview(track);
        auto bar = makeView<ImageView>(Rect{10, 30, kBarWidth, 6});
        bar->setTag(kProgressBarTag);
        bar->setImage(barImage("progress_ing.png"));
        cell->contentView()->addSubview(bar);
        auto size = makeView<Label>(Rect{173, 10, 63, 11});
        size->setTag(kSizeTag);
        size->setFont(Font::systemFont(11));
        size->setTextColor(kProgressTextColor);
        cell->contentView()->addSubview(size);
    }
    // Reached only from cellForRow with a non-empty queue, so front() has an element.
    cell->viewWithTagAs<Label>(kDownloadingNameTag)->setText(superController_->waitingArray().front());
    // A reload shows the last reported progress of the running download.
    showProgress(*cell);
    return cell;
}

void ManageTableViewController::showProgress(TableViewCell& cell) {
    // The stored percent counts only while busy and a task exists. Between the request and the
    // task's creation the row shows 0.
    const float percent = isDownloading_ && runningTask() ? lastPercent_ : 0;
    ProgressTexts t = progressTexts(downloadSize_, percent);
    if (auto* size = cell.viewWithTagAs<Label>(kSizeTag)) size->setText(t.size);
    if (auto* p = cell.viewWithTagAs<Label>(kPercentTag)) p->setText(t.percent);
    if (auto* bar = cell.viewWithTag(kProgressBarTag)) bar->setFrame(Rect{10, 30, t.barWidth, 6});
}

// The city is read from the visible cell's kNameTag label. The progress row has no such label, so
// tapping it leaves selectedCity_ empty, and the cancel path works without it.
void ManageTableViewController::didSelectRow(TableView& tv, IndexPath ip) {
    tv.deselectRow(ip, true);
    selectedCity_.reset();
    if (auto cell = tv.cellForRow(ip))
        if (auto* name = cell->viewWithTagAs<Label>(kNameTag)) selectedCity_ = name->text();
    doWithActionSheet(ip);
}

// The queue is searched first, so a city that is both queued and installed gets its queue row.
// Example: waiting {A, B}, installed {C}: C gives {0,2}.
std::optional<IndexPath> ManageTableViewController::indexPathForCity(const std::string& cityName) {
    if (!superController_) return std::nullopt;
    const auto& waiting = superController_->waitingArray();
    auto w = std::find(waiting.begin(), waiting.end(), cityName);
    if (w != waiting.end()) return IndexPath{0, int(w - waiting.begin())};
    const auto& installed = superController_->downloadedArray();
    auto d = std::find(installed.begin(), installed.end(), cityName);
    if (d != installed.end()) return IndexPath{0, int(waiting.size()) + int(d - installed.begin())};
    return std::nullopt;
}

// --- sheets and alerts ------------------------------------------------------------------

void ManageTableViewController::doWithActionSheet(IndexPath ip) {
    // Index 0 of each sheet is its second string (取消下载, 更新 or 启用数据库), and the listed titles follow
    // from 1, as actionSheetClickedButtonAtIndex expects.
    downloadIndexPath_ = ip;
    std::shared_ptr<ActionSheet> sheet;
    if (ip.row < waitingCount()) {
        sheet = ActionSheet::make("", this, std::string("取消"), std::string("取消下载"));
        sheet->setTag(kCancelSheetTag);
    } else if (selectedCity_ && hasUpdate(*selectedCity_)) {
        sheet =
            ActionSheet::make("", this, std::string("取消"), std::string("更新"), {"更新详情", "启用数据库", "删除"});
        sheet->setTag(kUpdateSheetTag);
    } else {
        sheet = ActionSheet::make("", this, std::string("取消"), std::string("启用数据库"), {"删除"});
        sheet->setTag(kInstalledSheetTag);
    }
    sheet->showInView(view().get());
}

void ManageTableViewController::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index) {
    // Any dismissal by the cancel button forgets the row and the city, so no later action acts on
    // them.
    if (index == sheet.cancelButtonIndex()) {
        downloadIndexPath_.reset();
        selectedCity_.reset();
        return;
    }
    const int tag = sheet.tag();
    if (tag == kCancelSheetTag) {
        if (index == 0) btnCancleAction();
    } else if (tag == kUpdateSheetTag) {
        if (index == 0 && selectedCity_ && superController_) {
            // Queued again also when it is queued already: it downloads when its turn comes.
            superController_->waitingArray().push_back(*selectedCity_);
            // updateDataBase returns at once when a download is running; the queued city then
            // starts when endDownload chains to it.
            tableView()->reloadData();
            updateDataBase();
        } else if (index == 1) {
            updateInfoDetail();
        } else if (index == 2) {
            enableDataBase();
        } else if (index == 3) {
            deleteDataBase();
        }
    } else if (tag == kInstalledSheetTag) {
        if (index == 0)
            enableDataBase();
        else if (index == 1)
            deleteDataBase();
    }
}

void ManageTableViewController::alertViewClickedButtonAtIndex(AlertView& alert, int index) {
    if (index == alert.cancelButtonIndex()) return;
    // 下载更新 queues the city from the last details answer, which updateInfoDetail stored.
    if (alert.tag() == kUpdateDetailAlertTag && detailAnswer_ && superController_) {
        superController_->waitingArray().push_back(detailAnswer_->mCity);
        tableView()->reloadData();
        updateDataBase();
    } else if (alert.tag() == kDeleteAlertTag) {
        // The alert's title is the city name that deleteDataBase put there.
        deleteCity(alert.title());
    }
}

// --- serving the queue ---------------------------------------------------------------

void ManageTableViewController::updateDataBase() {
    // Nothing to do without a screen, while busy, or with an empty queue.
    if (!superController_ || isDownloading_ || superController_->waitingArray().empty()) return;
    // Busy from the request on: a second call before the start does nothing.
    isDownloading_ = true;
    lastPercent_ = 0;
    downloadSize_ = 0;
    // The value captured here identifies this request. Any stop, end or cancel increments
    // generation_, and the closures below then drop their results.
    const std::uint64_t generation = ++generation_;
    const std::string name = superController_->waitingArray().front();
    downloadIndexPath_ = IndexPath{0, 0};
    // An unknown city gives an empty pinyin. No request is made, and the empty answer keeps the
    // city at the head.
    const std::string pinyin = CityDBControl::getPinyinWithCityName(plainCityName(name)).value_or("");
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The background closure holds only copies and a weak pointer, so the list may be gone when it
    // finishes.
    BackgroundWork::detach("city package request", [weak, name, pinyin, generation] {
        std::optional<UpdateInfo> answer;
        if (!pinyin.empty()) answer = UpdateControl::updateWithVersion("0", false, name, pinyin);
        MainQueue::async([weak, name, answer, generation] {
            auto self = std::static_pointer_cast<ManageTableViewController>(weak.lock());
            if (!self || self->generation_ != generation) return;
            // An answer for a different city is treated like no answer at all.
            if (!answer || answer->mCity != plainCityName(name)) {
                Log::info("download manager: no package answer for %s", name.c_str());
                self->keepHeadForNextTry();
                return;
            }
            // The generation is checked again after the 0.1 s wait, because a cancel can come in
            // between.
            MainQueue::afterDelay(0.1, [weak, answer, generation] {
                auto me = std::static_pointer_cast<ManageTableViewController>(weak.lock());
                if (me && me->generation_ == generation) me->beginDownload(*answer, generation);
            });
        });
    });
}

void ManageTableViewController::beginDownload(const UpdateInfo& answer, std::uint64_t generation) {
    // No connection keeps the city queued. An answer without a URL drops it with the failure tip.
    if (!Connection::sharedConnection().isReachability()) {
        Log::info("download manager: no connection for %s", answer.mCity.c_str());
        keepHeadForNextTry();
        return;
    }
    if (answer.URL.empty()) {
        downloadDbFailed();
        return;
    }
    isDownloading_ = true;
    // The task is tagged with the recorded row, {0,0} when none is recorded. The tag comes back as
    // the callbacks' object.
    const IndexPath tag = downloadIndexPath_.value_or(IndexPath{0, 0});
    auto task = std::make_shared<DatabaseFileControl>();
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Yields the list only while it is alive and still on this generation, so reports from a
    // cancelled or ended task do nothing.
    auto self = [weak, generation]() -> std::shared_ptr<ManageTableViewController> {
        auto me = std::static_pointer_cast<ManageTableViewController>(weak.lock());
        return me && me->generation_ == generation ? me : nullptr;
    };
    DatabaseFileControlDelegate delegate;
    delegate.didReceiveDataWithObject = [self](const std::any& object, float percent) {
        if (auto me = self()) me->didReceiveDataWithObject(std::any_cast<IndexPath>(object), percent);
    };
    delegate.didFinishDownloadWithObject = [self](const std::any& object, bool result) {
        if (auto me = self()) me->didFinishDownloadWithObject(std::any_cast<IndexPath>(object), result);
    };
    delegate.didFailDownloadWithObject = [self](const std::any&, const std::string& error) {
        if (auto me = self()) {
            Log::info("download manager: the transfer failed: %s", error.c_str());
            me->downloadDbFailed();
        }
    };
    task->setDelegate(std::move(delegate));
    task->setAObject(tag);
    // The map holds the only stored reference. Clearing it, as stop, end and cancel do, cancels
    // the transfer.
    fileControlList_[taskKey(tag)] = task;
    // Size and pinyin are recorded before the transfer starts, so the first progress report can
    // show totals.
    downloadSize_ = answer.zipsize;
    downloadingCity_ = answer.eCity;
    task->downloadDBFileWithUrl(answer.URL, answer.zipsize, answer.eCity);
}

void ManageTableViewController::didReceiveDataWithObject(IndexPath tag, float percent) {
    // Kept even when the row is off screen, so a later reload shows the latest percent.
    lastPercent_ = percent;
    auto cell = tableView()->cellForRow(tag);
    // A reused cell at that path may be an ordinary row; only the progress cell is updated.
    if (!cell || cell->reuseIdentifier() != "downloadingCell") return;
    showProgress(*cell);
}

void ManageTableViewController::didFinishDownloadWithObject(IndexPath, bool result) {
    // A refused package (bad status, size or contents) leaves the queue like
    // a failed transfer, and the user is told.
    if (!result) {
        Log::info("download manager: the package was not installed");
        downloadDbFailed();
        return;
    }
    endDownload();
}

void ManageTableViewController::downloadDbFailed() {
    // The tip stays for 2 seconds. endDownload then drops the head like a finished download.
    if (AppDelegate* app = AppDelegate::shared())
        app->showTipHUDWithText(std::string(kFailedTip), std::nullopt, 2, false);
    endDownload();
}

void ManageTableViewController::keepHeadForNextTry() {
    // Silent: the city stays at the head and the next updateDataBase tries
    // it again (not at once: nothing would have changed).
    stopDownload();
}

void ManageTableViewController::stopDownload() {
    // The queue is left untouched: the head stays and is tried again by the next updateDataBase.
    ++generation_;
    isDownloading_ = false;
    lastPercent_ = 0;
    downloadIndexPath_.reset();
    fileControlList_.clear();
    tableView()->reloadData();
}

void ManageTableViewController::endDownload() {
    // The order matters: old callbacks are silenced first, then the head is dropped, the installed
    // list refreshed and the table reloaded. Only then does the next city start.
    ++generation_;
    isDownloading_ = false;
    lastPercent_ = 0;
    if (superController_ && !superController_->waitingArray().empty())
        superController_->waitingArray().erase(superController_->waitingArray().begin());
    if (superController_) superController_->downloadedCityData();
    downloadIndexPath_.reset();
    fileControlList_.clear();
    tableView()->reloadData();
    // isDownloading_ is already false here, so updateDataBase passes its busy check and starts the
    // new head.
    if (superController_ && !superController_->waitingArray().empty()) updateDataBase();
}

void ManageTableViewController::btnCancleAction() {
    tableView()->reloadData();
    if (!superController_) return;
    auto& waiting = superController_->waitingArray();
    // No recorded row, or row 0, means the running download is being cancelled.
    const bool downloadingRow = !downloadIndexPath_ || downloadIndexPath_->row == 0;
    if (!downloadingRow) {
        // Removes every copy of the selected city after the head and keeps the head. Example: {A,
        // B, C, B} with B selected becomes {A, C}.
        if (selectedCity_ && !waiting.empty())
            waiting.erase(std::remove(waiting.begin() + 1, waiting.end(), *selectedCity_), waiting.end());
    } else {
        // Same steps as endDownload, but without the installed-list refresh and without a tip.
        ++generation_;
        fileControlList_.clear();  // cancels the transfer; it reports nothing more
        if (!waiting.empty()) waiting.erase(waiting.begin());
        isDownloading_ = false;
        lastPercent_ = 0;
    }
    tableView()->reloadData();
    // The queue restarts only when the head was cancelled; removing a waiting city leaves the
    // running download alone.
    if (downloadingRow && !waiting.empty()) updateDataBase();
}

void ManageTableViewController::updateInfoDetail() {
    // Unlike updateDataBase, the whole selected name is looked up, and only the list's lifetime is
    // checked, not a generation.
    if (!selectedCity_) return;
    const std::string city = *selectedCity_;
    const std::string pinyin = CityDBControl::getPinyinWithCityName(city).value_or("");
    std::weak_ptr<ViewController> weak = weak_from_this();
    BackgroundWork::detach("city update details", [weak, city, pinyin] {
        std::optional<UpdateInfo> answer;
        if (!pinyin.empty()) answer = UpdateControl::updateWithVersion("0", false, city, pinyin);
        MainQueue::async([weak, answer] {
            auto self = std::static_pointer_cast<ManageTableViewController>(weak.lock());
            if (!self) return;
            if (!answer) {
                if (AppDelegate* app = AppDelegate::shared())
                    app->showTipHUDWithText(std::string(kFailedTip), std::nullopt, 2, false);
                return;
            }
            self->detailAnswer_ = answer;
            // Only the first changelog entry is shown, or nothing when there is none.
            const std::string changes =
                answer->changelog && !answer->changelog->empty() ? answer->changelog->front() : std::string();
            auto alert = AlertView::make("",
                                         format("更新日期:%s \n 文件大小:%ld \n更新线路:%s",
                                                answer->newestVersion.c_str(), long(answer->size), changes.c_str()),
                                         self.get(), std::string("关闭"), {"下载更新"});
            alert->setMessageAlignment(TextAlignment::Left);
            alert->setTag(kUpdateDetailAlertTag);
            alert->show();
        });
    });
}

void ManageTableViewController::deleteDataBase() {
    if (!selectedCity_) return;
    // The city name travels as the alert's title, and alertViewClickedButtonAtIndex reads it back
    // from there.
    auto alert = AlertView::make(*selectedCity_, "确定删除离线城市数据？", this, std::string("取消"), {"删除"});
    alert->setTag(kDeleteAlertTag);
    alert->show();
}

void ManageTableViewController::deleteCity(const std::string& city) {
    auto pinyin = CityDBControl::getPinyinWithCityName(city);
    // Files are deleted only for a pinyin that isSafePinyin accepts, since it becomes part of the
    // file paths.
    if (pinyin && DatabaseFileControl::isSafePinyin(*pinyin)) {
        History::deleteHistoryWithCityPinyin(*pinyin);
        const std::string folder = DatabaseFileControl::dbFolder();
        DatabaseFileControl::deleteDBFileWithPath(folder, *pinyin);
        DatabaseFileControl::deleteCachesFileWithPath(folder, *pinyin);
    }
    // This and the app refresh below run even when nothing was deleted.
    if (superController_) superController_->downloadedCityData();
    if (AppDelegate* app = AppDelegate::shared()) {
        const auto current = app->currentCity();
        app->resetDataWithCurrentCity(current, [](bool) {});
        app->onOffLine(true, current, [](bool) {});
        // The bar's switch and the home tabs follow the saved mode.
        app->refreshCenterViewOnOffButton();
    }
    downloadIndexPath_.reset();
    tableView()->reloadData();
}

// --- enabling a database ----------------------------------------------------------------

void ManageTableViewController::enableDataBase() {
    AppDelegate* app = AppDelegate::shared();
    // Needs both the app and a selected city.
    if (!app || !selectedCity_) return;
    app->dismissViewAnimated(true);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // The selected city loads 0.1 s after the dismissal starts, and only if the list still exists.
    MainQueue::afterDelay(0.1, [weak] {
        if (auto self = std::static_pointer_cast<ManageTableViewController>(weak.lock())) self->loadCityDataBase();
    });
}

void ManageTableViewController::loadCityDataBase() {
    // Hands the shared list and the city name to the city-database switch.
    if (selectedCity_) loadCityDatabaseInBackground(shared_from_this(), *selectedCity_);
}

}  // namespace kest
