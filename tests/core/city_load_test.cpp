#include "core/city_data.h"
#include "core/city_data_ui.h"
#include "core/global_data.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "tests/core/malformed_city_db.h"
#include "store/database_file_control.h"
#include "tests/support/city_db_builder.h"
#include "tests/support/fake_update_server.h"
#include "tests/support/manual_main_loop.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kest {
namespace {

using Events = std::vector<std::string>;

// Records what the switch asks of the user interface, in order, and whether
// each step ran on the main thread.
class RecordingUi : public CityDataUi {
public:
    explicit RecordingUi(const CityData& data) : data_(data) {}

    void showAlert(const std::string& title, const std::string& message, const std::string& cancelButton,
                   const std::string& otherButton, int tag) override {
        step("alert[" + title + "|" + message + "|" + cancelButton + "|" + otherButton + "|" + std::to_string(tag) +
             "]");
    }
    void changeOnOffLineStatus(bool online) override { step(online ? "notice:online" : "notice:offline"); }
    void setOnOffLineButtonOff(bool off) override { step(off ? "switch:offline" : "switch:online"); }
    void resetAllData() override { step("reset"); }
    void setCityTitle() override {
        if (!RunLoop::isMainThread()) offMainThread = true;
        titles.push_back(data_.currentCity().value_or(""));
    }

    // A user-interface step: must arrive on the main thread.
    void step(const std::string& event) {
        if (!RunLoop::isMainThread()) offMainThread = true;
        record(event);
    }
    // A note of the test itself, from any thread.
    void record(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    Events events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
        titles.clear();
    }

    std::vector<std::string> titles;  // main thread only
    std::atomic<bool> offMainThread{false};

private:
    const CityData& data_;
    std::mutex mutex_;
    Events events_;
};

const std::string kOldFormat = "alert[|当前城市(上海)的数据库版本过旧,请更新!!!|取消|确定|10000]";
const std::string kOfferLasa = "alert[|切换到离线模式查询需要数据库支持，是否下载拉萨数据库？|取消|确定|10000]";

class CityLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalData::setProgressEnabled(false);
        Paths::setHome(dir_.path());
        UserDefaults::standard().reload();
        UserDefaults::standard().setString("DBFiles", "DBFiles");
        app_.setUi(&ui_);
        CityData::setShared(&app_);
    }
    void TearDown() override {
        CityData::setShared(nullptr);
        app_.setUi(nullptr);
    }

    std::filesystem::path dbPath(const std::string& pinyin) const {
        return dir_.path() / "Caches" / "DBFiles" / pinyin;
    }

    // A small usable city: stations named with a prefix, optionally positioned.
    static CityDbBuilder smallCity(const std::string& prefix, bool positions = true, bool walk = true) {
        CityDbBuilder b;
        b.station(1, prefix + "一站", "YZ").station(2, prefix + "二站", "EZ").station(3, prefix + "三站", "SZ");
        b.category(1, "公交线路").line(1, prefix + "1路");
        b.stop(1, 1, 1).stop(2, 1, 2).stop(3, 1, 3);
        b.walkBoth(1, 2);
        if (positions) b.position(1, 31.2, 121.4).position(2, 31.21, 121.41);
        if (!walk) b.withoutWalkTable();
        return b;
    }
    void writeCity(const std::string& pinyin, const std::string& prefix, bool positions = true, bool walk = true) {
        smallCity(prefix, positions, walk).write(dbPath(pinyin));
    }

    // Installs the small city `prefix` as `pinyin` from a package, as a
    // download or an import does.
    void installCity(const std::string& pinyin, const std::string& prefix) {
        const std::filesystem::path staged = dir_.path() / "staged";
        std::filesystem::create_directories(staged);
        const std::filesystem::path database = smallCity(prefix).write(staged / pinyin);
        const std::filesystem::path package = staged / (pinyin + ".zip");
        ASSERT_TRUE(
            Files::writeAtomic(package, makeZipArchive({{pinyin, Files::read(database).value_or(""), {}, {}}})));
        ASSERT_TRUE(DatabaseFileControl::installPackage(package, pinyin));
    }

    std::optional<Value> saved(const char* key) { return UserDefaults::standard().objectForKey(key); }

    // Asks for offline mode in Shanghai, whose database is of the older
    // format or cannot be read: the alert, and online mode.
    void expectShanghaiFallsBackOnline() {
        std::optional<bool> result;
        app_.onOffLine(false, std::string("上海"), [&](bool online) { result = online; });
        EXPECT_EQ(ui_.events(), (Events{kOldFormat, "switch:online"}));
        EXPECT_EQ(result, true);
        EXPECT_FALSE(app_.localDB());
        EXPECT_EQ(saved("isOnLine"), Value(true));
        EXPECT_EQ(app_.eCity(), "shanghai");
    }

    // Runs the queued main-thread work (the city title).
    void pump() { loop_.runPending(); }

    // The announcement of an install of `pinyin`, as the installation makes
    // it, delivered now.
    static void announceInstall(const std::string& pinyin) {
        NotificationCenter::defaultCenter().post(DatabaseFileControl::kDatabaseInstalledNotification, Value(pinyin));
    }

    ManualMainLoop loop_;
    CityTestDir dir_;
    CityData app_;
    RecordingUi ui_{app_};
};

TEST_F(CityLoadTest, FirstLaunchWithNothingSavedDoesNothing) {
    app_.initInBackground();
    pump();
    EXPECT_TRUE(ui_.events().empty());
    EXPECT_FALSE(app_.localDB());
    EXPECT_FALSE(app_.currentCity().has_value());
    EXPECT_FALSE(app_.eCity().has_value());
    EXPECT_FALSE(saved("isOnLine").has_value());
    EXPECT_FALSE(saved("ecity").has_value());
    EXPECT_FALSE(saved("mcity").has_value());
    EXPECT_EQ(ui_.titles, (Events{""}));
    // The launch creates the catalogue containers and the database folder.
    EXPECT_TRUE(app_.onlineLineKinds().is_array());
    EXPECT_TRUE(app_.onlineLineData().is_object());
    EXPECT_TRUE(app_.idIndexForLineData().is_object());
    EXPECT_TRUE(app_.categoryIndexForLineData().is_object());
    EXPECT_TRUE(Files::isDirectory(dir_.path() / "Caches" / "DBFiles"));
}

TEST_F(CityLoadTest, LaunchFollowsTheSavedMode) {
    writeCity("shanghai", "沪");
    app_.setCurrentCity("上海");

    // Absent mode: offline with the city's database.
    app_.initInBackground();
    EXPECT_TRUE(app_.localDB());
    EXPECT_EQ(ui_.events(), (Events{"reset"}));
    EXPECT_EQ(saved("isOnLine"), Value(false));

    // Saved online: online without reading the database.
    ui_.clear();
    UserDefaults::standard().setBool("isOnLine", true);
    app_.initInBackground();
    EXPECT_FALSE(app_.localDB());
    EXPECT_EQ(ui_.events(), (Events{"notice:online", "reset"}));
}

TEST_F(CityLoadTest, OldFormatDatabaseAlertsAndFallsBackOnline) {
    writeCity("shanghai", "沪", true, /*walk=*/false);
    expectShanghaiFallsBackOnline();
    EXPECT_EQ(saved("ecity"), Value("shanghai"));
    EXPECT_EQ(saved("mcity"), Value("上海"));
    EXPECT_EQ(app_.eCity(), "shanghai");
    EXPECT_TRUE(app_.hasCoordinate());  // from the list of positioned cities
    pump();
    EXPECT_EQ(ui_.titles, (Events{"上海"}));
}

TEST_F(CityLoadTest, NeverDownloadedCityOffersTheDownload) {
    std::optional<bool> result;
    app_.onOffLine(false, std::string("拉萨"), [&](bool online) { result = online; });
    EXPECT_EQ(ui_.events(), (Events{kOfferLasa, "switch:online"}));
    EXPECT_EQ(result, true);
    EXPECT_FALSE(app_.localDB());
    EXPECT_FALSE(app_.hasCoordinate());
    EXPECT_EQ(saved("isOnLine"), Value(true));
    EXPECT_EQ(saved("ecity"), Value("lasa"));
    // The test of the file created no empty database.
    EXPECT_FALSE(Files::exists(dbPath("lasa")));
}

TEST_F(CityLoadTest, OfflineWithoutCityAndWithoutDatabaseChangesNothing) {
    UserDefaults::standard().setBool("isOnLine", false);
    bool called = false;
    app_.onOffLine(false, std::nullopt, [&](bool) { called = true; });
    EXPECT_FALSE(called);
    EXPECT_TRUE(ui_.events().empty());
    EXPECT_EQ(saved("isOnLine"), Value(false));
}

TEST_F(CityLoadTest, OnlineWhileOfflineKeepsTheNetwork) {
    writeCity("shanghai", "沪");
    app_.onOffLine(false, std::string("上海"), [](bool) {});
    ASSERT_TRUE(app_.localDB());
    app_.setOnlineLineKinds(Value::array({"公交"}));
    app_.setOnlineLineData(Value{{"公交", Value::array({Value{{"busw", "1路"}}})}});
    ui_.clear();

    std::optional<bool> result;
    app_.onOffLine(true, std::nullopt, [&](bool online) { result = online; });
    EXPECT_EQ(ui_.events(), (Events{"notice:online", "reset"}));
    EXPECT_EQ(result, true);
    EXPECT_FALSE(app_.localDB());
    EXPECT_TRUE(app_.onlineLineKinds().empty());
    EXPECT_TRUE(app_.onlineLineData().empty());
    EXPECT_EQ(saved("isOnLine"), Value(true));
    // The last city loaded stays in memory.
    EXPECT_EQ(app_.stationNameWithId(1), "沪一站");
}

TEST_F(CityLoadTest, OfflineTwiceReplacesTheNetworkCompletely) {
    writeCity("shanghai", "甲");
    std::vector<bool> results;
    app_.onOffLine(false, std::string("上海"), [&](bool online) { results.push_back(online); });
    EXPECT_EQ(app_.stationIdWithName("甲二站"), 2);

    writeCity("shanghai", "乙", /*positions=*/false);
    app_.onOffLine(false, std::string("上海"), [&](bool online) { results.push_back(online); });
    EXPECT_EQ(results, (std::vector<bool>{false, false}));
    EXPECT_EQ(ui_.events(), (Events{"reset", "reset"}));
    EXPECT_EQ(app_.stationIdWithName("甲二站"), 0);
    EXPECT_EQ(app_.stationIdWithName("乙二站"), 2);
    EXPECT_FALSE(app_.checkCoordinate());
    EXPECT_FALSE(app_.hasCoordinate());
    EXPECT_EQ(saved("isOnLine"), Value(false));
}

TEST_F(CityLoadTest, OfflineWithoutCompletionLoadsButLeavesModeAndPage) {
    writeCity("shanghai", "沪");
    UserDefaults::standard().setBool("isOnLine", true);
    app_.onOffLine(false, std::string("上海"), nullptr);
    EXPECT_TRUE(app_.localDB());
    EXPECT_TRUE(ui_.events().empty());
    EXPECT_EQ(saved("isOnLine"), Value(true));
    EXPECT_EQ(app_.stationNameWithId(3), "沪三站");
}

TEST_F(CityLoadTest, CoordinateListCityWithoutPositionsEndsWithoutCoordinates) {
    writeCity("nanjing", "宁", /*positions=*/false);
    app_.onOffLine(true, std::string("南京"), nullptr);
    EXPECT_TRUE(app_.hasCoordinate());  // the list says so
    app_.onOffLine(false, std::nullopt, [](bool) {});
    EXPECT_TRUE(app_.localDB());
    EXPECT_FALSE(app_.hasCoordinate());  // the loaded network has none

    writeCity("nanjing", "宁", /*positions=*/true);
    app_.onOffLine(false, std::nullopt, [](bool) {});
    EXPECT_TRUE(app_.hasCoordinate());
}

TEST_F(CityLoadTest, ResetAfterDeleteLeavesTheSavedMode) {
    writeCity("shanghai", "沪");
    app_.onOffLine(false, std::string("上海"), [](bool) {});
    ASSERT_TRUE(app_.localDB());
    ui_.clear();

    ASSERT_TRUE(Files::remove(dbPath("shanghai")));
    std::optional<bool> loaded;
    app_.resetDataWithCurrentCity(std::string("上海"), [&](bool localDB) {
        loaded = localDB;
        ui_.record("completion");
    });
    EXPECT_EQ(loaded, false);
    EXPECT_FALSE(app_.localDB());
    EXPECT_EQ(ui_.events(), (Events{"completion", "reset"}));
    EXPECT_EQ(saved("isOnLine"), Value(false));  // untouched

    // The deleting screen then switches online.
    app_.onOffLine(true, app_.currentCity(), nullptr);
    EXPECT_EQ(ui_.events(), (Events{"completion", "reset", "notice:online", "reset"}));
}

TEST_F(CityLoadTest, ResetWithADatabaseLoadsItWhateverTheMode) {
    writeCity("shanghai", "沪");
    UserDefaults::standard().setBool("isOnLine", true);
    app_.setOnlineLineKinds(Value::array({"公交"}));
    app_.resetDataWithCurrentCity(std::string("上海"), nullptr);
    EXPECT_TRUE(app_.localDB());
    EXPECT_TRUE(app_.onlineLineKinds().empty());
    EXPECT_EQ(ui_.events(), (Events{"reset"}));
    EXPECT_EQ(saved("isOnLine"), Value(true));
    EXPECT_EQ(app_.stationNameWithId(2), "沪二站");
}

TEST_F(CityLoadTest, SwitchOnAnotherThreadHandsItsStepsToTheMainThread) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        app_.onOffLine(false, std::string("拉萨"),
                       [&](bool online) { ui_.record(online ? "completion:online" : "completion:offline"); });
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    worker.join();
    pump();
    EXPECT_FALSE(ui_.offMainThread.load());
    EXPECT_EQ(ui_.events(), (Events{kOfferLasa, "switch:online", "completion:online"}));
    EXPECT_EQ(ui_.titles, (Events{"拉萨"}));
}

TEST_F(CityLoadTest, UiStepsRunOnTheMainThreadOnly) {
    writeCity("shanghai", "沪");
    std::atomic<bool> done{false};
    std::thread worker([&] {
        app_.onOffLine(false, std::string("上海"), [](bool) {});
        app_.onOffLine(true, std::nullopt, [](bool) {});
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(ui_.events(), (Events{"reset", "notice:online", "reset"}));
    EXPECT_FALSE(ui_.offMainThread.load());
}

TEST_F(CityLoadTest, SecondSwitchWaitsForTheFirst) {
    std::mutex mutex;
    std::condition_variable changed;
    bool inBlock = false;
    bool release = false;
    std::atomic<bool> done{false};

    std::thread worker([&] {
        app_.onOffLine(true, std::string("上海"), [&](bool) {
            ui_.record("first:completion");
            std::unique_lock<std::mutex> lock(mutex);
            inBlock = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            ui_.record("first:done");
        });
        done = true;
    });
    // Serve the worker's UI steps until it sits in its completion.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return inBlock;
    }));
    // The release comes from the main loop: it can only run while the main
    // thread waits for the switch and keeps its loop going.
    RunLoop::main().post([&] {
        ui_.record("release");
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        changed.notify_all();
    });
    app_.onOffLine(true, std::string("拉萨"), [&](bool) { ui_.record("second:completion"); });
    worker.join();
    EXPECT_TRUE(done.load());
    EXPECT_FALSE(ui_.offMainThread.load());
    EXPECT_EQ(ui_.events(), (Events{"notice:online", "reset", "first:completion", "release", "first:done",
                                    "notice:online", "reset", "second:completion"}));
    EXPECT_EQ(app_.currentCity(), "拉萨");
    EXPECT_EQ(saved("mcity"), Value("拉萨"));
}

TEST_F(CityLoadTest, DatabaseThatCannotBeReadKeepsTheLoadedCity) {
    writeCity("nanjing", "宁");
    app_.onOffLine(false, std::string("南京"), [](bool) {});
    ASSERT_TRUE(app_.localDB());
    ui_.clear();

    // Endless views: `station` one (the file passes the usable test, the load
    // refuses it) and `walk` one (the usable test itself refuses it).
    for (const char* sql : {kEndlessStationView, kEndlessWalkView}) {
        writeSqlDatabase(dbPath("shanghai"), sql);
        expectShanghaiFallsBackOnline();
        // The network is still the city loaded before.
        EXPECT_EQ(app_.stationIdWithName("宁二站"), 2);
        EXPECT_EQ(GlobalData::current()->stationId("S1"), 0);
        ui_.clear();

        std::optional<bool> loaded;
        app_.resetDataWithCurrentCity(std::string("上海"), [&](bool localDB) { loaded = localDB; });
        EXPECT_EQ(loaded, false);
        EXPECT_FALSE(app_.localDB());
        EXPECT_EQ(app_.stationIdWithName("宁二站"), 2);
        ui_.clear();
    }
}

TEST_F(CityLoadTest, ReadersNeverSeeTheNewCityWithTheOldNetwork) {
    writeCity("shanghai", "沪");
    writeCity("nanjing", "宁");
    app_.onOffLine(false, std::string("上海"), nullptr);
    ASSERT_TRUE(app_.localDB());

    std::atomic<bool> stop{false};
    std::atomic<int> mismatched{0}, reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const CityState state = app_.cityState();
            if (state.localDB) {
                const char* station = state.eCity == "shanghai" ? "沪一站" : "宁一站";
                if (state.network->stationId(station) != 1) ++mismatched;
            }
            ++reads;
        }
    });
    for (int i = 0; i < 40; ++i) {
        app_.onOffLine(false, std::string(i % 2 ? "上海" : "南京"), nullptr);
        if (i % 10 == 9) app_.onOffLine(true, std::nullopt, nullptr);
    }
    // Let the reader see the last state too.
    const int seen = reads.load();
    while (reads.load() < seen + 10) std::this_thread::yield();
    stop = true;
    reader.join();
    pump();
    EXPECT_EQ(mismatched.load(), 0);
    EXPECT_GT(reads.load(), 10);
    EXPECT_EQ(app_.cityState().eCity, "shanghai");
    EXPECT_EQ(app_.cityState().network->stationId("沪一站"), 1);
}

// An installed database of the current city replaces the loaded network when
// answers come offline; other cities, online mode and an object that is not
// the process's application object leave it as it is.
TEST_F(CityLoadTest, AnInstallOfTheCurrentCityIsLoadedWhenItsAnswersComeOffline) {
    struct Case {
        const char* label;
        bool online;
        const char* installed;
        bool shared;
        bool reloaded;
    };
    for (const Case& c :
         {Case{"current, offline", false, "shanghai", true, true},
          Case{"current, online", true, "shanghai", true, false}, Case{"another city", false, "beijing", true, false},
          Case{"not the application object", false, "shanghai", false, false}}) {
        SCOPED_TRACE(c.label);
        writeCity("shanghai", "旧");
        writeCity("beijing", "京");
        app_.onOffLine(false, std::string("上海"), nullptr);
        if (c.online) app_.onOffLine(true, std::nullopt, nullptr);
        if (!c.shared) CityData::setShared(nullptr);
        ASSERT_EQ(app_.stationIdWithName("旧一站"), 1);

        installCity(c.installed, "新");
        ASSERT_TRUE(waitSettled());
        CityData::setShared(&app_);
        EXPECT_EQ(app_.stationIdWithName("新一站"), c.reloaded ? 1 : 0);
        EXPECT_EQ(app_.stationIdWithName("旧一站"), c.reloaded ? 0 : 1);
        EXPECT_EQ(app_.localDB(), !c.online);
        EXPECT_EQ(app_.eCity(), "shanghai");
        ui_.clear();
    }
}

// A file installed while the load of the one before runs is loaded after it,
// and the load of an object that went meanwhile touches nothing.
TEST_F(CityLoadTest, AnInstallDuringTheLoadOfTheOneBeforeEndsWithTheLastFile) {
    // Delivered now: the load starts before the main loop is served again.
    auto announce = [] { announceInstall("shanghai"); };
    writeCity("shanghai", "旧");
    app_.onOffLine(false, std::string("上海"), nullptr);
    installCity("shanghai", "新");
    announce();
    installCity("shanghai", "更新");
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(app_.stationIdWithName("更新一站"), 1);
    EXPECT_EQ(app_.stationIdWithName("新一站"), 0);

    CityData::setShared(nullptr);
    auto gone = std::make_unique<CityData>();
    ASSERT_EQ(CityData::shared(), gone.get());
    gone->onOffLine(false, std::string("上海"), nullptr);
    pump();
    writeCity("shanghai", "末");
    announce();
    gone.reset();
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(app_.stationIdWithName("更新一站"), 1) << "what the object loaded stays";
}

// An install follows the city that is current when its reload ends: a city
// switched to, and installed, while the reload of another runs is read too,
// and of several installs of one city the last wins.
TEST_F(CityLoadTest, AnInstallOfTheCitySwitchedToDuringAnotherReloadIsRead) {
    writeCity("shanghai", "沪");
    writeCity("nanjing", "旧宁");
    app_.onOffLine(false, std::string("上海"), nullptr);
    announceInstall("shanghai");  // its load runs until the main loop is served

    app_.onOffLine(false, std::string("南京"), nullptr);
    ASSERT_EQ(app_.stationIdWithName("旧宁一站"), 1);
    writeCity("nanjing", "新宁");
    announceInstall("nanjing");
    writeCity("nanjing", "末宁");
    announceInstall("nanjing");
    ASSERT_TRUE(waitSettled());

    EXPECT_EQ(app_.eCity(), "nanjing");
    EXPECT_TRUE(app_.localDB());
    EXPECT_EQ(app_.stationIdWithName("末宁一站"), 1);
    EXPECT_EQ(app_.stationIdWithName("新宁一站"), 0);
    EXPECT_EQ(app_.stationIdWithName("旧宁一站"), 0);
    EXPECT_EQ(app_.stationIdWithName("沪一站"), 0) << "the reload of the city left is not published";
}

// An install that lands while a switch to its city reads the file before it
// is read once the switch has published: the switch's network is not the
// one that stays.
TEST_F(CityLoadTest, AnInstallDuringTheSwitchToItsCityIsRead) {
    writeCity("shanghai", "沪");
    writeCity("nanjing", "旧宁");
    app_.onOffLine(false, std::string("上海"), nullptr);
    pump();

    // The switch to Nanjing runs on a thread of its own. When its load has
    // read the old file, the new one is installed and announced on the
    // main thread, before the switch publishes.
    std::atomic<bool> installed{false};
    GlobalData::setProgressEnabled(true);
    Log::setStdoutSink([this, &installed](std::string_view line) {
        if (line != "Extra end" || RunLoop::isMainThread() || installed.exchange(true)) return;
        installCity("nanjing", "新宁");
        MainQueue::sync([] {});  // the announcement, queued by the install, has been delivered
    });
    std::atomic<bool> switched{false};
    std::thread switcher([this, &switched] {
        app_.onOffLine(false, std::string("南京"), nullptr);
        switched = true;
    });
    const bool done = waitUntil([&] { return switched.load(); });
    switcher.join();
    Log::setStdoutSink(nullptr);
    GlobalData::setProgressEnabled(false);
    ASSERT_TRUE(done);
    ASSERT_TRUE(installed.load());
    ASSERT_TRUE(waitSettled());

    EXPECT_EQ(app_.eCity(), "nanjing");
    EXPECT_EQ(app_.stationIdWithName("新宁一站"), 1);
    EXPECT_EQ(app_.stationIdWithName("旧宁一站"), 0);
}

// An installed file that cannot be read when the reload comes leaves the
// network loaded before, and is not read again until the next install.
TEST_F(CityLoadTest, AnInstalledFileThatCannotBeReadKeepsTheNetworkUntilTheNextInstall) {
    writeCity("nanjing", "宁");
    app_.onOffLine(false, std::string("南京"), nullptr);
    // Lines come from the main thread and the reload's thread.
    std::mutex linesMutex;
    std::vector<std::string> lines;
    Log::setSink([&linesMutex, &lines](std::string_view line) {
        std::lock_guard<std::mutex> lock(linesMutex);
        lines.emplace_back(line);
    });
    writeSqlDatabase(dbPath("nanjing"), kEndlessStationView);
    announceInstall("nanjing");
    const bool settled = waitSettled();
    Log::setSink(nullptr);
    ASSERT_TRUE(settled);
    EXPECT_EQ(app_.stationIdWithName("宁二站"), 2);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "city nanjing was installed: its database is loaded again"), 1);

    writeCity("nanjing", "新宁");
    announceInstall("nanjing");
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(app_.stationIdWithName("新宁二站"), 2);
}

}  // namespace
}  // namespace kest
