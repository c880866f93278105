/*
 * Checks ReplyCache, which stores each reply under a key made from the URL and the parameter set,
 * as two files in caches/interface_caches: the reply bytes under the key and a property-list time
 * file under the key plus "_t" with cache and expiry dates. write takes a cache code that sets the
 * lifetime; read takes the current time and an offline flag. Read returns the bytes only when both
 * files are readable and the entry is either still fresh or offline is set. Each test gets its own
 * home directory, so entries never cross between tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "online/reply_cache.h"
#include "platform/foundation/paths.h"
#include "tests/support/city_db_builder.h"

namespace kest {
namespace {

class ReplyCacheTest : public ::testing::Test {
protected:
    // A fresh home per test keeps earlier entries out of the cache folder.
    void SetUp() override { Paths::setHome(dir.path()); }
    CityTestDir dir;
    const std::string url = "http://bus.example.invalid/bus_api_new.php";
    const double t0 = 1704067200.0;  // 2024-01-01 00:00:00 UTC
};

TEST_F(ReplyCacheTest, ValuesThatConcatenateAlikeGetDifferentKeys) {
    struct Case {
        Value a, b;
    };
    // Each pair would join to the same text if names, values and separators were simply
    // concatenated, or differs only in a value's type or in having one empty field.
    const Case cases[] = {
        {Value{{"x", "ab"}, {"y", "c"}}, Value{{"x", "a"}, {"y", "bc"}}},
        {Value{{"x", "1"}}, Value{{"y", "1"}}},                  // equal values, other names
        {Value{{"x", "a&y=b"}}, Value{{"x", "a"}, {"y", "b"}}},  // separators inside a value
        {Value{{"x", "1"}}, Value{{"x", 1.5}}},
        {Value::object(), Value{{"x", ""}}},
    };
    for (const Case& c : cases) {
        EXPECT_NE(ReplyCache::keyFor(url, c.a), ReplyCache::keyFor(url, c.b)) << c.a.dump() << " vs " << c.b.dump();
    }
    // The URL is part of the key as well.
    EXPECT_NE(ReplyCache::keyFor(url, Value::object()), ReplyCache::keyFor(url + "x", Value::object()));
}

TEST_F(ReplyCacheTest, EqualParameterSetsShareAKeyWhateverTheirOrder) {
    Value one = Value{{"k", "pp"}, {"q", "1路"}};
    Value two = Value{{"q", "1路"}, {"k", "pp"}};
    EXPECT_EQ(ReplyCache::keyFor(url, one), ReplyCache::keyFor(url, two));
    // A number and its decimal text are the same value on the wire.
    EXPECT_EQ(ReplyCache::keyFor(url, Value{{"id", 7}}), ReplyCache::keyFor(url, Value{{"id", "7"}}));
    // Keys are 32 characters long.
    EXPECT_EQ(ReplyCache::keyFor(url, one).size(), 32u);
}

TEST_F(ReplyCacheTest, CollidingConcatenationsAreStoredInDifferentFiles) {
    Value a = Value{{"x", "ab"}, {"y", "c"}};
    Value b = Value{{"x", "a"}, {"y", "bc"}};
    ReplyCache::write(url, a, 3, "reply A", t0);
    ReplyCache::write(url, b, 3, "reply B", t0);
    // Both entries read back intact, so neither write overwrote the other's file.
    EXPECT_EQ(ReplyCache::read(url, a, false, t0), "reply A");
    EXPECT_EQ(ReplyCache::read(url, b, false, t0), "reply B");
}

TEST_F(ReplyCacheTest, LifetimesOfTheCacheCodes) {
    // Code 1 has no lifetime, 2 zero, 3 one day, 4 three days, 5 seven and 6 thirty; 0, 7 and -3
    // fall back to zero.
    const std::pair<int, std::optional<double>> table[] = {{1, std::nullopt}, {2, 0.0},      {3, 86400.0},
                                                           {4, 259200.0},     {5, 604800.0}, {6, 2592000.0},
                                                           {0, 0.0},          {7, 0.0},      {-3, 0.0}};
    for (const auto& [code, lifetime] : table) EXPECT_EQ(ReplyCache::lifetimeForCode(code), lifetime) << code;
}

TEST_F(ReplyCacheTest, EntryFilesHoldTheBytesAndThePropertyListDates) {
    Value params = Value{{"q", "外滩"}};
    // The explicit length of 12 keeps the NUL byte and the tail, so the file must hold the raw
    // bytes, not a C string.
    const std::string bytes = std::string("{\"a\":1}\0tail", 12);
    // The fraction is dropped in the written dates: the cache date reads back as t0, and code 4
    // puts expiry three days later.
    ReplyCache::write(url, params, 4, bytes, t0 + 0.25);
    std::string key = ReplyCache::keyFor(url, params);
    EXPECT_EQ(Files::read(Paths::caches() / "interface_caches" / key), bytes);
    std::optional<std::string> time = Files::read(Paths::caches() / "interface_caches" / (key + "_t"));
    ASSERT_TRUE(time);
    EXPECT_NE(time->find("<key>CacheDate</key>\n\t<date>2024-01-01T00:00:00Z</date>"), std::string::npos) << *time;
    EXPECT_NE(time->find("<key>ExpireDate</key>\n\t<date>2024-01-04T00:00:00Z</date>"), std::string::npos) << *time;
    auto dates = ReplyCache::parseTimeFile(*time);
    ASSERT_TRUE(dates);
    EXPECT_EQ(dates->cacheDate, t0);
    EXPECT_EQ(dates->expireDate, t0 + 259200);
}

TEST_F(ReplyCacheTest, ExpiryAndTheOfflineFlag) {
    Value params = Value{{"q", "1"}};
    ReplyCache::write(url, params, 3, "day", t0);
    // Expiry is inclusive: at exactly one day the entry is still fresh, and a second later it is
    // not.
    EXPECT_EQ(ReplyCache::read(url, params, false, t0 + 86400), "day");  // equal: fresh
    EXPECT_FALSE(ReplyCache::read(url, params, false, t0 + 86401));
    EXPECT_EQ(ReplyCache::read(url, params, true, t0 + 10 * 86400), "day");

    // A zero lifetime is never fresh online, yet offline it still answers.
    ReplyCache::write(url, params, 2, "zero", t0);
    EXPECT_FALSE(ReplyCache::read(url, params, false, t0));
    EXPECT_EQ(ReplyCache::read(url, params, true, t0), "zero");

    // Code 1 stores nothing readable, even offline.
    ReplyCache::write(url, Value{{"q", "2"}}, 1, "never", t0);
    EXPECT_FALSE(ReplyCache::read(url, Value{{"q", "2"}}, true, t0));
}

TEST_F(ReplyCacheTest, HalfEntriesAndUnreadableTimeFiles) {
    Value params = Value{{"q", "x"}};
    std::string key = ReplyCache::keyFor(url, params);
    std::filesystem::path folder = Paths::caches() / "interface_caches";
    ReplyCache::write(url, params, 3, "data", t0);
    // Without its time file an entry gives nothing even offline, and likewise without its data
    // file.
    Files::remove(folder / (key + "_t"));
    EXPECT_FALSE(ReplyCache::read(url, params, true, t0));

    ReplyCache::write(url, params, 3, "data", t0);
    Files::remove(folder / key);
    EXPECT_FALSE(ReplyCache::read(url, params, true, t0));

    // A time file that cannot be read counts as expired: it answers only
    // offline, like any expired entry.
    const char* unreadable[] = {"\x01garbage", "",
                                "<plist version=\"1.0\"><dict><key>ExpireDate</key><date>soon</date></dict></plist>",
                                "<plist version=\"1.0\"><dict><key>ExpireDate</key>"};
    for (const char* time : unreadable) {
        ReplyCache::write(url, params, 3, "data", t0);
        Files::writeAtomic(folder / (key + "_t"), time);
        EXPECT_FALSE(ReplyCache::read(url, params, false, t0)) << time;
        EXPECT_EQ(ReplyCache::read(url, params, true, t0), "data") << time;
    }
    // One that reads but holds no expiry date never expires.
    Files::writeAtomic(folder / (key + "_t"), "<plist version=\"1.0\"><dict></dict></plist>");
    // 1e8 seconds later the entry is still fresh, because there is no expiry date.
    EXPECT_EQ(ReplyCache::read(url, params, false, t0 + 1e8), "data");
}

TEST_F(ReplyCacheTest, AFolderInPlaceOfAFileDropsTheEntryAndLetsItBeStoredAgain) {
    Value params = Value{{"q", "folder"}};
    const std::string key = ReplyCache::keyFor(url, params);
    const std::filesystem::path folder = Paths::caches() / "interface_caches";
    // This runs once with a folder in place of the data file and once in place of the time file.
    for (const std::string& name : {key, key + "_t"}) {
        ReplyCache::write(url, params, 3, "data", t0);
        ASSERT_TRUE(Files::remove(folder / name));
        ASSERT_TRUE(Files::createDirectories(folder / name / "inner"));
        EXPECT_FALSE(ReplyCache::read(url, params, true, t0)) << name;
        // The failed read removes the folder, inner folder included.
        EXPECT_FALSE(Files::exists(folder / name)) << name;

        // The folder is recreated so the next write has to replace it and not merely create a
        // file.
        ASSERT_TRUE(Files::createDirectories(folder / name / "inner"));
        ReplyCache::write(url, params, 3, "again", t0);
        EXPECT_EQ(ReplyCache::read(url, params, false, t0), "again") << name;
    }
}

TEST_F(ReplyCacheTest, EntriesSurviveAProcessRestart) {
    Value params = Value{{"k", "the_line"}, {"q", "9c1b2a3d"}};
    // Another process writes the entry and exits.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Paths::setHome(dir.path());
        ReplyCache::write(url, params, 4, "{\"from\":\"the other process\"}", t0);
        // _exit ends the child without running exit handlers or the test framework's teardown.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // An hour later the three-day code-4 entry is still fresh in this process.
    EXPECT_EQ(ReplyCache::read(url, params, false, t0 + 3600), "{\"from\":\"the other process\"}");
}

TEST_F(ReplyCacheTest, DatesRoundTrip) {
    // Each time must survive formatting and parsing unchanged, including the last second of a day.
    for (double t : {0.0, 951782400.0, t0, t0 + 86399, 4102444800.0}) {
        EXPECT_EQ(ReplyCache::parseDate(ReplyCache::formatDate(t)), t) << ReplyCache::formatDate(t);
    }
    EXPECT_EQ(ReplyCache::formatDate(t0), "2024-01-01T00:00:00Z");
    // Text that is not a date gives nothing.
    EXPECT_FALSE(ReplyCache::parseDate("yesterday"));
}

}  // namespace
}  // namespace kest
