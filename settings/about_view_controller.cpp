/*
 * Controller for the about screen. Once the view loads it lays out a scroll view holding the icon,
 * the version label and a grouped, non-scrolling table, and it serves as that table's data source
 * and delegate. rowText and rowUrl map an index path to what a row shows and opens: section 0 is
 * the single feedback row and section 1 holds the four contacts. Selecting the feedback row pushes
 * the feedback form, and a contact row opens its address through OutsideLink. Page views are
 * logged from viewWillAppear to viewWillDisappear.
 */
#include "settings/about_view_controller.h"

#include "platform/services/analytics.h"
#include "platform/ui/application.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "settings/feed_back_view_controller.h"
#include "settings/settings_info.h"
#include "shell/outside_link.h"
#include "shell/registry.h"

namespace kest {

// The table was given this controller as data source and delegate, so clearing both stops a table
// that is still alive from calling back into it.
AboutViewController::~AboutViewController() {
    if (listTableView_) {
        listTableView_->setDataSource(nullptr);
        listTableView_->setDelegate(nullptr);
    }
}

// Section 0 returns its one label for any row. In section 1, rows past 3 give an empty string, and
// {1, 2} gives "加入我们：" followed by the jobs mailbox.
std::string AboutViewController::rowText(IndexPath ip) {
    if (ip.section == 0) return "意见反馈";
    switch (ip.row) {
        case 0: return "官方微博：" + SettingsInfo::officialWeiboName();
        case 1: return "商务邮箱：" + SettingsInfo::businessMail();
        case 2: return "加入我们：" + SettingsInfo::jobsMail();
        case 3: return "公司网站：" + SettingsInfo::companySiteShown();
        default: return {};
    }
}

// Mail rows get a "mailto:" prefix so the platform hands them to the mail program. The feedback
// row has no address because didSelectRow pushes a view for it instead.
std::string AboutViewController::rowUrl(IndexPath ip) {
    if (ip.section == 0) return {};
    switch (ip.row) {
        case 0: return SettingsInfo::officialWeiboPage();
        case 1: return "mailto:" + SettingsInfo::businessMail();
        case 2: return "mailto:" + SettingsInfo::jobsMail();
        case 3: return SettingsInfo::companySite();
        default: return {};
    }
}

void AboutViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    Analytics::event("加载公交首页", "加载公交首页");
    setTitle(kTitle);
    View& root = *view();
    const Color background = Color::rgb255(240, 240, 240);
    root.setBackgroundColor(background);
    const Rect b = root.bounds();
    // Each subview is created only while its pointer is empty, so a later viewDidLoad reuses it.
    // The scroll view is 44 points shorter than the root.
    if (!listScrollView_) {
        listScrollView_ = std::make_shared<ScrollView>(Rect{0, 0, b.width(), b.height() - 44});
        root.addSubview(listScrollView_);
    }
    if (!listImageView_) {
        listImageView_ = std::make_shared<ImageView>(Rect{103, 10, 114, 114});
        listImageView_->setImage(ImageRef::named("iTunesArtwork"));
        listScrollView_->addSubview(listImageView_);
    }
    versionLabel_ = std::make_shared<Label>(Rect{20, 122, 280, 60});
    versionLabel_->setBackgroundColor(Color::clear());
    versionLabel_->setFont(Font::systemFont(15));
    versionLabel_->setTextAlignment(TextAlignment::Center);
    versionLabel_->setNumberOfLines(2);
    versionLabel_->setLineBreakMode(LineBreakMode::CharWrap);
    versionLabel_->setText("版本：" + Registry::info(InfoKey::kShortVersion) + "\n" + SettingsInfo::aboutNotice());
    listScrollView_->addSubview(versionLabel_);
    // With its own scrolling off, the table moves only with the outer scroll view.
    if (!listTableView_) {
        listTableView_ = std::make_shared<TableView>(Rect{10, 180, 300, 300}, TableViewStyle::Grouped);
        listTableView_->setScrollEnabled(false);
        listTableView_->setBackgroundColor(background);
        listTableView_->setBackgroundView(nullptr);
        listTableView_->setDataSource(this);
        listTableView_->setDelegate(this);
        listScrollView_->addSubview(listTableView_);
    }
    // The scrollable extent is kContentHeight, whatever the root's height is.
    listScrollView_->setContentSize(Size{b.width(), kContentHeight});
}

void AboutViewController::viewWillAppear(bool animated) {
    CustomViewController::viewWillAppear(animated);
    Analytics::beginLogPageView(kPageView);
}

void AboutViewController::viewWillDisappear(bool animated) {
    CustomViewController::viewWillDisappear(animated);
    Analytics::endLogPageView(kPageView);
}

// Cells are reused under kCellIdentifier. Styling happens only for a new cell, while the
// background image and the text are set on every call because a reused cell may come from another
// row.
std::shared_ptr<TableViewCell> AboutViewController::cellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell(kCellIdentifier);
    if (!cell) {
        cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, kCellIdentifier);
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        cell->textLabel()->setFont(Font::systemFont(15));
        cell->textLabel()->setTextColor(Color::darkGray());
        cell->textLabel()->setBackgroundColor(Color::clear());
        cell->setBackgroundColor(Color::white());
        cell->setBackgroundView(std::make_shared<ImageView>(Rect{10, 0, 300, 44}));
        cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    }
    // The cast skips a cell whose background view is not an ImageView.
    if (auto* background = dynamic_cast<ImageView*>(cell->backgroundView().get()))
        background->setImage(cardBackground(tv, ip));
    cell->textLabel()->setText(rowText(ip));
    return cell;
}

// Only contact row 0 logs an analytics event; the other contact rows open their address without
// one.
void AboutViewController::didSelectRow(TableView& tv, IndexPath ip) {
    if (ip.section == 0) {
        Analytics::event("点击用户反馈", "点击用户反馈");
        if (NavigationController* nav = navigationController())
            nav->pushViewController(std::make_shared<FeedBackViewController>(), true);
    } else {
        if (ip.row == 0) Analytics::event("访问官方微博", "访问官方微博");
        OutsideLink::open(rowUrl(ip));
    }
    // Deselecting after the action clears the row's highlight.
    tv.deselectRow(ip, true);
}

}  // namespace kest
