/*
 * Tests UserDefaults, a store of settings kept as JSON in a file. UserDefaults::standard() is one
 * shared store whose file lies under the home that Paths sets. UserDefaults(path) opens a separate
 * store over one given file. Each case points the home at a fresh temporary folder, and cases
 * using the shared store call reload() first so it rereads that home's file. Setters write through
 * to the file, getters convert stored values loosely, and damaged or wrongly shaped files are read
 * as far as possible: values come from the kept copy at Files::previousPath, and the damaged file
 * is moved aside before the first write.
 */
#include "platform/foundation/user_defaults.h"

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "tests/support/damaged_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <thread>

namespace fs = std::filesystem;

namespace kest {
namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // createTemporaryDirectory returns an optional path; if it fails, the case stops before
        // the home is set.
        auto dir = Files::createTemporaryDirectory(fs::temp_directory_path(), "kest-defaults");
        ASSERT_TRUE(dir.has_value());
        dir_ = *dir;
        // The home folder does not exist yet, so the store has to create Preferences under it when
        // it first writes.
        Paths::setHome(dir_ / "home");
    }
    // Removing the whole temporary folder also drops the kept copy and any files moved aside.
    void TearDown() override { Files::remove(dir_); }
    fs::path dir_;
};

// A key never set reads as nothing: an empty optional for strings, dates and objects, false or
// zero for bools and numbers, and an empty object or array from the container getters.
TEST_F(UserDefaultsTest, AbsentKeysReadAsNothing) {
    UserDefaults& d = UserDefaults::standard();
    d.reload();
    EXPECT_FALSE(d.stringForKey("ecity").has_value());
    EXPECT_FALSE(d.boolForKey("isOnLine"));
    EXPECT_EQ(d.integerForKey("count"), 0);
    EXPECT_EQ(d.floatForKey("f"), 0.0f);
    EXPECT_EQ(d.doubleForKey("d"), 0.0);
    EXPECT_FALSE(d.dateForKey("when").has_value());
    EXPECT_FALSE(d.objectForKey("userinfo").has_value());
    EXPECT_EQ(d.dictionaryForKey("userinfo"), Value::object());
    EXPECT_EQ(d.arrayForKey("list"), Value::array());
}

TEST_F(UserDefaultsTest, ValuesPersistAcrossReload) {
    UserDefaults& d = UserDefaults::standard();
    d.reload();
    const float f = 0.1f;
    d.setString("ecity", "beijing");
    d.setString("mcity", "北京");
    d.setBool("isOnLine", true);
    d.setInteger("count", 1234567890123LL);
    d.setFloat("f", f);
    d.setDouble("d", 1.0 / 3.0);
    d.setDate("when", 1700000000.25);
    d.setObject("userinfo", Value{{"name", "n"}, {"id", 7}});
    d.setObject("list", Value::array({"a", 2}));
    ASSERT_TRUE(d.synchronize());
    // The shared store's file is Preferences/defaults.json under the current home.
    EXPECT_EQ(d.file(), dir_ / "home" / "Preferences" / "defaults.json");
    ASSERT_TRUE(fs::exists(d.file()));

    d.reload();
    EXPECT_EQ(d.stringForKey("ecity"), "beijing");
    EXPECT_EQ(d.stringForKey("mcity"), "北京");
    EXPECT_TRUE(d.boolForKey("isOnLine"));
    EXPECT_EQ(d.integerForKey("count"), 1234567890123LL);
    // The float is compared bit for bit, so storing and reading it must not change its
    // single-precision value at all.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(d.floatForKey("f")), std::bit_cast<std::uint32_t>(f));
    EXPECT_EQ(d.doubleForKey("d"), 1.0 / 3.0);
    EXPECT_EQ(d.dateForKey("when"), 1700000000.25);
    EXPECT_EQ(d.dictionaryForKey("userinfo"), (Value{{"name", "n"}, {"id", 7}}));
    EXPECT_EQ(d.arrayForKey("list"), Value::array({"a", 2}));
    // objectForKey returns the stored Value itself, here the integer as a long long.
    EXPECT_EQ(d.objectForKey("count"), Value(1234567890123LL));

    // A separate store over the same file sees the same values.
    UserDefaults other(d.file());
    EXPECT_EQ(other.stringForKey("mcity"), "北京");
    EXPECT_TRUE(other.boolForKey("isOnLine"));

    d.removeObjectForKey("ecity");
    d.setObject("list", Value());  // null removes too
    // The removals are seen after reload, so removing writes through like setting.
    d.reload();
    EXPECT_FALSE(d.stringForKey("ecity").has_value());
    EXPECT_FALSE(d.objectForKey("list").has_value());
    EXPECT_EQ(d.stringForKey("mcity"), "北京");
}

// No synchronize is called: a second store opened on the file right after the setter already reads
// the value.
TEST_F(UserDefaultsTest, SettersWriteThroughWithoutSynchronize) {
    UserDefaults& d = UserDefaults::standard();
    d.reload();
    d.setInteger("DBVersion", 3);
    UserDefaults reader(d.file());
    EXPECT_EQ(reader.integerForKey("DBVersion"), 3);
}

// The shared store follows Paths::setHome without a reload. Under a new home it reads that home's
// file, and going back finds the first value again, so each home keeps its own file.
TEST_F(UserDefaultsTest, FollowsANewHome) {
    UserDefaults& d = UserDefaults::standard();
    d.setString("k", "first");
    Paths::setHome(dir_ / "second");
    EXPECT_FALSE(d.stringForKey("k").has_value());
    d.setString("k", "second");
    Paths::setHome(dir_ / "home");
    EXPECT_EQ(d.stringForKey("k"), "first");
}

// Reads convert by the stored kind. Texts give their leading number, and "YES" is true as a bool
// but 0 as a number. Numbers and bools read as their text, and arrays and objects give false, zero
// and no string.
TEST_F(UserDefaultsTest, LooseReads) {
    UserDefaults d(dir_ / "loose.json");
    struct Case {
        Value stored;
        bool asBool;
        long long asInteger;
        double asDouble;
        std::optional<std::string> asString;
    };
    const Case cases[] = {
        {Value("1"), true, 1, 1.0, "1"},
        {Value("YES"), true, 0, 0.0, "YES"},
        {Value("NO"), false, 0, 0.0, "NO"},
        {Value("12"), true, 12, 12.0, "12"},
        {Value("2.5"), true, 2, 2.5, "2.5"},
        {Value(0), false, 0, 0.0, "0"},
        {Value(3.75), true, 3, 3.75, "3.75"},
        {Value(true), true, 1, 1.0, "1"},
        {Value::array({1}), false, 0, 0.0, std::nullopt},
        {Value{{"a", 1}}, false, 0, 0.0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        d.setObject("k", c.stored);
        EXPECT_EQ(d.boolForKey("k"), c.asBool);
        EXPECT_EQ(d.integerForKey("k"), c.asInteger);
        EXPECT_DOUBLE_EQ(d.doubleForKey("k"), c.asDouble);
        EXPECT_EQ(d.stringForKey("k"), c.asString);
    }
    // A text that is not a date gives no date, and a value that is not an object gives the empty
    // object.
    d.setString("k", "x");
    EXPECT_FALSE(d.dateForKey("k").has_value());
    EXPECT_EQ(d.dictionaryForKey("k"), Value::object());
}

// A file cut off mid-JSON reads as empty. The first setter moves the broken bytes aside, writes
// the new settings and logs the name of the moved file.
TEST_F(UserDefaultsTest, CorruptFileReadsAsEmptyAndIsKeptAsideBeforeTheWrite) {
    fs::path file = dir_ / "broken.json";
    {
        std::FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("{\"a\": tru", f);
        std::fclose(f);
    }
    std::vector<std::string> log;
    // The sink captures the local vector by reference, so it is cleared before the vector goes out
    // of scope.
    Log::setSink([&log](std::string_view line) { log.emplace_back(line); });
    UserDefaults d(file);
    EXPECT_FALSE(d.objectForKey("a").has_value());
    d.setBool("a", true);
    Log::setSink(nullptr);
    UserDefaults again(file);
    EXPECT_TRUE(again.boolForKey("a"));
    // movedAside lists the files the damaged one was moved to; there must be exactly one, holding
    // the original bytes.
    auto aside = movedAside(file);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(Files::read(aside[0]), "{\"a\": tru");
    const std::string asideName = aside[0].filename().string();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& line) {
        return line.find(asideName) != std::string::npos;
    })) << "the move is logged";
}

// After the first write over a damaged settings file: the kept copy is still
// the good one, and the damaged file was moved aside whole.
void expectKeptCopyAndDamageAside(const fs::path& file, const std::string& good, const std::string& damaged) {
    // previousPath names the kept copy of the file.
    EXPECT_EQ(Files::read(Files::previousPath(file)), good) << "the kept copy is never the damaged file";
    const auto aside = movedAside(file);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(Files::read(aside[0]), damaged);
}

// A file that is JSON of the wrong shape (a number where a text is
// expected, a list for a switch) is damage, not a first start: every
// setting of the right kind is kept, a wrong one comes from the kept copy,
// and the file is moved aside instead of becoming the kept copy.
TEST_F(UserDefaultsTest, AFileOfTheWrongShapeKeepsTheRightSettingsAndIsMovedAside) {
    UserDefaults& d = UserDefaults::standard();
    d.reload();
    d.setString("ecity", "beijing");
    d.setString("mcity", "北京");
    d.setBool("isOnLine", true);
    d.setString("cacheLocation", "人民广场");
    ASSERT_TRUE(d.synchronize());
    const fs::path file = Paths::preferences() / "defaults.json";
    // After synchronize, the kept copy holds the good settings that the damaged file is later
    // checked against.
    const std::optional<std::string> good = Files::read(Files::previousPath(file));
    ASSERT_TRUE(good);
    // ecity and mcity must be texts and isOnLine a switch, so their wrong values come from the
    // kept copy. cacheLocation, a text of the right kind, and the new key UserName are taken from
    // the damaged file.
    const std::string wrongShape =
        R"({"ecity": 5, "mcity": ["北京"], "isOnLine": {"on": 1}, "cacheLocation": "外滩", "UserName": "小明"})";
    ASSERT_TRUE(Files::writeAtomic(file, wrongShape));

    d.reload();
    EXPECT_EQ(d.stringForKey("ecity"), "beijing");
    EXPECT_EQ(d.stringForKey("mcity"), "北京");
    EXPECT_TRUE(d.boolForKey("isOnLine"));
    EXPECT_EQ(d.stringForKey("cacheLocation"), "外滩") << "newer than the kept copy, and of the right kind";
    EXPECT_EQ(d.stringForKey("UserName"), "小明");

    d.setString("adSwitch", "1");  // written through
    expectKeptCopyAndDamageAside(file, *good, wrongShape);
    // A fresh store over the file, as on the next start, must read the repaired values that the
    // write put in place.
    UserDefaults nextRun(file);
    EXPECT_EQ(nextRun.stringForKey("ecity"), "beijing");
    EXPECT_EQ(nextRun.stringForKey("cacheLocation"), "外滩");
    EXPECT_EQ(nextRun.stringForKey("adSwitch"), "1");
}

// The kinds of the app's keys are known before anything reads the file: the
// first read of a file of the wrong shape (nothing in this program declares
// a kind) already takes each wrong value from the kept copy, so a first
// write can neither keep it nor make the damaged file the kept copy.
TEST_F(UserDefaultsTest, TheFirstReadKnowsEveryKeysKind) {
    // Both files are written directly, so no key in this program has been set before the store's
    // first read.
    const fs::path file = Paths::preferences() / "defaults.json";
    ASSERT_TRUE(Files::createDirectories(file.parent_path()));
    const std::string good = R"({"ecity": "beijing", "mcity": "北京", "isHomePageTip": "1", "isDownloadTip": "1"})";
    const std::string wrong = R"({"ecity": "beijing", "mcity": ["北京"], "isHomePageTip": [1], "isDownloadTip": "1"})";
    // The kept copy holds the good text and the main file the wrong shape, as after damage between
    // two runs.
    ASSERT_TRUE(Files::writeAtomic(Files::previousPath(file), good));
    ASSERT_TRUE(Files::writeAtomic(file, wrong));

    UserDefaults& d = UserDefaults::standard();
    d.reload();
    // mcity and isHomePageTip are of the wrong kind in the file, yet the first read already gives
    // the kept copy's texts.
    EXPECT_EQ(d.stringForKey("mcity"), "北京");
    EXPECT_EQ(d.stringForKey("isHomePageTip"), "1");
    d.setString("cacheLocation", "人民广场");
    expectKeptCopyAndDamageAside(file, good, wrong);
    UserDefaults nextRun(file);
    EXPECT_EQ(nextRun.stringForKey("mcity"), "北京");
    EXPECT_EQ(nextRun.stringForKey("isHomePageTip"), "1");
}

// The settings that must outlive any damage of the file.
const std::pair<const char*, const char*> kSaved[] = {
    {"UserName", "小明"}, {"AccessToken", "tok-0123456789"}, {"ecity", "beijing"}, {"mcity", "北京"}};

// Runs the save-then-damage scenario once for each kind of file damage the support code offers, on
// the shared store's file.
class UserDefaultsDamageTest : public UserDefaultsTest, public ::testing::WithParamInterface<FileDamage> {
protected:
    void SetUp() override {
        UserDefaultsTest::SetUp();
        file_ = Paths::preferences() / "defaults.json";
    }
    void TearDown() override {
        // Permissions are restored first, so a damage that locks the file cannot stop the
        // temporary folder from being removed.
        restorePermissions(file_);
        UserDefaultsTest::TearDown();
    }
    static void expectSaved(const UserDefaults& d) {
        for (const auto& [key, value] : kSaved) EXPECT_EQ(d.stringForKey(key), value) << key;
        // isOnLine is checked on its own because it is a bool, not one of the texts in kSaved.
        EXPECT_TRUE(d.boolForKey("isOnLine"));
    }
    fs::path file_;
};

TEST_P(UserDefaultsDamageTest, EverySavedValueOutlivesTheDamageAndTheNextSave) {
    UserDefaults& d = UserDefaults::standard();
    d.reload();
    for (const auto& [key, value] : kSaved) d.setString(key, value);
    d.setBool("isOnLine", true);
    ASSERT_TRUE(d.synchronize());
    ASSERT_EQ(d.file(), file_);

    // damageFile breaks the saved file as the parameter says. It reports whether the damage took
    // effect, why not if it did not, and the bytes it left.
    const DamagedFile damaged = damageFile(GetParam(), file_, R"(["UserName", "ecity"])");
    if (!damaged.effective) {
        GTEST_SKIP() << damaged.why;
    }

    // The next start reads every value, and the next save keeps them.
    d.reload();
    expectSaved(d);
    d.setString("cacheLocation", "人民广场");
    // Whether the save succeeds depends on the damage; either way the values must stay right in
    // memory.
    const bool saved = d.synchronize();
    expectSaved(d);
    EXPECT_EQ(d.stringForKey("cacheLocation"), "人民广场");
    // Permissions are restored before the next store opens, so that store can read the file.
    restorePermissions(file_);

    UserDefaults nextRun(file_);
    expectSaved(nextRun);
    // damageKind sorts the damages into three kinds. A Damaged file is saved over and its bytes
    // are moved aside. An Unreadable one is never written over and nothing is moved; a folder put
    // in the file's place keeps its contents. A Blocked one is not moved, and the new value lasts
    // only if the save succeeded.
    switch (damageKind(GetParam())) {
        case DamageKind::Damaged: {
            EXPECT_TRUE(saved);
            EXPECT_EQ(nextRun.stringForKey("cacheLocation"), "人民广场");
            auto aside = movedAside(file_);
            ASSERT_EQ(aside.size(), 1u);
            EXPECT_EQ(Files::read(aside[0]), damaged.bytes);
            break;
        }
        case DamageKind::Unreadable:
            EXPECT_FALSE(saved);  // never written over
            EXPECT_TRUE(movedAside(file_).empty());
            if (GetParam() == FileDamage::FolderInPlace) {
                EXPECT_EQ(Files::read(file_ / "inside"), "kept");
            }
            break;
        case DamageKind::Blocked:
            EXPECT_TRUE(movedAside(file_).empty());
            if (saved) {
                EXPECT_EQ(nextRun.stringForKey("cacheLocation"), "人民广场");
            }
            break;
    }
}

// JSON carries no checksum: a flipped bit inside a text is another valid
// text, so that damage is left to the stores whose files can tell.
INSTANTIATE_TEST_SUITE_P(Damages, UserDefaultsDamageTest, ::testing::ValuesIn(damagesExcept(FileDamage::FlippedBit)),
                         [](const auto& info) { return damageName(info.param); });

// A plain file where the Preferences folder should be is moved aside whole, so the folder can be
// created and the settings saved in it.
TEST_F(UserDefaultsTest, PreferencesThatIsAFileIsKeptAsideAndSettingsAreSaved) {
    const fs::path prefs = dir_ / "home" / "Preferences";
    ASSERT_TRUE(Files::createDirectories(prefs.parent_path()));
    ASSERT_TRUE(Files::writeAtomic(prefs, "a file"));
    UserDefaults& d = UserDefaults::standard();
    d.reload();
    d.setString("ecity", "beijing");
    ASSERT_TRUE(d.synchronize());
    EXPECT_EQ(UserDefaults(prefs / "defaults.json").stringForKey("ecity"), "beijing");
    auto aside = movedAside(prefs);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(Files::read(aside[0]), "a file");
}

// Four threads each set 25 distinct keys on one store. A second store reading the file afterwards
// must find all 100, so write-throughs from different threads do not overwrite each other's keys.
TEST_F(UserDefaultsTest, ConcurrentSettersLoseNothing) {
    UserDefaults d(dir_ / "threads.json");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&d, t] {
            for (int i = 0; i < 25; ++i) d.setInteger("k" + std::to_string(t) + "_" + std::to_string(i), i);
        });
    }
    for (auto& th : threads) th.join();
    UserDefaults reader(dir_ / "threads.json");
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(reader.objectForKey("k" + std::to_string(t) + "_" + std::to_string(i)), Value(i));
}

}  // namespace
}  // namespace kest
