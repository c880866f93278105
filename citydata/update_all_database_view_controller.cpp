/*
 * Lists cities with newer data, lets the user tick them, and downloads all ticked cities in
 * parallel behind a progress HUD. selectedList_ maps a row number, written as a decimal string, to
 * a copy of that row's UpdateInfo. willSelectRow adds or removes these entries. updateDatabase
 * puts every ticked key into running_ and queues didUpdate for it. didUpdate starts one
 * DatabaseFileControl per key, held in downloads_. Each finish or failure takes its key out of
 * running_. When running_ is empty, finishUpdate reports the run and, on full success, pops the
 * screen a second later.
 */
#include "citydata/update_all_database_view_controller.h"

#include "online/connection.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/text_util.h"
#include "platform/services/analytics.h"
#include "platform/ui/bar_button_item.h"
#include "platform/ui/button.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/text_metrics.h"
#include "shell/app_delegate.h"
#include "store/database_file_control.h"

#include <algorithm>
#include <any>

namespace kest {

namespace {

const Color kDetailColor = Color::rgb255(143, 144, 161);

// Null once the screen is gone. The cast assumes the weak pointer came from this class.
std::shared_ptr<UpdateAllDatabaseViewController> lockSelf(const std::weak_ptr<ViewController>& weak) {
    return std::static_pointer_cast<UpdateAllDatabaseViewController>(weak.lock());
}

std::shared_ptr<Label> detailLabel(Rect frame, int tag) {
    auto label = makeView<Label>(frame);
    label->setFont(Font::systemFont(11));
    label->setTextColor(kDetailColor);
    label->setTag(tag);
    return label;
}

// An empty string when there is no app or no current city.
std::string currentPinyin() {
    AppDelegate* app = AppDelegate::shared();
    return app ? app->eCity().value_or("") : std::string();
}

}  // namespace

// Example: 500 gives "500.00B", 1536 gives "1.50KB" and 5368709120 gives "5120.00MB".
std::string UpdateAllDatabaseViewController::sizeText(double bytes) {
    static const char* const units[] = {"B", "KB", "MB"};
    int count = 0;
    // Sizes of 1024 MB and more stay in MB: the unit list ends there.
    while (bytes >= 1024 && count < 2) {
        bytes /= 1024;
        ++count;
    }
    return format("%.2f%s", bytes, units[count]);
}

std::string UpdateAllDatabaseViewController::changeText(const UpdateInfo& info) {
    return info.changelog && !info.changelog->empty() ? info.changelog->front() : std::string();
}

UpdateAllDatabaseViewController::UpdateAllDatabaseViewController() = default;

// Letting the download objects go cancels them: nothing reports to this screen afterwards.
UpdateAllDatabaseViewController::~UpdateAllDatabaseViewController() = default;

void UpdateAllDatabaseViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    std::weak_ptr<ViewController> weak = weak_from_this();
    updateButton_ = Button::withType(ButtonType::Custom, Rect{0, 0, 42, 31});
    updateButton_->setTitle("更新");
    updateButton_->setFont(Font::systemFont(14));
    updateButton_->setBackgroundImage(ImageRef::named("btn_bg_n.png"));
    updateButton_->setBackgroundImage(ImageRef::named("btn_bg_h.png"), ControlState::Highlighted);
    updateButton_->addTarget(
        [weak] {
            if (auto self = lockSelf(weak)) self->updateDatabase();
        },
        ControlEvent::TouchUpInside);
    navigationItem().setRightBarButtonItem(BarButtonItem::withCustomView(updateButton_));
    View& root = *view();
    root.setBackgroundColor(Color::rgb255(250, 250, 250));
    // Built once; the height leaves 44 points at the bottom.
    if (!listTableView_) {
        const Size size = root.bounds().size;
        listTableView_ = CustomViewController::addTableView(root, Rect{0, 0, size.width, size.height - 44}, this, this);
        listTableView_->setSeparatorStyle(TableViewSeparatorStyle::None);
    }
    // The current city comes first, ticked.
    const std::string current = currentPinyin();
    // An empty current pinyin matches nothing. A match swaps places with the first row, and since
    // keys are row numbers, key "0" now names it.
    auto it = std::find_if(updateList_.begin(), updateList_.end(),
                           [&](const UpdateInfo& u) { return !current.empty() && u.eCity == current; });
    if (it != updateList_.end()) {
        std::iter_swap(updateList_.begin(), it);
        selectedList_["0"] = updateList_.front();
    }
}

void UpdateAllDatabaseViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    Analytics::beginLogPageView(kPageName);
}

void UpdateAllDatabaseViewController::viewWillDisappear(bool animated) {
    CustomViewController::viewWillDisappear(animated);
    Analytics::endLogPageView(kPageName);
}

// --- table ---------------------------------------------------------------------------

int UpdateAllDatabaseViewController::numberOfRows(TableView&, int) { return int(updateList_.size()); }

// Measured at the label's width of 250 with its 11-point font, and capped at 1000.
int UpdateAllDatabaseViewController::heightForChangeLogWithIndexPath(IndexPath ip) {
    const std::string text = "更新线路:" + changeText(updateList_[std::size_t(ip.row)]);
    TextSize size = TextMetrics::measure(text, Font::systemFont(11), 250, 0, LineBreakMode::Clip);
    return int(std::min(size.height, 1000.0));
}

std::optional<double> UpdateAllDatabaseViewController::heightForRow(TableView&, IndexPath ip) {
    // The change label starts at y = 75, so the 80 extra points leave 5 below it. Example: a
    // 13-point change text gives a row of 93.
    return double(heightForChangeLogWithIndexPath(ip) + 45 + 25 + 10);
}

std::shared_ptr<TableViewCell> UpdateAllDatabaseViewController::cellForRow(TableView& tv, IndexPath ip) {
    const UpdateInfo& info = updateList_[std::size_t(ip.row)];
    const std::string size = sizeText(double(info.size));
    const std::string change = changeText(info);
    // The height is applied again on every use, because rows differ in their change text.
    const double h = heightForChangeLogWithIndexPath(ip);
    auto cell = tv.dequeueReusableCell("CityCell");
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "CityCell");
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        cell->setBackgroundView(makeView<ImageView>(ImageRef::named("bg_recommend.png")));
        View* content = cell->contentView();
        auto city = makeView<Label>(Rect{10, 5, 260, 25});
        city->setFont(Font::systemFont(17));
        city->setTextColor(Color::grey(51.0 / 255));
        city->setTag(kCityTag);
        content->addSubview(city);
        content->addSubview(detailLabel(Rect{10, 30, 150, 15}, kNewestVersionTag));
        content->addSubview(detailLabel(Rect{10, 45, 150, 15}, kCurrentVersionTag));
        content->addSubview(detailLabel(Rect{10, 60, 100, 15}, kSizeTag));
        auto changes = detailLabel(Rect{10, 75, 250, h}, kChangeTag);
        changes->setLineBreakMode(LineBreakMode::Clip);
        changes->setNumberOfLines(1000);
        content->addSubview(changes);
        auto tick = makeView<ImageView>(Rect{0, 0, 29, 29});
        tick->setTag(kTickTag);
        cell->addSubview(tick);
        Log::info("changeLog:%s", change.c_str());
    }
    cell->viewWithTagAs<Label>(kCityTag)->setText(info.mCity);
    cell->viewWithTagAs<Label>(kNewestVersionTag)->setText("最新版本:" + info.newestVersion);
    cell->viewWithTagAs<Label>(kCurrentVersionTag)->setText("当前版本:" + info.currentVersion);
    cell->viewWithTagAs<Label>(kSizeTag)->setText("文件大小:" + size);
    auto* changes = cell->viewWithTagAs<Label>(kChangeTag);
    changes->setText("更新线路:" + change);
    changes->setFrame(Rect{10, 75, 250, h});
    auto* tick = cell->viewWithTagAs<ImageView>(kTickTag);
    // Centred vertically in the row's height of 75 + h + 10. Example: h = 13 gives y = 34.5, 10
    // points from the right edge.
    tick->setFrame(Rect{tv.bounds().size.width - 29 - 10, (75 + h + 10 - 29) / 2, 29, 29});
    tick->setImage(ImageRef::named(selectedList_.count(format("%d", ip.row)) ? "checkMark.png" : "unCheckMark.png"));
    return cell;
}

std::optional<IndexPath> UpdateAllDatabaseViewController::willSelectRow(TableView& tv, IndexPath ip) {
    // The ticks are locked while a run is going on.
    if (isUpdating_) return ip;
    const std::string key = format("%d", ip.row);
    // True when the row is about to become ticked.
    const bool ticked = selectedList_.count(key) == 0;
    if (ticked)
        selectedList_[key] = updateList_[std::size_t(ip.row)];
    else
        selectedList_.erase(key);
    if (auto cell = tv.cellForRow(ip))
        if (auto* tick = cell->viewWithTagAs<ImageView>(kTickTag))
            tick->setImage(ImageRef::named(ticked ? "checkMark.png" : "unCheckMark.png"));
    // The row is always returned, so the table's own selection handling goes on either way.
    return ip;
}

// --- the run -------------------------------------------------------------------------

void UpdateAllDatabaseViewController::showMessage(const std::string& text, const char* image, double hideAfter) {
    // Shows the image and text, then hides after hideAfter seconds.
    tipHUD_->setMode(ProgressHudMode::CustomView);
    tipHUD_->setCustomView(makeView<ImageView>(ImageRef::named(image)));
    tipHUD_->setLabelText(text);
    tipHUD_->show(true);
    tipHUD_->hide(true, hideAfter);
}

void UpdateAllDatabaseViewController::updateDatabase() {
    if (isUpdating_) return;
    // The HUD is created on the first press and reused afterwards, with a height of 200.
    if (!tipHUD_) {
        tipHUD_ = makeView<ProgressHud>(view()->bounds());
        Rect f = tipHUD_->frame();
        f.size.height = 200;
        tipHUD_->setFrame(f);
        view()->addSubview(tipHUD_);
    }
    // The empty-selection message takes precedence over the connection check.
    if (selectedList_.empty()) {
        showMessage("请选择您要更新的城市!!!", "37x-UnCheckmark.png", 2);
        return;
    }
    if (!Connection::sharedConnection().isReachability()) {
        showMessage("加载失败，请检查您的网络!!!", "37x-UnCheckmark.png", 2);
        return;
    }
    isUpdating_ = true;
    updateButton_->setEnabled(false);
    tipHUD_->setMode(ProgressHudMode::Indeterminate);
    tipHUD_->setLabelText("下载中...");
    tipHUD_->show(true);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Each run starts with no failures recorded and a fresh set of keys.
    failed_.clear();
    running_.clear();
    // Every key enters running_ before any download can report, so the run ends only after all of
    // them have finished.
    for (const auto& [key, info] : selectedList_) {
        running_.insert(key);
        // Each city's download starts after this press has been handled.
        MainQueue::async([weak, key] {
            if (auto self = lockSelf(weak)) self->didUpdate(key);
        });
    }
}

void UpdateAllDatabaseViewController::didUpdate(const std::string& key) {
    auto it = selectedList_.find(key);
    if (it == selectedList_.end()) return;
    // A copy is taken, so the download's details do not depend on the map entry while it runs.
    const UpdateInfo info = it->second;
    std::weak_ptr<ViewController> weak = weak_from_this();
    DatabaseFileControlDelegate delegate;
    delegate.didReceiveDataWithObject = [weak](const std::any& object, float percent) {
        if (auto self = lockSelf(weak)) self->didReceiveDataWithObject(std::any_cast<std::string>(object), percent);
    };
    delegate.didFinishDownloadWithObject = [weak](const std::any& object, bool result) {
        if (auto self = lockSelf(weak)) self->didFinishDownloadWithObject(std::any_cast<std::string>(object), result);
    };
    // A failure takes the same path as a refused package: the key leaves the run and the city
    // stays ticked.
    delegate.didFailDownloadWithObject = [weak](const std::any& object, const std::string& error) {
        Log::info("didFailDownload: %s", error.c_str());
        // A failed city ends its part of the run and stays ticked for another try.
        if (auto self = lockSelf(weak)) self->didFinishDownloadWithObject(std::any_cast<std::string>(object), false);
    };
    auto download = std::make_shared<DatabaseFileControl>();
    download->setDelegate(std::move(delegate));
    download->setAObject(key);
    // The map keeps the object alive while it downloads.
    downloads_[key] = download;
    download->downloadDBFileWithUrl(info.URL, info.size, info.eCity);
}

void UpdateAllDatabaseViewController::didReceiveDataWithObject(const std::string& key, float percent) {
    auto it = selectedList_.find(key);
    if (it == selectedList_.end() || !tipHUD_) return;
    // Only the latest reporting city is shown, with its percent at two decimals.
    tipHUD_->setLabelText(format("%s数据下载中...(%.2f%%)", it->second.mCity.c_str(), double(percent)));
}

void UpdateAllDatabaseViewController::didFinishDownloadWithObject(const std::string& key, bool installed) {
    // A key already finished or never started is ignored, so a second report for the same download
    // changes nothing.
    if (!running_.erase(key)) return;
    auto it = selectedList_.find(key);
    if (it != selectedList_.end()) {
        const std::string folder = DatabaseFileControl::dbFolder();
        const std::string& pinyin = it->second.eCity;
        if (DatabaseFileControl::isSafePinyin(pinyin)) {
            // The pinyin's _lines and _stations files are removed after every ended download,
            // whether or not it succeeded.
            DatabaseFileControl::deleteDBFileWithPath(folder, pinyin + "_lines");
            DatabaseFileControl::deleteDBFileWithPath(folder, pinyin + "_stations");
        }
        // A city that did not arrive stays ticked: "更新" tries it again.
        if (installed)
            selectedList_.erase(it);
        else
            failed_.push_back(it->second.mCity);
    }
    // The object reports nothing more; it goes after this report has returned.
    if (auto d = downloads_.find(key); d != downloads_.end()) {
        // The empty task holds the last reference until the queue runs it.
        MainQueue::async([done = d->second] {});
        downloads_.erase(d);
    }
    if (running_.empty()) {
        std::weak_ptr<ViewController> weak = weak_from_this();
        // finishUpdate runs after this report has returned.
        MainQueue::async([weak] {
            if (auto self = lockSelf(weak)) self->finishUpdate();
        });
    }
}

void UpdateAllDatabaseViewController::finishUpdate() {
    isUpdating_ = false;
    updateButton_->setEnabled(true);
    // The reload redraws the ticks, which now show only the cities that failed.
    listTableView_->reloadData();
    if (!failed_.empty()) {
        // Said only when every download succeeded; the failed ones stay ticked.
        showMessage(format(kFailedText, join(failed_, "、").c_str()), "37x-UnCheckmark.png", 2);
        return;
    }
    showMessage("所有更新已经下载完成", "37x-Checkmark.png", 2);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // A second after the success message, the screen leaves its navigation stack if it is still in
    // one.
    MainQueue::afterDelay(1, [weak] {
        auto self = lockSelf(weak);
        if (!self) return;
        if (NavigationController* nav = self->navigationController()) nav->popViewController(true);
    });
}

}  // namespace kest
