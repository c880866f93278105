// The kest executable run headless on a fresh home with the demo city.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/foundation/paths.h"
#include "platform/services/url_opener.h"
#include "tests/support/city_db_builder.h"

namespace kest {
namespace {

const std::filesystem::path kKest = std::filesystem::path(KEST_BUILD_DIR) / "app" / "kest";

TEST(KestHeadlessTest, StartsOnTheDemoCityAndWritesScreenshots) {
    if (!std::filesystem::exists(kKest)) GTEST_SKIP() << "the kest executable is not built";
    CityTestDir dir;
    const auto home = dir / "home";
    const auto shots = dir / "shots";
    const auto script = dir / "script.txt";
    ASSERT_TRUE(Files::writeAtomic(script,
                                   "wait 1\n"
                                   "expect-text 演示市 ▾\n"
                                   "shot home\n"));
    const bool ok = UrlOpener::spawn({kKest.string(), "--headless", "--home", home.string(), "--demo-city",
                                      "--script", script.string(), "--shots", shots.string()},
                                     true);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(std::filesystem::exists(shots / "home.png"));
    EXPECT_TRUE(std::filesystem::exists(home / "Caches" / "DBFiles" / "yanshi"));

    // A script that expects what is not there fails the run.
    ASSERT_TRUE(Files::writeAtomic(script, "expect-text 没有这个城市\n"));
    EXPECT_FALSE(UrlOpener::spawn({kKest.string(), "--headless", "--home", home.string(), "--script",
                                   script.string(), "--shots", shots.string()},
                                  true));
}

TEST(KestHeadlessTest, RefusesABadCommandLine) {
    if (!std::filesystem::exists(kKest)) GTEST_SKIP() << "the kest executable is not built";
    EXPECT_FALSE(UrlOpener::spawn({kKest.string(), "--headless"}, true));
    EXPECT_TRUE(UrlOpener::spawn({kKest.string(), "--help"}, true));
}

}  // namespace
}  // namespace kest
