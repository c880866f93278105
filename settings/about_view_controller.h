#pragma once
// The about screen ("关于我们"): the application icon, "版本：" with the short
// version and the maker's notice, and a table of one row that pushes the
// feedback form and four rows with the maker's contacts (microblog page,
// business and jobs mailboxes, web site), opened through the platform
// ("mailto:" links go to the desktop's mail program). The page scrolls as a
// whole within a content height of 420; the table itself does not scroll.
// Main thread only.

#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/table_view.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <string>

namespace kest {

class AboutViewController : public CustomViewController, public TableViewDataSource, public TableViewDelegate {
public:
    static constexpr const char* kTitle = "关于我们";
    static constexpr const char* kPageView = "关于我们视图";
    static constexpr const char* kCellIdentifier = "AboutCell";
    static constexpr double kRowHeight = 40;
    static constexpr double kContentHeight = 420;

    ~AboutViewController() override;

    const std::shared_ptr<ScrollView>& listScrollView() const { return listScrollView_; }
    const std::shared_ptr<ImageView>& listImageView() const { return listImageView_; }
    const std::shared_ptr<TableView>& listTableView() const { return listTableView_; }
    const std::shared_ptr<Label>& versionLabel() const { return versionLabel_; }

    // The text of a row.
    static std::string rowText(IndexPath ip);
    // The address a contact row opens ("" for the feedback row).
    static std::string rowUrl(IndexPath ip);

    int numberOfSections(TableView& tv) override { return 2; }
    int numberOfRows(TableView& tv, int section) override { return section == 0 ? 1 : 4; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& tv, IndexPath ip) override;
    std::optional<double> heightForRow(TableView& /*tv*/, IndexPath /*ip*/) override { return kRowHeight; }
    void didSelectRow(TableView& tv, IndexPath ip) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    std::shared_ptr<ScrollView> listScrollView_;
    std::shared_ptr<ImageView> listImageView_;
    std::shared_ptr<TableView> listTableView_;
    std::shared_ptr<Label> versionLabel_;
};

}  // namespace kest
