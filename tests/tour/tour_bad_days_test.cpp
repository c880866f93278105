// Bad days through the kest executable: the maker's services fail, hang and
// answer garbage while a person keeps tapping. Every screen shows its
// failure text, nothing hangs, and what was saved before is still there.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "shell/demo_city.h"
#include "tests/support/fake_bus_service.h"
#include "tests/support/fake_update_server.h"
#include "tests/tour/tour_runner.h"

namespace kest {
namespace tour_bad_days_test {

// The files a person's saved things live in: the history and alarm archives
// (Caches/interface_caches), the installed city and the user defaults.
std::map<std::string, std::string> savedFiles(const std::filesystem::path& home) {
    std::map<std::string, std::string> files;
    std::error_code ignored;
    for (const auto& dir : {home / "Caches" / "interface_caches", home / "Caches" / "DBFiles"}) {
        for (const auto& entry : std::filesystem::directory_iterator(dir, ignored)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            files[std::filesystem::relative(entry.path(), home).string()] = bytes.str();
        }
    }
    return files;
}

bool holds(const std::string& bytes, const std::string& text) { return bytes.find(text) != std::string::npos; }

TEST(TourBadDaysTest, FailingHangingAndGarbageServicesLoseNothing) {
    if (!std::filesystem::exists(tour_runner::kestExecutable())) GTEST_SKIP() << "kest is not built";
    tour_runner::DemoCityServices services;
    FakeUpdateServer& update = services.update;
    FakeBusService& bus = services.bus;
    tour_runner::Journey journey("08-bad-days");
    journey.seedDemoCity = true;
    services.serve(journey);
    // A good day first: a query in the history, an alarm.
    ASSERT_EQ(journey.run(), 0) << journey.logTail();
    const auto before = savedFiles(journey.home());

    // Then the app is started again on each bad day of the service.
    bus.setMode(FakeBusService::Mode::Fail);
    EXPECT_EQ(journey.run(tour_runner::journeyScript("08-bad-days-failing"), "kest-failing.log"), 0)
        << journey.logTail();
    bus.setMode(FakeBusService::Mode::Garbage);
    update.setCheckMode(FakeUpdateServer::CheckMode::Garbage);
    EXPECT_EQ(journey.run(tour_runner::journeyScript("08-bad-days-garbage"), "kest-garbage.log"), 0)
        << journey.logTail();
    // The app waits for a held request; the test lets it go once the script
    // has shown the screen waiting.
    bus.setMode(FakeBusService::Mode::Hang);
    std::filesystem::remove(journey.shots() / "ended");
    std::thread releaser([&] {
        if (tour_runner::waitForFile(journey.shots(), "30-launch-hanging.png")) bus.releaseAll();
    });
    EXPECT_EQ(journey.run(tour_runner::journeyScript("08-bad-days-hang"), "kest-hang.log"), 0) << journey.logTail();
    releaser.join();
    EXPECT_FALSE(bus.busRequests().empty());

    // Nothing saved was lost: every file is still there; the alarms and the
    // installed city are unchanged; the history still holds the first query.
    const auto after = savedFiles(journey.home());
    ASSERT_FALSE(before.empty());
    int alarms = 0;
    int histories = 0;
    for (const auto& [name, bytes] : before) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(after.count(name));
        if (holds(bytes, "BusRing")) {
            ++alarms;
            EXPECT_EQ(after.at(name), bytes);
            EXPECT_TRUE(holds(bytes, "人民大街总站"));
        } else if (holds(bytes, "History")) {
            ++histories;
            EXPECT_TRUE(holds(after.at(name), "南湖村广场"));
            EXPECT_TRUE(holds(after.at(name), "人民大街总站"));
        } else if (name.find("DBFiles") != std::string::npos) {
            EXPECT_EQ(after.at(name), bytes) << "the installed city";
        }
    }
    EXPECT_GT(alarms, 0);
    EXPECT_GT(histories, 0);
    EXPECT_EQ(journey.defaults().value("ecity", ""), DemoCity::kPinyin);
}

}  // namespace tour_bad_days_test
}  // namespace kest
