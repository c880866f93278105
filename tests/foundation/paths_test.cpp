/*
 * Tests the file layer: Paths finds the home subfolders and searches the resource folders in a
 * fixed order, and Files copies, moves, removes, lists and writes files atomically. Each PathsTest
 * works inside a fresh temporary directory. TearDown also clears the added resource folders and
 * KEST_RESOURCES, so no test sees another test's lookup state. The atomic-write tests check three
 * things: the content is replaced whole, a failed write leaves the old file intact, and the
 * leftovers helper finds no temporary file. The store tests pair writeAtomicKeepingPrevious with
 * readChecked and a kept ".bak" copy, and the parameterised suites damage either the file or its
 * copy in each way damageFile offers.
 */
#include "platform/foundation/paths.h"
#include "platform/foundation/text_util.h"
#include "tests/support/city_db_builder.h"
#include "tests/support/damaged_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <sys/resource.h>
#include <thread>

namespace fs = std::filesystem;

namespace kest {
namespace {

// Files in `dir` whose names mark them as temporary files of writeAtomic.
std::vector<std::string> leftovers(const fs::path& dir) {
    // Names come relative to dir, as listRecursive gives them (e.g. "sub/x.tmp-1"), so a temporary
    // file at any depth is counted.
    std::vector<std::string> found;
    for (const auto& name : Files::listRecursive(dir))
        if (name.find(".tmp-") != std::string::npos) found.push_back(name);
    return found;
}

// Fixture giving each test its own empty folder dir_ under the system temp folder.
class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The ASSERT aborts SetUp, and with it the test, if no folder could be made.
        auto dir = Files::createTemporaryDirectory(fs::temp_directory_path(), "kest-paths");
        ASSERT_TRUE(dir.has_value());
        dir_ = *dir;
    }
    void TearDown() override {
        Files::remove(dir_);
        // Resource lookup state is process-wide, so it is reset here for the next test.
        Paths::clearAddedResourceDirs();
        unsetenv("KEST_RESOURCES");
    }
    // Creates the parent folders first, because writeAtomic fails when the target's folder is
    // missing (see the "no-folder" case below).
    static void put(const fs::path& p, std::string_view data) {
        fs::create_directories(p.parent_path());
        ASSERT_TRUE(Files::writeAtomic(p, data));
    }
    fs::path dir_;
};

// setHome only records the path; each accessor creates its subfolder on first call.
TEST_F(PathsTest, HomeFoldersAreCreatedOnDemand) {
    fs::path home = dir_ / "home";
    Paths::setHome(home);
    EXPECT_EQ(Paths::configuredHome(), home);
    EXPECT_FALSE(fs::exists(home));
    EXPECT_EQ(Paths::caches(), home / "Caches");
    EXPECT_EQ(Paths::documents(), home / "Documents");
    EXPECT_EQ(Paths::preferences(), home / "Preferences");
    for (const char* sub : {"Caches", "Documents", "Preferences"}) EXPECT_TRUE(fs::is_directory(home / sub));
}

// Expected order: KEST_RESOURCES entries, then folders from addResourceDir, then the executable's
// resources folder if present, then the generated build resources, and the source resources last.
TEST_F(PathsTest, ResourceLookupOrder) {
    fs::path envA = dir_ / "envA", envB = dir_ / "envB", added = dir_ / "added";
    put(envB / "both.txt", "envB");
    put(added / "both.txt", "added");
    put(added / "only-added.txt", "added");
    put(added / "images" / "btn.svg", "<svg/>");
    fs::create_directories(envA);
    // Builds "envA:<dir>/missing::envB"; the missing folder and the empty entry between the two
    // colons must both be dropped, which leaves envA at index 0 and envB at index 1.
    std::string env = envA.string() + ":" + (dir_ / "missing").string() + "::" + envB.string();
    setenv("KEST_RESOURCES", env.c_str(), 1);
    Paths::addResourceDir(added);

    auto dirs = Paths::resourceDirs();
    ASSERT_GE(dirs.size(), 4u);
    EXPECT_EQ(dirs[0], envA);
    EXPECT_EQ(dirs[1], envB);  // missing folders are left out
    EXPECT_EQ(dirs[2], added);
    fs::path generated = fs::path(KEST_BUILD_DIR) / "generated" / "resources";
    fs::path source = fs::path(KEST_SOURCE_DIR) / "resources";
    // Gives the index of p, or dirs.size() when p is absent, so the ASSERT_LT checks below prove
    // presence.
    auto at = [&](const fs::path& p) { return std::find(dirs.begin(), dirs.end(), p) - dirs.begin(); };
    ASSERT_LT(at(generated), static_cast<long>(dirs.size()));
    ASSERT_LT(at(source), static_cast<long>(dirs.size()));
    EXPECT_LT(at(generated), at(source));
    EXPECT_EQ(dirs.back(), source);
    fs::path exeResources = Paths::executableDir() / "resources";
    if (fs::is_directory(exeResources)) {
        EXPECT_LT(at(exeResources), at(generated));
    }

    // both.txt exists in envB and in added; envB comes first. envA exists but is empty, so lookup
    // falls through it.
    EXPECT_EQ(Paths::resource("both.txt"), envB / "both.txt");
    EXPECT_EQ(Paths::resource("only-added.txt"), added / "only-added.txt");
    EXPECT_EQ(Paths::resource("images/btn.svg"), added / "images" / "btn.svg");
    // Only the source resources folder supplies Info.json, which shows the search reaches the last
    // entry.
    EXPECT_EQ(Paths::resource("Info.json"), source / "Info.json");
    EXPECT_FALSE(Paths::resource("no-such-resource.txt").has_value());
    EXPECT_FALSE(Paths::resource("").has_value());
    // No escaping the resource folders.
    put(dir_ / "secret.txt", "x");
    EXPECT_FALSE(Paths::resource("../secret.txt").has_value());
    // An absolute path naming a real file outside the resource folders is refused as well.
    EXPECT_FALSE(Paths::resource((dir_ / "secret.txt").string()).has_value());
}

// Each call makes a new empty folder named "<prefix>-..." directly under the given parent; a
// missing parent yields nullopt instead of being created.
TEST_F(PathsTest, TemporaryDirectoriesAreFreshAndUnique) {
    auto a = Files::createTemporaryDirectory(dir_, "unpack");
    auto b = Files::createTemporaryDirectory(dir_, "unpack");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(a->parent_path(), dir_);
    EXPECT_TRUE(startsWith(a->filename().string(), "unpack-"));
    EXPECT_TRUE(Files::isDirectory(*a));
    EXPECT_TRUE(Files::listRecursive(*a).empty());
    EXPECT_FALSE(Files::createTemporaryDirectory(dir_ / "missing", "x").has_value());
}

// createDirectory makes exactly one level and succeeds if the folder already exists;
// createDirectories makes all levels; both fail when a regular file is in the way.
TEST_F(PathsTest, CreateDirectoryMakesOneLevel) {
    EXPECT_FALSE(Files::createDirectory(dir_ / "a" / "b"));
    EXPECT_FALSE(Files::exists(dir_ / "a"));
    EXPECT_TRUE(Files::createDirectory(dir_ / "a"));
    EXPECT_TRUE(Files::createDirectory(dir_ / "a"));  // already there
    EXPECT_TRUE(Files::createDirectory(dir_ / "a" / "b"));
    EXPECT_TRUE(Files::isDirectory(dir_ / "a" / "b"));
    put(dir_ / "file", "x");
    EXPECT_FALSE(Files::createDirectory(dir_ / "file"));
    EXPECT_TRUE(Files::createDirectories(dir_ / "x" / "y" / "z"));
    EXPECT_FALSE(Files::createDirectories(dir_ / "file" / "sub"));
}

TEST_F(PathsTest, RemoveCopyMoveListAndSize) {
    put(dir_ / "tree" / "a.txt", "aaa");
    put(dir_ / "tree" / "sub" / "b.txt", "bb");
    fs::create_directories(dir_ / "tree" / "empty");

    // The listing is sorted, relative, uses "/" and includes folders, even empty ones.
    EXPECT_EQ(Files::listRecursive(dir_ / "tree"), (std::vector<std::string>{"a.txt", "empty", "sub", "sub/b.txt"}));
    EXPECT_TRUE(Files::listRecursive(dir_ / "tree" / "a.txt").empty());
    EXPECT_TRUE(Files::listRecursive(dir_ / "nothing").empty());
    EXPECT_EQ(Files::size(dir_ / "tree" / "a.txt"), 3u);
    // size answers only for regular files; folders and missing paths give nullopt.
    EXPECT_FALSE(Files::size(dir_ / "tree").has_value());
    EXPECT_FALSE(Files::size(dir_ / "nothing").has_value());

    EXPECT_TRUE(Files::copy(dir_ / "tree", dir_ / "copy"));
    EXPECT_EQ(Files::listRecursive(dir_ / "copy"), Files::listRecursive(dir_ / "tree"));
    EXPECT_EQ(Files::read(dir_ / "copy" / "sub" / "b.txt"), "bb");
    // Neither copy nor move overwrites an existing target; the failed call leaves both ends as
    // they were.
    EXPECT_FALSE(Files::copy(dir_ / "tree" / "a.txt", dir_ / "copy" / "sub" / "b.txt"));  // target exists
    EXPECT_EQ(Files::read(dir_ / "copy" / "sub" / "b.txt"), "bb");
    EXPECT_FALSE(Files::copy(dir_ / "nothing", dir_ / "copy2"));
    EXPECT_TRUE(Files::copy(dir_ / "tree" / "a.txt", dir_ / "a-copy.txt"));
    EXPECT_EQ(Files::read(dir_ / "a-copy.txt"), "aaa");

    EXPECT_TRUE(Files::move(dir_ / "copy", dir_ / "moved"));
    EXPECT_FALSE(Files::exists(dir_ / "copy"));
    EXPECT_EQ(Files::read(dir_ / "moved" / "a.txt"), "aaa");
    EXPECT_FALSE(Files::move(dir_ / "a-copy.txt", dir_ / "moved" / "a.txt"));  // target exists
    EXPECT_TRUE(Files::exists(dir_ / "a-copy.txt"));
    EXPECT_FALSE(Files::move(dir_ / "nothing", dir_ / "x"));

    EXPECT_TRUE(Files::remove(dir_ / "moved"));
    EXPECT_FALSE(Files::exists(dir_ / "moved"));
    EXPECT_TRUE(Files::remove(dir_ / "a-copy.txt"));
    EXPECT_FALSE(Files::remove(dir_ / "a-copy.txt"));  // nothing left to remove
    EXPECT_FALSE(Files::read(dir_ / "a-copy.txt").has_value());
    EXPECT_FALSE(Files::read(dir_ / "tree").has_value());  // a folder is not a file
}

// The 1 MiB payload has a NUL byte at offset 12345, so the write is checked to keep every byte
// rather than stop at the first NUL.
TEST_F(PathsTest, WriteAtomicReplacesWholeContent) {
    fs::path f = dir_ / "data.bin";
    std::string big(1 << 20, 'x');
    big[12345] = '\0';
    ASSERT_TRUE(Files::writeAtomic(f, big));
    EXPECT_EQ(Files::read(f), big);
    ASSERT_TRUE(Files::writeAtomic(f, "short"));
    EXPECT_EQ(Files::read(f), "short");
    // Writing an empty string truncates the file to 0 bytes.
    ASSERT_TRUE(Files::writeAtomic(f, ""));
    EXPECT_EQ(Files::size(f), 0u);
    EXPECT_TRUE(leftovers(dir_).empty());
}

TEST_F(PathsTest, FailedWriteKeepsOldContentAndLeavesNoTempFile) {
    // Missing folder: nothing is created.
    EXPECT_FALSE(Files::writeAtomic(dir_ / "no-folder" / "f", "x"));
    EXPECT_FALSE(Files::exists(dir_ / "no-folder"));

    // The target is a folder that cannot be replaced.
    put(dir_ / "target" / "inner.txt", "inner");
    EXPECT_FALSE(Files::writeAtomic(dir_ / "target", "data"));
    EXPECT_EQ(Files::read(dir_ / "target" / "inner.txt"), "inner");
    EXPECT_TRUE(leftovers(dir_).empty());

    // The disk refuses the write half way (file size limit): the old file stays whole.
    fs::path f = dir_ / "store.dat";
    const std::string old(1000, 'o');
    put(f, old);
    // Save the file-size limit, then cap it at 4096 bytes so that writing the 64 KiB payload fails
    // partway.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Without ignoring SIGXFSZ, exceeding the limit would kill the process instead of making the
    // write return an error.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool wrote = Files::writeAtomic(f, std::string(64 * 1024, 'n'));
    // The limit and handler are restored right after the write, so the later reads, the leftovers
    // scan and TearDown run without the cap.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(Files::read(f), old);
    EXPECT_TRUE(leftovers(dir_).empty());
}

// Four writers race to replace one file while this thread reads it; every read must equal exactly
// one payload.
TEST_F(PathsTest, ReadersNeverSeeHalfWrittenFiles) {
    fs::path f = dir_ / "shared.dat";
    std::vector<std::string> payloads;
    // Payload sizes differ by letter, e.g. 'C' gives 200000 + 2*1000 = 202000 bytes of 'C', so any
    // mixture of two writes matches no payload.
    for (char c : std::string("ABCD")) payloads.emplace_back(200000 + (c - 'A') * 1000, c);
    put(f, payloads[0]);
    std::atomic<int> writersLeft{static_cast<int>(payloads.size())};
    std::vector<std::thread> writers;
    for (const auto& p : payloads) {
        // p is captured by value, so each thread holds its own copy of its payload.
        writers.emplace_back([&, p] {
            for (int i = 0; i < 20; ++i) EXPECT_TRUE(Files::writeAtomic(f, p));
            --writersLeft;
        });
    }
    int reads = 0, bad = 0;
    // Reads continue until every writer has finished, and at least 10 reads are made even if the
    // writers finish early.
    while (writersLeft > 0 || reads < 10) {
        auto content = Files::read(f);
        ++reads;
        // A missing file also counts as bad, since atomic replacement must never leave the path
        // absent.
        if (!content || std::find(payloads.begin(), payloads.end(), *content) == payloads.end()) ++bad;
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(bad, 0) << "of " << reads << " reads";
    EXPECT_TRUE(leftovers(dir_).empty());
}

// A regular file where a home subfolder belongs is moved aside and a folder is created in its
// place.
TEST_F(PathsTest, HomeSubfolderThatIsAFileIsMovedAsideAndMade) {
    fs::path home = dir_ / "home";
    Paths::setHome(home);
    put(home / "Caches", "not a folder");
    put(home / "Preferences", "neither");
    EXPECT_EQ(Paths::caches(), home / "Caches");
    EXPECT_EQ(Paths::preferences(), home / "Preferences");
    EXPECT_TRUE(fs::is_directory(home / "Caches"));
    EXPECT_TRUE(fs::is_directory(home / "Preferences"));
    auto caches = movedAside(home / "Caches");
    auto prefs = movedAside(home / "Preferences");
    ASSERT_EQ(caches.size(), 1u);
    ASSERT_EQ(prefs.size(), 1u);
    EXPECT_EQ(Files::read(caches[0]), "not a folder");
    EXPECT_EQ(Files::read(prefs[0]), "neither");
    // A folder already there is left alone.
    EXPECT_EQ(Paths::caches(), home / "Caches");
    EXPECT_EQ(movedAside(home / "Caches").size(), 1u);
}

TEST_F(PathsTest, MoveAsideUsesATimeStampedFreeName) {
    fs::path f = dir_ / "defaults.json";
    EXPECT_FALSE(Files::moveAside(f).has_value());  // nothing there
    // Names are "<name>.bad-" plus 8 digits, "T", 6 digits and an optional "-N"; three moves in
    // quick succession must still get distinct names.
    const std::regex pattern(R"(defaults\.json\.bad-\d{8}T\d{6}(-\d+)?)");
    std::vector<std::string> names;
    for (const char* content : {"one", "two", "three"}) {
        put(f, content);
        auto moved = Files::moveAside(f);
        ASSERT_TRUE(moved.has_value());
        EXPECT_FALSE(Files::exists(f));
        EXPECT_EQ(Files::read(*moved), content);
        EXPECT_TRUE(std::regex_match(moved->filename().string(), pattern)) << *moved;
        names.push_back(moved->filename().string());
    }
    std::sort(names.begin(), names.end());
    // After sorting, std::unique returns end() only when no two names are equal.
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(movedAside(f).size(), 3u);
}

TEST_F(PathsTest, StoreFileKeepsThePreviousGoodCopy) {
    // Accepts exactly 6 bytes that start with "good-": "good-1" passes, "other" fails.
    const Files::Check check = [](std::string_view b) { return b.rfind("good-", 0) == 0 && b.size() == 6; };
    fs::path f = dir_ / "store";
    EXPECT_EQ(Files::readChecked(f, check).state, CheckedRead::State::Missing);
    ASSERT_TRUE(Files::writeAtomicKeepingPrevious(f, "good-1", check));
    // The first write has no earlier content, so no copy is made.
    EXPECT_FALSE(Files::exists(Files::previousPath(f)));  // nothing to keep yet
    ASSERT_TRUE(Files::writeAtomicKeepingPrevious(f, "good-2", check));
    ASSERT_TRUE(Files::writeAtomicKeepingPrevious(f, "good-3", check));
    // The copy sits at the same path with ".bak" appended; after writing good-2 and then good-3 it
    // holds good-2, the content before the last write.
    EXPECT_EQ(Files::previousPath(f), dir_ / "store.bak");
    EXPECT_EQ(Files::read(Files::previousPath(f)), "good-2");
    CheckedRead read = Files::readChecked(f, check);
    EXPECT_EQ(read.state, CheckedRead::State::Good);
    EXPECT_EQ(read.data, "good-3");
    EXPECT_FALSE(read.fromPrevious);
    EXPECT_TRUE(leftovers(dir_).empty());

    // A store without its file is empty, whatever the kept copy holds.
    ASSERT_TRUE(Files::remove(f));
    read = Files::readChecked(f, check);
    EXPECT_EQ(read.state, CheckedRead::State::Missing);
    EXPECT_FALSE(read.data.has_value());

    ASSERT_TRUE(Files::writeAtomicKeepingPrevious(f, "good-4", check));
    std::error_code error;
    // Deletes both the file and its copy and leaves the error code clear; a second call finds
    // nothing and returns false.
    EXPECT_TRUE(Files::removeWithPrevious(f, &error));
    EXPECT_FALSE(error);
    EXPECT_FALSE(Files::exists(f));
    EXPECT_FALSE(Files::exists(Files::previousPath(f)));
    EXPECT_FALSE(Files::removeWithPrevious(f));
}

// Every damage of a store file: the rule reads the kept copy, never
// overwrites what it cannot read, and keeps a damaged file aside.
class StoreFileDamageTest : public ::testing::TestWithParam<FileDamage> {
protected:
    // The store lives one level down, in dir_/folder, not directly in dir_.
    void SetUp() override { ASSERT_TRUE(Files::createDirectory(dir_ / "folder")); }
    // Undoes permission changes a damage may have made, even if the test stopped early.
    void TearDown() override { restorePermissions(file()); }
    fs::path file() const { return dir_ / "folder" / "store"; }
    static bool check(std::string_view b) { return b.rfind("good-", 0) == 0 && b.size() == 6; }
    CityTestDir dir_;
};

TEST_P(StoreFileDamageTest, ReadsTheKeptCopyAndKeepsTheDamagedFile) {
    // After two writes the file holds good-2 and the copy holds good-1.
    ASSERT_TRUE(Files::writeAtomicKeepingPrevious(file(), "good-1", check));
    ASSERT_TRUE(Files::writeAtomicKeepingPrevious(file(), "good-2", check));
    // Applies the parameterised damage to the store file; a damage that cannot take effect here
    // skips the test with its reason.
    const DamagedFile damaged = damageFile(GetParam(), file(), "other");
    if (!damaged.effective) {
        GTEST_SKIP() << damaged.why;
    }

    const CheckedRead read = Files::readChecked(file(), check);
    // The write is tried after the damaged read, to see whether it overwrites what could not be
    // read.
    const bool wrote = Files::writeAtomicKeepingPrevious(file(), "good-3", check);
    // Permissions are restored before the reads below, so the checks can see the file.
    restorePermissions(file());

    switch (damageKind(GetParam())) {
        // Readable but failing the check: the read falls back to good-1, the write goes ahead, and
        // the damaged bytes are set aside exactly once.
        case DamageKind::Damaged: {
            EXPECT_EQ(read.state, CheckedRead::State::Damaged);
            EXPECT_EQ(read.data, "good-1");
            EXPECT_TRUE(read.fromPrevious);
            EXPECT_TRUE(wrote);
            EXPECT_EQ(Files::read(file()), "good-3");
            EXPECT_EQ(Files::read(Files::previousPath(file())), "good-1");  // the damaged file is no good copy
            auto aside = movedAside(file());
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(Files::read(aside[0]), damaged.bytes);
            break;
        }
        // Unreadable: the copy still answers the read, but the write is refused and the file, or
        // the folder standing in its place with its "inside" file, is left untouched.
        case DamageKind::Unreadable:
            EXPECT_EQ(read.state, CheckedRead::State::Unreadable);
            EXPECT_EQ(read.data, "good-1");
            EXPECT_FALSE(wrote);
            if (GetParam() == FileDamage::FolderInPlace) {
                EXPECT_EQ(Files::read(file() / "inside"), "kept");
            } else {
                EXPECT_EQ(Files::read(file()), "good-2");
            }
            EXPECT_TRUE(movedAside(file()).empty());
            break;
        // Blocked: the file itself reads fine; whether the write lands depends on the process's
        // rights, and either way nothing is moved aside.
        case DamageKind::Blocked:
            EXPECT_EQ(read.state, CheckedRead::State::Good);
            EXPECT_EQ(read.data, "good-2");
            // Root writes into a read-only folder; anyone else keeps the old file whole.
            EXPECT_EQ(Files::read(file()), wrote ? "good-3" : "good-2");
            EXPECT_TRUE(movedAside(file()).empty());
            break;
    }
    EXPECT_TRUE(leftovers(dir_.path()).empty());
}

// One test instance per damage, named by damageName.
INSTANTIATE_TEST_SUITE_P(Damages, StoreFileDamageTest, ::testing::ValuesIn(allDamages()),
                         [](const auto& info) { return damageName(info.param); });

// Whatever damage sits in place of the kept copy, the change is stored and
// the copy written again: a copy that is no file (a folder) is moved aside,
// for both writers of the rule.
class StoreCopyDamageTest : public StoreFileDamageTest {};

// Same damages, applied this time to the ".bak" copy rather than the main file.
TEST_P(StoreCopyDamageTest, TheChangeIsStoredAndTheCopyWrittenAgain) {
    struct Writer {
        const char* name;
        bool (*write)(const fs::path&, std::string_view, const Files::Check&);
        // Shows the difference between the writers: keeping-previous stores the old content in the
        // copy, mirrored stores the new.
        const char* copyAfter;  // what "<name>.bak" holds after writing good-3
    };
    const Writer writers[] = {{"keeping the previous", &Files::writeAtomicKeepingPrevious, "good-2"},
                              {"mirrored", &Files::writeAtomicMirrored, "good-3"}};
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.name);
        const fs::path copy = Files::previousPath(file());
        // Both writers share the same file, so the copy and any earlier set-aside copies are
        // cleared first.
        Files::remove(copy);
        for (const fs::path& aside : movedAside(copy)) Files::remove(aside);
        ASSERT_TRUE(writer.write(file(), "good-1", check));
        ASSERT_TRUE(writer.write(file(), "good-2", check));
        ASSERT_TRUE(Files::exists(copy));
        const DamagedFile damaged = damageFile(GetParam(), copy, "other");
        if (!damaged.effective) {
            // GTEST_SKIP returns from the test body, so the remaining writers are skipped too.
            GTEST_SKIP() << damaged.why;
        }

        EXPECT_TRUE(writer.write(file(), "good-3", check));
        restorePermissions(copy);
        EXPECT_EQ(Files::read(file()), "good-3");
        // symlink_status does not follow links, so the copy must be a plain regular file again,
        // not a link or a folder.
        EXPECT_EQ(fs::symlink_status(copy).type(), fs::file_type::regular);
        EXPECT_EQ(Files::read(copy), writer.copyAfter);
        if (GetParam() == FileDamage::FolderInPlace) {
            const auto aside = movedAside(copy);
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(Files::read(aside[0] / "inside"), "kept");
        }
        EXPECT_TRUE(movedAside(file()).empty());
    }
}

// Every damage except ReadOnlyFolder is applied to the copy.
INSTANTIATE_TEST_SUITE_P(Damages, StoreCopyDamageTest, ::testing::ValuesIn(damagesExcept(FileDamage::ReadOnlyFolder)),
                         [](const auto& info) { return damageName(info.param); });

}  // namespace
}  // namespace kest
