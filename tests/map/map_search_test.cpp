// The search object with a provider that answers from a worker thread, as
// one that asks a web service does: the answer reaches the delegate on the
// main thread, cut to the asked page, and only while the search exists.

#include "platform/map/map_search.h"

#include "platform/foundation/dispatch.h"
#include "tests/support/manual_main_loop.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kest {
namespace map_search_test {

// Every answer comes from a thread of its own.
class WorkerProvider : public MapSearchProvider {
public:
    // Every places query answers with these places, whatever city, keyword, coordinate or radius
    // is asked.
    explicit WorkerProvider(std::vector<PoiInfo> places) : places_(std::move(places)) {}
    void reverseGeocode(Coordinate, AddressDone done) override {
        // The callback is captured by value so it outlives this call, and the answer comes later
        // on the detached worker's thread, never on the caller's.
        BackgroundWork::detach("geocode under test", [done] {
            AddressComponent address;
            address.city = "上海市";
            address.streetName = "人民广场";
            done(address, MapSearchError::kNone);
        });
    }
    void placesInCity(const std::string&, const std::string&, PlacesDone done) override {
        // The init-capture gives the worker its own copy of the places, so it never reads the
        // provider's member after the call returns.
        BackgroundWork::detach("places under test", [done, places = places_] { done(places); });
    }
    void placesNear(const std::string&, Coordinate, int, PlacesDone done) override {
        BackgroundWork::detach("places under test", [done, places = places_] { done(places); });
    }

private:
    std::vector<PoiInfo> places_;
};

class Recorder : public MapSearchDelegate {
public:
    void onGetAddrResult(MapSearch&, const AddressComponent& address, int error) override {
        // Fails the test if an answer is delivered on a worker thread; mainThread was taken when
        // the Recorder was built on the test's thread.
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        // Any non-zero error is recorded as "error", so a failed answer still shows up in the
        // list.
        streets.push_back(error == 0 ? address.streetName : "error");
    }
    void onGetPoiResult(MapSearch&, const std::vector<PoiPage>& pages, PoiSearchType, int error) override {
        EXPECT_EQ(std::this_thread::get_id(), mainThread);
        std::string names;
        for (const PoiPage& page : pages)
            for (const PoiInfo& place : page) names += place.name + " ";
        pageNames.push_back(error == 0 ? names : "error");
    }
    // Set at construction, which in these tests happens on the thread that runs the main loop.
    std::thread::id mainThread = std::this_thread::get_id();
    std::vector<std::string> streets;
    std::vector<std::string> pageNames;
};

class MapSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<PoiInfo> places;
        for (const char* name : {"甲", "乙", "丙"}) places.push_back(PoiInfo{name, Coordinate{31.2, 121.4}});
        // Every MapSearch in these tests goes through this one shared provider with its three
        // places.
        MapSearch::setProvider(std::make_shared<WorkerProvider>(places));
        // With two places a page, page 0 holds 甲 and 乙, page 1 holds 丙, and page 2 lies past the
        // end.
        MapSearch::setPageCapacity(2);
    }
    void TearDown() override {
        // Waits for workers still running before the provider is dropped, so no answer lands in a
        // later test.
        ASSERT_TRUE(waitSettled());
        MapSearch::setProvider(nullptr);
        // Puts the shared page size back so other suites see the default.
        MapSearch::setPageCapacity(MapSearch::kDefaultPageCapacity);
    }
    ManualMainLoop loop;
};

TEST_F(MapSearchTest, AnswersFromAWorkerReachTheDelegateOnTheMainThreadPageByPage) {
    Recorder recorder;
    MapSearch search;
    search.setDelegate(&recorder);
    ASSERT_TRUE(search.reverseGeocode(Coordinate{31.2, 121.4}));
    ASSERT_TRUE(search.poiSearchInCity("上海", "站", 0));
    ASSERT_TRUE(search.poiSearchNearBy("站", Coordinate{31.2, 121.4}, 500, 1));
    ASSERT_TRUE(search.poiSearchNearBy("站", Coordinate{31.2, 121.4}, 500, 2));
    // All four requests count as pending until their answers are delivered, so none has arrived
    // yet.
    EXPECT_EQ(search.pendingRequests(), 4);
    // After this, all four answers have been delivered, as the recorder's contents and the zero
    // count below show.
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(recorder.streets, std::vector<std::string>{"人民广场"});
    // The workers finish in any order.
    std::sort(recorder.pageNames.begin(), recorder.pageNames.end());
    // Page 2 of three places is past the end and comes back as an error; after sorting, "error" is
    // first because its first byte is lower than the UTF-8 lead bytes of the names.
    EXPECT_EQ(recorder.pageNames, (std::vector<std::string>{"error", "丙 ", "甲 乙 "}));
    EXPECT_EQ(search.pendingRequests(), 0);
}

TEST_F(MapSearchTest, ASearchGoneBeforeItsAnswerHearsNothing) {
    Recorder recorder;
    {
        // The search is destroyed at the end of this block, while both workers may still be
        // running.
        MapSearch search;
        search.setDelegate(&recorder);
        search.reverseGeocode(Coordinate{31.2, 121.4});
        search.poiSearchInCity("上海", "站", 0);
    }
    ASSERT_TRUE(waitSettled());
    // The answers to a destroyed search are dropped instead of reaching its delegate, even though
    // the recorder still exists.
    EXPECT_TRUE(recorder.streets.empty());
    EXPECT_TRUE(recorder.pageNames.empty());
}

}  // namespace map_search_test
}  // namespace kest
