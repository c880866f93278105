// Every bus, account, update-check, city-package and avatar request (the
// feedback post's rows are with the feedback tests) against a service whose
// records have fields of the wrong type (null, a text for a number, an object
// for a list, good and bad records mixed, 100,000 records; for a reply of
// bytes, a body that is such a JSON value): each ends on its failure path or
// hands on a cut, well-typed result; nothing refused reaches the reply cache
// or is kept; a reply is read on the thread that received it, never the main
// thread; a reply an earlier version cached goes through the same check; the
// log shows a few KiB of a reply at most.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "online/account_secrets.h"
#include "online/reply_cache.h"
#include "online/reply_log.h"
#include "online/service_hosts.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text_util.h"
#include "tests/online/online_fixture.h"
#include "store/database_file_control.h"
#include "store/update_control.h"
#include "tests/support/fake_account_service.h"
#include "tests/support/fake_update_server.h"
#include "tests/support/loopback_server.h"
#include "tests/support/service_hosts_env.h"

namespace kest::testing {
namespace reply_check_test {

// The five ways a test spoils a reply. Every table and loop below takes each of them in turn, so a
// new member needs a case in damageName, damaged, jsonBody and damagedList, and in the per-request
// reply lambdas of the logout and profile-edit test.
enum class Damage { Null, TextForNumber, ObjectForList, Mixed, HundredThousand };

// The order in which the loops take the damages. It holds all five members, so a range-for over it
// covers every kind.
const Damage kDamages[] = {Damage::Null, Damage::TextForNumber, Damage::ObjectForList, Damage::Mixed,
                           Damage::HundredThousand};

// The entries of a list damaged by HundredThousand whose reader keeps at
// most `limit` (0: a list it refuses whatever its length): 100,000 in the
// normal build. The sanitizers take minutes to build, send and read replies
// that long; there one entry over the limit shows the cut or the refusal as
// well.
std::size_t manyEntries(std::size_t limit) {
#if defined(__SANITIZE_ADDRESS__)
    // In a build with AddressSanitizer, one entry past the reader's limit is enough. For example,
    // a limit of 20 gives 21 entries, which must be cut to 20. A limit of 0 gives a single entry,
    // which a reader that refuses such a list must still refuse.
    return limit + 1;
#else
    // Here the limit is not read, and the cast keeps the unused-parameter warning quiet.
    static_cast<void>(limit);
    return 100000;
#endif
}

// The label for SCOPED_TRACE. For HundredThousand it follows the build: manyEntries(0) is 100000
// in the normal build and 1 under the sanitizer, so the trace names what was actually sent.
const char* damageName(Damage d) {
    switch (d) {
        case Damage::Null: return "null";
        case Damage::TextForNumber: return "text for number";
        case Damage::ObjectForList: return "object for list";
        case Damage::Mixed: return "mixed";
        case Damage::HundredThousand: return manyEntries(0) == 100000 ? "100,000 entries" : "one over the limit";
    }
    // Reached only for a value outside the five members.
    return "";
}

using Call = std::function<void(UserControl&, UserControl::SuccessBlock, UserControl::FailureBlock)>;

// What a request's callbacks reported. run() shares it through a shared_ptr with both callbacks,
// so a callback that fires late still writes into live memory.
struct Heard {
    int successes = 0;
    int failures = 0;
    // The data of the last success, the text of the last failure, and whether the last callback
    // that ran was on the main thread.
    Value data;
    std::optional<std::string> message;
    bool onMainThread = false;
};

// One bus request, and where its records lie in a healthy "data".
struct BusRequest {
    const char* name;
    const char* action;
    // Whether the request answers once whatever happens. An asynchronous one that refuses its
    // reply calls neither block, and run() and the checks allow for that.
    bool synchronous;
    Call call;
    // An empty path means "data" itself is the record list.
    std::vector<std::string> path;  // keys from "data" to the record list ("*": the first member)
    const char* textField;
    // When set, TextForNumber puts a text into this field. Otherwise it puts a number into the
    // text field.
    const char* numberField;  // nullptr: its records hold no number
};

// Follows the path from "data" and returns the record list, or nullptr. It gives nullptr when a
// step meets a non-object, a missing key or an empty object (for "*"), or when the end is not an
// array. For example, path {"zhans","*"} on {"zhans":{"a":[...]}} reaches the "a" array.
Value* recordList(Value& data, const std::vector<std::string>& path) {
    Value* at = &data;
    for (const std::string& key : path) {
        if (key == "*") {
            if (!at->is_object() || at->empty()) return nullptr;
            at = &at->begin().value();
        } else {
            if (!at->is_object() || !at->contains(key)) return nullptr;
            at = &(*at)[key];
        }
    }
    // A path that ends on an object, as ObjectForList leaves it, counts as no list.
    return at->is_array() ? at : nullptr;
}

// The healthy reply with its records damaged.
Value damaged(Value reply, const BusRequest& r, Damage damage) {
    // The reply is a copy, so the healthy reply the caller holds stays whole for the next damage.
    // With no list, or an empty one, the reply comes back undamaged. The bus test asserts
    // beforehand that this does not happen.
    Value* list = recordList(reply["data"], r.path);
    if (!list || list->empty()) return reply;
    Value& first = (*list)[0];
    switch (damage) {
        // Only the first record is spoiled, so the rest of the list stays readable.
        case Damage::Null: first[r.textField] = nullptr; break;
        case Damage::TextForNumber:
            if (r.numberField)
                first[r.numberField] = "十二";
            else
                first[r.textField] = 12;  // a number for a text
            break;
        // The array becomes an object keyed "0" that holds the first record, the same record in
        // the wrong container.
        case Damage::ObjectForList: *list = Value{{"0", first}}; break;
        // A bad copy, whose text field holds a list, is put at both ends. Good records end up
        // between two bad ones: [g1,g2] becomes [b,g1,g2,b].
        case Damage::Mixed: {
            Value broken = first;
            broken[r.textField] = Value::array();
            list->push_back(broken);
            list->insert(list->begin(), broken);
            break;
        }
        // The list becomes that many copies of the first record. In the normal build there are
        // 100000 of them, far past every reader's limit. Under the sanitizer there is one more
        // than busRecordLimit for this action.
        case Damage::HundredThousand: {
            Value many = Value::array();
            for (std::size_t i = manyEntries(UserControl::busRecordLimit(r.action)); i > 0; --i) many.push_back(first);
            *list = std::move(many);
            break;
        }
    }
    return reply;
}

// Counts the direct entries of a folder. A folder that does not exist sets the error code and
// counts 0, so a cache that was never written reads as empty. Iteration stops at the first error.
std::size_t filesIn(const std::filesystem::path& folder) {
    std::error_code ec;
    std::size_t n = 0;
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        ++n;
    return n;
}

class ReplyCheckTest : public OnlineTest {
protected:
    // The log sink is cleared first, so no later line calls a lambda holding a finished test's
    // locals. The reply-size override that several tests set is then dropped before the base
    // teardown.
    void TearDown() override {
        Log::setSink({});
        ::unsetenv("KEST_INFO_MaxReplyBytes");
        OnlineTest::TearDown();
    }

    // Runs a request and waits until it ended (an asynchronous one that is
    // refused calls nothing: it ends when no request is in flight).
    std::shared_ptr<Heard> run(const Call& call, bool synchronous) {
        // The callbacks copy this shared_ptr. The Heard outlives this frame if an answer arrives
        // after run() returns.
        auto heard = std::make_shared<Heard>();
        call(
            user(),
            [heard](const Value& data) {
                ++heard->successes;
                heard->data = data;
                heard->onMainThread = RunLoop::isMainThread();
            },
            [heard](std::optional<std::string> message) {
                ++heard->failures;
                heard->message = std::move(message);
                heard->onMainThread = RunLoop::isMainThread();
            });
        // A refused asynchronous request never calls back. The first wait therefore also ends when
        // nothing is in flight, rather than waiting for a callback that never comes.
        if (!synchronous) {
            EXPECT_TRUE(pumpUntil(
                [&] { return heard->successes + heard->failures > 0 || user().networkActivityCount() == 0; }));
        }
        // Both kinds then wait until the network activity count is back to zero.
        EXPECT_TRUE(pumpUntil([&] { return user().networkActivityCount() == 0; }));
        // Work already posted to the main run loop is run. A callback queued there is then counted
        // before the Heard is returned.
        RunLoop::main().runPending();
        return heard;
    }

    // One row per bus request. The coordinate requests use the position of a named station of the
    // fake service when it has one.
    std::vector<BusRequest> busRequests() const {
        const FakeBusService::Station* square = bus->stationNamed("人民广场");
        // The fake keeps station positions as integers scaled by 1e5, with y as latitude. For
        // example, y 3123040 gives 31.2304. The fallback is 31.2, 121.5.
        const Coordinate near{square ? square->y / 1e5 : 31.2, square ? square->x / 1e5 : 121.5};
        return {
            {"LineKinds",
             "all_lines2",
             false,
             [](UserControl& u, auto s, auto f) { u.getLineKindsWithCityPinyin(kCity, s, f); },
             {"*"},
             "busw",
             nullptr},
            {"LinesOfKind",
             "lines_by_kind",
             true,
             [](UserControl& u, auto s, auto f) { u.getLinesWithKindName("公交线路", kCity, s, f); },
             {},
             "busw",
             nullptr},
            {"LineKeyword",
             "pp",
             false,
             [](UserControl& u, auto s, auto f) { u.queryLinesWithKeyword("路", kCity, s, f); },
             {},
             "linename",
             nullptr},
            {"StationKeyword",
             "find_zhans",
             false,
             [](UserControl& u, auto s, auto f) { u.queryStationsWithKeyword("人民", kCity, s, f); },
             {},
             "zhan",
             "xzhan"},
            {"PlaceKeyword",
             "find_pois",
             false,
             [](UserControl& u, auto s, auto f) { u.queryPositonsWithKeyword("外滩", kCity, s, f); },
             {},
             "map",
             "bjd"},
            {"Station",
             "the_zhan",
             true,
             [](UserControl& u, auto s, auto f) { u.getStationInfo(":人民广场", kCity, s, f); },
             {"lines"},
             "busw",
             nullptr},
            {"Line",
             "the_line",
             true,
             [](UserControl& u, auto s, auto f) { u.getLineInfo(FakeBusService::codeOf("1路"), kCity, s, f); },
             {"zhans", "*"},
             "zhan",
             "xzhan"},
            {"NearStations",
             "find_zhans_by_jwd",
             true,
             [near](UserControl& u, auto s, auto f) { u.getNearStationsWithCoordinate(near, 3000, kCity, s, f); },
             {},
             "zhan",
             "yzhan"},
            {"RouteByNames",
             "p2p",
             true,
             [](UserControl& u, auto s, auto f) {
                 u.queryTransferFrom("人民广场", "外滩", "人民广场", "外滩", kCity, s, f);
             },
             {},
             "hc",
             "pm"},
            {"RouteByCoordinates",
             "p2p",
             true,
             [near](UserControl& u, auto s, auto f) {
                 // The destination lies 0.01 degrees further in both latitude and longitude than
                 // the start.
                 u.queryTransferFromCoord(near, Coordinate{near.latitude + 0.01, near.longitude + 0.01}, "我的位置",
                                          "公司", kCity, s, f);
             },
             {},
             "hc",
             "pm"},
        };
    }
};

// The table: every bus request, every damage. Each request is a test of its
// own: its damages take a good share of a minute on a busy machine.
constexpr const char* kBusRequestNames[] = {"LineKinds",    "LinesOfKind",       "LineKeyword", "StationKeyword",
                                            "PlaceKeyword", "Station",           "Line",        "NearStations",
                                            "RouteByNames", "RouteByCoordinates"};

// Parameterised by request name. The rows themselves come from busRequests(), because they need
// the fixture's fake service.
class BusReplyCheckTest : public ReplyCheckTest, public ::testing::WithParamInterface<const char*> {};

// The reply limit is raised to 64 MiB for this test only. TearDown unsets it.
TEST_P(BusReplyCheckTest, RefusesOrCutsWhatItCannotReadAndCachesNothingOfIt) {
    // 100,000 records pass the usual 4 MiB bound only as a larger reply.
    ::setenv("KEST_INFO_MaxReplyBytes", std::to_string(64 << 20).c_str(), 1);
    const std::vector<BusRequest> requests = busRequests();
    // This only compares counts. The find_if below catches a name that has no row.
    ASSERT_EQ(requests.size(), std::size(kBusRequestNames)) << "every request of the table is named above";
    const std::string_view name = GetParam();
    const auto found =
        std::find_if(requests.begin(), requests.end(), [name](const BusRequest& r) { return r.name == name; });
    ASSERT_NE(found, requests.end()) << GetParam();
    const BusRequest& r = *found;
    // The healthy run starts with no cache, so its answer comes from the service and its
    // parameters are recorded.
    Files::remove(ReplyCache::folder());
    bus->setMode(FakeBusService::Mode::Normal);
    auto healthy = run(r.call, r.synchronous);
    ASSERT_EQ(healthy->successes, 1);
    ASSERT_FALSE(bus->busRequests().empty());
    // The fake's healthy answer is rebuilt for the parameters the client just sent. It is the base
    // that each damage spoils.
    const Value reply = bus->answer(bus->busRequests().back().params);
    Value data = reply["data"];
    // The data is copied because recordList takes a mutable value.
    ASSERT_NE(recordList(data, r.path), nullptr) << reply.dump();
    ASSERT_FALSE(recordList(data, r.path)->empty()) << "a healthy answer has records to damage";
    for (Damage damage : kDamages) {
        SCOPED_TRACE(damageName(damage));
        // The cache is cleared for each damage. No healthy entry can then serve the request, and
        // the count at the end belongs to this damage alone.
        Files::remove(ReplyCache::folder());
        // In Fixed mode the service sends the set text for any request.
        bus->setMode(FakeBusService::Mode::Fixed);
        bus->setFixedReply(damaged(reply, r, damage).dump());
        auto heard = run(r.call, r.synchronous);
        EXPECT_EQ(user().networkActivityCount(), 0) << "the request ended";
        // A synchronous request answers once; an asynchronous one at most
        // once (a refused one calls nothing).
        if (r.synchronous) {
            EXPECT_EQ(heard->successes + heard->failures, 1);
        } else {
            EXPECT_LE(heard->successes + heard->failures, 1);
        }
        if (heard->successes == 1) {
            // A cut, well-typed result: it reads whole again.
            bool whole = false;
            // The delivered data is checked again. It must pass, and be reported whole, so a
            // success only ever carries data already cut to what the check accepts.
            std::optional<Value> again = UserControl::checkBusData(r.action, heard->data, &whole);
            ASSERT_TRUE(again) << heard->data.dump().substr(0, 300);
            EXPECT_TRUE(whole) << heard->data.dump().substr(0, 300);
            Value shown = heard->data;
            // When the delivered data has no list at this path, there is no count to bound.
            const Value* list = recordList(shown, r.path);
            if (list) {
                EXPECT_LE(list->size(), UserControl::busRecordLimit(r.action));
            }
            EXPECT_TRUE(heard->onMainThread);
        } else if (r.synchronous) {
            EXPECT_EQ(heard->failures, 1);
            // A check failure carries no message. A message would be the service's own failure
            // text.
            EXPECT_EQ(heard->message, std::nullopt) << "a failed request, not a message of the service";
        } else {
            EXPECT_EQ(heard->failures, 0) << "a failed asynchronous request calls nothing";
        }
        // This holds for successes too: a reply that had to be cut leaves no cache file.
        EXPECT_EQ(filesIn(ReplyCache::folder()), 0u) << "nothing of a refused or cut reply is cached";
    }
}

// Each instance is named after its request. Every name is plain letters, as gtest names require.
INSTANTIATE_TEST_SUITE_P(EveryBusRequest, BusReplyCheckTest, ::testing::ValuesIn(kBusRequestNames),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A suggestion reply of 100,000 stations, 20 asked: parsed and checked on a
// worker, and the screen's callback gets the 20 on the main thread.
TEST_F(ReplyCheckTest, AReplyIsReadOffTheMainThreadAndCutToWhatWasAsked) {
    ::setenv("KEST_INFO_MaxReplyBytes", std::to_string(64 << 20).c_str(), 1);
    // In the normal build there are 100000 stations. Under the sanitizer there are 21, one past
    // the 20 the query keeps.
    Value many = Value::array();
    for (std::size_t i = 0; i < manyEntries(20); ++i)
        many.push_back(Value{{"zhan", "站" + std::to_string(i)},
                             {"code", "c"},
                             {"tp", 0},
                             {"xzhan", 12147370},
                             {"yzhan", 3123040},
                             {"ezhan", "Z"}});
    bus->setMode(FakeBusService::Mode::Fixed);
    // The list sits directly under "data", next to an error_message of "0", like the fixture's
    // healthy replies.
    bus->setFixedReply(Value{{"error_message", "0"}, {"data", many}}.dump());
    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> lines;  // line, written on the main thread
    // Workers log too, so the sink takes a mutex. It keeps 200 characters of each line and notes
    // the thread that wrote it.
    Log::setSink([&](std::string_view line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(std::string(line.substr(0, 200)), RunLoop::isMainThread());
    });
    for (const bool synchronous : {false, true}) {
        SCOPED_TRACE(synchronous ? "a synchronous query on a worker" : "an asynchronous query");
        Files::remove(ReplyCache::folder());
        {
            std::lock_guard<std::mutex> lock(mutex);
            lines.clear();
        }
        std::shared_ptr<Heard> heard;
        if (synchronous) {
            // The screens run their synchronous queries on workers.
            std::thread worker([&] {
                heard = std::make_shared<Heard>();
                user().getNearStationsWithCoordinate(
                    Coordinate{31.2304, 121.4737}, 500, kCity,
                    [&](const Value& data) {
                        ++heard->successes;
                        heard->data = data;
                    },
                    [&](std::optional<std::string>) { ++heard->failures; });
            });
            worker.join();
        } else {
            // The asynchronous query goes through run(), which waits for the callback and for the
            // network to fall idle.
            heard = run([](UserControl& u, auto s, auto f) { u.queryStationsWithKeyword("站", kCity, s, f); }, false);
            EXPECT_TRUE(heard->onMainThread) << "the screen hears on the main thread";
        }
        ASSERT_EQ(heard->successes, 1);
        ASSERT_TRUE(heard->data.is_array());
        EXPECT_EQ(heard->data.size(), 20u);
        // The cut keeps the head of the list in order.
        EXPECT_EQ(heard->data[0]["zhan"], "站0");
        std::lock_guard<std::mutex> lock(mutex);
        int read = 0;
        for (const auto& [line, onMain] : lines) {
            // Only the lines that show the reply or its partial read count. Each must come from a
            // worker, and at least two are needed, because both the logging and the reading happen
            // off the main thread.
            if (!contains(line, "response string is") && !contains(line, "read in part")) continue;
            ++read;
            EXPECT_FALSE(onMain) << "read on the main thread: " << line;
        }
        EXPECT_GE(read, 2) << "the reply was logged and read";
    }
    // After both passes, the cut reply has left nothing in the cache.
    EXPECT_EQ(filesIn(ReplyCache::folder()), 0u);
}

// A reply an earlier version cached with records no screen can show is
// checked when read: dropped from the cache, and asked again online; offline
// it is no answer.
TEST_F(ReplyCheckTest, ARepliedCachedByAnEarlierVersionIsCheckedWhenRead) {
    // The key the planted entry is written under. The read just after the write confirms it is
    // there before the query runs.
    const Value params{{"appkey", "Hq4NmT2xKp7D"}, {"k", "the_zhan"}, {"ecity", kCity}, {"q", "e6d8b635"}};
    // The stored reply's line list holds a record whose busw is null and an empty list. The check
    // accepts neither of them.
    const std::string planted =
        R"({"error_message":"0","data":{"code":"e6d8b635","xzhan":12147370,"yzhan":3123040,"lines":[{"busw":null,"code":"x"},[]]}})";
    const Call station = [](UserControl& u, auto s, auto f) { u.getStationInfo(":人民广场", kCity, s, f); };
    for (const bool online : {true, false}) {
        SCOPED_TRACE(online ? "online" : "offline");
        // A nonzero value for the online pass and 0 for the offline one.
        setReachable(online ? 2 : 0);
        ReplyCache::write(ServiceHosts::busApiUrl(), params, 4, planted, clock->wallTime());
        // The entry must be readable before the query. A failed read afterwards then shows that
        // the query dropped it.
        ASSERT_TRUE(ReplyCache::read(ServiceHosts::busApiUrl(), params, true, clock->wallTime()));
        const std::size_t before = bus->busRequests().size();
        auto heard = run(station, true);
        if (online) {
            // Exactly one more request reached the fake, because the planted entry was not
            // accepted as an answer.
            EXPECT_EQ(bus->busRequests().size(), before + 1) << "the service is asked again";
            ASSERT_EQ(heard->successes, 1);
            for (const Value& line : heard->data["lines"]) EXPECT_TRUE(line["busw"].is_string());
            // The healthy answer took the entry's place.
            std::optional<std::string> kept =
                ReplyCache::read(ServiceHosts::busApiUrl(), params, true, clock->wallTime());
            ASSERT_TRUE(kept);
            EXPECT_NE(*kept, planted);
            // The offline pass plants its own entry into an empty cache.
            Files::remove(ReplyCache::folder());
        } else {
            // Offline, nothing is sent, the query fails, and the bad entry is gone from the cache.
            EXPECT_EQ(bus->busRequests().size(), before);
            EXPECT_EQ(heard->failures, 1);
            EXPECT_FALSE(ReplyCache::read(ServiceHosts::busApiUrl(), params, true, clock->wallTime()));
        }
    }
}

// A route reply of several MiB is logged as a few KiB with its full size.
TEST_F(ReplyCheckTest, ALoggedReplyIsCutWithItsSizeNoted) {
    Value many = Value::array();
    // Every record carries the marker, the first one included. The logged head must still not show
    // it.
    for (int i = 0; i < 50000; ++i) many.push_back(Value{{"zhan", "南湖村广场"}, {"token", "PLANTED-token-9"}});
    const std::string text = Value{{"error_message", "0"}, {"data", many}}.dump();
    std::vector<std::string> lines;
    Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    // One call writes exactly one log line, which the sink collects.
    logReply(ServiceHosts::busApiUrl(), text);
    Log::setSink({});
    ASSERT_EQ(lines.size(), 1u);
    // The extra 100 bytes leave room for the size note added after the cut text.
    EXPECT_LE(lines[0].size(), kLoggedReplyBytes + 100);
    // The line ends with an ellipsis and the full byte count, grouped in threes.
    EXPECT_TRUE(endsWith(lines[0], "… (" + groupedDigits(text.size()) + " bytes)")) << lines[0].substr(4000);
    EXPECT_FALSE(contains(lines[0], "PLANTED-token-9"));
    // Grouping works from the right: 3912441 gives 3,912,441, and three digits get no comma.
    EXPECT_EQ(groupedDigits(3912441), "3,912,441");
    EXPECT_EQ(groupedDigits(999), "999");
    // A reply that is no JSON (the feedback's) is cut the same way.
    const std::string plain = cutForLog(std::string(100000, 'a'), 100000);
    EXPECT_LE(plain.size(), kLoggedReplyBytes + 100);
    EXPECT_TRUE(endsWith(plain, "… (100,000 bytes)"));
    // Text within the bound comes back unchanged, with no note.
    EXPECT_EQ(cutForLog("1", 1), "1");
    // A short reply is logged whole.
    EXPECT_EQ(replyForLog(std::optional<std::string>(R"({"a":1})")), R"({"a":1})");
}

// ---- Update check, city package, avatar -------------------------------------------
//
// The update check reads typed fields of a JSON reply; the package and the
// avatar are bytes, so for them each mode is a reply body holding that JSON
// value instead of what it should be.

// A reply body that is the mode's JSON value.
std::string jsonBody(Damage damage) {
    // Each damage as a bare JSON value that fills the whole body. HundredThousand counts 0, 1, 2
    // and so on, with 100000 numbers in the normal build and a single 0 under the sanitizer.
    switch (damage) {
        case Damage::Null: return "null";
        case Damage::TextForNumber: return "\"十二\"";
        case Damage::ObjectForList: return R"({"0":"PK"})";
        case Damage::Mixed: return R"([null,"1",{"a":1},1])";
        case Damage::HundredThousand: {
            Value many = Value::array();
            for (std::size_t i = 0; i < manyEntries(0); ++i) many.push_back(i);
            return many.dump();
        }
    }
    return "";
}

// A server answering every GET with the body the test sets.
class FixedBodyServer : public LoopbackServer {
public:
    // The catch-all route is registered before start(), so the first request already gets the set
    // body.
    FixedBodyServer() : LoopbackServer(false) {
        server().Get(".*", [this](const httplib::Request&, httplib::Response& res) {
            // The handler runs on the server's thread while the test calls setBody, so the body is
            // read under the same mutex.
            std::lock_guard<std::mutex> lock(mutex_);
            res.set_content(body_, "application/octet-stream");
        });
        start();
    }
    void setBody(std::string body) {
        std::lock_guard<std::mutex> lock(mutex_);
        body_ = std::move(body);
    }

private:
    std::mutex mutex_;
    std::string body_;
};

TEST_F(ReplyCheckTest, AnUpdateCheckReplyOfOtherTypesIsAFailedCheckOrACutChangelog) {
    FakeUpdateServer server;
    ::setenv("KEST_INFO_UpdateServiceHost", server.baseUrl().c_str(), 1);
    Value lines = Value::array();
    // The changelog limit is 100. The normal build sends 100000 lines, and the sanitizer build
    // sends 101.
    for (std::size_t i = 0; i < manyEntries(100); ++i) lines.push_back("修正" + std::to_string(i));
    // A healthy offer. Each row changes one key of a copy through with().
    const Value offer{{"update", 1}, {"ver", "9.0"}, {"url", server.url("/zip/testcity_9.data.zip")}, {"size", 1200}};
    auto with = [&offer](const char* key, Value value) {
        Value reply = offer;
        reply[key] = std::move(value);
        return reply;
    };
    struct Row {
        Damage damage;
        Value reply;
        // An empty optional marks a row whose check must fail.
        std::optional<std::vector<std::string>> changelog;  // nothing: a failed check
    };
    const Row rows[] = {
        {Damage::Null, with("update", nullptr), std::nullopt},
        {Damage::TextForNumber, with("update", "十二"), std::nullopt},
        {Damage::ObjectForList, with("changelog", Value{{"0", "修正"}}), std::nullopt},
        {Damage::Mixed, with("changelog", Value::array({"修正甲", nullptr, Value{{"a", 1}}, 7, "修正乙"})),
         std::vector<std::string>{"修正甲", "修正乙"}},
        {Damage::HundredThousand, with("changelog", lines), std::nullopt},
    };
    for (const bool software : {true, false}) {
        SCOPED_TRACE(software ? "application check" : "city check");
        for (const Row& row : rows) {
            SCOPED_TRACE(damageName(row.damage));
            if (software)
                server.setAppReply(row.reply);
            else
                server.setCityCheckReply(row.reply);
            // The application check passes a version and no city. The city check passes a version
            // text together with the city's name and code.
            std::optional<UpdateInfo> info = UpdateControl::updateWithVersion(
                software ? "1.0" : "20240101", software, software ? "" : "测试市", software ? "" : kCity);
            // An over-long changelog is no failure. The offer comes back with its first 100 lines.
            if (row.damage == Damage::HundredThousand) {
                ASSERT_TRUE(info);
                ASSERT_TRUE(info->changelog);
                EXPECT_EQ(info->changelog->size(), 100u) << "the changelog is cut to the lines shown";
                EXPECT_EQ(info->changelog->front(), "修正0");
                continue;
            }
            if (!row.changelog) {
                EXPECT_FALSE(info) << "a reply that says what cannot be read is a failed check";
                continue;
            }
            ASSERT_TRUE(info);
            EXPECT_TRUE(info->hasUpdate);
            EXPECT_EQ(info->changelog, row.changelog) << "only the lines that are texts are kept";
        }
    }
}

TEST_F(ReplyCheckTest, APackageThatIsAJsonValueInstallsNothing) {
    FixedBodyServer server;
    // The folder where installed city packages and their files are kept.
    const std::filesystem::path folder = Paths::caches() / DatabaseFileControl::dbFolder();
    for (Damage damage : kDamages) {
        SCOPED_TRACE(damageName(damage));
        server.setBody(jsonBody(damage));
        // The body's own size is passed as the expected size, so a size mismatch cannot be what
        // refuses the package.
        const std::string body = jsonBody(damage);
        std::optional<bool> finished;
        std::optional<std::string> failed;
        {
            // The download control is scoped so that it is gone before the files are looked for.
            DatabaseFileControl download;
            DatabaseFileControlDelegate d;
            d.didFinishDownload = [&finished](bool r) { finished = r; };
            d.didFailDownload = [&failed](const std::string& e) { failed = e; };
            download.setDelegate(std::move(d));
            download.downloadDBFileWithUrl(server.url("/zip/jsoncity_2.data.zip"), static_cast<int32_t>(body.size()),
                                           "jsoncity");
            // Each download must end through one delegate call or the other.
            ASSERT_TRUE(pumpUntil([&] { return finished || failed; }));
        }
        // A false finish and a failure both pass. Only a reported install fails the test.
        EXPECT_NE(finished, std::optional<bool>(true)) << "no package was installed";
        EXPECT_FALSE(Files::exists(folder / "jsoncity"));
        EXPECT_FALSE(Files::exists(folder / "jsoncity.zip")) << "nothing of the refused package is kept";
        EXPECT_FALSE(Files::exists(folder / "jsoncity.sqlite"));
    }
}

TEST_F(ReplyCheckTest, AnAvatarThatIsAJsonValueIsNotKept) {
    FixedBodyServer server;
    ::setenv("KEST_INFO_AvatarHost", server.baseUrl().c_str(), 1);
    for (Damage damage : kDamages) {
        SCOPED_TRACE(damageName(damage));
        server.setBody(jsonBody(damage));
        // The avatar file is removed first, so any file afterwards was written by this fetch.
        Files::remove(UserControl::avatarFile());
        // A face path gives the fetch something to download from the fake host.
        user().setUserinfo(Value{{"face", "face/9.jpg"}});
        bool failed = false;
        bool succeeded = false;
        user().getUserFaceWithSize(
            50, [&](std::shared_ptr<const Image>) { succeeded = true; }, [&] { failed = true; });
        ASSERT_TRUE(pumpUntil([&] { return failed || succeeded; }));
        // Every JSON body must take the failure block.
        EXPECT_TRUE(failed);
        EXPECT_FALSE(succeeded);
        EXPECT_FALSE(Files::exists(UserControl::avatarFile())) << "no avatar is kept";
    }
    // The host and the user info are restored, so later tests neither ask this server nor see the
    // face.
    restoreServiceHost("AvatarHost");
    user().setUserinfo(Value::object());
}

// ---- Account requests ------------------------------------------------------------

class AccountReplyCheckTest : public ReplyCheckTest {
protected:
    // Each test gets a fresh fake account service with the hosts pointed at it. A session id is
    // set so the signed-in requests are sent.
    void SetUp() override {
        ReplyCheckTest::SetUp();
        account = std::make_unique<FakeAccountService>();
        account->pointHostsHere();
        user().setSid("S-check");
    }
    // The fake releases what it holds before the base teardown, and is destroyed only after that
    // teardown.
    void TearDown() override {
        account->releaseAll();
        ReplyCheckTest::TearDown();
        account.reset();
    }
    std::unique_ptr<FakeAccountService> account;
};

// A list of the account service that keeps at most `limit` entries, damaged.
Value damagedList(const Value& good, Damage damage, const char* textField, const char* numberField, std::size_t limit) {
    switch (damage) {
        case Damage::Null: {
            Value record = good;
            record[textField] = nullptr;
            return Value::array({record});
        }
        case Damage::TextForNumber: {
            Value record = good;
            // The number field becomes an object.
            record[numberField] = Value{{"n", 1}};
            return Value::array({record});
        }
        case Damage::ObjectForList: return Value{{"0", good}};
        // Two good records among three bad ones, which the Mixed check expects to become exactly
        // two.
        case Damage::Mixed: return Value::array({nullptr, good, "[]", Value::array(), good});
        case Damage::HundredThousand: {
            Value many = Value::array();
            for (std::size_t i = manyEntries(limit); i > 0; --i) many.push_back(good);
            return many;
        }
    }
    return Value::array();
}

TEST_F(AccountReplyCheckTest, EveryAccountListRefusesOrCutsWhatItCannotRead) {
    ::setenv("KEST_INFO_MaxReplyBytes", std::to_string(64 << 20).c_str(), 1);
    struct Request {
        const char* name;
        const char* action;
        const char* listKey;
        Value good;
        const char* textField;
        const char* numberField;
        std::size_t limit;
        std::function<void(UserControl::ValueBlock, UserControl::MessageBlock)> call;
    };
    const Request requests[] = {
        {"favourite stations", "fav/myfav", "favlist",
         Value{{"id", 7}, {"favdata", Value{{"ecity", kCity}, {"zid", "外滩"}}}}, "favdata", "id", 500,
         [](auto s, auto f) { user().getMyFav(3, s, f); }},
        {"provinces", "location/provicelist", "provincelist", Value{{"id", "11"}, {"name", "北京"}}, "name", "id", 100,
         [](auto s, auto f) { user().getProvinceList(s, f); }},
        {"cities", "location/citylist", "citylist", Value{{"id", "1101"}, {"name", "北京"}}, "name", "id", 500,
         [](auto s, auto f) { user().getCityList("11", s, f); }},
    };
    for (const Request& r : requests) {
        SCOPED_TRACE(r.name);
        for (Damage damage : kDamages) {
            SCOPED_TRACE(damageName(damage));
            account->setReply(r.action,
                              Value{{"error_code", 0},
                                    {r.listKey, damagedList(r.good, damage, r.textField, r.numberField, r.limit)}});
            int successes = 0;
            int failures = 0;
            Value list;
            r.call(
                [&](const Value& v) {
                    ++successes;
                    list = v;
                },
                [&](const std::string& message) {
                    ++failures;
                    // A refused list always fails with the empty message.
                    EXPECT_EQ(message, "");
                });
            // Nothing is pumped, so these calls answer exactly once before they return.
            ASSERT_EQ(successes + failures, 1);
            if (successes) {
                ASSERT_TRUE(list.is_array());
                EXPECT_LE(list.size(), r.limit);
                // A city list that is no list gives the one empty row its readers expect.
                const Value emptyRow{{"name", ""}, {"id", ""}};
                for (const Value& record : list)
                    if (record != emptyRow) {
                        EXPECT_EQ(record, r.good) << "only whole records are kept";
                    }
                if (damage == Damage::HundredThousand) {
                    // The normal build cuts 100000 entries to the limit. The sanitizer build cuts
                    // limit+1 entries to the limit.
                    EXPECT_EQ(list.size(), r.limit);
                }
                if (damage == Damage::Mixed) {
                    EXPECT_EQ(list.size(), 2u);
                }
            }
            EXPECT_EQ(filesIn(ReplyCache::folder()), 0u);
        }
    }
}

// The two asynchronous account actions (logout, profile edit) with a reply of
// the wrong types: parsed and read on the worker that received it, refused
// (failure(""), nothing believed), and the answer heard on the main thread.
TEST_F(AccountReplyCheckTest, TheLogoutAndProfileEditRepliesAreReadOnAWorkerAndRefusedWhenMistyped) {
    ::setenv("KEST_INFO_MaxReplyBytes", std::to_string(64 << 20).c_str(), 1);
    Value hundredThousand = Value::array();
    // Zeros, used as the over-long value in both actions' replies.
    for (std::size_t i = 0; i < manyEntries(0); ++i) hundredThousand.push_back(0);
    struct Request {
        const char* name;
        const char* action;
        std::function<Value(Damage)> reply;  // the damaged reply
        std::function<void(UserControl::AccountBlock, UserControl::MessageBlock)> call;
    };
    const Request requests[] = {
        {"logout", "authorize/logout",
         [&](Damage d) -> Value {
             switch (d) {
                 case Damage::Null: return Value{{"error_code", nullptr}, {"userid", "1001"}};
                 case Damage::TextForNumber: return Value{{"error_code", "零"}, {"userid", "1001"}};
                 case Damage::ObjectForList: return Value{{"error_code", 0}, {"userid", Value{{"0", "1001"}}}};
                 case Damage::Mixed: return Value{{"error_code", 0}, {"userid", Value::array({"1001", nullptr})}};
                 case Damage::HundredThousand: return Value{{"error_code", 0}, {"userid", hundredThousand}};
             }
             return Value();
         },
         [](UserControl::AccountBlock s, UserControl::MessageBlock f) {
             // Logout's success gives a value, which is dropped so that the block fits the one
             // that takes none.
             user().logout([s](const Value&) { s(); }, std::move(f));
         }},
        {"profile edit", "user/edit",
         [&](Damage d) -> Value {
             switch (d) {
                 case Damage::Null: return Value{{"error_code", nullptr}};
                 case Damage::TextForNumber: return Value{{"error_code", "零"}};
                 case Damage::ObjectForList: return Value{{"error_code", Value{{"0", 0}}}};
                 case Damage::Mixed: return Value{{"error_code", Value::array({0, "x"})}};
                 case Damage::HundredThousand: return Value{{"error_code", hundredThousand}};
             }
             return Value();
         },
         [](UserControl::AccountBlock s, UserControl::MessageBlock f) {
             user().updateUserInfo(Value{{"sid", "S-check"}, {"gender", "1"}},
                                   {UploadFile{"JPEG", "facefile", "face.jpg", "image/jpeg"}}, std::move(s),
                                   std::move(f));
         }},
    };
    std::mutex mutex;
    std::vector<std::pair<std::string, bool>> lines;  // line, written on the main thread
    Log::setSink([&](std::string_view line) {
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(std::string(line.substr(0, 200)), RunLoop::isMainThread());
    });
    for (const Request& r : requests) {
        SCOPED_TRACE(r.name);
        for (Damage damage : kDamages) {
            SCOPED_TRACE(damageName(damage));
            {
                std::lock_guard<std::mutex> lock(mutex);
                lines.clear();
            }
            // Logout clears the session id, so each row sets it again. The error code is marked so
            // that believing a reply would show as a change.
            user().setSid("S-check");
            user().setErrorcode("before");
            account->setReply(r.action, r.reply(damage));
            // A refused edit must not go on to fetch the profile, so the count is taken
            // beforehand.
            const std::size_t profileFetches = account->actionRequests("user/myinfo").size();
            int successes = 0;
            std::optional<std::string> failure;
            bool onMain = false;
            r.call([&] { ++successes; },
                   [&](const std::string& m) {
                       failure = m;
                       onMain = RunLoop::isMainThread();
                   });
            // The test waits for one block to run, whichever it is.
            ASSERT_TRUE(pumpUntil([&] { return successes > 0 || failure; }));
            EXPECT_EQ(successes, 0);
            EXPECT_EQ(failure, "") << "a refused reply is no usable reply";
            EXPECT_TRUE(onMain) << "the answer is heard on the main thread";
            EXPECT_EQ(user().errorcode(), "before") << "nothing of a refused reply is kept";
            EXPECT_EQ(account->actionRequests("user/myinfo").size(), profileFetches);
            if (std::string(r.action) == "authorize/logout") {
                // Logout drops the session id even when its reply is refused.
                EXPECT_EQ(user().sid(), "") << "the person asked to leave: the login goes all the same";
            }
            std::lock_guard<std::mutex> lock(mutex);
            int refusals = 0;
            // Exactly one "refused" line per row, and it must come from a worker.
            for (const auto& [line, written] : lines) {
                if (!contains(line, "refused")) continue;
                ++refusals;
                EXPECT_FALSE(written) << "read on the main thread: " << line;
            }
            EXPECT_EQ(refusals, 1);
        }
    }
    // A sound profile edit: read on the worker, which also fetched the
    // profile before the main thread heard of it.
    account->resetModes();
    {
        std::lock_guard<std::mutex> lock(mutex);
        lines.clear();
    }
    // The error code is given as a text, which a sound edit accepts.
    account->setReply("user/edit", Value{{"error_code", "0"}});
    const std::size_t profileFetches = account->actionRequests("user/myinfo").size();
    bool saved = false;
    std::size_t fetchesWhenHeard = 0;
    bool onMain = false;
    user().updateUserInfo(
        Value{{"sid", "S-check"}}, {UploadFile{"JPEG", "facefile", "face.jpg", "image/jpeg"}},
        [&] {
            saved = true;
            onMain = RunLoop::isMainThread();
            // The count taken when the main thread hears is one past the count before. The profile
            // fetch therefore finished on the worker first.
            fetchesWhenHeard = account->actionRequests("user/myinfo").size();
        },
        [](const std::string&) {});
    ASSERT_TRUE(pumpUntil([&] { return saved; }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(fetchesWhenHeard, profileFetches + 1);
    EXPECT_EQ(user().errorcode(), "0");
    std::lock_guard<std::mutex> lock(mutex);
    int fetchLines = 0;
    for (const auto& [line, written] : lines) {
        if (!contains(line, "get userinfo")) continue;
        ++fetchLines;
        EXPECT_FALSE(written) << "the profile fetch ran on the main thread: " << line;
    }
    EXPECT_EQ(fetchLines, 1);
}

// The account records read whole (the profile, the registration's and the
// login's user id) with a field of another type: a failed request with the
// empty message (the screens add their own failure text), nothing of it
// stored; a number given as text is read as the number it holds.
TEST_F(AccountReplyCheckTest, AnAccountRecordOfAnotherTypeIsAFailedRequest) {
    // A sound profile whose score is a text. Each row changes one field of a copy through
    // profileWith.
    const Value sound{
        {"username", "kestuser"}, {"face", "face/1001.jpg"}, {"province", "北京"}, {"city", "北京"}, {"score", "12"}};
    const auto profileWith = [&](const char* field, Value value) {
        Value info = sound;
        info[field] = std::move(value);
        return Value{{"error_code", 0}, {"userinfo", std::move(info)}};
    };
    const auto fetchProfile = [](UserControl::ValueBlock s, UserControl::MessageBlock f) {
        // The fetch's success has no value, so the test block is called with an empty one.
        user().getUserInfoSuccess([s] { s(Value()); }, std::move(f));
    };
    const auto registration = [](UserControl::ValueBlock s, UserControl::MessageBlock f) {
        user().registAccount(Value{{"email", "new@example.com"}, {"password", "abcdef"}, {"username", "新用户"}},
                             std::move(s), std::move(f));
    };
    const auto login = [](UserControl::ValueBlock s, UserControl::MessageBlock f) {
        user().login(Value{{"username", "kestuser"}, {"password", "secret123"}}, std::move(s), std::move(f));
    };
    struct Row {
        const char* name;
        const char* action;
        Value reply;
        std::function<void(UserControl::ValueBlock, UserControl::MessageBlock)> call;
        bool succeeds;
    };
    // Rows with false must fail and store nothing. Rows with true must succeed, such as any shape
    // of registration user id.
    const Row rows[] = {
        {"profile: user name an object", "user/myinfo", profileWith("username", Value{{"0", "kestuser"}}), fetchProfile,
         false},
        {"profile: avatar a list", "user/myinfo", profileWith("face", Value::array({"face/1001.jpg"})), fetchProfile,
         false},
        {"profile: province a number", "user/myinfo", profileWith("province", 11), fetchProfile, false},
        {"profile: city a list", "user/myinfo", profileWith("city", Value::array()), fetchProfile, false},
        {"profile: score an object", "user/myinfo", profileWith("score", Value{{"n", 12}}), fetchProfile, false},
        {"profile: score a switch", "user/myinfo", profileWith("score", true), fetchProfile, false},
        {"profile: the record a list", "user/myinfo", Value{{"error_code", 0}, {"userinfo", Value::array({sound})}},
         fetchProfile, false},
        {"profile: score as text", "user/myinfo", profileWith("score", "12"), fetchProfile, true},
        {"profile: score a text of words", "user/myinfo", profileWith("score", "twelve"), fetchProfile, true},
        {"profile: score a number", "user/myinfo", profileWith("score", 12), fetchProfile, true},
        // The service made the account: a user id left out, null or of
        // another shape is no refusal.
        {"registration: user id a list", "user/reg", Value{{"error_code", 0}, {"userid", Value::array({2001})}},
         registration, true},
        {"registration: user id an object", "user/reg", Value{{"error_code", 0}, {"userid", Value{{"id", 2001}}}},
         registration, true},
        {"registration: no user id", "user/reg", Value{{"error_code", 0}}, registration, true},
        {"registration: user id null", "user/reg", Value{{"error_code", 0}, {"userid", nullptr}}, registration, true},
        {"registration: user id a number", "user/reg", Value{{"error_code", 0}, {"userid", 2001}}, registration, true},
        {"login: user id a list", "authorize/getaccesstoken",
         Value{{"error_code", 0}, {"sid", "S1"}, {"accesstoken", "T1"}, {"userid", Value::array({"1001"})}}, login,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from known markers in the profile store, the user name and the session
        // id. A refused reply must leave all three unchanged.
        account->resetModes();
        AccountSecrets::shared().setProfile(Value{{"username", "before"}});
        user().setUsername("before");
        user().setSid("S-check");
        account->setReply(row.action, row.reply);
        int successes = 0;
        std::optional<std::string> failure;
        // The counts are read right after the call, so these calls answer before they return.
        row.call([&](const Value&) { ++successes; }, [&](const std::string& m) { failure = m; });
        if (row.succeeds) {
            EXPECT_EQ(successes, 1);
            EXPECT_FALSE(failure);
            continue;
        }
        EXPECT_EQ(successes, 0);
        EXPECT_EQ(failure, "");
        EXPECT_EQ(AccountSecrets::shared().profile(), (Value{{"username", "before"}})) << "nothing of it is stored";
        EXPECT_EQ(user().username(), "before");
        EXPECT_EQ(user().sid(), "S-check");
        EXPECT_EQ(filesIn(ReplyCache::folder()), 0u);
    }
    // After the last row, any work the requests left behind must finish.
    EXPECT_TRUE(waitSettled());
}

}  // namespace reply_check_test
}  // namespace kest::testing
