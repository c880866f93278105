// One app per home: the lock itself, and the kest executable refusing a
// second start on a home in use while a first one on another home runs.

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// The person whose home it is. Permission bits do not stop root, which the
// tests run as on CI: there the person is the unprivileged user "nobody",
// and what the person tries runs in a child process that has become that
// user. Otherwise the person is the user running the tests.
struct Person {
    uid_t uid = 0;
    gid_t gid = 0;
    bool other = false;  // another user than the one running the tests
};

std::optional<Person> thePerson() {
    if (::geteuid() != 0) return Person{::geteuid(), ::getegid(), false};
    const passwd* nobody = ::getpwnam("nobody");
    if (!nobody) return std::nullopt;
    return Person{nobody->pw_uid, nobody->pw_gid, true};
}

// Gives `path` and everything under it to `person`.
void giveTo(const Person& person, const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    if (!person.other) return;
    EXPECT_EQ(::lchown(path.c_str(), person.uid, person.gid), 0) << path;
    std::error_code ec;
    if (fs::symlink_status(path, ec).type() != fs::file_type::directory) return;
    for (const auto& entry : fs::recursive_directory_iterator(path, ec))
        EXPECT_EQ(::lchown(entry.path().c_str(), person.uid, person.gid), 0) << entry.path();
}

// Runs `work` as `person` (in a child process become that user when it is
// another) and returns the text it answered.
template <typename Work>
std::string runAs(const Person& person, Work work) {
    if (!person.other) return work();
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(person.gid) != 0 || ::setuid(person.uid) != 0) ::_exit(2);
        const std::string answer = work();
        const ssize_t written = ::write(pipeFds[1], answer.data(), answer.size());
        ::_exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
    }
    ::close(pipeFds[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, std::size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child as the person failed";
    return answer;
}

// One start as the person: whether it took the lock, why not, and whether
// a second start was then refused as "another kest".
struct Attempt {
    bool taken = false;
    HomeLock::Failure failure = HomeLock::Failure::None;
    HomeLock::Failure second = HomeLock::Failure::None;
    std::string error;
};

Attempt attemptAs(const Person& person, const std::filesystem::path& home,
                  const std::filesystem::path& lockTable = HomeLock::kLockTable) {
    const std::string answer = runAs(person, [&home, &lockTable] {
        std::string error;
        HomeLock::Failure failure = HomeLock::Failure::None;
        HomeLock::Failure second = HomeLock::Failure::None;
        auto lock = HomeLock::acquire(home, error, &failure, lockTable);
        std::string secondError;
        if (lock && HomeLock::acquire(home, secondError, &second)) second = HomeLock::Failure::None;
        return std::to_string(lock != nullptr) + std::to_string(int(failure)) + std::to_string(int(second)) + error;
    });
    Attempt attempt;
    if (answer.size() < 3) {
        attempt.error = answer;
        attempt.failure = HomeLock::Failure::Unusable;
        return attempt;
    }
    attempt.taken = answer[0] == '1';
    attempt.failure = HomeLock::Failure(answer[1] - '0');
    attempt.second = HomeLock::Failure(answer[2] - '0');
    attempt.error = answer.substr(3);
    return attempt;
}

// What may be at the lock's path when no kest runs: each row must let the
// person in (or, where the home cannot be used at all, say why with its own
// exit status), never report "another kest" with 3.
enum class LockDamage {
    FolderInPlace,
    DanglingLink,
    LinkToAFile,
    Pipe,
    ReadOnlyFile,
    Unreadable,
    RootOnlyLock,          // mode 0600, root's: what a start as root left before
    LockOfAStartAsRoot,    // the lock a start as root makes
    RootOnlyLockRootHome,  // a root-only lock in a home folder the person cannot write
    HomeIsAFile,
};

struct LockDamageRow {
    LockDamage damage;
    const char* name;
    bool opens;     // the person takes the lock
    int movedAway;  // what is moved aside for it
};

// Damages the lock of `home`, which then belongs to `person`; false with
// `why` when the row cannot be made here.
bool damageLock(LockDamage damage, const Person& person, const std::filesystem::path& home, std::string& why) {
    namespace fs = std::filesystem;
    const fs::path lock = home / HomeLock::kFileName;
    fs::create_directories(home);
    const bool asRoot = ::geteuid() == 0;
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
            break;
        case LockDamage::RootOnlyLock:
        case LockDamage::RootOnlyLockRootHome:
        case LockDamage::LockOfAStartAsRoot:
            if (!asRoot || !person.other) {
                why = "only root makes a lock of root's";
                return false;
            }
            if (damage == LockDamage::LockOfAStartAsRoot) {
                std::string error;
                EXPECT_TRUE(HomeLock::acquire(home, error)) << error;  // and let go at once
            } else {
                std::ofstream(lock) << "";
                fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write);
            }
            giveTo(person, home);
            EXPECT_EQ(::lchown(lock.c_str(), 0, 0), 0);
            if (damage == LockDamage::RootOnlyLockRootHome) {
                EXPECT_EQ(::lchown(home.c_str(), 0, 0), 0);
            }
            return true;
        case LockDamage::HomeIsAFile:
            fs::remove_all(home);
            std::ofstream(home) << "a file where the home goes";
            break;
    }
    giveTo(person, home);
    return true;
}

class HomeLockDamageTest : public ::testing::TestWithParam<LockDamageRow> {};

TEST_P(HomeLockDamageTest, OnlyAnotherKestKeepsThePersonOut) {
    CityTestDir dir;
    const auto home = dir / "home";
    const auto lock = home / HomeLock::kFileName;
    const std::optional<Person> person = thePerson();
    if (!person) GTEST_SKIP() << "no unprivileged user to be the person";
    std::string why;
    if (!damageLock(GetParam().damage, *person, home, why)) GTEST_SKIP() << why;
    const std::optional<std::string> elsewhere = Files::read(dir / "elsewhere");

    const Attempt taken = attemptAs(*person, home);
    if (!GetParam().opens) {
        EXPECT_FALSE(taken.taken);
        EXPECT_EQ(taken.failure, HomeLock::Failure::Unusable);
        EXPECT_EQ(taken.error.find('\n'), std::string::npos) << "one line";
        const std::string named = GetParam().damage == LockDamage::HomeIsAFile ? home.string() : lock.string();
        EXPECT_NE(taken.error.find(named), std::string::npos) << taken.error;
        return;
    }
    ASSERT_TRUE(taken.taken) << taken.error;
    EXPECT_EQ(taken.failure, HomeLock::Failure::None);
    EXPECT_EQ(std::filesystem::symlink_status(lock).type(), std::filesystem::file_type::regular);
    const auto aside = movedAside(lock);
    ASSERT_EQ(int(aside.size()), GetParam().movedAway);
    if (GetParam().damage == LockDamage::FolderInPlace) {
        EXPECT_EQ(Files::read(aside[0] / "inside"), "kept");
    }
    EXPECT_EQ(Files::read(dir / "elsewhere"), elsewhere) << "a link is never followed";
    // The fresh lock locks: a second holder is refused as "another kest".
    EXPECT_EQ(taken.second, HomeLock::Failure::Held);
    // Whoever made the lock, anyone can read it.
    struct stat st {};
    ASSERT_EQ(::lstat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

INSTANTIATE_TEST_SUITE_P(Damages, HomeLockDamageTest,
                         ::testing::Values(LockDamageRow{LockDamage::FolderInPlace, "FolderInPlace", true, 1},
                                           LockDamageRow{LockDamage::DanglingLink, "DanglingLink", true, 1},
                                           LockDamageRow{LockDamage::LinkToAFile, "LinkToAFile", true, 1},
                                           LockDamageRow{LockDamage::Pipe, "Pipe", true, 1},
                                           LockDamageRow{LockDamage::ReadOnlyFile, "ReadOnlyFile", true, 0},
                                           LockDamageRow{LockDamage::Unreadable, "Unreadable", true, 1},
                                           LockDamageRow{LockDamage::RootOnlyLock, "RootOnlyLock", true, 1},
                                           LockDamageRow{LockDamage::LockOfAStartAsRoot, "LockOfAStartAsRoot", true, 0},
                                           LockDamageRow{LockDamage::RootOnlyLockRootHome, "RootOnlyLockRootHome",
                                                         false, 0},
                                           LockDamageRow{LockDamage::HomeIsAFile, "HomeIsAFile", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A lock file the person cannot open (its mode made 000 while a kest held
// it, or after) goes aside only when the kernel's table of held locks shows
// nobody holding it; the unheld one going aside is the Unreadable row above.
struct UnopenedLockRow {
    const char* name;
    bool held;           // a kest holds the lock
    bool tableReadable;  // the table of held locks can be read
    HomeLock::Failure failure;
};

class HomeLockUnopenedTest : public ::testing::TestWithParam<UnopenedLockRow> {};

TEST_P(HomeLockUnopenedTest, StaysInPlaceUnlessNothingHoldsIt) {
    CityTestDir dir;
    const auto home = dir / "home";
    const auto lock = home / HomeLock::kFileName;
    const std::optional<Person> person = thePerson();
    if (!person) GTEST_SKIP() << "no unprivileged user to be the person";
    std::filesystem::create_directories(home);
    std::string error;
    std::unique_ptr<HomeLock> running = HomeLock::acquire(home, error);
    ASSERT_TRUE(running) << error;
    if (!GetParam().held) running.reset();
    giveTo(*person, home);
    std::filesystem::permissions(lock, std::filesystem::perms::none);
    const auto table = GetParam().tableReadable ? std::filesystem::path(HomeLock::kLockTable) : dir / "no-lock-table";

    const Attempt attempt = attemptAs(*person, home, table);
    EXPECT_FALSE(attempt.taken);
    EXPECT_EQ(attempt.failure, GetParam().failure) << attempt.error;
    EXPECT_EQ(attempt.error.find('\n'), std::string::npos) << "one line";
    if (GetParam().failure == HomeLock::Failure::Held) {
        EXPECT_EQ(attempt.error, "another kest is already running on the home " + home.string());
    } else {
        EXPECT_EQ(attempt.error.rfind("cannot open the lock " + lock.string() + ": ", 0), 0u) << attempt.error;
        EXPECT_NE(attempt.error.find(table.string()), std::string::npos) << attempt.error;
    }
    EXPECT_TRUE(movedAside(lock).empty());
    struct stat st {};
    ASSERT_EQ(::lstat(lock.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0u) << "the lock file is left as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Locks, HomeLockUnopenedTest,
    ::testing::Values(UnopenedLockRow{"Held", true, true, HomeLock::Failure::Held},
                      UnopenedLockRow{"HeldTableUnreadable", true, false, HomeLock::Failure::Unusable},
                      UnopenedLockRow{"UnheldTableUnreadable", false, false, HomeLock::Failure::Unusable}),
    [](const auto& info) { return std::string(info.param.name); });

// Starts racing over a lock in the way, each moving it aside for a fresh
// one: exactly one of them holds the home, every other sees it held.
TEST(HomeLockTest, StartsRacingOverALockInTheWayNeverBothHoldIt) {
    constexpr int kRounds = 150;
    constexpr int kStarts = 4;
    CityTestDir dir;
    for (int round = 0; round < kRounds; ++round) {
        const auto home = dir / ("home-" + std::to_string(round));
        std::filesystem::create_directories(home / HomeLock::kFileName);
        std::barrier ready(kStarts);
        std::vector<std::unique_ptr<HomeLock>> locks(kStarts);
        std::vector<HomeLock::Failure> failures(kStarts, HomeLock::Failure::None);
        std::vector<std::thread> starts;
        for (int i = 0; i < kStarts; ++i) {
            starts.emplace_back([&, i] {
                std::string error;
                ready.arrive_and_wait();
                locks[i] = HomeLock::acquire(home, error, &failures[i]);
            });
        }
        for (auto& start : starts) start.join();
        const auto holders = std::count_if(locks.begin(), locks.end(), [](const auto& l) { return l != nullptr; });
        ASSERT_EQ(holders, 1) << "round " << round;
        for (int i = 0; i < kStarts; ++i) {
            if (!locks[i]) {
                EXPECT_EQ(failures[i], HomeLock::Failure::Held) << "round " << round;
            }
        }
    }
}

struct KestRun {
    int status = -1;
    std::string errors;
};

// The kest another user runs, and what its environment needs changed. The
// build tree may be closed to that user (a clone in a private folder), so
// the user runs a copy laid out as installed (bin/kest beside share/kest)
// in `stage`, with a readable copy of the leak checker's suppressions.
struct StagedKest {
    std::filesystem::path program = kKestProgram;
    std::string environment;  // "NAME=value " prefixes of the command
};

StagedKest stageKest(const Person& person, const std::filesystem::path& stage) {
    namespace fs = std::filesystem;
    if (!person.other) return {};
    StagedKest staged{stage / "bin" / "kest", ""};
    if (!fs::exists(staged.program)) {
        const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
        fs::create_directories(stage / "bin");
        fs::create_directories(stage / "share" / "kest");
        fs::copy_file(kKestProgram, staged.program);
        // The generated resources win over the source tree's, as in the build tree.
        fs::copy(fs::path(KEST_SOURCE_DIR) / "resources", stage / "share" / "kest", options);
        fs::copy(fs::path(KEST_BUILD_DIR) / "generated" / "resources", stage / "share" / "kest", options);
        fs::permissions(stage, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        giveTo(person, stage);
    }
    const char* leakOptions = std::getenv("LSAN_OPTIONS");
    const std::string named = leakOptions ? leakOptions : "";
    if (const auto at = named.find("suppressions="); at != std::string::npos) {
        const std::size_t end = std::min(named.find(':', at), named.size());
        const fs::path suppressions = named.substr(at + 13, end - at - 13);
        const fs::path copy = stage / "lsan.supp";
        if (!fs::exists(copy) && fs::exists(suppressions)) {
            fs::copy_file(suppressions, copy);
            giveTo(person, copy);
        }
        staged.environment =
            "LSAN_OPTIONS='" + named.substr(0, at) + "suppressions=" + copy.string() + named.substr(end) + "' ";
    }
    return staged;
}

// Runs kest headless as `person` on `home` with a one-line script, its
// files in `folder` (the person's); its exit status and standard error.
KestRun runKestAs(const Person& person, const std::filesystem::path& folder, const std::filesystem::path& home) {
    const auto script = folder / "script.txt";
    const auto errors = folder / "stderr.txt";
    std::ofstream(script) << "wait 1\n";
    giveTo(person, script);
    const StagedKest kest = stageKest(person, folder.parent_path() / "kest-stage");
    const std::string command = kest.environment + "'" + kest.program.string() + "' --headless --home '" +
                                home.string() + "' --script '" + script.string() + "' --shots '" +
                                (folder / "shots").string() + "' > /dev/null 2> '" + errors.string() + "'";
    const std::string answer = runAs(person, [&command] { return std::to_string(std::system(command.c_str())); });
    KestRun run;
    const int raw = std::atoi(answer.c_str());
    run.status = answer.empty() || !std::isdigit(static_cast<unsigned char>(answer[0])) || !WIFEXITED(raw)
                     ? -1
                     : WEXITSTATUS(raw);
    run.errors = Files::read(errors).value_or("");
    return run;
}

KestRun runKest(const CityTestDir& dir, const std::filesystem::path& home) {
    return runKestAs(Person{::geteuid(), ::getegid(), false}, dir.path(), home);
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

// Through the executable: a kest holds the home, its lock file is made 000,
// and a start as the person, who cannot open it, leaves it where it is.
TEST(HomeLockTest, ASecondKestLeavesAHeldLockItCannotOpenAndSaysAnotherRuns) {
    if (!std::filesystem::exists(kKestProgram)) GTEST_SKIP() << "the kest executable is not built";
    const std::optional<Person> person = thePerson();
    if (!person) GTEST_SKIP() << "no unprivileged user to be the person";
    CityTestDir dir;
    const auto folder = dir / "held";
    const auto home = folder / "home";
    const auto lock = home / HomeLock::kFileName;
    std::filesystem::create_directories(home);
    std::string error;
    const auto running = HomeLock::acquire(home, error);  // as a kest running there holds it
    ASSERT_TRUE(running) << error;
    giveTo(*person, folder);
    std::filesystem::permissions(lock, std::filesystem::perms::none);

    const KestRun refused = runKestAs(*person, folder, home);
    EXPECT_EQ(refused.status, 3) << refused.errors;
    EXPECT_EQ(refused.errors, "kest: another kest is already running on the home " + home.string() + "\n");
    EXPECT_TRUE(movedAside(lock).empty());
    EXPECT_FALSE(std::filesystem::exists(home / "Caches")) << "nothing of the home was touched";
}

// Through the executable: a folder in place of the lock, a lock file the
// person cannot read and the lock a start as root made all start the app; a
// home that cannot be made ends with 4 and one line naming it and why.
TEST(HomeLockTest, ALockInTheWayStartsAndOneThatCannotBeTakenEndsWithItsOwnStatus) {
    if (!std::filesystem::exists(kKestProgram)) GTEST_SKIP() << "the kest executable is not built";
    CityTestDir dir;
    std::string why;
    const Person self{::geteuid(), ::getegid(), false};
    const auto folderHome = dir / "folder-home";
    ASSERT_TRUE(damageLock(LockDamage::FolderInPlace, self, folderHome, why));
    const KestRun started = runKest(dir, folderHome);
    EXPECT_EQ(started.status, 0) << started.errors;
    EXPECT_EQ(movedAside(folderHome / HomeLock::kFileName).size(), 1u);

    const auto fileHome = dir / "file-home";
    ASSERT_TRUE(damageLock(LockDamage::HomeIsAFile, self, fileHome, why));
    const KestRun refused = runKest(dir, fileHome);
    EXPECT_EQ(refused.status, 4);
    EXPECT_EQ(refused.errors.rfind("kest: cannot make the home " + fileHome.string() + ": ", 0), 0u) << refused.errors;
    EXPECT_EQ(std::count(refused.errors.begin(), refused.errors.end(), '\n'), 1) << "one line: " << refused.errors;

    const std::optional<Person> person = thePerson();
    if (!person) GTEST_SKIP() << "no unprivileged user to be the person";
    for (const LockDamage damage : {LockDamage::Unreadable, LockDamage::LockOfAStartAsRoot}) {
        SCOPED_TRACE(damage == LockDamage::Unreadable ? "unreadable" : "a start as root's");
        const auto folder = dir / (damage == LockDamage::Unreadable ? "unreadable" : "as-root");
        std::filesystem::create_directories(folder);
        giveTo(*person, folder);
        if (!damageLock(damage, *person, folder / "home", why)) continue;
        const KestRun run = runKestAs(*person, folder, folder / "home");
        EXPECT_EQ(run.status, 0) << run.errors;
        EXPECT_TRUE(std::filesystem::exists(folder / "home" / "Caches" / "DBFiles")) << "the person's home is in use";
    }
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
