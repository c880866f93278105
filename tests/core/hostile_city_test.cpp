// City databases made by someone else: ids in any form, damaged files,
// views that never end, networks built to exhaust the route search, names
// that are no UTF-8. The loader and the search must answer or refuse
// cleanly, never crash, hang or run out of memory.

#include "core/bus_search_control.h"
#include "core/city_data.h"
#include "core/global_data.h"
#include "core/transfer_control.h"
#include "core/transfer_json.h"
#include "core/transfer_search.h"
#include "platform/foundation/info.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text_util.h"
#include "platform/foundation/value.h"
#include "tests/core/malformed_city_db.h"
#include "tests/support/city_db_builder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace kest {
namespace {

class HostileCityTest : public ::testing::Test {
protected:
    // Quiets progress output and standard output, and collects every line sent to the main log
    // sink into log_. The sink takes logMutex_ because logged() reads log_ under the same lock.
    void SetUp() override {
        GlobalData::setProgressEnabled(false);
        Log::setStdoutSink([](std::string_view) {});
        // The lambda captures this, so TearDown must clear the sink before the fixture and log_
        // are destroyed.
        Log::setSink([this](std::string_view line) {
            std::lock_guard<std::mutex> lock(logMutex_);
            log_.emplace_back(line);
        });
    }
    // Undoes SetUp and resets the load work budget to 0, which the budget test shows means the
    // Info.json setting. It then publishes an empty CityNetwork so that a city made current by one
    // test is not current in the next.
    void TearDown() override {
        Log::setSink(nullptr);
        Log::setStdoutSink(nullptr);
        GlobalData::setProgressEnabled(true);
        GlobalData::setLoadWorkBudget(0);
        GlobalData::sharedInstance()->publish(std::make_shared<CityNetwork>());
    }
    // Substring search over every captured line; true as soon as any line contains part.
    bool logged(const std::string& part) {
        std::lock_guard<std::mutex> lock(logMutex_);
        for (const auto& line : log_)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    // Loads and publishes a valid city whose station "现城一站" marks it.
    std::shared_ptr<const CityNetwork> loadCurrentCity() {
        // Two stations on one line of category 1, the smallest city the tests need to tell the old
        // city apart after a load is refused.
        CityDbBuilder b;
        b.station(1, "现城一站", "XC").station(2, "现城二站", "XC").category(1, "公交线路").line(1, "现城1路");
        b.stop(1, 1, 1).stop(2, 1, 2);
        // baseDataSettingWithCityPinyin both loads and publishes, so current() afterwards is this
        // network. Tests compare later current() pointers with it to show that a refused load
        // leaves it in place.
        EXPECT_TRUE(GlobalData::sharedInstance()->baseDataSettingWithCityPinyin(b.write(dir_ / "current").string()));
        return GlobalData::current();
    }

    // Directory that holds the database files each test writes.
    CityTestDir dir_;
    std::mutex logMutex_;
    // Every line the sink received during the test, guarded by logMutex_.
    std::vector<std::string> log_;
};

// The route JSON text must parse (which also requires valid UTF-8).
::testing::AssertionResult isJsonAnswer(const std::optional<std::string>& text) {
    // An empty optional counts as success because the search may decline to answer; only text that
    // is returned must parse.
    if (!text) return ::testing::AssertionSuccess();
    if (!parseJson(*text)) return ::testing::AssertionFailure() << "not JSON: " << *text;
    return ::testing::AssertionSuccess();
}

// ---- ids in every form ----

struct IdCase {
    // Used as the gtest parameter name by the lambda at the end of INSTANTIATE_TEST_SUITE_P.
    const char* name;
    // Rows of station (id, name, pinyin), after which the stop and walk rows
    // refer to stations A, B and C by the ids given.
    const char* stations;
    // SQL literals spliced verbatim into the stop and walk rows, so the same station can be
    // referred to as text, integer or real.
    const char* a;
    const char* b;
    const char* c;
    // Names that must not be found (rows without a usable id).
    std::vector<std::string> refused;
};

// Runs the fixture once for each IdCase below.
class TextIdTest : public HostileCityTest, public ::testing::WithParamInterface<IdCase> {};

TEST_P(TextIdTest, EveryAcceptedStationIsFoundAgainAndRoutesWork) {
    const IdCase& c = GetParam();
    std::string sql = kUntypedCitySchema;
    sql += std::string("INSERT INTO station VALUES ") + c.stations + ";";
    sql += "INSERT INTO category VALUES ('1', '公交线路', 0);";
    sql += "INSERT INTO lines VALUES ('7', '7路', '1', 0), (3, '3路', 1, 0);";
    // The line id of the three stop rows is written as '7', 7 and 7.0, and the order as 1, '2' and
    // 3, so the loader must read each form as the same number.
    sql += std::string("INSERT INTO stations VALUES (1, ") + c.a + ", '7', 1, 0, 0), (2, " + c.b +
           ", 7, '2', 0, 0), (3, " + c.c + ", 7.0, 3, 0, 0);";
    // A single walk row from A to B.
    sql += std::string("INSERT INTO walk VALUES (") + c.a + ", " + c.b + ");";
    const auto path = writeSqlDatabase(dir_ / "city", sql);

    auto net = GlobalData::loadCity(path.string());
    ASSERT_TRUE(net);
    // Every accepted station: found by its database id and by its name, and
    // the two agree.
    int accepted = 0;
    // find maps a database id to an internal id, which must lie in 1..stationsCount-1; the name
    // lookup must then lead back to the same internal id.
    for (long long dbId : net->cityStationsNewId.dbIds()) {
        const int id = net->cityStationsNewId.find(dbId);
        ASSERT_GT(id, 0) << dbId;
        ASSERT_LT(id, net->stationsCount) << dbId;
        const std::string& name = net->stationName(id);
        EXPECT_EQ(net->stationId(name), id) << name;
        ++accepted;
    }
    // Internal id 0 is not a station (the empty city below still counts 1), so the accepted ids
    // fill every slot but that one.
    EXPECT_EQ(accepted, net->stationsCount - 1);
    // A refused row gives no name lookup, so stationId answers 0.
    for (const std::string& name : c.refused) EXPECT_EQ(net->stationId(name), 0) << name;
    for (const char* name : {"A", "B", "C"}) EXPECT_GT(net->stationId(name), 0) << name;

    // Line 7 runs A, B, C; A walks to B.
    const int a = net->stationId("A"), b = net->stationId("B"), cc = net->stationId("C");
    // The database id 7 finds the line whichever of its three written forms the rows used.
    const int line = net->cityLinesNewId.find(7);
    ASSERT_GT(line, 0);
    EXPECT_EQ(net->lineName(line), "7路");
    ASSERT_EQ(net->linesAndStations.records(line).size(), 3u);
    // The third record is C, so the order values 1, '2' and 3 were read as numbers.
    EXPECT_EQ(net->linesAndStations.records(line)[2].station, cc);
    EXPECT_EQ(std::vector<int>(net->cityWalkStationsId.values(a).begin(), net->cityWalkStationsId.values(a).end()),
              std::vector<int>{b});

    TransferSearch search;
    search.setProgressOutput(false);
    const auto text = search.run(*net, "B", "C", 0);
    ASSERT_TRUE(text);
    const auto doc = parseJson(*text);
    ASSERT_TRUE(doc) << *text;
    ASSERT_EQ((*doc)["allCount"], 1) << *text;
    EXPECT_EQ((*doc)["result"][0]["station"], Value::array({std::to_string(b), std::to_string(cc)})) << *text;
    EXPECT_EQ((*doc)["result"][0]["line"][0], std::to_string(line)) << *text;
    // A and B are joined by the walk row, so the answer is the walk-only JSON rather than a ride.
    EXPECT_EQ(search.run(*net, "A", "B", 0), TransferJson::walkOnlyAnswer("A", "B"));
}

INSTANTIATE_TEST_SUITE_P(
    IdForms, TextIdTest,
    ::testing::Values(
        IdCase{"TextIds", "('1', 'A', 'A'), ('190000000', 'B', 'B'), ('2', 'C', 'C')", "'1'", "'190000000'", "'2'", {}},
        IdCase{"MixedTypes",
               "(1, 'A', 'A'), ('190000000', 'B', 'B'), (2.0, 'C', 'C'), (' 4 ', 'D', 'D')",
               "1.0",
               "190000000",
               "'2'",
               {}},
        IdCase{"NegativeAsText",
               "('-5', 'N', 'N'), ('1', 'A', 'A'), (-3, 'M', 'M'), ('3', 'B', 'B'), ('2', 'C', 'C')",
               "1",
               "3",
               "2",
               {"N", "M"}},
        IdCase{"Duplicates",
               "(2, 'A', 'A'), (1, 'B', 'B'), (2, 'A2', 'A'), ('1', 'B2', 'B'), (3, 'C', 'C')",
               "2",
               "'1'",
               "3",
               {}},
        IdCase{"NullZeroAndJunk",
               "(NULL, 'N', 'N'), (0, 'Z', 'Z'), ('abc', 'J', 'J'), (X'31', 'X', 'X'), (1.5, 'H', 'H'), "
               "('99999999999999999999', 'O', 'O'), (9223372036854775807, 'A', 'A'), (5, 'B', 'B'), (6, 'C', 'C')",
               "9223372036854775807",
               "'5'",
               "6",
               {"N", "Z", "J", "X", "H", "O"}}),
    [](const ::testing::TestParamInfo<IdCase>& info) { return std::string(info.param.name); });

TEST_F(HostileCityTest, DuplicateIdsKeepTheirFirstRow) {
    std::string sql = kUntypedCitySchema;
    sql += "INSERT INTO station VALUES (2, 'A', 'PA'), (1, 'B', 'PB'), (2, 'A2', 'PA2');";
    sql += "INSERT INTO lines VALUES (1, 'L', 1, 0), ('1', 'L2', 1, 1);";
    auto net = GlobalData::loadCity(writeSqlDatabase(dir_ / "city", sql).string());
    ASSERT_TRUE(net);
    EXPECT_EQ(net->stationsCount, 3);
    EXPECT_EQ(net->linesCount, 2);
    EXPECT_EQ(net->stationName(2), "A");
    EXPECT_EQ(*net->cityStationsIdToPinyin.find(2), "PA");
    EXPECT_EQ(net->stationId("A2"), 2);  // the repeated row's name still leads to its id
    EXPECT_EQ(net->lineName(1), "L");
    EXPECT_FALSE(net->isHiddenLine(1));
}

// Schema only: the counts stay at 1 for slot 0, and queries by unknown or empty names return
// nullopt instead of failing.
TEST_F(HostileCityTest, CityWithoutStationsLoadsAndAnswersNothing) {
    auto net = GlobalData::loadCity(writeSqlDatabase(dir_ / "empty", kUntypedCitySchema).string());
    ASSERT_TRUE(net);
    EXPECT_EQ(net->stationsCount, 1);
    EXPECT_EQ(net->linesCount, 1);
    EXPECT_EQ(net->stationsAndLines.size(), 1);
    EXPECT_EQ(TransferControl::getTransferResult(*net, "A", "B", 0), std::nullopt);
    EXPECT_EQ(TransferControl::getTransferResult(*net, "", "", 0), std::nullopt);
}

// ---- files that are no city ----

TEST_F(HostileCityTest, FilesThatAreNoCityKeepTheCurrentCity) {
    // Each case writes a file that must be refused both by the plain load and by load-and-publish,
    // with the current city unchanged.
    const auto before = loadCurrentCity();
    struct Case {
        const char* name;
        std::function<std::filesystem::path(const std::filesystem::path&)> write;
    } cases[] = {
        {"missing", [](const auto& p) { return p; }},
        {"empty file",
         [](const auto& p) {
             std::ofstream(p, std::ios::binary).flush();
             return p;
         }},
        {"no database",
         [](const auto& p) {
             std::ofstream(p, std::ios::binary) << std::string(4096, 'x');
             return p;
         }},
        {"no station table",
         [](const auto& p) {
             return writeSqlDatabase(p, "CREATE TABLE lines (id, name); CREATE TABLE stations (id);");
         }},
        {"truncated",
         [](const auto& p) {
             CityDbBuilder b;
             // 400 stations walking in a ring (400 walks to 1), enough rows to fill pages beyond
             // the one the resize keeps.
             for (int i = 1; i <= 400; ++i) b.station(i, "截" + std::to_string(i), "J").walk(i, i % 400 + 1);
             b.write(p);
             std::filesystem::resize_file(p, 4096 + 100);  // the schema page and a bit of the next
             return p;
         }},
        {"station is a view",
         [](const auto& p) {
             // station exists only as a view over table t.
             return writeSqlDatabase(p, "CREATE TABLE t (id, name, pinyin); CREATE VIEW station AS SELECT * FROM t;"
                                        "CREATE TABLE lines (id); CREATE TABLE stations (id);");
         }},
    };
    int k = 0;
    for (const auto& c : cases) {
        // ++k names the files bad1 to bad6; bad1 is the missing case checked at the end.
        const auto path = c.write(dir_ / ("bad" + std::to_string(++k)));
        EXPECT_FALSE(GlobalData::loadCity(path.string())) << c.name;
        EXPECT_FALSE(GlobalData::sharedInstance()->baseDataSettingWithCityPinyin(path.string())) << c.name;
        EXPECT_EQ(GlobalData::current(), before) << c.name;
    }
    EXPECT_TRUE(logged("Cannot load the city database"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "bad1"));  // read-only: nothing created
}

// ---- views that never end ----

TEST_F(HostileCityTest, EndlessViewsFailAndTheCurrentCityStays) {
    const auto before = loadCurrentCity();
    // Each view comes from malformed_city_db.h; every entry point must return false rather than
    // read it to the end.
    for (const char* sql : {kEndlessStationView, kEndlessWalkView}) {
        const auto path = writeSqlDatabase(dir_ / "endless", sql);
        EXPECT_FALSE(GlobalData::tablesAreReal(path.string()));
        EXPECT_FALSE(GlobalData::sharedInstance()->baseDataSettingWithCityPinyin(path.string()));
        EXPECT_FALSE(GlobalData::sharedInstance()->setDataFromDBWithPath(path.string()));
        EXPECT_FALSE(GlobalData::sharedInstance()->setExtraDataFromDB(path.string()));
        EXPECT_EQ(GlobalData::current(), before);
        // The old network still answers a name lookup, not only the same pointer.
        EXPECT_EQ(GlobalData::current()->stationId("现城二站"), 2);
    }
    EXPECT_TRUE(logged("is not a table"));
}

TEST_F(HostileCityTest, TheWorkBudgetStopsALoadThatRunsTooLong) {
    const auto before = loadCurrentCity();
    CityDbBuilder b;
    b.category(1, "公交线路").line(1, "1路");
    for (int i = 1; i <= 3000; ++i) b.station(i, "长" + std::to_string(i), "C").stop(i, 1, i).walk(i, i % 3000 + 1);
    const auto path = b.write(dir_ / "long").string();

    GlobalData::setLoadWorkBudget(5);  // 5000 SQLite steps: far too few for this city
    // The load runs out of budget, so nothing is published and the budget is named in the log.
    EXPECT_FALSE(GlobalData::sharedInstance()->baseDataSettingWithCityPinyin(path));
    EXPECT_EQ(GlobalData::current(), before);
    EXPECT_TRUE(logged("over its work budget of 5 units"));

    GlobalData::setLoadWorkBudget(0);  // the setting of Info.json: plenty
    // Budget 0 falls back to this Info value, which must be positive for the retry to succeed.
    EXPECT_GT(longLongValue(Info::value("CityLoadWorkBudget")), 0);
    ASSERT_TRUE(GlobalData::sharedInstance()->baseDataSettingWithCityPinyin(path));
    // 3000 stations plus slot 0.
    EXPECT_EQ(GlobalData::current()->stationsCount, 3001);
}

// ---- seeded malformed databases ----

TEST_F(HostileCityTest, MalformedDatabasesNeverCrashTheLoadOrTheQueries) {
    // Fixed seeds for the generator and rng give the same 300 databases and queries on every run,
    // so a failure reproduces; SCOPED_TRACE adds the index and the generator's description.
    MalformedCityGenerator generator(20240611u);
    CityData app;  // for the look-ups over the loaded city
    app.setLocalDB(true);
    TransferSearch search;
    search.setProgressOutput(false);
    std::mt19937 rng(7u);
    int loaded = 0, refused = 0, answers = 0;
    for (int n = 0; n < 300; ++n) {
        const std::string what = generator.writeNext(dir_ / "fuzz");
        SCOPED_TRACE(std::to_string(n) + ": " + what);
        // Each round overwrites the same file.
        auto net = GlobalData::loadCity((dir_ / "fuzz").string());
        if (!net) {
            ++refused;
            continue;
        }
        ++loaded;
        // Makes this the current city for the calls below that are given no network.
        GlobalData::sharedInstance()->publish(net);
        // Names as written, names as loaded, and some that are no station's.
        std::vector<std::string> names = generator.names();
        // The loop runs to stationsCount inclusive, one past the last internal id, so an
        // out-of-range id is also asked for its name.
        for (int id = 0; id <= net->stationsCount; ++id) names.push_back(net->stationName(id));
        // Picks a name uniformly; names is never empty because the loop above adds at least id 0.
        auto any = [&] { return names[std::uniform_int_distribution<std::size_t>(0, names.size() - 1)(rng)]; };
        for (int q = 0; q < 6; ++q) {
            const std::string a = any(), b = any();
            const auto text = search.run(*net, a, b, 0);
            EXPECT_TRUE(isJsonAnswer(text)) << a << " -> " << b;
            EXPECT_TRUE(isJsonAnswer(TransferControl::getTransferResult(a, b, 0)));
            // Only answered queries count toward the threshold checked after the loop.
            answers += text.has_value();
        }
        // Ids from -1 to one past the last station probe both out-of-range ends; the results are
        // ignored, only the absence of a crash is tested.
        for (int id = -1; id <= net->stationsCount; ++id) {
            app.getStationAndLinesWithStationId(id);
            app.checkIsNearMetroStationWithId(id);
            app.getCoordinateWithStationId(id);
        }
        // Same range check for line ids.
        for (int id = -1; id <= net->linesCount; ++id) app.getLineAndStationsWithLineId(id);
        app.getNearStationsWithCenter(Coordinate{31.0, 121.0}, 5000);
        BusSearchControl::searchStationsWithText("S");
        BusSearchControl::searchStationsWithText(any());
        BusSearchControl::searchLinesWithText("L");
    }
    // The generator reaches both outcomes, and loaded cities answer.
    EXPECT_GT(loaded, 100);
    EXPECT_GT(refused, 10);
    EXPECT_GT(answers, 100);
}

// ---- the route search's budget ----

// Station S and E and a hub H. Lines A1..An run S -> H, lines B1..Bn run
// H -> E, and further lines C1..Cn stop at H: every way from S to E changes
// at H, and there are n * n of them.
CityDbBuilder hubCity(int n) {
    // For n = 150: 3 named stations and 450 side stations, one per line. Each A line stops at S, H
    // and a side station, each B line at a side station, H and E, and each C line at H and a side
    // station. That gives 150 × 150 = 22500 ways, while the C lines add branches at H that reach
    // nothing.
    CityDbBuilder b;
    b.station(1, "起点", "Q").station(2, "枢纽", "S").station(3, "终点", "Z");
    for (int i = 0; i < 3 * n; ++i) b.station(10 + i, "旁" + std::to_string(i), "P");
    b.category(1, "公交线路");
    for (int i = 0; i < n; ++i) {
        // Offsets keep the three line families apart for any n below 10000.
        const int a = 10000 + i, bl = 20000 + i, c = 30000 + i;
        b.line(a, "A" + std::to_string(i)).stop(1, a, 1).stop(2, a, 2).stop(10 + i, a, 3);
        b.line(bl, "B" + std::to_string(i)).stop(10 + n + i, bl, 1).stop(2, bl, 2).stop(3, bl, 3);
        b.line(c, "C" + std::to_string(i)).stop(2, c, 1).stop(10 + 2 * n + i, c, 2);
    }
    return b;
}

TEST_F(HostileCityTest, HubCityStopsAtTheSearchBudgetWithAPartialAnswer) {
    auto net = GlobalData::loadCity(hubCity(150).write(dir_ / "hub").string());
    ASSERT_TRUE(net);
    TransferSearch search;
    search.setProgressOutput(false);
    // A new search starts with the work and memory budgets from Info.
    EXPECT_EQ(search.budget().work, longLongValue(Info::value("RouteSearchWorkBudget")));
    EXPECT_EQ(static_cast<long long>(search.budget().memoryBytes),
              longLongValue(Info::value("RouteSearchMemoryBudget")));

    // Within the default budget: every one of the 150 * 150 ways, in one group.
    const auto whole = search.run(*net, "起点", "终点", 0);
    ASSERT_TRUE(whole);
    EXPECT_FALSE(search.lastStoppedAtBudget());
    EXPECT_EQ(search.lastRouteCount(), 150u * 150u);
    EXPECT_FALSE(logged("stopped at its budget"));

    struct Case {
        const char* name;
        TransferSearchBudget budget;
    } cases[] = {
        {"work", {20000, std::size_t{1} << 30}},
        {"memory", {20'000'000, 256 * 1024}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        search.setBudget(c.budget);
        const auto text = search.run(*net, "起点", "终点", 0);
        EXPECT_TRUE(search.lastStoppedAtBudget());
        // The work may run past the budget, but not past three times it.
        EXPECT_LE(search.lastWork(), 3 * c.budget.work);
        ASSERT_TRUE(text);
        const auto doc = parseJson(*text);
        ASSERT_TRUE(doc) << *text;
        // A partial answer: the group, with fewer members than the whole.
        ASSERT_EQ((*doc)["allCount"], 1);
        EXPECT_EQ((*doc)["times"], 1);
        // Even cut short, the group still runs S, H and E.
        EXPECT_EQ((*doc)["result"][0]["station"], Value::array({"1", "2", "3"}));
        EXPECT_GT(search.lastRouteCount(), 0u);
        EXPECT_LT(search.lastRouteCount(), 150u * 150u);
        // Fewer routes give shorter JSON than the full answer.
        EXPECT_LT(text->size(), whole->size());
    }
    EXPECT_TRUE(logged("route search: stopped at its budget"));

    // The next query starts with a fresh budget.
    search.setBudget(TransferSearchBudget::fromInfo());
    EXPECT_EQ(search.run(*net, "起点", "终点", 0), whole);
    EXPECT_FALSE(search.lastStoppedAtBudget());
}

// ---- names that are no UTF-8 ----

TEST_F(HostileCityTest, InvalidUtf8NamesGiveValidJson) {
    // Each name breaks UTF-8 or JSON escaping in a different way.
    const std::string bad[] = {
        "\xff\xfe"
        "站",          // stray bytes
        "南\xe4\xb8",  // cut in the middle of a character
        "\xc0\xaf"
        "门",  // overlong form
        "\xed\xa0\x80"
        "桥",        // a surrogate
        "引\"号\\",  // quote and backslash
    };
    std::string sql = kUntypedCitySchema;
    sql += "INSERT INTO station VALUES ";
    // sqlText quotes each raw name into a row with id i + 1 and pinyin 'P'.
    for (int i = 0; i < 5; ++i) sql += (i ? ", (" : "(") + std::to_string(i + 1) + ", " + sqlText(bad[i]) + ", 'P')";
    sql += "; INSERT INTO category VALUES (1, '公交线路', 0); INSERT INTO lines VALUES (1, 'L', 1, 0);";
    sql += "INSERT INTO stations VALUES (1, 1, 1, 1, 0, 0), (2, 2, 1, 2, 0, 0), (3, 3, 1, 3, 0, 0);";
    sql += "INSERT INTO walk VALUES (1, 2), (2, 3), (3, 4), (4, 5), (5, 1);";
    auto net = GlobalData::loadCity(writeSqlDatabase(dir_ / "names", sql).string());
    ASSERT_TRUE(net);
    // Five stations plus slot 0.
    ASSERT_EQ(net->stationsCount, 6);
    for (int i = 0; i < 5; ++i) {
        const std::string& start = bad[i];
        const std::string& end = bad[(i + 1) % 5];
        ASSERT_EQ(net->stationName(i + 1), start);  // kept as stored
        // Consecutive names are linked by a walk, so the answer holds two stations. Their JSON
        // names are validUtf8 of the stored bytes, repaired only on output.
        const auto text = TransferControl::getTransferResult(*net, start, end, 0);
        ASSERT_TRUE(text) << i;
        const auto doc = parseJson(*text);
        ASSERT_TRUE(doc) << i << ": " << *text;
        const Value& station = (*doc)["result"][0]["station"];
        ASSERT_EQ(station.size(), 2u);
        EXPECT_EQ(station[0], validUtf8(start));
        EXPECT_EQ(station[1], validUtf8(end));
    }
    // A start name that is no UTF-8 in a query of a station that exists.
    const auto direct = TransferControl::getTransferResult(*net, bad[0], bad[2], 0);
    ASSERT_TRUE(direct);
    EXPECT_TRUE(parseJson(*direct)) << *direct;
}

}  // namespace
}  // namespace kest
