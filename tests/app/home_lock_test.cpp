// One app per home: the lock itself, and the kest executable refusing a
// second start on a home in use while a first one on another home runs.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/foundation/home_lock.h"
#include "platform/foundation/paths.h"
#include "tests/support/city_db_builder.h"

namespace kest {
namespace home_lock_test {

const std::filesystem::path kKestProgram = std::filesystem::path(KEST_BUILD_DIR) / "app" / "kest";

TEST(HomeLockTest, OneHolderPerHomeUntilItLetsGo) {
    CityTestDir dir;
    std::string error;
    auto first = HomeLock::acquire(dir / "a", error);
    ASSERT_TRUE(first) << error;
    EXPECT_TRUE(std::filesystem::exists(dir / "a" / HomeLock::kFileName));

    // A second open of the lock conflicts, as a second process's would.
    EXPECT_FALSE(HomeLock::acquire(dir / "a", error));
    EXPECT_NE(error.find("already running"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    std::string other;
    EXPECT_TRUE(HomeLock::acquire(dir / "b", other)) << "another home is free: " << other;

    first.reset();
    EXPECT_TRUE(HomeLock::acquire(dir / "a", error)) << "free again once the holder let go: " << error;
}

struct KestRun {
    int status = -1;
    std::string errors;
};

// Runs kest headless on `home` with a one-line script; its standard error.
KestRun runKest(const CityTestDir& dir, const std::filesystem::path& home) {
    const auto script = dir / "script.txt";
    const auto errors = dir / "stderr.txt";
    std::ofstream(script) << "wait 1\n";
    const std::string command = "'" + kKestProgram.string() + "' --headless --home '" + home.string() + "' --script '" +
                                script.string() + "' --shots '" + (dir / "shots").string() + "' > /dev/null 2> '" +
                                errors.string() + "'";
    KestRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(errors);
    std::ostringstream text;
    text << in.rdbuf();
    run.errors = text.str();
    return run;
}

TEST(HomeLockTest, ASecondKestOnAHomeInUseSaysSoInOneLineAndExits) {
    if (!std::filesystem::exists(kKestProgram)) GTEST_SKIP() << "the kest executable is not built";
    CityTestDir dir;
    const auto home = dir / "home";
    std::string error;
    auto running = HomeLock::acquire(home, error);  // as a kest running there holds it
    ASSERT_TRUE(running) << error;

    const KestRun refused = runKest(dir, home);
    EXPECT_EQ(refused.status, 3);
    EXPECT_EQ(refused.errors.rfind("kest: another kest is already running on the home ", 0), 0u) << refused.errors;
    EXPECT_EQ(std::count(refused.errors.begin(), refused.errors.end(), '\n'), 1) << "one line: " << refused.errors;
    EXPECT_FALSE(std::filesystem::exists(home / "Caches")) << "nothing of the home was touched";

    // Once the first has gone, the home starts.
    running.reset();
    const KestRun started = runKest(dir, home);
    EXPECT_EQ(started.status, 0) << started.errors;
    EXPECT_TRUE(std::filesystem::exists(home / "Caches" / "DBFiles"));
}

TEST(KestStartTest, AStaleInstallFolderIsGoneAfterAStart) {
    if (!std::filesystem::exists(kKestProgram)) GTEST_SKIP() << "the kest executable is not built";
    CityTestDir dir;
    const auto home = dir / "home";
    const auto stale = home / "Caches" / "DBFiles" / "_install-a1b2c3";
    std::filesystem::create_directories(stale / "unpacked");
    std::ofstream(stale / "unpacked" / "yanshi.sqlite") << "the half of a database an interrupted start left";
    const KestRun run = runKest(dir, home);
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(stale));
}

}  // namespace home_lock_test
}  // namespace kest
