// The line tab on the home page: the categories as an accordion offline and
// from the online catalogue, the line search, the history and the lines it
// opens.

#include "query/query_line_view_controller.h"

#include <cmath>

#include "platform/ui/renderer.h"
#include "tests/query/station_tab_fixture.h"

namespace line_tab_test {

using namespace kest;
using namespace kest::testing;

// The tab city with a third category, 夜班线路 (id 3), that has no line.
class LineTabTest : public StationTabTest {
protected:
    void buildCity(CityDbBuilder& b) override {
        buildTabCity(b);
        b.category(3, "夜班线路");
    }

    void launchLineTab(bool online) {
        launchCity(online);
        line = home->lineViewController();
        ASSERT_TRUE(line);
        chooseLineTab();
    }
    void chooseLineTab() {
        home->tabButtonPressed(CenterViewController::kLineTabTag);
        settle();
    }

    TableView& list() { return *line->listTableView(); }

    // The label text of every section header.
    std::vector<std::string> headers() {
        std::vector<std::string> out;
        window().layoutTree();
        for (int s = 0; s < list().numberOfSections(); ++s) {
            View* header = list().headerView(s);
            std::string text;
            if (header)
                for (const ViewPtr& v : header->subviews())
                    if (auto* label = dynamic_cast<Label*>(v.get())) text = label->text();
            out.push_back(text);
        }
        return out;
    }

    // The rows of a section.
    std::vector<std::string> rowsOf(int section) {
        std::vector<std::string> out;
        window().layoutTree();
        for (int r = 0; r < list().numberOfRows(section); ++r) {
            auto cell = list().cellForRow(IndexPath{section, r});
            out.push_back(cell ? cell->textLabel()->text() : "(off screen)");
        }
        return out;
    }

    void tapHeader(int section) {
        window().layoutTree();
        View* header = list().headerView(section);
        ASSERT_TRUE(header) << section;
        View* button = header->viewWithTag(QueryLineViewController::kHeaderButtonTag + section);
        ASSERT_TRUE(button) << "header " << section << " cannot be tapped";
        tapView(button);
        settle();
    }

    void tapLineRow(int section, int row) {
        window().layoutTree();
        auto cell = list().cellForRow(IndexPath{section, row});
        ASSERT_TRUE(cell);
        tapView(cell.get());
        settle();
    }

    bool arrowSelected(int section) {
        View* header = list().headerView(section);
        auto* arrow = header ? header->viewWithTagAs<Button>(QueryLineViewController::kArrowTag + section) : nullptr;
        return arrow && !arrow->isHidden() && arrow->isSelected();
    }

    std::shared_ptr<QueryLineViewController> line;
};

TEST_F(LineTabTest, OfflineCategoriesOpenAndCloseAsAnAccordion) {
    launchLineTab(false);
    EXPECT_EQ(headers(), (std::vector<std::string>{"公交线路", "地铁线路", "夜班线路"}));
    EXPECT_EQ(line->openedSection(), -1);

    struct Step {
        int pressed;
        int opened;  // the open section afterwards
        std::vector<std::vector<std::string>> rows;
    };
    const Step steps[] = {
        {0, 0, {{"1路", "2路"}, {}, {}}},  // A opens, its lines in ascending id
        {1, 1, {{}, {"地铁2号线"}, {}}},   // B closes A and opens
        {1, -1, {{}, {}, {}}},             // B again: nothing open
        {2, 2, {{}, {}, {}}},              // a category without lines opens empty
    };
    for (const Step& step : steps) {
        SCOPED_TRACE("press " + std::to_string(step.pressed));
        tapHeader(step.pressed);
        EXPECT_EQ(line->openedSection(), step.opened);
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(rowsOf(s), step.rows[std::size_t(s)]) << "section " << s;
            EXPECT_EQ(arrowSelected(s), s == step.opened) << "arrow " << s;
        }
        if (step.pressed == 0) keepShot("line_tab_open_category");
    }
}

// The categories at 2 and at the scales a smaller or resized window takes,
// the first one open: every band meets what lies above it with its own
// colour on its first row, no blended row between (the band's bottom line
// wrapped round to its top was one), and every line's dashes are as thick as
// a point rounded to whole pixels, whole above the next band.
TEST_F(LineTabTest, TheBandsMeetThePageAndTheDashedLinesAreAlikeAtEveryScale) {
    launchLineTab(false);
    tapHeader(0);
    window().layoutTree();
    const unsigned band = 0xffe4e8eb, dash = 0xffc9cfd4;
    for (const double scale : {2.0, 1.1, 1.33, 1.76, 3.3}) {
        SCOPED_TRACE(scale);
        const auto shot = keepShotAt(scale, "line_tab_bands");
        const Renderer& r = *shot;
        auto edge = [scale](double points) { return int(std::floor(points * scale + 0.5 + 1e-7)); };
        for (int s = 0; s < list().numberOfSections(); ++s) {
            SCOPED_TRACE("band " + std::to_string(s));
            View* header = list().headerView(s);
            ASSERT_TRUE(header);
            const Rect frame = header->convertRectTo(header->bounds(), nullptr);
            const int top = edge(frame.minY());
            for (const double x : {3.0, 300.0}) {
                const int px = int(std::lround(x * scale));
                EXPECT_EQ(r.pixel(px, top), band) << "x " << x;
                // Above: what lies there, or the last band's line or a dash
                // ending on the band, in their own colour, never a blend.
                const unsigned above = r.pixel(px, top - 1);
                EXPECT_TRUE(above == r.pixel(px, top - 3) || above == dash)
                    << "x " << x << ": a row of " << std::hex << above << " between the band and above";
            }
        }
        const int t = std::max(1, int(std::floor(scale + 0.5)));
        int lines = 0;
        for (int row = 0; row < list().numberOfRows(0); ++row) {
            auto cell = list().cellForRow(IndexPath{0, row});
            ASSERT_TRUE(cell);
            const Rect frame = cell->convertRectTo(cell->bounds(), nullptr);
            const int x = edge(frame.minX() + 10) + 1;  // in the first dash
            int thick = 0;
            for (int y = edge(frame.minY()); y < edge(frame.maxY()); ++y) thick += r.pixel(x, y) == dash;
            EXPECT_EQ(thick, t) << "row " << row;
            ++lines;
        }
        EXPECT_EQ(lines, 2);
    }
}

TEST_F(LineTabTest, ATypedTextMatchesLinesAndOneWithoutMatchIsShownAtTheNextReload) {
    launchLineTab(false);
    tapView(line->textField().get());
    EXPECT_EQ(headers(), (std::vector<std::string>{"历史记录"}));
    EXPECT_EQ(rowsOf(0), (std::vector<std::string>{"没有历史记录"}));
    run("type 1");
    EXPECT_EQ(headers(), (std::vector<std::string>{"搜索结果"}));
    EXPECT_EQ(rowsOf(0), (std::vector<std::string>{"1路"}));
    run("type 2");
    EXPECT_EQ(line->currentSearchText(), "1");
    EXPECT_EQ(rowsOf(0), (std::vector<std::string>{"1路"})) << "not redrawn yet";
    list().reloadData();
    EXPECT_EQ(headers(), (std::vector<std::string>{"搜索结果"}));
    EXPECT_TRUE(rowsOf(0).empty());
    // Clearing the field shows the history again; its placeholder row opens nothing.
    tapView(line->textField()->clearButton());
    EXPECT_EQ(headers(), (std::vector<std::string>{"历史记录"}));
    tapLineRow(0, 0);
    EXPECT_FALSE(pushedDetail());
}

TEST_F(LineTabTest, TheSearchButtonAndARowOpenTheLine) {
    launchLineTab(false);
    line->rightButtonPressed();
    EXPECT_EQ(tipText(), "请输入线路");
    EXPECT_FALSE(pushedDetail());

    tapView(line->textField().get());
    run("type 地铁");
    tapLineRow(0, 0);
    QueryDetailViewController* detail = pushedDetail();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->queryString(), "地铁2号线");
    EXPECT_FALSE(detail->isStation());
    EXPECT_EQ(detail->queryCode(), "");
    EXPECT_EQ(line->textField()->text(), "地铁2号线");
    EXPECT_FALSE(line->isTextFieldEditing());
    nav->popViewController(false);
    settle();

    // Not editing, the button opens the typed name.
    tapView(line->rightButton().get());
    settle();
    ASSERT_TRUE(pushedDetail());
    EXPECT_EQ(pushedDetail()->queryString(), "地铁2号线");
    nav->popViewController(false);
    settle();

    // A line history row opens its line without a code.
    History h = History::initHistoryWithType(History::kTypeLine);
    h.lineName = "2路";
    h.lineId = 2;
    h.onLine = 1;
    History::addNewHistoryWithHistory(h);
    line->textField()->setText("");
    line->textFieldDidChange(*line->textField());
    tapView(line->textField().get());
    EXPECT_EQ(headers(), (std::vector<std::string>{"历史记录"}));
    EXPECT_EQ(rowsOf(0), (std::vector<std::string>{"2路"}));
    tapLineRow(0, 0);
    ASSERT_TRUE(pushedDetail());
    EXPECT_EQ(pushedDetail()->queryString(), "2路");
    EXPECT_EQ(pushedDetail()->queryCode(), "");
}

TEST_F(LineTabTest, ATypedNameThatIsNoLineOpensNothing) {
    launchLineTab(false);
    for (const char* name : {"zzz999", "1"}) {
        SCOPED_TRACE(name);
        line->textField()->setText(name);
        line->rightButtonPressed();
        settle();
        EXPECT_FALSE(pushedDetail());
        EXPECT_EQ(tipText(), QueryLineViewController::kNoLine);
    }
    tapView(line->textField().get());
    run("type 9");
    run("key return");
    settle();
    EXPECT_FALSE(pushedDetail()) << "the return key opens nothing either";
    keepShot("line_tab_no_such_line");

    line->textField()->setText("1路");
    line->rightButtonPressed();
    settle();
    ASSERT_TRUE(pushedDetail());
    EXPECT_EQ(pushedDetail()->queryString(), "1路");
}

// ---- online catalogue ---------------------------------------------------------------------------

class OnlineLineTabTest : public LineTabTest {
protected:
    // The catalogue request made as the application switches online waits.
    void prepareBus(FakeBusService& service) override { service.setMode(FakeBusService::Mode::Hang); }
    std::size_t catalogueRequests() const { return requestsOf("all_lines2").size(); }
};

TEST_F(OnlineLineTabTest, TheCatalogueShowsAfterItsReplyWithoutASecondRequest) {
    launchLineTab(true);
    ASSERT_TRUE(bus->waitForHeld(1));
    EXPECT_EQ(headers(), (std::vector<std::string>{"线路分类加载中..."}));
    EXPECT_FALSE(list().headerView(0)->viewWithTag(QueryLineViewController::kHeaderButtonTag))
        << "the loading header cannot be opened";
    // Chosen again while the request is out: no second request (the
    // choice's load has ended once the tab is settled).
    chooseLineTab();
    EXPECT_EQ(line->catalogueRequests(), 1);

    bus->setMode(FakeBusService::Mode::Normal);
    bus->releaseAll();
    settle();
    EXPECT_EQ(app->onlineLineKinds(), (Value::array({"公交线路", "地铁线路"})));
    EXPECT_EQ(headers(), (std::vector<std::string>{"线路分类加载中..."})) << "shown at the next reload";
    chooseLineTab();
    EXPECT_EQ(headers(), (std::vector<std::string>{"公交线路", "地铁线路"}));
    EXPECT_EQ(catalogueRequests(), 1u);
    EXPECT_TRUE(line->dataList().is_null());

    // A search, then a category's line: the catalogue entry's code goes to the detail.
    tapView(line->textField().get());
    run("type 路");
    tapView(line->rightButton().get());  // leaves editing
    settle();
    EXPECT_FALSE(line->isTextFieldEditing());
    EXPECT_EQ(headers(), (std::vector<std::string>{"公交线路", "地铁线路"}));
    tapHeader(0);
    EXPECT_EQ(line->openedSection(), 0);
    EXPECT_EQ(rowsOf(0), (std::vector<std::string>{"1路", "2路"}));
    keepShot("line_tab_online_category");
    tapLineRow(0, 1);
    QueryDetailViewController* detail = pushedDetail();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->queryString(), "2路");
    EXPECT_EQ(detail->queryCode(), FakeBusService::codeOf("2路"));
}

TEST_F(OnlineLineTabTest, ARequestOutWhenTheTabIsResetDoesNotDoubleTheKinds) {
    launchLineTab(true);
    ASSERT_TRUE(bus->waitForHeld(1));
    // A city or mode switch resets the tab while the first request is out:
    // the reset asks again, and the first reply is dropped.
    line->resetAllData();
    ASSERT_TRUE(bus->waitForHeld(2));
    bus->setMode(FakeBusService::Mode::Normal);
    bus->releaseAll();
    settle();
    EXPECT_EQ(catalogueRequests(), 2u);
    EXPECT_EQ(app->onlineLineKinds(), (Value::array({"公交线路", "地铁线路"})));
    chooseLineTab();
    EXPECT_EQ(headers(), (std::vector<std::string>{"公交线路", "地铁线路"}));
}

}  // namespace line_tab_test
