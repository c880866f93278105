// One app per home: the lock itself, and the kest executable refusing a
// second start on a home in use while a first one on another home runs.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/foundation/home_lock.h"
#include "platform/foundation/paths.h"
#include "tests/support/city_db_builder.h"
#include "tests/support/damaged_files.h"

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

// What may be at the lock's path when no kest runs: each row must let the
// person in (or, where the lock cannot be taken at all, say why with its own
// exit status), never report "another kest" with 3.
enum class LockDamage { FolderInPlace, DanglingLink, LinkToAFile, Pipe, ReadOnlyFile, Unreadable, HomeIsAFile };

struct LockDamageRow {
    LockDamage damage;
    const char* name;
    bool opens;  // the lock is taken (for this user)
};

// Damages the lock of `home`; false with `why` when this user is not
// stopped by permission bits (root), so the row proves nothing.
bool damageLock(LockDamage damage, const std::filesystem::path& home, std::string& why) {
    namespace fs = std::filesystem;
    const fs::path lock = home / HomeLock::kFileName;
    fs::create_directories(home);
    switch (damage) {
        case LockDamage::FolderInPlace:
            fs::create_directories(lock);
            std::ofstream(lock / "inside") << "kept";
            break;
        case LockDamage::DanglingLink: fs::create_symlink(home / "nothing-here", lock); break;
        case LockDamage::LinkToAFile:
            std::ofstream(home.parent_path() / "elsewhere") << "not a lock";
            fs::create_symlink(home.parent_path() / "elsewhere", lock);
            break;
        case LockDamage::Pipe: EXPECT_EQ(::mkfifo(lock.c_str(), 0600), 0); break;
        case LockDamage::ReadOnlyFile:
        case LockDamage::Unreadable:
            std::ofstream(lock) << "";
            fs::permissions(lock, damage == LockDamage::ReadOnlyFile ? fs::perms::owner_read : fs::perms::none);
            if (::geteuid() == 0) {
                why = "permission bits do not stop root";
                return false;
            }
            break;
        case LockDamage::HomeIsAFile:
            fs::remove_all(home);
            std::ofstream(home) << "a file where the home goes";
            break;
    }
    return true;
}

class HomeLockDamageTest : public ::testing::TestWithParam<LockDamageRow> {};

TEST_P(HomeLockDamageTest, OnlyAnotherKestKeepsThePersonOut) {
    CityTestDir dir;
    const auto home = dir / "home";
    const auto lock = home / HomeLock::kFileName;
    std::string why;
    if (!damageLock(GetParam().damage, home, why)) GTEST_SKIP() << why;
    const std::optional<std::string> elsewhere = Files::read(dir / "elsewhere");

    std::string error;
    HomeLock::Failure failure = HomeLock::Failure::None;
    auto taken = HomeLock::acquire(home, error, &failure);
    if (!GetParam().opens) {
        EXPECT_FALSE(taken);
        EXPECT_EQ(failure, HomeLock::Failure::Unusable);
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
        const std::string named = GetParam().damage == LockDamage::HomeIsAFile ? home.string() : lock.string();
        EXPECT_NE(error.find(named), std::string::npos) << error;
        return;
    }
    ASSERT_TRUE(taken) << error;
    EXPECT_EQ(failure, HomeLock::Failure::None);
    EXPECT_EQ(std::filesystem::symlink_status(lock).type(), std::filesystem::file_type::regular);
    const auto aside = movedAside(lock);
    switch (GetParam().damage) {
        case LockDamage::FolderInPlace:
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(Files::read(aside[0] / "inside"), "kept");
            break;
        case LockDamage::DanglingLink:
        case LockDamage::LinkToAFile:
        case LockDamage::Pipe: EXPECT_EQ(aside.size(), 1u); break;
        default: EXPECT_TRUE(aside.empty()); break;
    }
    EXPECT_EQ(Files::read(dir / "elsewhere"), elsewhere) << "a link is never followed";
    // The fresh lock locks: a second holder is refused as "another kest".
    std::string second;
    HomeLock::Failure secondFailure = HomeLock::Failure::None;
    EXPECT_FALSE(HomeLock::acquire(home, second, &secondFailure));
    EXPECT_EQ(secondFailure, HomeLock::Failure::Held);
}

INSTANTIATE_TEST_SUITE_P(Damages, HomeLockDamageTest,
                         ::testing::Values(LockDamageRow{LockDamage::FolderInPlace, "FolderInPlace", true},
                                           LockDamageRow{LockDamage::DanglingLink, "DanglingLink", true},
                                           LockDamageRow{LockDamage::LinkToAFile, "LinkToAFile", true},
                                           LockDamageRow{LockDamage::Pipe, "Pipe", true},
                                           LockDamageRow{LockDamage::ReadOnlyFile, "ReadOnlyFile", true},
                                           LockDamageRow{LockDamage::Unreadable, "Unreadable", false},
                                           LockDamageRow{LockDamage::HomeIsAFile, "HomeIsAFile", false}),
                         [](const auto& info) { return std::string(info.param.name); });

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

// Through the executable: a folder in place of the lock starts the app; a
// lock that cannot be taken ends with 4 and one line naming the file and why.
TEST(HomeLockTest, ALockInTheWayStartsAndOneThatCannotBeTakenEndsWithItsOwnStatus) {
    if (!std::filesystem::exists(kKestProgram)) GTEST_SKIP() << "the kest executable is not built";
    CityTestDir dir;
    std::string why;
    const auto folderHome = dir / "folder-home";
    ASSERT_TRUE(damageLock(LockDamage::FolderInPlace, folderHome, why));
    const KestRun started = runKest(dir, folderHome);
    EXPECT_EQ(started.status, 0) << started.errors;
    EXPECT_EQ(movedAside(folderHome / HomeLock::kFileName).size(), 1u);

    const auto fileHome = dir / "file-home";
    ASSERT_TRUE(damageLock(LockDamage::HomeIsAFile, fileHome, why));
    const KestRun refused = runKest(dir, fileHome);
    EXPECT_EQ(refused.status, 4);
    EXPECT_EQ(refused.errors.rfind("kest: cannot make the home " + fileHome.string() + ": ", 0), 0u) << refused.errors;
    EXPECT_EQ(std::count(refused.errors.begin(), refused.errors.end(), '\n'), 1) << "one line: " << refused.errors;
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
