// The kest executable run headless on a fresh home with the demo city.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/png_pixel.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/user_defaults.h"
#include "platform/map/map_kit.h"
#include "platform/services/url_opener.h"
#include "platform/ui/headless_driver.h"
#include "shell/demo_city.h"
#include "shell/launch_options.h"
#include "tests/support/city_db_builder.h"
#include "tests/support/damaged_files.h"
#include "tests/support/fake_bus_service.h"
#include "tests/support/service_hosts_env.h"

namespace kest {
namespace {

const std::filesystem::path kKest = std::filesystem::path(KEST_BUILD_DIR) / "app" / "kest";

TEST(KestHeadlessTest, StartsOnTheDemoCityAndWritesScreenshots) {
    if (!std::filesystem::exists(kKest)) GTEST_SKIP() << "the kest executable is not built";
    CityTestDir dir;
    const auto home = dir / "home";
    const auto shots = dir / "shots";
    const auto script = dir / "script.txt";
    ASSERT_TRUE(Files::writeAtomic(script, "wait 1\n"
                                           "expect-text 演示市 ▾\n"
                                           "shot home\n"));
    const bool ok = UrlOpener::spawn({kKest.string(), "--headless", "--home", home.string(), "--demo-city", "--script",
                                      script.string(), "--shots", shots.string()},
                                     true);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(std::filesystem::exists(shots / "home.png"));
    EXPECT_TRUE(std::filesystem::exists(home / "Caches" / "DBFiles" / "yanshi"));

    // A script that expects what is not there fails the run.
    ASSERT_TRUE(Files::writeAtomic(script, "expect-text 没有这个城市\n"));
    EXPECT_FALSE(UrlOpener::spawn(
        {kKest.string(), "--headless", "--home", home.string(), "--script", script.string(), "--shots", shots.string()},
        true));
}

int red(std::uint32_t p) { return int((p >> 16) & 0xff); }
int green(std::uint32_t p) { return int((p >> 8) & 0xff); }
int blue(std::uint32_t p) { return int(p & 0xff); }

// Where the tests keep the shots for people to look at.
std::filesystem::path keptShots(const std::string& name) {
    const char* out = std::getenv("KEST_TEST_OUTPUT");
    std::filesystem::path dir =
        out && *out ? std::filesystem::path(out) : std::filesystem::path(KEST_BUILD_DIR) / "test-output";
    return dir / name;
}

TEST(KestHeadlessTest, TheBarSwitchSettlesBeforeTheNextShot) {
    if (!std::filesystem::exists(kKest)) GTEST_SKIP() << "the kest executable is not built";
    CityTestDir dir;
    const auto home = dir / "home";
    const auto shots = keptShots("kest-headless-mode-switch");
    std::filesystem::remove_all(shots);
    const auto script = dir / "script.txt";
    // The switch on the home bar (the pill of its picture lies at 250-316 x
    // 30-54); the two first-run tips cover the home page until dismissed.
    ASSERT_TRUE(Files::writeAtomic(script,
                                   "wait 1\n"
                                   "tap 160 516\n"  // "我知道了" of the menu tip
                                   "wait 1\n"
                                   "tap 160 516\n"  // and of the switch tip
                                   "wait 2\n"
                                   "shot offline\n"
                                   "tap 283 42\n"
                                   "wait 1\n"
                                   "expect-text 成功切换到在线模式\n"
                                   "wait 3\n"
                                   "shot online\n"
                                   "tap 283 42\n"
                                   "wait 1\n"
                                   "expect-text 成功切换到离线模式\n"
                                   "wait 3\n"
                                   "shot offline-again\n"));
    // Online, the app asks a loopback bus service that serves the demo city.
    const auto demo = Paths::resource(DemoCity::kResource);
    ASSERT_TRUE(demo);
    FakeBusService bus(*demo, DemoCity::kPinyin);
    ASSERT_EQ(setenv("KEST_INFO_BusServiceHost", bus.baseUrl().c_str(), 1), 0);
    const bool ok = UrlOpener::spawn({kKest.string(), "--headless", "--home", home.string(), "--demo-city", "--script",
                                      script.string(), "--shots", shots.string()},
                                     true);
    kest::testing::restoreServiceHost("BusServiceHost");
    EXPECT_TRUE(ok) << "the script failed; see the test's output";
    // Online, the home page's tabs reloaded from the service.
    EXPECT_FALSE(bus.busRequests().empty());

    // A point of the pill's fill, clear of its knob and its text: green in
    // the online picture, grey in the offline one (2x pixels).
    struct Shot {
        const char* name;
        bool online;
    } expected[] = {{"offline", false}, {"online", true}, {"offline-again", false}};
    for (const Shot& shot : expected) {
        SCOPED_TRACE(shot.name);
        const auto png = shots / (std::string(shot.name) + ".png");
        ASSERT_TRUE(std::filesystem::exists(png));
        const std::uint32_t p = test::pngPixel(png, 2 * 288, 2 * 32);
        if (shot.online) {
            EXPECT_GT(green(p), red(p) + 60) << std::hex << p;
            EXPECT_GT(green(p), blue(p) + 60) << std::hex << p;
        } else {
            EXPECT_LT(std::abs(green(p) - red(p)), 40) << std::hex << p;
            EXPECT_GT(blue(p), red(p)) << std::hex << p;
        }
    }
}

// `kest --help` prints the usage with every script command, the map's
// "locate" among them though the map starts only with the app.
TEST(KestHeadlessTest, TheHelpNamesEveryScriptCommand) {
    if (!std::filesystem::exists(kKest)) GTEST_SKIP() << "the kest executable is not built";
    MapKit::addDriverCommands();
    FILE* out = ::popen(("'" + kKest.string() + "' --help").c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string help;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) help.append(buffer, n);
    EXPECT_EQ(::pclose(out), 0);
    EXPECT_EQ(help, launchUsage());
    for (const std::string& command : HeadlessDriver::commandNames())
        EXPECT_NE(help.find("\n" + std::string(19, ' ') + command), std::string::npos) << command;
    EXPECT_NE(help.find(" locate LAT LNG "), std::string::npos) << help;
}

// A settings file of the wrong shape beside a good kept copy, started as
// scripts/run starts the app (--demo-city): the first read of the settings
// already knows every key's kind, so the copy's city and tips seen are kept
// and the demo city does not take the saved city's place.
TEST(KestHeadlessTest, TheDemoCityLeavesTheSavedCityOfTheKeptCopy) {
    if (!std::filesystem::exists(kKest)) GTEST_SKIP() << "the kest executable is not built";
    CityTestDir dir;
    const auto home = dir / "home";
    const auto shots = keptShots("demo-city-kept-copy");
    std::filesystem::remove_all(shots);
    CityDbBuilder city;
    buildTabCity(city);
    city.write(home / "Caches" / "DBFiles" / "shanghai");
    const auto file = home / "Preferences" / "defaults.json";
    ASSERT_TRUE(Files::createDirectories(file.parent_path()));
    ASSERT_TRUE(Files::writeAtomic(
        Files::previousPath(file),
        R"({"DBFiles": "DBFiles", "ecity": "shanghai", "mcity": "上海", "isOnLine": false, "isHomePageTip": "1"})"));
    const std::string wrong =
        R"({"DBFiles": "DBFiles", "ecity": "shanghai", "mcity": ["上海"], "isOnLine": false, "isHomePageTip": [1]})";
    ASSERT_TRUE(Files::writeAtomic(file, wrong));
    const auto script = dir / "script.txt";
    ASSERT_TRUE(Files::writeAtomic(script, "wait 1\n"
                                           "expect-text 上海 ▾\n"
                                           "shot home\n"));
    EXPECT_TRUE(UrlOpener::spawn({kKest.string(), "--headless", "--home", home.string(), "--demo-city", "--script",
                                  script.string(), "--shots", shots.string()},
                                 true))
        << "the saved city is not on the home page";
    EXPECT_TRUE(std::filesystem::exists(shots / "home.png"));

    // A later run reads the person's values; the damaged file is kept aside.
    UserDefaults nextRun(file);
    EXPECT_EQ(nextRun.stringForKey("ecity"), "shanghai");
    EXPECT_EQ(nextRun.stringForKey("mcity"), "上海");
    EXPECT_EQ(nextRun.stringForKey("isHomePageTip"), "1") << "the first-run tips came back";
    EXPECT_FALSE(std::filesystem::exists(home / "Caches" / "DBFiles" / DemoCity::kPinyin)) << "no demo city seeded";
    const auto aside = movedAside(file);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(Files::read(aside[0]), wrong);
}

TEST(KestHeadlessTest, RefusesABadCommandLine) {
    if (!std::filesystem::exists(kKest)) GTEST_SKIP() << "the kest executable is not built";
    EXPECT_FALSE(UrlOpener::spawn({kKest.string(), "--headless"}, true));
    EXPECT_TRUE(UrlOpener::spawn({kKest.string(), "--help"}, true));
}

}  // namespace
}  // namespace kest
