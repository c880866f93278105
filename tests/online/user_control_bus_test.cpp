/*
 * Tests how UserControl talks to a fake bus service: which fields each query posts, what data
 * reaches its success or failure callback, which replies are cached and for how long, and how
 * malformed or oversized replies are refused or cut. BusQueryTest::run issues a query with
 * callbacks that record into a shared Outcome. The parameterised suite drives one table of queries
 * through the request, answer and cache checks. Other tests switch the fake service's mode or
 * fixed reply and inspect results, cache time files and request counts. The remaining tests cover
 * route plan completion, the record checker and the online nearby-station source used by CityData.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/city_data.h"
#include "core/transfer_control.h"
#include "online/online_near_station_source.h"
#include "online/reply_cache.h"
#include "online/service_hosts.h"
#include "tests/online/online_fixture.h"

namespace kest::testing {
namespace {

// What one query's callbacks saw; the callbacks hold it by shared_ptr, so it stays alive even if a
// callback fires after run returns.
struct Outcome {
    int successes = 0;
    int failures = 0;
    // Data of the last success call, compared against the service's own answer.
    Value data;
    std::optional<std::string> message;
    // Thread of whichever callback ran last; asynchronous queries must answer on the main loop.
    bool onMainThread = false;
};

using Call = std::function<void(UserControl&, UserControl::SuccessBlock, UserControl::FailureBlock)>;

// One row of the query table: how to issue the query, whether it answers before returning, the
// cache code its reply must be stored with, and the fields it posts beyond the three every request
// carries.
struct BusCase {
    std::string name;
    Call call;
    // True when the callbacks run before the call returns, so run does not pump the loop. Only
    // these cases are tested for garbage and offline failures, because a failed asynchronous
    // request calls neither block.
    bool synchronous;
    // Cache code whose lifetime the stored reply must carry; 1 means the reply is not stored at
    // all.
    int cache;
    // Expected posted fields as name/string pairs, checked one by one. Its size plus three must
    // equal the posted field count.
    Value ownFields;
};

// Fixture over OnlineTest, which supplies user(), the fake bus service, the clock, reachability
// and loop pumping.
class BusQueryTest : public OnlineTest {
protected:
    // Issues the query with recording callbacks. For an asynchronous query it pumps the main loop
    // until a callback has fired or the in-flight count drops to zero, which is the only sign of a
    // refused request.
    std::shared_ptr<Outcome> run(const Call& call, bool synchronous) {
        auto outcome = std::make_shared<Outcome>();
        call(
            user(),
            [outcome](const Value& data) {
                ++outcome->successes;
                outcome->data = data;
                outcome->onMainThread = RunLoop::isMainThread();
            },
            [outcome](std::optional<std::string> message) {
                ++outcome->failures;
                outcome->message = std::move(message);
                outcome->onMainThread = RunLoop::isMainThread();
            });
        // An asynchronous request answers on the main loop, a refused one not
        // at all: it has ended when no request is in flight any more.
        if (!synchronous) {
            EXPECT_TRUE(pumpUntil(
                [&] { return outcome->successes + outcome->failures > 0 || user().networkActivityCount() == 0; }));
        }
        return outcome;
    }
    std::shared_ptr<Outcome> runSync(const Call& call) { return run(call, true); }

    // Posted fields as a multimap, so the size check also counts any field sent twice.
    static std::multimap<std::string, std::string> fieldsOf(const RecordedRequest& request) { return request.params; }

    // The test city, online: nearby stations come from the bus service.
    static void answerOnline(CityData& app) {
        // The city is fixed, the local database is off, and nearby-station lookups go through the
        // shared online source, so CityData's answer must come from the bus service.
        app.setECity(std::string(kCity));
        app.setLocalDB(false);
        app.setNearStationSource(&OnlineNearStationSource::shared());
    }
};

// Sent with six decimals, longitude first in the expected fields: 121.5 becomes "121.500000" and
// 31.2 becomes "31.200000".
const Coordinate kNearPoint{31.2, 121.5};

// One case per UserControl bus query. Each row gives the query, whether it is synchronous, its
// cache code and its own fields. The "StationByName" and "LineByCode" rows expect the hashed or
// coded query text, not the name that was given.
std::vector<BusCase> busCases() {
    return {
        {"LineKinds", [](UserControl& u, auto s, auto f) { u.getLineKindsWithCityPinyin(kCity, s, f); }, false, 4,
         Value::object()},
        {"LinesOfKind", [](UserControl& u, auto s, auto f) { u.getLinesWithKindName("公交线路", kCity, s, f); }, true,
         4, Value{{"q", "公交线路"}}},
        {"LineKeyword", [](UserControl& u, auto s, auto f) { u.queryLinesWithKeyword("1路", kCity, s, f); }, false, 3,
         Value{{"q", "1路"}}},
        {"StationKeyword", [](UserControl& u, auto s, auto f) { u.queryStationsWithKeyword("人民", kCity, s, f); },
         false, 3, Value{{"q", "人民"}, {"num", "20"}}},
        {"PlaceKeyword", [](UserControl& u, auto s, auto f) { u.queryPositonsWithKeyword("外滩", kCity, s, f); }, false,
         1, Value{{"q", "外滩"}, {"num", "20"}}},
        // printf '人民广场' | iconv -f UTF-8 -t GB18030 | md5sum -> 330124cb e6d8b635 ...
        {"StationByName", [](UserControl& u, auto s, auto f) { u.getStationInfo(":人民广场", kCity, s, f); }, true, 4,
         Value{{"q", "e6d8b635"}}},
        {"LineByCode",
         [](UserControl& u, auto s, auto f) { u.getLineInfo(FakeBusService::codeOf("1路"), kCity, s, f); }, true, 4,
         Value{{"q", FakeBusService::codeOf("1路")}}},
        {"NearStations",
         [](UserControl& u, auto s, auto f) { u.getNearStationsWithCoordinate(kNearPoint, 500, kCity, s, f); }, true, 1,
         Value{{"lng", "121.500000"}, {"lat", "31.200000"}, {"jl", "500"}, {"num", "20"}}},
        {"RouteByNameAndPlace",
         [](UserControl& u, auto s, auto f) {
             // The destination is passed as 5 here, so the posted fields carry q1 "5" with q1_tp
             // "1", while the named origin carries q_tp "0".
             u.queryTransferFrom("人民广场", 5, "人民广场", "世纪大道", kCity, s, f);
         },
         true, 3, Value{{"q", "人民广场"}, {"q_tp", "0"}, {"q1", "5"}, {"q1_tp", "1"}, {"num", "8"}}},
        {"RouteByCoordinates",
         [](UserControl& u, auto s, auto f) {
             // Coordinate ends post no q fields, only lng/lat pairs suffixed _q and _q1, each with
             // six decimals.
             u.queryTransferFromCoord(Coordinate{31.2304, 121.4737}, Coordinate{31.22860, 121.525}, "我的位置", "公司",
                                      kCity, s, f);
         },
         true, 1,
         Value{{"lng_q", "121.473700"},
               {"lat_q", "31.230400"},
               {"lng_q1", "121.525000"},
               {"lat_q1", "31.228600"},
               {"num", "8"}}},
    };
}

// Runs the same checks on every BusCase; the row's name becomes the test name.
class BusOperationTest : public BusQueryTest, public ::testing::WithParamInterface<BusCase> {};

// Each query must make exactly one POST, answer exactly once with the service's data, and leave a
// cache time file whose lifetime matches the row's code.
TEST_P(BusOperationTest, SendsItsFieldsAndAnswersWithTheReplyData) {
    const BusCase& c = GetParam();
    auto outcome = run(c.call, c.synchronous);
    ASSERT_EQ(outcome->successes, 1) << outcome->message.value_or("(no message)");
    EXPECT_EQ(outcome->failures, 0);
    if (!c.synchronous) {
        EXPECT_TRUE(outcome->onMainThread);
    }

    // One request proves nothing was served from a cache left by an earlier case.
    ASSERT_EQ(bus->busRequests().size(), 1u);
    RecordedRequest request = bus->busRequests()[0];
    EXPECT_EQ(request.method, "POST");
    std::multimap<std::string, std::string> fields = fieldsOf(request);
    Value own = c.ownFields;
    // The three shared fields include appkey and ecity, checked next; the k field is read below to
    // tell route replies apart.
    EXPECT_EQ(fields.size(), 3 + own.size());
    EXPECT_EQ(request.param("appkey"), "Hq4NmT2xKp7D");
    EXPECT_EQ(request.param("ecity"), kCity);
    for (const auto& [name, value] : own.items()) EXPECT_EQ(request.param(name), value.get<std::string>()) << name;

    // The data handed over is the service's answer (route plans completed).
    Value served = bus->answer(fields)["data"];
    // Route replies ("p2p") are completed before being handed on, so only the plan count is
    // compared. Every other reply must arrive exactly as served.
    if (request.param("k") == "p2p") {
        ASSERT_TRUE(served.is_array());
        ASSERT_FALSE(served.empty());
        EXPECT_EQ(outcome->data.size(), served.size());
    } else {
        EXPECT_EQ(outcome->data, served);
    }

    // Cache code: code 1 stores nothing; the others store with their lifetime.
    Value params = Value::object();
    // Rebuilds the cache key from the posted fields in the same object form ReplyCache::keyFor is
    // given, so the time file path matches the one the query wrote.
    for (const auto& [name, value] : fields) params[name] = value;
    std::string key = ReplyCache::keyFor(ServiceHosts::busApiUrl(), params);
    // The "_t" file beside the cached reply holds its cache and expiry dates; its absence means
    // nothing was stored.
    auto time = Files::read(ReplyCache::folder() / (key + "_t"));
    if (c.cache == 1) {
        EXPECT_FALSE(time);
    } else {
        ASSERT_TRUE(time);
        auto dates = ReplyCache::parseTimeFile(*time);
        ASSERT_TRUE(dates && dates->cacheDate && dates->expireDate);
        // Expiry minus cache date must equal the code's lifetime exactly, so a row with the wrong
        // code fails here.
        EXPECT_EQ(*dates->expireDate - *dates->cacheDate, *ReplyCache::lifetimeForCode(c.cache));
    }
}

// Names each instance after its BusCase, such as All/BusOperationTest.LineKinds/<index>, so a
// failure points at its query.
INSTANTIATE_TEST_SUITE_P(All, BusOperationTest, ::testing::ValuesIn(busCases()),
                         [](const auto& info) { return info.param.name; });

// For each query: a service error message reaches the failure block unchanged. For synchronous
// queries, an unreadable reply fails without a message, and an unreachable network fails without
// sending anything.
TEST_F(BusQueryTest, ErrorMessageGoesToTheFailureBlockAndNoReplyGivesNothing) {
    for (const BusCase& c : busCases()) {
        // The message carries the case name, so a message left over from another case cannot pass.
        bus->setMode(FakeBusService::Mode::ErrorMessage);
        bus->setErrorMessage("查询失败:" + c.name);
        // Keep the cache out of the way: every case asks the server.
        Files::remove(ReplyCache::folder());
        auto refused = run(c.call, c.synchronous);
        EXPECT_EQ(refused->successes, 0) << c.name;
        ASSERT_EQ(refused->failures, 1) << c.name;
        EXPECT_EQ(refused->message, "查询失败:" + c.name);

        if (!c.synchronous) continue;  // a failed async request calls nothing
        bus->setMode(FakeBusService::Mode::Garbage);
        Files::remove(ReplyCache::folder());  // the refusal above is a reply like any other
        // An unreadable reply is a failure with no message, which callers can tell apart from the
        // service's own refusal.
        auto garbage = runSync(c.call);
        ASSERT_EQ(garbage->failures, 1) << c.name;
        EXPECT_FALSE(garbage->message) << c.name;

        // With reachability at 0 the query must fail before any request is made, which the
        // unchanged request count shows. Setting 2 afterwards restores it for the next case.
        setReachable(0);
        Files::remove(ReplyCache::folder());
        std::size_t before = bus->requestCount();
        auto offline = runSync(c.call);
        ASSERT_EQ(offline->failures, 1) << c.name;
        EXPECT_FALSE(offline->message);
        EXPECT_EQ(bus->requestCount(), before);
        setReachable(2);
    }
}

// Empty std::function callbacks, on both the success and the error path, must not stop the request
// from being sent or crash when the answer arrives.
TEST_F(BusQueryTest, AbsentCallbacksAreSkipped) {
    user().getStationInfo(":外滩", kCity, {}, {});
    bus->setMode(FakeBusService::Mode::ErrorMessage);
    user().getLineInfo(":2路", kCity, {}, {});
    EXPECT_EQ(bus->busRequests().size(), 2u);
}

// The environment variable overrides the built-in app key for the next request. It is unset right
// after, so later tests post the default key again.
TEST_F(BusQueryTest, TheAppKeyIsASetting) {
    ::setenv("KEST_INFO_BusAppKey", "OtherKey0000", 1);
    auto outcome = runSync([](UserControl& u, auto s, auto f) { u.getStationInfo(":外滩", kCity, s, f); });
    ::unsetenv("KEST_INFO_BusAppKey");
    // The fake service refuses a key it does not know, so the override shows both in the posted
    // field and in the failure message.
    EXPECT_EQ(bus->lastRequest()->param("appkey"), "OtherKey0000");
    EXPECT_EQ(outcome->message, "appkey错误");
}

// The station keyword query (cache code 3) is asked once for two calls. The place query (code 1)
// is asked both times. Advancing the clock 86401 seconds, one past a day, makes the station entry
// expire, and the service is asked again.
TEST_F(BusQueryTest, KeywordSearchIsCachedForADayPlaceSearchNever) {
    for (int i = 0; i < 2; ++i)
        run([](UserControl& u, auto s, auto f) { u.queryStationsWithKeyword("外滩", kCity, s, f); }, false);
    EXPECT_EQ(bus->busRequests().size(), 1u);
    for (int i = 0; i < 2; ++i)
        run([](UserControl& u, auto s, auto f) { u.queryPositonsWithKeyword("外滩", kCity, s, f); }, false);
    EXPECT_EQ(bus->busRequests().size(), 3u);
    clock->advance(86401);
    run([](UserControl& u, auto s, auto f) { u.queryStationsWithKeyword("外滩", kCity, s, f); }, false);
    EXPECT_EQ(bus->busRequests().size(), 4u);
}

// A reply that parses but that its reader cannot use answers once and is
// never stored: once the service is healthy again it is asked again.
TEST_F(BusQueryTest, AReplyItsReaderCannotUseIsNotCached) {
    // Twenty-five stations, more than the 20 that the keyword query posts in its num field.
    Value manyStations = Value::array();
    for (int i = 0; i < 25; ++i) manyStations.push_back(Value{{"zhan", "站" + std::to_string(i)}});
    struct Case {
        std::string name;
        std::string reply;
        Call call;
        bool synchronous;
    };
    const Call station = [](UserControl& u, auto s, auto f) { u.getStationInfo(":外滩", kCity, s, f); };
    const Call stations = [](UserControl& u, auto s, auto f) { u.queryStationsWithKeyword("外滩", kCity, s, f); };
    const Call catalogue = [](UserControl& u, auto s, auto f) { u.getLineKindsWithCityPinyin(kCity, s, f); };
    // Each reply parses as JSON but is refused by its reader: an error text, data of the wrong
    // type, no data, a list where a record belongs or the reverse, or too many entries.
    const std::vector<Case> cases = {
        {"an error in JSON", R"({"error_message":"服务维护中","data":null})", station, true},
        {"a record of the wrong type", R"({"error_message":"0","data":"<html>维护</html>"})", station, true},
        {"no data at all", R"({"error_message":"0"})", station, true},
        {"a list where a record belongs", R"({"error_message":"0","data":[]})", catalogue, false},
        {"a record where a list belongs", R"({"error_message":"0","data":{"zhan":"外滩"}})", stations, false},
        {"more entries than asked for", Value{{"error_message", "0"}, {"data", manyStations}}.dump(), stations, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files::remove(ReplyCache::folder());
        bus->setMode(FakeBusService::Mode::Fixed);
        bus->setFixedReply(c.reply);
        run(c.call, c.synchronous);
        // Also waits out the synchronous cases, so nothing is in flight before the mode changes
        // back.
        ASSERT_TRUE(pumpUntil([&] { return user().networkActivityCount() == 0; }));
        bus->setMode(FakeBusService::Mode::Normal);
        const std::size_t before = bus->busRequests().size();
        // A second run that reaches the service proves the unusable reply was not cached.
        auto healthy = run(c.call, false);
        EXPECT_EQ(bus->busRequests().size(), before + 1) << "the service is asked again";
        EXPECT_EQ(healthy->successes, 1);
    }
    // A usable reply is cached as before.
    Files::remove(ReplyCache::folder());
    // The first run stores the healthy station record; the second must be served from the cache
    // with no new request.
    run(station, true);
    const std::size_t before = bus->busRequests().size();
    auto again = run(station, true);
    EXPECT_EQ(again->successes, 1);
    EXPECT_EQ(bus->busRequests().size(), before);
}

// Asked for 20 stations around a point, a service answering with tens of
// thousands (as many as fit in the reply bound) hands on the 20, nearest first.
TEST_F(BusQueryTest, NearbyStationsAreCutToTheNumberAskedFor) {
    Value many = Value::array();
    // Every station shares the center's xzhan, and its yzhan offset shrinks as i grows: 600000
    // units for 站0 and 599810 for 站19. Station 19 is therefore nearest among the first twenty.
    for (int i = 0; i < 60000; ++i)
        many.push_back(
            Value{{"zhan", "站" + std::to_string(i)}, {"xzhan", 12147370}, {"yzhan", 3123040 + (60000 - i) * 10}});
    bus->setMode(FakeBusService::Mode::Fixed);
    bus->setFixedReply(Value{{"error_message", "0"}, {"data", many}}.dump());
    CityData app;
    answerOnline(app);
    // The fixed reply answers whatever is asked, so the 500 radius does not cut the list here.
    // Only the count asked for does.
    NearStationsResult result = app.getNearStationsWithCenter(Coordinate{31.2304, 121.4737}, 500);
    ASSERT_EQ(result.stations.size(), 20u);
    // The kept stations are the reply's first twenty, 站0 to 站19, reordered by distance. They are
    // not the twenty nearest of all 60000.
    EXPECT_EQ(result.stations.front().name, "站19");  // the nearest of the twenty
    EXPECT_EQ(result.stations.back().name, "站0");
    EXPECT_TRUE(std::is_sorted(result.distances.begin(), result.distances.end()));
}

TEST_F(BusQueryTest, QueryTextOfRecords) {
    // A leading colon marks a name to hash, as does a colon anywhere: colons are dropped before
    // hashing. Eight hex digits pass unchanged, and a name without a colon is sent as it is.
    EXPECT_EQ(UserControl::busQueryText(":人民广场"), "e6d8b635");
    EXPECT_EQ(UserControl::busQueryText("人:民广:场"), "e6d8b635");
    EXPECT_EQ(UserControl::busQueryText("0a1b2c3d"), "0a1b2c3d");
    EXPECT_EQ(UserControl::busQueryText("人民广场"), "人民广场");
    // The ASCII case pins which eight digits of the digest are used, independent of any text
    // encoding.
    EXPECT_EQ(UserControl::busQueryText(":abc"), "3cd24fb0");  // md5("abc") = 90015098 3cd24fb0 ...
}

// Checks the fake service's station and line records for the test city, which the other tests rely
// on.
TEST_F(BusQueryTest, StationAndLineRecordsAgreeWithTheCityData) {
    auto station = runSync([](UserControl& u, auto s, auto f) { u.getStationInfo(":南京东路", kCity, s, f); });
    ASSERT_EQ(station->successes, 1);
    std::vector<std::string> lines;
    for (const Value& line : station->data["lines"]) lines.push_back(line["busw"]);
    EXPECT_EQ(lines, (std::vector<std::string>{"1路", "地铁2号线"}));
    EXPECT_EQ(station->data["xzhan"], 12148400);
    EXPECT_EQ(station->data["yzhan"], 3123800);

    auto names = [](const Value& stops) {
        std::vector<std::string> result;
        for (const Value& stop : stops) result.push_back(stop["zhan"]);
        return result;
    };
    auto both = runSync([](UserControl& u, auto s, auto f) { u.getLineInfo(":1路", kCity, s, f); });
    ASSERT_EQ(both->successes, 1);
    EXPECT_EQ(names(both->data["zhans"]["qc"]), (std::vector<std::string>{"人民广场", "南京东路", "外滩"}));
    EXPECT_EQ(names(both->data["zhans"]["hc"]), (std::vector<std::string>{"外滩", "南京东路", "人民广场"}));
    EXPECT_EQ(both->data["gjgs"], "巴士一公司");
    EXPECT_EQ(both->data["piao"], "2元");
    EXPECT_EQ(both->data["shijian"], "06:00|22:00");

    auto one = runSync([](UserControl& u, auto s, auto f) { u.getLineInfo(":2路", kCity, s, f); });
    ASSERT_EQ(one->successes, 1);
    EXPECT_FALSE(one->data["zhans"].contains("qc"));
    EXPECT_EQ(names(one->data["zhans"]["hx"]), (std::vector<std::string>{"外滩", "陆家嘴", "世纪大道"}));

    // An unknown line code gets a failure, not an empty record.
    auto unknown = runSync([](UserControl& u, auto s, auto f) { u.getLineInfo(":99路", kCity, s, f); });
    EXPECT_EQ(unknown->failures, 1);
}

// Named route plans must begin and end at the named stops, with one stretch fewer than stops.
// Coordinate plans gain padded end stops and empty stretches.
TEST_F(BusQueryTest, RoutePlansStartAndEndAtTheNamedEnds) {
    auto outcome = runSync([](UserControl& u, auto s, auto f) {
        u.queryTransferFrom("人民广场", "世纪大道", "人民广场", "世纪大道", kCity, s, f);
    });
    ASSERT_EQ(outcome->successes, 1);
    // The offline transfer search for the same ends sets the expected count, capped at the 8 plans
    // that the route query posts in its num field.
    std::optional<Value> offline = parseJson(*TransferControl::getTransferResult("人民广场", "世纪大道", 0));
    ASSERT_TRUE(offline);
    ASSERT_EQ(outcome->data.size(), std::min<std::size_t>(8, (*offline)["result"].size()));
    for (const Value& plan : outcome->data) {
        EXPECT_EQ(plan["zhan"].front()["zhan"], "人民广场");
        EXPECT_EQ(plan["zhan"].back()["zhan"], "世纪大道");
        EXPECT_EQ(plan["line"].size() + 1, plan["zhan"].size());
        // Ends that already matched were not padded.
        EXPECT_NE(plan["zhan"].front()["id"], 0);
    }

    auto named = runSync([](UserControl& u, auto s, auto f) {
        u.queryTransferFromCoord(Coordinate{31.2304, 121.4737}, Coordinate{31.22860, 121.525}, "我的位置", "公司",
                                 kCity, s, f);
    });
    ASSERT_EQ(named->successes, 1);
    ASSERT_FALSE(named->data.empty());
    for (const Value& plan : named->data) {
        // The padded start stop has id, tp, x and y all 0 and takes the given name; the real first
        // stop follows it.
        EXPECT_EQ(plan["zhan"].front(), (Value{{"id", 0}, {"tp", 0}, {"x", 0}, {"y", 0}, {"zhan", "我的位置"}}));
        EXPECT_EQ(plan["zhan"][1]["zhan"], "人民广场");
        EXPECT_EQ(plan["zhan"].back()["zhan"], "公司");
        // The stretches added at both ends are empty lists, a walk, which keeps the stretch count
        // one below the stop count.
        EXPECT_EQ(plan["line"].front(), Value::array());
        EXPECT_EQ(plan["line"].back(), Value::array());
        EXPECT_EQ(plan["line"].size() + 1, plan["zhan"].size());
    }
}

// A route reply is read stop by stop and stretch by stretch: every stop
// must be named, and the stop fields the plan screens read with a default
// ("code" for the station links, "hc" for the transfer count, "x"/"y" for
// the alarms) may be left out but not be of another type; a stretch that is
// not a non-empty list is a walk; the lines of a stretch (alternatives of
// one ride) are cut to the stated limit. A refused plan fails the request;
// a cut one is handed on but not cached.
TEST_F(BusQueryTest, RoutePlansAreCheckedStopByStopAndTheirStretchesCut) {
    // A single named route. The rows below change the one plan of its healthy reply and serve it
    // as a fixed reply.
    const Call route = [](UserControl& u, auto s, auto f) {
        u.queryTransferFrom("人民广场", "外滩", "人民广场", "外滩", kCity, s, f);
    };
    auto healthy = runSync(route);
    ASSERT_EQ(healthy->successes, 1);
    const RecordedRequest request = bus->busRequests().back();
    const Value reply = bus->answer(request.params);
    const Value plan = reply["data"][0];
    ASSERT_GE(plan["zhan"].size(), 2u);
    ASSERT_FALSE(plan["line"][0].empty()) << "the first stretch is a ride";
    // The number of lines a stretch keeps; the rows test exactly at this count, one past it, and
    // far past it.
    const std::size_t limit = UserControl::planStretchLinesLimit();
    const std::size_t rideLines = plan["line"][0].size();
    // Builds count copies of the first ride line, each renamed 线路i with its own code, so the kept
    // lines can be told apart by name.
    auto lines = [&plan](std::size_t count) {
        Value many = Value::array();
        for (std::size_t i = 0; i < count; ++i) {
            const std::string name = "线路" + std::to_string(i);
            Value line = plan["line"][0][0];
            line["busw"] = name;
            line["code"] = FakeBusService::codeOf(name);
            many.push_back(std::move(line));
        }
        return many;
    };
    Value params = Value::object();
    for (const auto& [name, value] : request.params) params[name] = value;
    // The time file of the route request; every row posts the same fields, so all rows share this
    // key.
    const std::filesystem::path cached =
        ReplyCache::folder() / (ReplyCache::keyFor(ServiceHosts::busApiUrl(), params) + "_t");

    // firstStretch gives the line count the first stretch must have after reading. Zero means the
    // stretch was read as a walk, and nullopt means the whole plan fails.
    struct Row {
        const char* name;
        std::function<void(Value&)> change;       // of the one plan served
        std::optional<std::size_t> firstStretch;  // lines kept in the first stretch; nothing: the plan is refused
        bool renamed = false;                     // the first stretch holds the lines of lines()
    };
    // Missing or null "code" and "hc", and "hc" as a bool, are accepted. A string, list or record
    // in those fields, or a word in "x", is refused, as is any stop without a name.
    const std::vector<Row> rows = {
        {"stops of nothing but an id, a kind, a point and a name",
         [](Value& p) {
             for (Value& stop : p["zhan"])
                 stop = Value{{"id", 3}, {"tp", 0}, {"x", 1}, {"y", 2}, {"zhan", stop["zhan"]}};
         },
         rideLines},
        {"stops of nothing but a name",
         [](Value& p) {
             for (Value& stop : p["zhan"]) stop = Value{{"zhan", stop["zhan"]}};
         },
         rideLines},
        {"a stop without \"hc\"", [](Value& p) { p["zhan"].back().erase("hc"); }, rideLines},
        {"a stop whose \"hc\" is true", [](Value& p) { p["zhan"].back()["hc"] = true; }, rideLines},
        {"a stop whose \"hc\" is a word", [](Value& p) { p["zhan"].back()["hc"] = "换乘"; }, std::nullopt},
        {"a stop whose \"hc\" is a list", [](Value& p) { p["zhan"][0]["hc"] = Value::array({0}); }, std::nullopt},
        {"a stop without \"code\"", [](Value& p) { p["zhan"][0].erase("code"); }, rideLines},
        {"a stop whose \"code\" is null", [](Value& p) { p["zhan"].back()["code"] = nullptr; }, rideLines},
        {"a stop whose \"code\" is a record",
         [](Value& p) {
             p["zhan"][0]["code"] = Value{{"c", 1}};
         },
         std::nullopt},
        {"a stop whose \"x\" is a word", [](Value& p) { p["zhan"][0]["x"] = "东"; }, std::nullopt},
        {"a stop without a name", [](Value& p) { p["zhan"].back().erase("zhan"); }, std::nullopt},
        {"stops that are no list",
         [](Value& p) {
             // An object keyed "0" in place of the stop list is refused outright, although it
             // holds a valid stop.
             p["zhan"] = Value{{"0", p["zhan"][0]}};
         },
         std::nullopt},
        {"a stretch that is 0", [](Value& p) { p["line"][0] = 0; }, 0},
        {"a stretch that is null", [](Value& p) { p["line"][0] = nullptr; }, 0},
        {"a stretch that is a record",
         [](Value& p) {
             p["line"][0] = Value{{"a", 1}};
         },
         0},
        {"stretches that are no list",
         [](Value& p) {
             // Stretches given as an object instead of a list refuse the plan, unlike a single
             // stretch of the wrong type, which is read as a walk.
             p["line"] = Value{{"0", p["line"][0]}};
         },
         std::nullopt},
        {"a stretch of as many lines as kept", [&](Value& p) { p["line"][0] = lines(limit); }, limit, true},
        {"a stretch of one line more", [&](Value& p) { p["line"][0] = lines(limit + 1); }, limit, true},
        {"a stretch of 3,000 lines", [&](Value& p) { p["line"][0] = lines(3000); }, limit, true},
        {"a mistyped line among those kept",
         [&](Value& p) {
             p["line"][0] = lines(3000);
             // A bad field in the last line that is kept refuses the plan, because kept lines are
             // checked.
             p["line"][0][limit - 1]["zhans"] = "两站";
         },
         std::nullopt},
        {"a mistyped line past those kept",
         [&](Value& p) {
             p["line"][0] = lines(3000);
             // A bad line just past the limit is dropped with the cut and never checked, so the
             // plan is still accepted.
             p["line"][0][limit]["busw"] = nullptr;
         },
         limit, true},
    };
    // Each row starts with an empty cache and one changed plan, then runs the synchronous route
    // query.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Files::remove(ReplyCache::folder());
        Value served = plan;
        row.change(served);
        Value changed = reply;
        changed["data"] = Value::array({served});
        bus->setMode(FakeBusService::Mode::Fixed);
        bus->setFixedReply(changed.dump());
        auto heard = runSync(route);
        // A refused plan fails with no message and leaves no cache file.
        if (!row.firstStretch) {
            EXPECT_EQ(heard->successes, 0);
            ASSERT_EQ(heard->failures, 1);
            EXPECT_FALSE(heard->message) << "a failed request, not a message of the service";
            EXPECT_FALSE(Files::read(cached)) << "a refused reply is not cached";
            continue;
        }
        ASSERT_EQ(heard->successes, 1);
        ASSERT_EQ(heard->data.size(), 1u);
        // The first stretch as handed on. Walks (0, null, a record) arrive as an empty list.
        const Value& kept = heard->data[0]["line"][0];
        ASSERT_TRUE(kept.is_array()) << "a stretch walked is read as no lines";
        ASSERT_EQ(kept.size(), *row.firstStretch);
        if (row.renamed) {
            EXPECT_EQ(kept.back()["busw"], "线路" + std::to_string(*row.firstStretch - 1))
                << "the first lines are kept";
        }
        EXPECT_EQ(heard->data[0]["zhan"], served["zhan"]);
        // A reply counts as cut only when its first stretch was a list longer than what was kept.
        // For example, limit+1 lines against limit kept is cut, while exactly limit is not, and
        // such a reply must not be cached.
        const bool cut = served["line"][0].is_array() && served["line"][0].size() > *row.firstStretch;
        EXPECT_EQ(bool(Files::read(cached)), !cut) << "only a reply read whole is cached";
    }
}

// The service in its own shape, without the fields it may leave out: every
// query a screen makes is answered, and the records read with their defaults.
TEST_F(BusQueryTest, RepliesWithoutTheFieldsTheServiceMayLeaveOutAreRead) {
    // Bare mode leaves out every field the service may omit, such as "code" and "hc", and each
    // screen query must still succeed without them.
    bus->setMode(FakeBusService::Mode::Bare);
    auto route = runSync([](UserControl& u, auto s, auto f) {
        u.queryTransferFrom("人民广场", "世纪大道", "人民广场", "世纪大道", kCity, s, f);
    });
    ASSERT_EQ(route->successes, 1) << "plans whose stops have only \"id\", \"tp\", \"x\", \"y\", \"zhan\"";
    ASSERT_FALSE(route->data.empty());
    for (const Value& plan : route->data) {
        for (const Value& stop : plan["zhan"]) {
            EXPECT_FALSE(stop.contains("code"));
            EXPECT_FALSE(stop.contains("hc"));
        }
        EXPECT_EQ(plan["line"].size() + 1, plan["zhan"].size());
    }

    // A keyword station reply in bare form is handed on as zhan, xzhan and yzhan only, with no
    // defaults added.
    auto stations = run([](UserControl& u, auto s, auto f) { u.queryStationsWithKeyword("人民", kCity, s, f); }, false);
    ASSERT_EQ(stations->successes, 1);
    ASSERT_FALSE(stations->data.empty());
    EXPECT_EQ(stations->data[0], (Value{{"zhan", "人民广场"},
                                        {"xzhan", bus->stationNamed("人民广场")->x},
                                        {"yzhan", bus->stationNamed("人民广场")->y}}));

    auto station = runSync([](UserControl& u, auto s, auto f) { u.getStationInfo(":南京东路", kCity, s, f); });
    ASSERT_EQ(station->successes, 1);
    EXPECT_FALSE(station->data.contains("code"));
    ASSERT_EQ(station->data["lines"].size(), 2u);
    EXPECT_FALSE(station->data["lines"][0].contains("code"));

    auto line = runSync([](UserControl& u, auto s, auto f) { u.getLineInfo(":1路", kCity, s, f); });
    ASSERT_EQ(line->successes, 1);
    ASSERT_EQ(line->data["zhans"]["qc"].size(), 3u);
    EXPECT_FALSE(line->data["zhans"]["qc"][0].contains("code"));

    // Rows for checkBusData: the action name, the data as served, and the record it must read back
    // as.
    struct Row {
        const char* name;
        const char* action;
        Value data;
        std::optional<Value> read;  // nothing: refused
    };
    // A line stop with a name and a point, used in the one-direction rows.
    const Value stop{{"zhan", "外滩"}, {"xzhan", 12149000}, {"yzhan", 3124000}};
    // Missing or null station lines read as an empty list. A line may have just "qc" or just "hc".
    // Lists given as records, missing names, a list-typed "tp" and a word-typed "bjd" are refused.
    const std::vector<Row> rows = {
        {"a station without lines", "the_zhan", Value{{"xzhan", 1}, {"yzhan", 2}},
         Value{{"xzhan", 1}, {"yzhan", 2}, {"lines", Value::array()}}},
        {"a station whose lines are null", "the_zhan", Value{{"xzhan", 1}, {"yzhan", 2}, {"lines", nullptr}},
         Value{{"xzhan", 1}, {"yzhan", 2}, {"lines", Value::array()}}},
        {"a station whose lines are a record", "the_zhan",
         Value{{"xzhan", 1}, {"yzhan", 2}, {"lines", Value{{"busw", "1路"}}}}, std::nullopt},
        {"a station line without a name", "the_zhan",
         Value{{"xzhan", 1}, {"yzhan", 2}, {"lines", Value::array({Value{{"code", "c"}}})}}, std::nullopt},
        {"a line of one direction \"qc\"", "the_line", Value{{"zhans", Value{{"qc", Value::array({stop})}}}},
         Value{{"zhans", Value{{"qc", Value::array({stop})}}}}},
        {"a line of one direction \"hc\"", "the_line", Value{{"zhans", Value{{"hc", Value::array({stop})}}}},
         Value{{"zhans", Value{{"hc", Value::array({stop})}}}}},
        {"a line whose \"qc\" is a record", "the_line",
         Value{{"zhans", Value{{"qc", stop}, {"hc", Value::array({stop})}}}}, std::nullopt},
        {"a line stop without a name", "the_line",
         Value{{"zhans", Value{{"hx", Value::array({Value{{"xzhan", 1}, {"yzhan", 2}}})}}}}, std::nullopt},
        {"a found station of a name alone", "find_zhans", Value::array({Value{{"zhan", "外滩"}}}),
         Value::array({Value{{"zhan", "外滩"}}})},
        {"a found station whose kind is a list", "find_zhans",
         Value::array({Value{{"zhan", "外滩"}, {"tp", Value::array()}}}), std::nullopt},
        {"a found station without a name", "find_zhans", Value::array({Value{{"ezhan", "WT"}}}), std::nullopt},
        {"a place without a kind or a point", "find_pois",
         Value::array({Value{{"map", "外滩"}, {"address", "中山东一路"}, {"mid", 9}}}),
         Value::array({Value{{"map", "外滩"}, {"address", "中山东一路"}, {"mid", 9}}})},
        {"a place whose \"bjd\" is a word", "find_pois",
         Value::array({Value{{"map", "外滩"}, {"address", "中山东一路"}, {"mid", 9}, {"bjd", "东"}}}), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Calls the static checker directly, with no request, so only the reading rules are
        // tested.
        std::optional<Value> read = UserControl::checkBusData(row.action, row.data);
        EXPECT_EQ(read, row.read);
    }
}

// Completion adds a padded stop and an empty stretch at each end that does not match the named
// ends. It leaves matching plans alone and drops plans with no stops.
TEST(TransferPlanCompletion, AddsMissingEndsAndLeavesOutPlansWithoutStops) {
    auto stop = [](const std::string& name) { return Value{{"id", 7}, {"tp", 0}, {"x", 1}, {"y", 2}, {"zhan", name}}; };
    auto added = [](const std::string& name) {
        return Value{{"id", 0}, {"tp", 0}, {"x", 0}, {"y", 0}, {"zhan", name}};
    };
    // Already runs from A to B with one stretch, so it must come back unchanged.
    Value matching = Value{
        {"hc", 0}, {"pm", 3}, {"zhan", {stop("A"), stop("B")}}, {"line", {Value::array({Value{{"busw", "1路"}}})}}};
    // A lone middle stop M gains padded A and B and two empty stretches.
    Value single = Value{{"hc", 0}, {"pm", 0}, {"zhan", {stop("M")}}, {"line", Value::array()}};
    // No stops at all, so this plan is left out; four plans in, three out.
    Value empty = Value{{"hc", 0}, {"pm", 0}, {"zhan", Value::array()}, {"line", Value::array()}};
    // No "line" field is read as no stretches. The plan starts at A, so only B is added, with one
    // empty stretch.
    Value noLine = Value{{"zhan", {stop("A")}}};

    Value result = UserControl::completeTransferPlans(Value::array({matching, single, empty, noLine}), "A", "B");
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0], matching);
    EXPECT_EQ(result[1]["zhan"], Value::array({added("A"), stop("M"), added("B")}));
    EXPECT_EQ(result[1]["line"], Value::array({Value::array(), Value::array()}));
    EXPECT_EQ(result[2]["zhan"], Value::array({stop("A"), added("B")}));
    EXPECT_EQ(result[2]["line"], Value::array({Value::array()}));
    // Data that is not a list of plans is returned as it is.
    EXPECT_EQ(UserControl::completeTransferPlans(Value{{"x", 1}}, "A", "B"), (Value{{"x", 1}}));
}

// The shared online source posts k "find_zhans_by_jwd" with the radius in jl. It gives the
// stations in reply order; an unreadable reply reaches the failure callback with an empty string.
TEST_F(BusQueryTest, NearbyStationsComeFromTheOnlineSource) {
    OnlineNearStationSource& source = OnlineNearStationSource::shared();
    Value stations;
    source.getNearStationsWithCoordinate(Coordinate{31.2304, 121.4737}, 500, kCity,
                                         [&](const Value& list) { stations = list; }, {});
    std::vector<std::string> names;
    for (const Value& station : stations) names.push_back(station["zhan"]);
    EXPECT_EQ(names, (std::vector<std::string>{"人民广场", "西藏中路"}));
    EXPECT_EQ(stations[0]["xzhan"], 12147370);
    EXPECT_EQ(bus->lastRequest()->param("k"), "find_zhans_by_jwd");
    EXPECT_EQ(bus->lastRequest()->param("jl"), "500");

    // The success callback fails the test if called, so only the failure path may run on garbage.
    bus->setMode(FakeBusService::Mode::Garbage);
    std::optional<std::string> message;
    source.getNearStationsWithCoordinate(
        Coordinate{31.2304, 121.4737}, 500, kCity, [](const Value&) { FAIL(); },
        [&](const std::string& text) { message = text; });
    EXPECT_EQ(message, "");
}

// CityData with the online source must turn the bus service's reply into stations with distances,
// nearest first, asked for the configured city.
TEST_F(BusQueryTest, CityDataAsksTheBusServiceForNearbyStationsOnline) {
    CityData app;
    answerOnline(app);
    // This center lies closer to 西藏中路 than to 人民广场, so the order is reversed from the reply order
    // seen in the previous test.
    NearStationsResult result = app.getNearStationsWithCenter(Coordinate{31.2330, 121.4760}, 500);
    ASSERT_EQ(result.stations.size(), 2u);
    EXPECT_EQ(result.stations[0].name, "西藏中路");  // nearest first
    EXPECT_EQ(result.stations[1].name, "人民广场");
    EXPECT_LT(result.distances[0], result.distances[1]);
    EXPECT_EQ(bus->lastRequest()->param("k"), "find_zhans_by_jwd");
    EXPECT_EQ(bus->lastRequest()->param("ecity"), kCity);
}

}  // namespace
}  // namespace kest::testing
