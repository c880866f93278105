#pragma once
// The recommended applications ("精品推荐"): one 80-point row per application
// of the maker's list, with its icon, name and summary; a tap opens the
// row's download address. The list is fetched once per view load on a
// worker thread; then the icons load one after another on that thread and
// reach the screen together, once, when all were tried. Only http and https
// "pic" and "downurl" addresses are used. A failed list shows an empty table
// without a message. Main thread for everything but the worker.

#include "platform/foundation/value.h"
#include "platform/ui/image_ref.h"
#include "platform/ui/table_view.h"
#include "shell/custom_view_controller.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kest {

class Image;
class Label;

class RecommendViewController : public CustomViewController, public TableViewDataSource, public TableViewDelegate {
public:
    static constexpr const char* kTitle = "精品推荐";
    static constexpr const char* kPageView = "应用推荐视图";
    // Shown over the empty list when the server could not be asked.
    static constexpr const char* kLoadFailedText = "加载不成功！";
    static constexpr const char* kCellIdentifier = "RecommendCell";
    static constexpr double kRowHeight = 80;
    static constexpr int kIconTag = 401;
    static constexpr int kNameTag = 402;
    static constexpr int kSummaryTag = 403;
    // Largest icon taken, in bytes.
    static constexpr std::size_t kMaxIconBytes = 512 * 1024;

    using ImageMap = std::map<std::string, std::shared_ptr<const Image>>;

    ~RecommendViewController() override;

    const std::shared_ptr<TableView>& appTableView() const { return appTableView_; }
    const std::vector<Value>& dataSource() const { return dataSource_; }
    const ImageMap& imageDataSource() const { return imageDataSource_; }
    // True once the list's fetch ended; the icons' hand-over comes after it.
    bool listLoaded() const { return listLoaded_; }
    bool iconsLoaded() const { return iconsLoaded_; }
    // The failure text over the list, or null while there is none.
    const std::shared_ptr<Label>& failureLabel() const { return failureLabel_; }

    // Loads the icons of `apps` one after another (calling thread).
    static ImageMap downloadImages(const std::vector<Value>& apps);
    // A text member that is an http or https address, else "".
    static std::string webAddress(const Value& app, const char* key);

    int numberOfRows(TableView& tv, int section) override { return int(dataSource_.size()); }
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    std::optional<double> heightForRow(TableView& /*tv*/, IndexPath /*ip*/) override { return kRowHeight; }
    void didSelectRow(TableView& tv, IndexPath ip) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    // `failed`: no usable reply came (not: the server listed nothing).
    void listArrived(std::vector<Value> apps, bool failed);
    void downloadImageDone(ImageMap images);

    std::shared_ptr<TableView> appTableView_;
    std::vector<Value> dataSource_;
    ImageMap imageDataSource_;
    std::shared_ptr<Label> failureLabel_;
    bool listLoaded_ = false;
    bool iconsLoaded_ = false;
};

}  // namespace kest
