#include "platform/foundation/paths.h"
#include "platform/foundation/text_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <thread>

namespace fs = std::filesystem;

namespace kest {
namespace {

class PathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto dir = Files::createTemporaryDirectory(fs::temp_directory_path(), "kest-paths");
        ASSERT_TRUE(dir.has_value());
        dir_ = *dir;
    }
    void TearDown() override {
        Files::remove(dir_);
        Paths::clearAddedResourceDirs();
        unsetenv("KEST_RESOURCES");
    }
    static void put(const fs::path& p, std::string_view data) {
        fs::create_directories(p.parent_path());
        ASSERT_TRUE(Files::writeAtomic(p, data));
    }
    // Files in `dir` whose names mark them as temporary files of writeAtomic.
    static std::vector<std::string> leftovers(const fs::path& dir) {
        std::vector<std::string> found;
        for (const auto& name : Files::listRecursive(dir))
            if (name.find(".tmp-") != std::string::npos) found.push_back(name);
        return found;
    }
    fs::path dir_;
};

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

TEST_F(PathsTest, ResourceLookupOrder) {
    fs::path envA = dir_ / "envA", envB = dir_ / "envB", added = dir_ / "added";
    put(envB / "both.txt", "envB");
    put(added / "both.txt", "added");
    put(added / "only-added.txt", "added");
    put(added / "images" / "btn.svg", "<svg/>");
    fs::create_directories(envA);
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
    auto at = [&](const fs::path& p) { return std::find(dirs.begin(), dirs.end(), p) - dirs.begin(); };
    ASSERT_LT(at(generated), static_cast<long>(dirs.size()));
    ASSERT_LT(at(source), static_cast<long>(dirs.size()));
    EXPECT_LT(at(generated), at(source));
    EXPECT_EQ(dirs.back(), source);
    fs::path exeResources = Paths::executableDir() / "resources";
    if (fs::is_directory(exeResources)) {
        EXPECT_LT(at(exeResources), at(generated));
    }

    EXPECT_EQ(Paths::resource("both.txt"), envB / "both.txt");
    EXPECT_EQ(Paths::resource("only-added.txt"), added / "only-added.txt");
    EXPECT_EQ(Paths::resource("images/btn.svg"), added / "images" / "btn.svg");
    EXPECT_EQ(Paths::resource("Info.json"), source / "Info.json");
    EXPECT_FALSE(Paths::resource("no-such-resource.txt").has_value());
    EXPECT_FALSE(Paths::resource("").has_value());
    // No escaping the resource folders.
    put(dir_ / "secret.txt", "x");
    EXPECT_FALSE(Paths::resource("../secret.txt").has_value());
    EXPECT_FALSE(Paths::resource((dir_ / "secret.txt").string()).has_value());
}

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

    EXPECT_EQ(Files::listRecursive(dir_ / "tree"),
              (std::vector<std::string>{"a.txt", "empty", "sub", "sub/b.txt"}));
    EXPECT_TRUE(Files::listRecursive(dir_ / "tree" / "a.txt").empty());
    EXPECT_TRUE(Files::listRecursive(dir_ / "nothing").empty());
    EXPECT_EQ(Files::size(dir_ / "tree" / "a.txt"), 3u);
    EXPECT_FALSE(Files::size(dir_ / "tree").has_value());
    EXPECT_FALSE(Files::size(dir_ / "nothing").has_value());

    EXPECT_TRUE(Files::copy(dir_ / "tree", dir_ / "copy"));
    EXPECT_EQ(Files::listRecursive(dir_ / "copy"), Files::listRecursive(dir_ / "tree"));
    EXPECT_EQ(Files::read(dir_ / "copy" / "sub" / "b.txt"), "bb");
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

TEST_F(PathsTest, WriteAtomicReplacesWholeContent) {
    fs::path f = dir_ / "data.bin";
    std::string big(1 << 20, 'x');
    big[12345] = '\0';
    ASSERT_TRUE(Files::writeAtomic(f, big));
    EXPECT_EQ(Files::read(f), big);
    ASSERT_TRUE(Files::writeAtomic(f, "short"));
    EXPECT_EQ(Files::read(f), "short");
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
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool wrote = Files::writeAtomic(f, std::string(64 * 1024, 'n'));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(Files::read(f), old);
    EXPECT_TRUE(leftovers(dir_).empty());
}

TEST_F(PathsTest, ReadersNeverSeeHalfWrittenFiles) {
    fs::path f = dir_ / "shared.dat";
    std::vector<std::string> payloads;
    for (char c : std::string("ABCD")) payloads.emplace_back(200000 + (c - 'A') * 1000, c);
    put(f, payloads[0]);
    std::atomic<int> writersLeft{static_cast<int>(payloads.size())};
    std::vector<std::thread> writers;
    for (const auto& p : payloads) {
        writers.emplace_back([&, p] {
            for (int i = 0; i < 20; ++i) EXPECT_TRUE(Files::writeAtomic(f, p));
            --writersLeft;
        });
    }
    int reads = 0, bad = 0;
    while (writersLeft > 0 || reads < 10) {
        auto content = Files::read(f);
        ++reads;
        if (!content || std::find(payloads.begin(), payloads.end(), *content) == payloads.end()) ++bad;
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(bad, 0) << "of " << reads << " reads";
    EXPECT_TRUE(leftovers(dir_).empty());
}

}  // namespace
}  // namespace kest
