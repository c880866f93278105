// The plan detail driven on the home page's navigation as a person would:
// a plan row of the plan list opens it, its pages build in the background,
// links open the line and station detail, the share button shares the
// current plan, the add-alarm row sets alarms for the marked stops, and the
// banner (filled through the ad client's test hook) can be closed. The city
// is the tab city (offline, or online from the fake bus service) with two
// more stations; screenshots of the demo city.

#include "tests/results/plan_screens_fixture.h"

#include "detail/query_detail_view_controller.h"
#include "geo/bus_ring.h"
#include "location/bus_ring_view_controller.h"
#include "platform/foundation/text_util.h"
#include "platform/services/ad_clients.h"
#include "platform/ui/image_view.h"
#include "platform/ui/rich_text_label.h"
#include "platform/ui/table_view_cell.h"
#include "results/controls/rich_text_table_view_cell.h"
#include "results/plan_page_builder.h"
#include "results/transfer_detail_view_controller.h"
#include "settings/setting_view_controller.h"
#include "shell/custom_action_sheet.h"

namespace kest::testing {
namespace transfer_detail_view_controller_test {

constexpr const char* kOdd = "北/门'<站";
constexpr const char* kNoPoint = "无坐标站";

class PlanDetailTest : public PlanScreensTest {
protected:
    void SetUp() override {
        PlanScreensTest::SetUp();
        // Ad fill is off by default. TearDown repeats this so a banner test's fill never reaches
        // the next test.
        BannerAdClient::setTestFill(false);
    }
    void TearDown() override {
        BannerAdClient::setTestFill(false);
        PlanScreensTest::TearDown();
    }

    // The tab city, and 5路 from 外滩 on to 北/门'<站 and 无坐标站 (no position).
    void buildCity(CityDbBuilder& b) override {
        buildTabCity(b);
        // Station 7 gets a position below and station 8 never does; the alarm test relies on that.
        b.station(7, kOdd, "BEIMEN").station(8, kNoPoint, "WUZUOBIAOZHAN");
        b.line(4, "5路", 1).stop(3, 4, 1).stop(7, 4, 2).stop(8, 4, 3);
        b.position(7, 31.24500, 121.49500, 4);
    }

    // Taps plan row `row` of the list and lets the plan detail settle.
    std::shared_ptr<TransferDetailViewController> tapPlan(TransferResultViewController& list, int row) {
        // Layout comes first so the row has a cell. A missing cell records a failure and returns
        // null instead of aborting, so callers ASSERT on the result.
        window().layoutTree();
        auto cell = list.listTableView()->cellForRow(IndexPath{0, row});
        EXPECT_TRUE(cell) << "row " << row;
        if (!cell) return nullptr;
        tapView(cell.get());
        settle();
        ViewController* top = nav->topViewController();
        // The detail is recovered by downcasting the top controller's shared pointer. Any other
        // top controller gives null and a failure.
        auto detail = top ? std::dynamic_pointer_cast<TransferDetailViewController>(top->shared_from_this()) : nullptr;
        EXPECT_TRUE(detail);
        return detail;
    }

    // A plan detail over the list's plans pushed without animation; nothing
    // of the main loop has run yet.
    std::shared_ptr<TransferDetailViewController> pushDetail(TransferResultViewController& list, int page) {
        auto detail = std::make_shared<TransferDetailViewController>();
        // These are the same fields a row tap sets. Handing over the list's own plan data lets the
        // tests see built pages through list->listData().
        detail->setIsOnlineData(list.isOnlineData());
        detail->setListData(list.listData());
        detail->setCurrentPage(page);
        detail->setStartStation(list.startStation());
        detail->setEndStation(list.endStation());
        // An unanimated push plus layout, with no settle, so buildsStarted can be read before the
        // builds run.
        nav->pushViewController(detail, false);
        window().layoutTree();
        return detail;
    }

    // The cells of a page table, every row brought into view.
    std::vector<std::shared_ptr<TableViewCell>> cells(TableView& table) {
        std::vector<std::shared_ptr<TableViewCell>> out;
        window().layoutTree();
        // Each row is scrolled into view before its cell is read, because a row off screen has no
        // cell. The table is then returned to the top so later taps and shots start from the first
        // row.
        for (int r = 0; r < table.numberOfRows(0); ++r) {
            table.scrollToRow(IndexPath{0, r}, TableViewScrollPosition::None, false);
            window().layoutTree();
            out.push_back(table.cellForRow(IndexPath{0, r}));
        }
        table.scrollToRow(IndexPath{0, 0}, TableViewScrollPosition::Top, false);
        window().layoutTree();
        return out;
    }

    // What the step rows of a page table show.
    std::vector<std::string> rowTexts(TableView& table) {
        std::vector<std::string> out;
        for (const auto& cell : cells(table)) {
            // Only rich-text cells with text are kept, which skips the add-alarm row, so the
            // result lines up with planTexts.
            auto* rich = dynamic_cast<RichTextTableViewCell*>(cell.get());
            if (rich && !rich->richTextLabel()->plainText().empty()) out.push_back(rich->richTextLabel()->plainText());
        }
        return out;
    }

    // What a plan's built rows say.
    static std::vector<std::string> planTexts(const Value& plan) {
        std::vector<std::string> out;
        // Each content row is markup; parse strips it to the plain text a cell shows.
        for (const Value& row : member(plan, "content")) out.push_back(RichTextLabel::parse(stringValue(row)).plain);
        return out;
    }

    // Taps the first link of a page whose address `wanted` accepts; false when none.
    bool tapLink(TableView& table, const std::function<bool(const std::string&)>& wanted) {
        for (const auto& cell : cells(table)) {
            auto* rich = dynamic_cast<RichTextTableViewCell*>(cell.get());
            if (!rich) continue;
            RichTextLabel& label = *rich->richTextLabel();
            table.scrollToRow(*table.indexPathForCell(rich), TableViewScrollPosition::None, false);
            window().layoutTree();
            const Rect b = label.bounds();
            // Probes the label on a 2-point grid from (1,1) and taps the first point whose link
            // passes wanted. The point is converted to window coordinates for window().tap, and
            // runPending lets the tap's handler run before returning.
            for (double y = 1; y < b.height(); y += 2) {
                for (double x = 1; x < b.width(); x += 2) {
                    const auto href = label.linkAt(Point{x, y});
                    if (!href || !wanted(*href)) continue;
                    window().tap(label.convertPointTo(Point{x, y}, nullptr));
                    loop.runPending();
                    return true;
                }
            }
        }
        return false;
    }

    // Keeps only records of kind event with this id, in recorded order; tests compare counts
    // before and after an action.
    std::vector<Analytics::Record> eventsNamed(const std::string& id) {
        std::vector<Analytics::Record> out;
        for (const auto& r : Analytics::records())
            if (r.kind == "event" && r.id == id) out.push_back(r);
        return out;
    }
};

// ---- pages -----------------------------------------------------------------------------------------

TEST_F(PlanDetailTest, FivePlansOpenedAtTheThirdBuildThePagesAroundItOnceAndShareAfterTheBuild) {
    launchCity(true);
    // Five copies of the plan give page 2 a neighbour on each side.
    bus->setPlanCopies(5);
    auto list = openList(question("人民广场", "外滩", true));
    ASSERT_EQ(list->listData()->size(), 5u);

    auto detail = pushDetail(*list, 2);
    EXPECT_EQ(detail->title(), TransferDetailViewController::kOnlineTitle);
    // Pushing at page 2 starts builds for pages 1, 2 and 3, the current page and its neighbours;
    // pages 0 and 4 are left alone.
    EXPECT_EQ(detail->buildsStarted(), (std::vector<int>{1, 2, 3}));
    detail->loadContentsInBackground(2);
    EXPECT_EQ(detail->buildsStarted(), (std::vector<int>{1, 2, 3})) << "a running build is not started again";
    // Before the build: the add-alarm row alone, 55 high, its button centred.
    auto table = detail->pageTable(2);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->numberOfRows(0), 1);
    EXPECT_DOUBLE_EQ(table->rectForRow(IndexPath{0, 0}).height(), TransferDetailViewController::kAddAlarmRowHeight);
    auto alarmRow = table->cellForRow(IndexPath{0, 0});
    ASSERT_TRUE(alarmRow);
    auto* add = alarmRow->viewWithTagAs<Button>(TransferDetailViewController::kAddAlarmTag);
    ASSERT_TRUE(add);
    EXPECT_FALSE(add->isHidden());
    EXPECT_DOUBLE_EQ(add->frame().midY(), TransferDetailViewController::kAddAlarmRowHeight / 2);
    EXPECT_DOUBLE_EQ(add->frame().midX(), window().bounds().width() / 2);
    // Sharing before the build does nothing.
    ASSERT_TRUE(detail->editBtn());
    tapView(detail->editBtn().get());
    // The sheet stays hidden, yet the tap is still counted once in analytics.
    EXPECT_FALSE(detail->shareActionSheet()->isVisible());
    EXPECT_EQ(eventsNamed("点击换乘分享").size(), 1u);

    // Settling runs the three builds; the current page must stay at 2 while they land.
    settle();
    EXPECT_EQ(detail->currentPage(), 2);
    EXPECT_EQ(detail->buildsStarted(), (std::vector<int>{1, 2, 3}));
    const Value& plan = (*list->listData())[2];
    ASSERT_TRUE(PlanPageBuilder::isBuilt(plan));
    EXPECT_FALSE(PlanPageBuilder::isBuilt((*list->listData())[0])) << "no view showed plan 0";
    const std::vector<std::string> rows = rowTexts(*table);
    EXPECT_EQ(rows, (std::vector<std::string>{"人民广场", "乘 1路(2站) 到", "外滩"}));
    EXPECT_EQ(rows, planTexts(plan));
    EXPECT_DOUBLE_EQ(table->rectForRow(IndexPath{0, 0}).height(), doubleValue(plan["heightForCell"]["0"]))
        << "the start row is measured, not the unbuilt page's 55";

    tapView(detail->editBtn().get());
    CustomActionSheet& sheet = *detail->shareActionSheet();
    EXPECT_TRUE(sheet.isVisible());
    // The share text numbers plans from one, so page 2 appears as 方案3.
    EXPECT_EQ(sheet.shareContent(), "上海公交 【人民广场】到【外滩】方案3:换乘0次，共2站；");
    EXPECT_EQ(sheet.shareDetail(), "上海 [人民广场]到[外滩] 从 人民广场乘1路(2站) 到 外滩；\n上海公交数据由Kest提供，"
                                   "免费下载\nhttps://apps.example.invalid/app/id739206158");
    EXPECT_EQ(sheet.shareTitle(), OnlineConfigDefault::kShareTitle);
    EXPECT_EQ(sheet.shareUrl(), Registry::info("MobileSiteHost") +
                                    "/shanghai_so?k=p2p&q=%E4%BA%BA%E6%B0%91%E5%B9%BF%E5%9C%BA&q1=%E5%A4%96%E6%BB%A9");
    EXPECT_TRUE(sheet.isWeixin());
    run("tap-text 取   消");
    advance(0.5);

    // The same plan again: its page is there at once, nothing is built.
    nav->popViewController(false);
    settle();
    auto again = pushDetail(*list, 2);
    EXPECT_TRUE(again->buildsStarted().empty());
    EXPECT_EQ(rowTexts(*again->pageTable(2)), rows);
    settle();

    // A build that ends after its screen has gone still lands in the plan.
    nav->popViewController(false);
    settle();
    auto last = pushDetail(*list, 4);
    // Only page 4 starts: its neighbour 3 was built by the first detail, and there is no page 5.
    EXPECT_EQ(last->buildsStarted(), std::vector<int>{4});
    nav->popViewController(false);
    // The test drops its last reference before settle, so the build finishes with no detail alive.
    last.reset();
    settle();
    EXPECT_TRUE(PlanPageBuilder::isBuilt((*list->listData())[4]));
}

// ---- links -----------------------------------------------------------------------------------------

struct LinkCase {
    const char* name;
    // The mode the case belongs to; checkLinks skips cases of the other mode.
    bool online;
    const char* start;
    const char* end;
    const char* linkPart;   // a part of the tapped link's address
    const char* otherHref;  // instead, this address comes from the label; it opens nothing
    // True when the opened detail must be a station detail, false for a line detail.
    bool isStation;
    // The query string the opened detail must hold; empty in the case that opens nothing.
    const char* queryString;
    const char* queryCode;  // nullptr: not checked
    bool pointFromStop;     // the map point comes from the plan's stop of that name
    // The analytics event id that one opened link must add exactly once.
    const char* event;
};

// Taps a link of each case's first plan page (of the mode the test launched).
class PlanDetailLinkTest : public PlanDetailTest {
protected:
    // Launches the city once in the given mode and runs each matching case from a fresh list.
    // After each case the navigation returns to its root, so the next case opens its own list and
    // plan.
    void checkLinks(bool online) {
        const LinkCase cases[] = {
            {"offline line link", false, "人民广场", "外滩", "/Line/", nullptr, false, "1路", "1路", false, "查询线路"},
            {"offline station with an odd name", false, "外滩", kOdd, "/Station/%E5%8C%97", nullptr, true, kOdd, kOdd,
             false, "查询站点"},
            {"a host other than quenaris", false, "人民广场", "外滩", nullptr,
             "http://Elsewhere/Station/%E5%A4%96%E6%BB%A9/x", true, "", "", false, "查询站点"},
            {"online end station", true, "人民广场", "外滩", "/Station/%E5%A4%96", nullptr, true, "外滩", "", true,
             "查询站点"},
            {"online line link", true, "人民广场", "外滩", "/Line/", nullptr, false, "1路", nullptr, false, "查询线路"},
        };
        launchCity(online);
        for (const LinkCase& c : cases) {
            if (c.online != online) continue;
            SCOPED_TRACE(c.name);
            auto list = openList(question(c.start, c.end, online));
            auto detail = tapPlan(*list, 0);
            ASSERT_TRUE(detail);
            const std::size_t events = eventsNamed(c.event).size();
            // These cases call openLink directly instead of tapping. The detail must stay on top
            // and the event count must not change.
            if (c.otherHref) {
                detail->openLink(c.otherHref);
                loop.runPending();
                EXPECT_EQ(nav->topViewController(), detail.get());
                EXPECT_EQ(eventsNamed(c.event).size(), events);
                nav->popToRootViewController(false);
                settle();
                continue;
            }
            ASSERT_TRUE(tapLink(*detail->pageTable(0),
                                [&c](const std::string& href) { return href.find(c.linkPart) != std::string::npos; }));
            auto* opened = dynamic_cast<QueryDetailViewController*>(nav->topViewController());
            ASSERT_TRUE(opened);
            EXPECT_EQ(opened->isStation(), c.isStation);
            EXPECT_EQ(opened->queryString(), c.queryString);
            if (c.queryCode) {
                EXPECT_EQ(opened->queryCode(), c.queryCode);
            }
            EXPECT_EQ(opened->isOnlineData(), online);
            const FakeBusService::Station* stop = c.pointFromStop ? bus->stationNamed(c.queryString) : nullptr;
            // For pointFromStop cases the expected point is the fake stop's stored coordinate
            // divided by 100000, so a stored y of 3124500 gives 31.245; other cases expect 0.
            EXPECT_FLOAT_EQ(opened->mapLatitude(), stop ? float(double(stop->y) / 100000.0) : 0.0f);
            EXPECT_FLOAT_EQ(opened->mapLongitude(), stop ? float(double(stop->x) / 100000.0) : 0.0f);
            if (stop) {
                EXPECT_GT(opened->mapLatitude(), 0);
            }
            const auto after = eventsNamed(c.event);
            ASSERT_EQ(after.size(), events + 1);
            // The event label names the plan detail view that raised it.
            EXPECT_EQ(after.back().label, "换乘方案详情视图");
            settle();
            nav->popToRootViewController(false);
            settle();
        }
    }
};

TEST_F(PlanDetailLinkTest, OfflineLinksOpenTheLineOrStationDetailWithTheirNamesWhole) { checkLinks(false); }

TEST_F(PlanDetailLinkTest, OnlineAStationLinkTakesThePointOfTheStopOfThatName) { checkLinks(true); }

// ---- alarms ----------------------------------------------------------------------------------------

struct AlarmCase {
    const char* name;
    std::vector<bool> marks;  // of the three stations 人民广场, 外滩, 无坐标站 (the plan lists the last twice)
    const char* tip;          // nullptr: none
    // The station names this case must add as alarms, in the order the loop below collects them.
    std::vector<std::string> added;
    bool archiveBlocked = false;  // a folder in the alarm archive's place: nothing can be stored
};

TEST_F(PlanDetailTest, MarkedStopsWithAPointBecomeAlarmsAndTheTipNamesTheOthers) {
    launchCity(false);
    auto list = openList(question("人民广场", kNoPoint));
    auto detail = tapPlan(*list, 0);
    ASSERT_TRUE(detail);
    const Value& ring = (*list->listData())[0]["stationring"];
    std::vector<std::string> names;
    for (const Value& c : ring) names.push_back(stringValue(c["stationName"]));
    // The picker lists three stations, whose names the picker rows are checked against.
    ASSERT_EQ(names, (std::vector<std::string>{"人民广场", "外滩", kNoPoint})) << "the end station is offered once";

    const AlarmCase cases[] = {
        {"the alarm archive cannot be written", {true, true, false}, "人民广场,外滩添加失败", {}, true},
        {"two stops with points and one without",
         {true, true, true},
         "人民广场,外滩添加成功，无坐标站暂时没有坐标点",
         {"人民广场", "外滩"}},
        {"only a stop without a point", {false, false, true}, "无坐标站暂时没有坐标点", {}},
        {"no marks", {false, false, false}, nullptr, {}},
    };
    bool shot = false;
    for (const AlarmCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.archiveBlocked) {
            // A folder with a file inside takes the archive's path, so storing fails. The file's
            // content is checked later, so the failed store must neither remove nor overwrite it.
            ASSERT_TRUE(Files::createDirectories(BusRing::filePath()));
            ASSERT_TRUE(Files::writeAtomic(BusRing::filePath() / "inside", "kept"));
        }
        const std::vector<BusRing> before = BusRing::getAllCurrentCityBusRings();
        // The tip text is cleared so a tip left over from the previous case cannot satisfy
        // tipText.
        app->tipHUD()->setDetailsLabelText("");
        auto rows = detail->pageTable(0)->numberOfRows(0);
        // The add-alarm row is the last row; if it has no cell it is scrolled to the bottom and
        // read again.
        auto addRow = detail->pageTable(0)->cellForRow(IndexPath{0, rows - 1});
        if (!addRow) {
            detail->pageTable(0)->scrollToRow(IndexPath{0, rows - 1}, TableViewScrollPosition::Bottom, false);
            window().layoutTree();
            addRow = detail->pageTable(0)->cellForRow(IndexPath{0, rows - 1});
        }
        ASSERT_TRUE(addRow);
        tapView(addRow->viewWithTag(TransferDetailViewController::kAddAlarmTag));
        advance(0.5);
        CustomTableViewPicker& picker = *detail->picker();
        ASSERT_TRUE(picker.isVisible());
        TableView& pickerTable = *picker.listTableView();
        ASSERT_EQ(pickerTable.numberOfRows(0), 3);
        for (int r = 0; r < 3; ++r) {
            auto cell = pickerTable.cellForRow(IndexPath{0, r});
            if (!cell) {
                pickerTable.scrollToRow(IndexPath{0, r}, TableViewScrollPosition::None, false);
                window().layoutTree();
                cell = pickerTable.cellForRow(IndexPath{0, r});
            }
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->textLabel()->text(), names[std::size_t(r)]);
            const bool marked = cell->accessoryType() == TableViewCellAccessory::Checkmark;
            // A row is tapped only when its checkmark differs from the case, so marks left by the
            // previous case are set right instead of toggled blindly.
            if (marked != c.marks[std::size_t(r)]) {
                tapView(cell.get());
                cell = pickerTable.cellForRow(IndexPath{0, r});
                EXPECT_EQ(cell->accessoryType() == TableViewCellAccessory::Checkmark, c.marks[std::size_t(r)]);
            }
        }
        pickerTable.scrollToRow(IndexPath{0, 0}, TableViewScrollPosition::Top, false);
        if (!shot) {
            window().layoutTree();
            keepShot("plan_detail_alarm_picker");
            shot = true;
        }
        run("tap-text 确定");
        EXPECT_EQ(app->tipHUD()->isShowing(), c.tip != nullptr);
        if (c.tip) {
            EXPECT_EQ(tipText(), c.tip);
        }
        if (c.archiveBlocked) {
            // Half a second after the picker is confirmed, the tip is still showing when the shot
            // is taken.
            advance(0.5);  // the picker has slid away; the tip stays 1.5 s
            window().layoutTree();
            EXPECT_TRUE(app->tipHUD()->isShowing());
            keepShot("plan_detail_alarm_add_failed");
            EXPECT_EQ(Files::read(BusRing::filePath() / "inside"), "kept");
        }
        std::vector<std::string> added;
        const std::vector<BusRing> after = BusRing::getAllCurrentCityBusRings();
        // This case's alarms sit at the front of after and are gathered in reverse. With before
        // empty and after = [外滩, 人民广场], i runs 0 and 1 and the result is [人民广场, 外滩].
        for (std::size_t i = 0; i + before.size() < after.size(); ++i)
            added.insert(added.begin(), after[i].stationName());
        EXPECT_EQ(added, c.added);
        // Every stored alarm, old or new, uses the controller's sound type and distance, is on and
        // has a positive latitude, so a stop without a point never becomes one.
        for (const BusRing& r : after) {
            EXPECT_EQ(r.soundType(), TransferDetailViewController::kAlarmSoundType);
            EXPECT_EQ(r.distance(), TransferDetailViewController::kAlarmDistance);
            EXPECT_TRUE(r.isOn());
            EXPECT_GT(r.latitude(), 0);
        }
        // The alarm screen's list follows at once.
        EXPECT_EQ(app->busRingController()->listData().size(), after.size());
        EXPECT_EQ(app->busRingController()->isMonitoring(), !after.empty());
        // Two seconds outlast the 1.5 s tip, so the next case starts with it gone.
        advance(2);
        if (c.archiveBlocked) {
            // Removing the folder lets later cases store alarms again.
            ASSERT_TRUE(Files::remove(BusRing::filePath()));
        }
    }
    // The marks stay in the plan.
    std::vector<bool> marks;
    for (const Value& c : (*list->listData())[0]["stationring"]) marks.push_back(c["isChecked"].get<bool>());
    // The last case clears every mark, and the plan's isChecked flags follow the picker.
    EXPECT_EQ(marks, (std::vector<bool>{false, false, false}));
}

// ---- banner ----------------------------------------------------------------------------------------

struct BannerCase {
    // The title of the close-ad alert button this case taps.
    const char* button;
    // Whether that answer also presents the settings screen.
    bool opensSettings;
};

TEST_F(PlanDetailTest, AnArrivingAdShowsTheBannerAboveThePagesAndClosingItKeepsItClosed) {
    launchCity(false);
    // Fill is on, with this text, for this test only; TearDown turns it off.
    BannerAdClient::setTestFill(true, "广告：演示");
    const BannerCase cases[] = {{"稍后再说", false}, {"马上使用", true}};
    bool shot = false;
    for (const BannerCase& c : cases) {
        SCOPED_TRACE(c.button);
        // The closed flag is reset for each case so the first detail shows a banner again.
        app->setIsAdClosed(false);
        auto list = openList(question("人民广场", "外滩"));
        auto detail = tapPlan(*list, 0);
        ASSERT_TRUE(detail);
        ASSERT_TRUE(detail->banner());
        AdBannerView& banner = *detail->banner();
        EXPECT_FALSE(banner.isHidden());
        EXPECT_EQ(banner.adUnitID(), TransferDetailViewController::kAdUnitId);
        EXPECT_DOUBLE_EQ(banner.frame().maxY(), detail->view()->bounds().height()) << "at the bottom";
        Button& close = *detail->btnCloseAd();
        EXPECT_FALSE(close.isHidden());
        // The close button sits at x 299, 29 points above the banner's top edge.
        EXPECT_DOUBLE_EQ(close.frame().minX(), 299);
        EXPECT_DOUBLE_EQ(close.frame().minY(), banner.frame().minY() - 29);
        auto table = detail->pageTable(0);
        EXPECT_DOUBLE_EQ(table->convertRectTo(table->bounds(), detail->view().get()).maxY(), banner.frame().minY())
            << "the page ends at the banner";
        if (!shot) {
            keepShot("plan_detail_banner");
            shot = true;
        }

        tapView(&close);
        auto alert = lastAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->tag(), TransferDetailViewController::kCloseAdAlertTag);
        EXPECT_EQ(alert->message(), TransferDetailViewController::kCloseAdMessage);
        // Either answer closes the ad for the app; only the second also presents the settings.
        run(std::string("tap-text ") + c.button);
        advance(0.5);
        EXPECT_TRUE(app->isAdClosed());
        EXPECT_TRUE(banner.isHidden());
        EXPECT_TRUE(close.isHidden());
        const double pager = detail->cycleScrollView()->frame().height();
        EXPECT_DOUBLE_EQ(table->frame().height(), pager) << "the page fills the pager again, never more";
        // The add-alarm row at the foot stays within the screen.
        table->scrollToRow(IndexPath{0, table->numberOfRows(0) - 1}, TableViewScrollPosition::Bottom, false);
        window().layoutTree();
        const Rect last = table->rectForRow(IndexPath{0, table->numberOfRows(0) - 1});
        EXPECT_LE(table->convertRectTo(last, nullptr).maxY(), window().bounds().height());
        // Settings are looked for as a navigation controller presented on the window's root
        // controller.
        ViewController* root = Application::shared().window()->rootViewController().get();
        auto* settings = root && root->presentedViewController()
                             ? dynamic_cast<CustomNavigationController*>(root->presentedViewController().get())
                             : nullptr;
        EXPECT_EQ(settings != nullptr, c.opensSettings);
        if (settings) {
            EXPECT_TRUE(dynamic_cast<SettingViewController*>(settings->topViewController()));
            EXPECT_EQ(settings->navigationBarBackgroundImage(), kNavigationBarMenu);
            run("expect-text 完成");
            // The done button dismisses the settings before the detail is popped.
            run("tap-text 完成");
            advance(0.5);
        }

        // Another plan detail of this run has no banner.
        nav->popViewController(false);
        settle();
        auto second = tapPlan(*list, 0);
        ASSERT_TRUE(second);
        // isAdClosed stays set, so the new detail makes no banner at all.
        EXPECT_FALSE(second->banner());
        nav->popToRootViewController(false);
        settle();
    }
}

TEST_F(PlanDetailTest, AdsSwitchedOffMakeNoBanner) {
    launchCity(false);
    // With kAdSwitch stored as on, no banner or close button is made even though fill is
    // available, and the page table is as high as the pager.
    Registry::setString(DefaultsKey::kAdSwitch, "on");
    BannerAdClient::setTestFill(true, "广告");
    auto list = openList(question("人民广场", "外滩"));
    auto detail = tapPlan(*list, 0);
    ASSERT_TRUE(detail);
    EXPECT_FALSE(detail->banner());
    EXPECT_FALSE(detail->btnCloseAd());
    EXPECT_DOUBLE_EQ(detail->pageTable(0)->frame().height(), detail->cycleScrollView()->frame().height());
}

// ---- the demo city -------------------------------------------------------------------------------

class DemoPlanDetailTest : public PlanDetailTest {};

TEST_F(DemoPlanDetailTest, ADemoCityPlanPageWithItsLinksAndIcons) {
    launchDemoCity(false);
    auto list = openList(question("红旗里", "西山湾南"));
    ASSERT_FALSE(list->listData()->empty());
    auto detail = tapPlan(*list, 0);
    ASSERT_TRUE(detail);
    const Value& plan = (*list->listData())[0];
    const std::string markup = dumpJson(plan["content"]);
    // The plan's content markup must hold both line and station link paths.
    EXPECT_NE(markup.find("/Line/"), std::string::npos);
    EXPECT_NE(markup.find("/Station/"), std::string::npos);
    const std::vector<std::string> rows = rowTexts(*detail->pageTable(0));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), "红旗里");
    run("expect-text 红旗里");
    // The page indicator floats above the first row, over none of it.
    window().layoutTree();
    const auto& dots = detail->cycleScrollView()->listPageControl();
    ASSERT_FALSE(dots->isHidden()) << "the demo question has several plans";
    TableView& page = *detail->pageTable(0);
    const Rect firstRow = page.convertRectTo(page.rectForRow(IndexPath{0, 0}), nullptr);
    // The page dots must not overlap the first row in window coordinates.
    EXPECT_FALSE(dots->convertRectTo(dots->bounds(), nullptr).intersects(firstRow));
    keepShot("plan_detail_demo");
}

TEST_F(DemoPlanDetailTest, ATappedPlanRowOpensItsPageAndASwipeShowsTheNextPlansOwnSteps) {
    launchDemoCity(false);
    auto list = openList(question("红旗里", "西山湾南"));
    ASSERT_GE(list->listData()->size(), 3u);
    auto detail = tapPlan(*list, 0);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->title(), TransferDetailViewController::kOfflineTitle);
    EXPECT_EQ(detail->listData(), list->listData()) << "the list's own plans";
    EXPECT_EQ(detail->currentPage(), 0);
    auto table = detail->pageTable(0);
    ASSERT_TRUE(table);
    const std::vector<std::string> rows = rowTexts(*table);
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows.front(), "红旗里");
    EXPECT_EQ(rows.back(), "西山湾南");

    // Icons: start, end, and the bar; the middle rows a bus or a walking icon.
    const Value& plan = (*list->listData())[0];
    const auto all = cells(*table);
    // There is one cell more than text rows: the add-alarm row at the end.
    ASSERT_EQ(all.size(), rows.size() + 1);
    // Gives the image name of the tagged image view in cell r.
    auto icon = [&all](std::size_t r, int tag) { return all[r]->viewWithTagAs<ImageView>(tag)->image().name; };
    EXPECT_EQ(icon(0, TransferDetailViewController::kIconTag), "ic_start.png");
    EXPECT_EQ(icon(rows.size() - 1, TransferDetailViewController::kIconTag), "ic_end.png");
    const Rect bar = all.front()->viewWithTag(TransferDetailViewController::kBarTag)->frame();
    EXPECT_DOUBLE_EQ(bar.minY(), table->rectForRow(IndexPath{0, 0}).height() / 2) << "from the middle of the start row";
    for (std::size_t r = 1; r + 1 < rows.size(); ++r) {
        // The plan's walk flags choose, for each middle row, the walking or the bus icon. None of
        // those rows shows the start or end icon.
        const bool walk = plan["walk"][r].get<bool>();
        EXPECT_EQ(icon(r, TransferDetailViewController::kStepIconTag), walk ? "ic_people.png" : "ic_bus.png");
        EXPECT_EQ(icon(r, TransferDetailViewController::kIconTag), "");
    }
    EXPECT_FALSE(all.back()->viewWithTag(TransferDetailViewController::kAddAlarmTag)->isHidden());

    // A swipe to the left turns the page; every page table shows the plan of
    // its own page, also the one that came into view.
    window().drag(Point{280, 300}, Point{60, 300}, 8);
    settle();
    EXPECT_EQ(detail->currentPage(), 1);
    window().drag(Point{280, 300}, Point{60, 300}, 8);
    settle();
    EXPECT_EQ(detail->currentPage(), 2);
    int shown = 0;
    // Only page tables attached to the view hierarchy are checked. A page's tag is its plan index
    // plus one, so tag 3 shows plan 2.
    for (const ViewPtr& v : detail->cycleScrollView()->list()) {
        auto* page = dynamic_cast<TableView*>(v.get());
        if (!page || !page->superview()) continue;
        const Value& own = (*list->listData())[std::size_t(page->tag() - 1)];
        ASSERT_TRUE(PlanPageBuilder::isBuilt(own)) << "page " << page->tag() - 1;
        EXPECT_EQ(rowTexts(*page), planTexts(own)) << "page " << page->tag() - 1;
        ++shown;
    }
    // Exactly three page tables are attached after two swipes.
    EXPECT_EQ(shown, 3);
    EXPECT_NE(rowTexts(*detail->pageTable(2)), rows) << "another plan than the first";
}

}  // namespace transfer_detail_view_controller_test
}  // namespace kest::testing
