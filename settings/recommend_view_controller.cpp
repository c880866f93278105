/*
 * Shows the recommended applications in a table fed by a worker started at view load. The worker
 * fetches and filters the list and hands it to the main thread through listArrived. It then loads
 * each distinct icon and hands the whole map over, once, through downloadImageDone. Both
 * hand-overs hold only a weak pointer, so a screen gone by then receives nothing. Cells find their
 * icon by the entry's "pic" text. That text matches the map's keys because webAddress returns an
 * accepted address exactly as stored.
 */
#include "settings/recommend_view_controller.h"

#include <set>

#include "platform/foundation/http_client.h"
#include "platform/foundation/text_util.h"
#include "platform/services/analytics.h"
#include "platform/ui/application.h"
#include "platform/ui/font.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "settings/recommend_control.h"

namespace kest {

// The table was given this controller as data source and delegate. Clearing both stops a table
// that outlives the controller from calling back into it.
RecommendViewController::~RecommendViewController() {
    if (appTableView_) {
        appTableView_->setDataSource(nullptr);
        appTableView_->setDelegate(nullptr);
    }
}

std::string RecommendViewController::webAddress(const Value& app, const char* key) {
    if (!app.is_object()) return {};
    const auto it = app.find(key);
    if (it == app.end() || !it->is_string()) return {};
    const std::string url = it->get<std::string>();
    return startsWith(toLower(url), "http://") || startsWith(toLower(url), "https://") ? url : std::string();
}

RecommendViewController::ImageMap RecommendViewController::downloadImages(const std::vector<Value>& apps) {
    ImageMap images;
    std::set<std::string> tried;
    for (const Value& app : apps) {
        const std::string pic = webAddress(app, "pic");
        // A "pic" that is not an http or https address comes back as "" and is skipped. Its row
        // later finds no icon and shows an empty image.
        if (pic.empty() || !tried.insert(pic).second) continue;  // a shared icon loads once
        HttpRequest request = HttpRequest::get(pic);
        request.timeoutSeconds = 20;
        // A reply that is not ok, such as a timeout after 20 s or a refused body, is skipped. Its
        // icon is simply missing from the map.
        request.maxBodyBytes = kMaxIconBytes;
        const HttpResponse response = HttpClient::send(request);
        if (!response.ok()) continue;
        // Only bytes that decode as an image are kept, keyed by the address that fetched them.
        if (auto image = Image::fromBytes(response.body, pic)) images[pic] = std::move(image);
    }
    return images;
}

void RecommendViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    setTitle(kTitle);
    View& root = *view();
    const Rect b = root.bounds();
    // The table leaves 44 points free at the bottom of the view.
    appTableView_ = std::make_shared<TableView>(Rect{0, 0, b.width(), b.height() - 44});
    appTableView_->setSeparatorStyle(TableViewSeparatorStyle::None);
    appTableView_->setBackgroundColor(Color::rgb255(250, 250, 250));
    appTableView_->setDataSource(this);
    appTableView_->setDelegate(this);
    root.addSubview(appTableView_);

    // The list and then its icons, off the main thread.
    auto self = std::static_pointer_cast<RecommendViewController>(shared_from_this());
    // The list fetch, the icon loads and their waits all run here, off the main thread. The
    // screen's state is only touched in the two main-queue blocks below.
    runDetached<RecommendViewController>(self, [](RecommendViewController& screen) {
        const std::optional<Value> reply =
            RecommendControl::getRecommendInfoWithCategoryId(RecommendControl::kCategory);
        std::vector<Value> apps = RecommendControl::appsOf(reply);
        // A reply that is not an array, such as an object, counts as failed. An empty array does
        // not count as failed: the server simply listed nothing.
        const bool failed = !reply || !reply->is_array();
        std::weak_ptr<ViewController> weak = screen.weak_from_this();
        MainQueue::async([weak, apps, failed] {
            if (auto s = std::static_pointer_cast<RecommendViewController>(weak.lock())) s->listArrived(apps, failed);
        });
        // Icons start only after the list was posted, so the rows can show names while the icons
        // still load.
        ImageMap images = downloadImages(apps);
        MainQueue::async([weak, images = std::move(images)] {
            if (auto s = std::static_pointer_cast<RecommendViewController>(weak.lock())) s->downloadImageDone(images);
        });
    });
}

void RecommendViewController::listArrived(std::vector<Value> apps, bool failed) {
    dataSource_ = std::move(apps);
    listLoaded_ = true;
    if (appTableView_) appTableView_->reloadData();
    // The label appears only for a failed fetch that left nothing to list, only once, and only
    // with a loaded view. A list that arrived but is empty adds no label.
    if (!failed || !dataSource_.empty() || failureLabel_ || !isViewLoaded()) return;
    // An empty page would not say that the list could not be fetched.
    failureLabel_ = std::make_shared<Label>(Rect{20, 60, view()->bounds().width() - 40, 60});
    failureLabel_->setText(kLoadFailedText);
    failureLabel_->setTextAlignment(TextAlignment::Center);
    failureLabel_->setTextColor(Color::rgb255(120, 120, 120));
    failureLabel_->setBackgroundColor(Color::clear());
    view()->addSubview(failureLabel_);
}

void RecommendViewController::downloadImageDone(ImageMap images) {
    imageDataSource_ = std::move(images);
    iconsLoaded_ = true;
    if (appTableView_) appTableView_->reloadData();
}

void RecommendViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    Analytics::beginLogPageView(kPageView);
}

void RecommendViewController::viewWillDisappear(bool animated) {
    CustomViewController::viewWillDisappear(animated);
    Analytics::endLogPageView(kPageView);
}

std::shared_ptr<TableViewCell> RecommendViewController::cellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell(kCellIdentifier);
    // Each new cell gets its background, arrow, icon, name and summary views once. A reused cell
    // keeps them, and all three tagged views are set again below, so nothing of its former row
    // remains.
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
        cell->setBackgroundView(std::make_shared<ImageView>(ImageRef::named("bg_recommend.png")));
        cell->backgroundView()->setFrame(Rect{0, 0, 320, 80});
        View& content = *cell->contentView();
        auto arrow = std::make_shared<ImageView>(Rect{302, 33, 9, 14});
        arrow->setImage(ImageRef::named("solution_arrow.png"));
        content.addSubview(arrow);
        auto icon = std::make_shared<ImageView>(Rect{11, 11, 57, 57});
        icon->setTag(kIconTag);
        icon->setCornerRadius(10);
        icon->setClipsToBounds(true);
        content.addSubview(icon);
        auto name = std::make_shared<Label>(Rect{75, 11, 220, 20});
        name->setTag(kNameTag);
        name->setFont(Font::boldSystemFont(17));
        name->setTextColor(Color::rgb255(53, 63, 83));
        name->setBackgroundColor(Color::clear());
        content.addSubview(name);
        auto summary = std::make_shared<Label>(Rect{75, 35, 220, 35});
        summary->setTag(kSummaryTag);
        summary->setFont(Font::systemFont(11));
        summary->setTextColor(Color::rgb255(143, 144, 161));
        summary->setBackgroundColor(Color::clear());
        summary->setNumberOfLines(2);
        summary->setLineBreakMode(LineBreakMode::CharWrap);
        summary->setAdjustsFontSizeToFitWidth(true);
        summary->setMinimumFontSize(10);
        content.addSubview(summary);
    }
    // The row must lie inside the list; at() throws otherwise.
    const Value& app = dataSource_.at(std::size_t(ip.row));
    auto text = [&app](const char* key) {
        const auto it = app.find(key);
        return it != app.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // An entry whose icon did not load, or whose "pic" was not accepted, gets an empty image
    // rather than its previous row's icon.
    const auto found = imageDataSource_.find(text("pic"));
    cell->viewWithTagAs<ImageView>(kIconTag)->setImage(
        found == imageDataSource_.end() ? ImageRef{} : ImageRef::withImage(found->second));
    cell->viewWithTagAs<Label>(kNameTag)->setText(text("name"));
    cell->viewWithTagAs<Label>(kSummaryTag)->setText(text("summary"));
    return cell;
}

void RecommendViewController::didSelectRow(TableView& tv, IndexPath ip) {
    tv.deselectRow(ip, true);
    // A row outside the current list is ignored after deselecting.
    if (ip.row < 0 || std::size_t(ip.row) >= dataSource_.size()) return;
    // Only an http or https "downurl" is opened; any other value, or a missing one, does nothing.
    const std::string url = webAddress(dataSource_[std::size_t(ip.row)], "downurl");
    if (!url.empty()) Application::shared().openURL(url);
}

}  // namespace kest
