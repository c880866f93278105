// The place search picker, presented from a place-picking screen on the
// home page of a written city, online against the fake bus service.

#include "tests/support/transfer_tab_fixture.h"
#include "tests/support/wait_until.h"
#include "tests/support/network_status.h"

#include "location/data_picker_view_controller.h"
#include "location/pick_coord_view_controller.h"
#include "platform/foundation/dispatch.h"
#include "platform/ui/application.h"
#include "platform/ui/table_view_cell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kest::testing {
namespace data_picker_test {

// Picker fixture over the launched city. open() must run before any other helper, since they all
// use picker, pick or place.
class DataPickerTest : public TransferTabTest {
protected:
    // Builds the stack from the bottom up. The first stored GoHome record goes to a place-picking
    // screen pushed on nav, and the picker is presented from that screen in the go-home state with
    // online data.
    void open() {
        launchCity(true);
        forceConnectionStatus(2);
        // The launch's own requests (the line catalogue) end first: their end
        // switches the activity indicator off, which the cases look at.
        ASSERT_TRUE(waitUntil([] { return UserControl::sharedInstance().networkActivityCount() == 0; }));
        loop.runPending();
        // The fake service gives coordinates as integers scaled by 100000, so 3123300 becomes
        // about 31.233 in PicksAreStoredAndClose.
        bus->addPlace(FakeBusService::Place{77, "人民公园", "南京西路231号", 12147000, 3123300});
        GoHome::getAll();
        // place is a copy of the first stored record, shared with pick so that the picker's choice
        // can be seen on it.
        place = std::make_shared<GoHome>(GoHome::getAll()[0]);
        pick = std::make_shared<PickCoordViewController>();
        pick->setGoHome(place);
        nav->pushViewController(pick, false);
        advance(0.5);
        picker = std::make_shared<DataPickerViewController>();
        picker->setState(DataPickerViewController::kStateGoHome);
        picker->setOnlineData(true);
        picker->setPickCoordViewController(pick);
        pick->presentViewController(picker, false);
        advance(0.5);
    }

    // An edit of the search bar, as the keyboard makes it.
    void edit(const std::string& text) {
        // Sets the text and then calls the delegate method by hand, as an edit from the keyboard
        // would, so that the picker schedules its delayed search.
        picker->searchBar()->setText(text);
        picker->searchBarTextDidChange(*picker->searchBar(), text);
    }

    // Waits out the delayed check and the replies.
    void settle(double seconds = 1.1) {
        // The default 1.1 seconds outlasts the delayed check after an edit. The waits that follow
        // let every reply land before pending work runs and layout is redone.
        advance(seconds);
        ASSERT_TRUE(waitSettled());  // a station's point comes from a worker
        EXPECT_TRUE(waitUntil([] { return UserControl::sharedInstance().networkActivityCount() == 0; }));
        loop.runPending();
        advance(0.1);
        window().layoutTree();
    }

    // Reads each result row as its title, adding " | " and the detail only when there is a detail,
    // e.g. "人民公园 | 南京西路231号".
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        TableView& t = *picker->resultTableView();
        for (int r = 0; r < t.numberOfRows(0); ++r) {
            auto cell = t.cellForRow(IndexPath{0, r});
            std::string text = cell->textLabel()->text();
            if (!cell->detailTextLabel()->text().empty()) text += " | " + cell->detailTextLabel()->text();
            out.push_back(text);
        }
        return out;
    }

    // The keyword searches sent so far ("find_zhans:q" / "find_pois:q").
    std::vector<std::string> searches() {
        // Keeps only the keyword searches among all requests the fake service got, in the order
        // they were sent.
        std::vector<std::string> out;
        for (const auto& r : bus->busRequests()) {
            const std::string k = r.param("k").value_or("");
            if (k == "find_zhans" || k == "find_pois") out.push_back(k + ":" + r.param("q").value_or(""));
        }
        return out;
    }

    std::shared_ptr<GoHome> place;
    std::shared_ptr<PickCoordViewController> pick;
    std::shared_ptr<DataPickerViewController> picker;
};

TEST_F(DataPickerTest, EditsSearchStationsThenPlaces) {
    struct Case {
        const char* name;
        std::vector<std::string> edits;  // each within a second of the one before
        bool searchButton;               // the keyboard's search button instead of waiting
        std::vector<std::string> searches;
        std::vector<std::string> rows;
        const char* header;
    };
    const std::vector<Case> cases = {
        {"one character searches nothing", {"外"}, false, {}, {}, "最近搜索"},
        {"the search button searches one character at once", {"外"}, true, {"find_zhans:外"}, {"外滩"}, ""},
        {"a station reply asks no places", {"中路"}, false, {"find_zhans:中路"}, {"西藏中路"}, ""},
        {"no station: the places",
         {"公园"},
         false,
         {"find_zhans:公园", "find_pois:公园"},
         {"人民公园 | 南京西路231号"},
         ""},
        {"nothing at all", {"火星"}, false, {"find_zhans:火星", "find_pois:火星"}, {"搜索不到相关结果"}, ""},
        {"two quick edits search both",
         {"世纪", "世纪大"},
         false,
         {"find_zhans:世纪", "find_zhans:世纪大"},
         {"世纪大道"},
         ""},
        {"emptying the bar", {"中路", ""}, false, {}, {}, "最近搜索"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one test body, so TearDown then SetUp gives each case a fresh fixture
        // and store.
        TearDown();
        SetUp();
        open();
        // Switched off before the edits, so that the one-character case can show the picker
        // switching it on without sending anything.
        Application::shared().setNetworkActivityIndicatorVisible(false);
        for (const std::string& e : c.edits) edit(e);
        if (c.searchButton) picker->searchBarSearchButtonClicked(*picker->searchBar());
        settle();
        std::vector<std::string> sent = searches(), expected = c.searches;
        std::sort(sent.begin(), sent.end());  // replies to quick edits may cross
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sent, expected);
        EXPECT_EQ(rows(), c.rows);
        // A missing header reads as "". Cases with results expect no header, while the empty ones
        // expect the "最近搜索" header.
        EXPECT_EQ(picker->resultTableView()->dataSource()->titleForHeader(*picker->resultTableView(), 0).value_or(""),
                  c.header);
        if (std::string(c.name) == "one character searches nothing") {
            EXPECT_TRUE(Application::shared().isNetworkActivityIndicatorVisible()) << "switched on, nothing sent";
        }
    }
}

TEST_F(DataPickerTest, ASearchStillWaitingIsNotSentAgain) {
    open();
    // Hang mode holds the request, so the first search of "中路" is still waiting when the bar is
    // edited away and back.
    bus->setMode(FakeBusService::Mode::Hang);
    edit("中路");
    advance(1.1);
    ASSERT_TRUE(bus->waitForHeld(1));
    edit("中");
    edit("中路");
    advance(1.1);
    // While the first search waits, the repeated keyword is only noted, not sent again.
    EXPECT_EQ(picker->keywordHadQuery().value_or(""), "中路");
    bus->setMode(FakeBusService::Mode::Normal);
    bus->releaseAll();
    settle();
    EXPECT_EQ(searches(), std::vector<std::string>{"find_zhans:中路"});
    EXPECT_EQ(rows(), std::vector<std::string>{"西藏中路"});
    // The note is cleared once the held reply has arrived.
    EXPECT_FALSE(picker->keywordHadQuery());
}

TEST_F(DataPickerTest, PicksAreStoredAndClose) {
    struct Case {
        const char* name;
        const char* keyword;
        const char* address;  // nullptr: nothing stored
        double lat, lng;
    };
    const Case cases[] = {
        {"no result: a tap does nothing", "火星", nullptr, 0, 0},
        {"a place takes bwd and bjd", "公园", "人民公园", double(3123300 / 100000.0f), double(12147000 / 100000.0f)},
        {"a station takes the station query's yzhan and xzhan", "中路", "西藏中路", double(3123300 / 100000.0f),
         double(12147600 / 100000.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        open();
        edit(c.keyword);
        settle();
        keepShot(std::string("data_picker_") + c.keyword);
        ASSERT_TRUE(picker->presentingViewController());
        // The first row is tapped in every case; when there is no result, it is the "搜索不到相关结果"
        // row.
        tapView(picker->resultTableView()->cellForRow(IndexPath{0, 0}).get());
        settle(0.6);
        const std::vector<GoHome> stored = GoHome::getAll();
        if (!c.address) {
            EXPECT_EQ(stored[0].address, "");
            EXPECT_EQ(nav->topViewController(), pick.get());
            EXPECT_TRUE(picker->presentingViewController()) << "the picker stays";
            continue;
        }
        EXPECT_EQ(place->address, c.address);
        EXPECT_EQ(stored[0].address, c.address);
        EXPECT_NEAR(stored[0].coord.latitude, c.lat, 1e-5);
        EXPECT_NEAR(stored[0].coord.longitude, c.lng, 1e-5);
        EXPECT_NE(nav->topViewController(), pick.get()) << "the place-picking screen is popped";
    }
}

TEST_F(DataPickerTest, TheTopBarClosesWithoutStoringAndAFailedStationQueryStoresNothing) {
    open();
    edit("中路");
    settle();
    // Fail mode makes the station query behind the tap fail, so nothing is stored and the
    // place-picking screen stays on top.
    bus->setMode(FakeBusService::Mode::Fail);
    tapView(picker->resultTableView()->cellForRow(IndexPath{0, 0}).get());
    settle(0.6);
    EXPECT_EQ(place->address, "");
    EXPECT_EQ(GoHome::getAll()[0].address, "");
    EXPECT_EQ(nav->topViewController(), pick.get());

    bus->setMode(FakeBusService::Mode::Normal);
    // A new picker with no state set, to show that its cancel button closes it without touching
    // the stored record.
    picker = std::make_shared<DataPickerViewController>();
    picker->setPickCoordViewController(pick);
    pick->presentViewController(picker, false);
    advance(0.5);
    picker->btnCancel_onTouchUpInside();
    advance(0.6);
    EXPECT_FALSE(picker->presentingViewController());
    EXPECT_EQ(GoHome::getAll()[0].address, "");
}

}  // namespace data_picker_test
}  // namespace kest::testing
