// The about screen (version, notice, rows and what they open) and the
// recommended applications against the loopback mobile web host: rows in
// reply order, icons after every try with a shared icon loaded once, only
// web download addresses opened, and lists that are no list.

#include "tests/support/settings_fixture.h"

#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view_cell.h"
#include "settings/about_view_controller.h"
#include "settings/feed_back_view_controller.h"
#include "settings/recommend_control.h"
#include "settings/recommend_view_controller.h"
#include "shell/registry.h"

namespace kest::testing {
namespace about_recommend_test {

class AboutRecommendTest : public SettingsTest {
protected:
    void tapCell(TableView& table, IndexPath ip) {
        window().layoutTree();
        auto c = table.cellForRow(ip);
        ASSERT_TRUE(c) << ip.section << "," << ip.row;
        tapView(c.get());
        run("wait 0.5");
    }
};

TEST_F(AboutRecommendTest, AboutShowsTheVersionAndNoticeAndItsRowsOpenWhatTheySay) {
    launchSettingsHome();
    auto about = push(std::make_shared<AboutViewController>());
    run("expect-text 关于我们");
    EXPECT_EQ(about->versionLabel()->text(), "版本：4.2.0\n" + Registry::info("AboutNotice"));
    EXPECT_FALSE(about->listTableView()->isScrollEnabled());
    EXPECT_EQ(about->listScrollView()->contentSize().height, AboutViewController::kContentHeight);
    EXPECT_TRUE(about->listImageView()->image().exists()) << "the application icon";
    run("expect-text 意见反馈");
    run("expect-text 商务邮箱：bd@kest.invalid");
    keepShot("about");

    struct RowCase {
        IndexPath row;
        const char* opened;
    } rows[] = {
        {{1, 0}, "https://weibo.example.invalid/kestbus"},
        {{1, 1}, "mailto:bd@kest.invalid"},
        {{1, 2}, "mailto:jobs@kest.invalid"},
        {{1, 3}, "https://www.kest.invalid"},
    };
    for (const RowCase& c : rows) {
        externallyOpened.clear();
        tapCell(*about->listTableView(), c.row);
        EXPECT_EQ(externallyOpened, std::vector<std::string>{c.opened});
    }
    tapCell(*about->listTableView(), IndexPath{0, 0});
    auto* form = dynamic_cast<FeedBackViewController*>(nav->topViewController());
    ASSERT_TRUE(form) << "the feedback form on the same navigation";
    EXPECT_FALSE(form->correctString());
}

TEST_F(AboutRecommendTest, RecommendedAppsShowTheReplyInOrderWithIconsLoadedOnce) {
    launchSettingsHome();
    auto screen = push(std::make_shared<RecommendViewController>());
    run("wait 1");
    run("expect-text 精品推荐");
    ASSERT_TRUE(screen->listLoaded());
    ASSERT_TRUE(screen->iconsLoaded());
    std::vector<std::string> names;
    TableView& table = *screen->appTableView();
    window().layoutTree();
    for (int r = 0; r < table.numberOfRows(0); ++r) {
        auto c = table.cellForRow(IndexPath{0, r});
        ASSERT_TRUE(c);
        names.push_back(c->viewWithTagAs<Label>(RecommendViewController::kNameTag)->text());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"公交到站提醒", "地铁换乘图", "城市天气", "单车出行"}));
    EXPECT_EQ(site.iconRequests(),
              (std::vector<std::string>{FakeMobileSite::kSharedIconPath, FakeMobileSite::kMissingIconPath,
                                        FakeMobileSite::kBikeIconPath}))
        << "every icon tried, one after another, the shared one once";
    auto icon = [&](int row) {
        return table.cellForRow(IndexPath{0, row})
            ->viewWithTagAs<ImageView>(RecommendViewController::kIconTag)
            ->image()
            .image;
    };
    ASSERT_TRUE(icon(0));
    EXPECT_EQ(icon(0), icon(2)) << "rows with the same icon address share one image";
    EXPECT_FALSE(icon(1)) << "the missing icon leaves its row without one";
    EXPECT_TRUE(icon(3));
    keepShot("recommend_list");

    struct TapCase {
        int row;
        std::vector<std::string> opened;
    } taps[] = {
        {0, {site.url("/download/bus")}},
        {2, {}},  // an "itms-apps:" download address is not opened
        {3, {site.url("/download/bike")}},
    };
    for (const TapCase& t : taps) {
        externallyOpened.clear();
        tapView(table.cellForRow(IndexPath{0, t.row}).get());
        EXPECT_EQ(externallyOpened, t.opened) << t.row;
    }
}

// A list longer than the screen keeps: its first applications are shown and
// only their icons are asked for, one request per icon kept.
TEST_F(AboutRecommendTest, ALongListIsCutBeforeAnyIconIsAskedFor) {
    launchSettingsHome();
    const std::size_t limit = RecommendControl::kListLimit;
    struct Case {
        std::size_t served;
        std::size_t shown;
    } cases[] = {{limit, limit}, {limit + 1, limit}, {limit * 20, limit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.served) + " applications served");
        site.setNumberedApps(c.served);
        site.clearRequests();
        auto screen = push(std::make_shared<RecommendViewController>());
        run("wait 1");
        ASSERT_TRUE(screen->iconsLoaded());
        TableView& table = *screen->appTableView();
        ASSERT_EQ(std::size_t(table.numberOfRows(0)), c.shown);
        EXPECT_EQ(site.iconRequests().size(), c.shown) << "one icon request per application kept";
        ASSERT_FALSE(site.iconRequests().empty());
        EXPECT_EQ(site.iconRequests().back(), "/icons/app" + std::to_string(c.shown) + ".png");
        EXPECT_EQ(screen->imageDataSource().size(), c.shown);
        table.scrollToRow(IndexPath{0, int(c.shown) - 1}, TableViewScrollPosition::Bottom, false);
        window().layoutTree();
        auto last = table.cellForRow(IndexPath{0, int(c.shown) - 1});
        ASSERT_TRUE(last);
        EXPECT_EQ(last->viewWithTagAs<Label>(RecommendViewController::kNameTag)->text(),
                  "应用" + std::to_string(c.shown));
        EXPECT_TRUE(last->viewWithTagAs<ImageView>(RecommendViewController::kIconTag)->image().image);
        if (c.served > limit) keepShot("recommend_apps_cut_" + std::to_string(c.served));
        nav->popViewController(false);
        run("wait 0.5");
    }
}

TEST_F(AboutRecommendTest, AListThatIsNoListShowsAnEmptyTableWithoutAMessage) {
    launchSettingsHome();
    struct Case {
        const char* name;
        FakeMobileSite::AppList list;
    } cases[] = {
        {"an empty array", FakeMobileSite::AppList::EmptyArray},
        {"an object", FakeMobileSite::AppList::Object},
        {"no JSON", FakeMobileSite::AppList::Garbage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.setAppList(c.list);
        site.clearRequests();
        auto screen = push(std::make_shared<RecommendViewController>());
        run("wait 1");
        EXPECT_TRUE(screen->iconsLoaded());
        EXPECT_EQ(screen->appTableView()->numberOfRows(0), 0);
        EXPECT_TRUE(site.iconRequests().empty());
        EXPECT_FALSE(lastAlert());
        nav->popViewController(false);
        run("wait 0.5");
    }
    // Without the host the request gives nothing either.
    ::setenv("KEST_INFO_MobileSiteHost", ("http://127.0.0.1:" + std::to_string(closedLoopbackPort())).c_str(), 1);
    auto screen = push(std::make_shared<RecommendViewController>());
    run("wait 1");
    EXPECT_TRUE(screen->listLoaded());
    EXPECT_EQ(screen->appTableView()->numberOfRows(0), 0);
}

// A list that could not be fetched says so under the screen's title; an
// empty list from the server stays an empty page.
TEST_F(AboutRecommendTest, AListThatCouldNotBeFetchedSaysSoUnderTheTitle) {
    launchSettingsHome();
    struct Case {
        const char* name;
        FakeMobileSite::AppList list;
        bool unreachable;
        bool failed;
    } cases[] = {
        {"an empty array", FakeMobileSite::AppList::EmptyArray, false, false},
        {"no JSON", FakeMobileSite::AppList::Garbage, false, true},
        {"no host", FakeMobileSite::AppList::EmptyArray, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        site.setAppList(c.list);
        if (c.unreachable)
            ::setenv("KEST_INFO_MobileSiteHost", ("http://127.0.0.1:" + std::to_string(closedLoopbackPort())).c_str(),
                     1);
        auto screen = push(std::make_shared<RecommendViewController>());
        run("wait 1");
        ASSERT_TRUE(screen->listLoaded());
        run("expect-text " + std::string(RecommendViewController::kTitle));
        EXPECT_EQ(bool(screen->failureLabel()), c.failed);
        if (c.failed) run("expect-text " + std::string(RecommendViewController::kLoadFailedText));
        if (c.unreachable) run("shot recommend_apps_without_the_host");
        nav->popViewController(false);
        run("wait 0.5");
    }
}

}  // namespace about_recommend_test
}  // namespace kest::testing
