// Typed reads of the settings, the online configuration and the demo city
// seeding of an empty home.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/city_db_control.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/analytics.h"
#include "shell/demo_city.h"
#include "shell/registry.h"
#include "tests/support/city_db_builder.h"
#include "tests/support/damaged_files.h"

namespace kest {
namespace {

// Exercises Registry's typed reads over the settings and the online configuration, and DemoCity's
// seeding of an empty home, each test on a fresh CityTestHome. Analytics is reset before and after
// every test, so one test's online configuration cannot reach the next. Settings tests write
// through Registry or UserDefaults::standard and read back, sometimes through a second
// UserDefaults on the same file to show the value reached disk.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { Analytics::reset(); }
    void TearDown() override { Analytics::reset(); }
    // Writes the JSON atomically into the home, points Analytics at that file and reloads it,
    // asserting each step, so that a failed write or parse stops the test here rather than showing
    // up as wrong defaults later.
    void configure(const std::string& json) {
        const auto file = home.home() / "online_config.json";
        ASSERT_TRUE(Files::writeAtomic(file, json));
        Analytics::setOnlineConfigFile(file);
        ASSERT_TRUE(Analytics::updateOnlineConfig());
    }
    CityTestHome home;
};

// savedCity yields a value only while both kECity (the pinyin) and kMCity (the name) are set;
// removing either one makes it empty again.
TEST_F(RegistryTest, ASavedCityNeedsBothNames) {
    EXPECT_FALSE(Registry::savedCity());
    Registry::setString(DefaultsKey::kECity, "yanshi");
    EXPECT_FALSE(Registry::savedCity());
    Registry::setString(DefaultsKey::kMCity, "演示市");
    ASSERT_TRUE(Registry::savedCity());
    EXPECT_EQ(Registry::savedCity()->pinyin, "yanshi");
    EXPECT_EQ(Registry::savedCity()->name, "演示市");
    Registry::remove(DefaultsKey::kECity);
    EXPECT_FALSE(Registry::savedCity());
}

TEST_F(RegistryTest, BooleansReadNumbersAndTexts) {
    EXPECT_FALSE(Registry::isOnLine());  // absent: offline asked for
    Registry::setBoolean(DefaultsKey::kIsOnLine, true);
    EXPECT_TRUE(Registry::isOnLine());
    // tipSeen becomes true once markTipSeen stores the string "1" under the key.
    EXPECT_FALSE(Registry::tipSeen(DefaultsKey::kIsHomePageTip));
    Registry::markTipSeen(DefaultsKey::kIsHomePageTip);
    EXPECT_EQ(Registry::string(DefaultsKey::kIsHomePageTip), "1");
    EXPECT_TRUE(Registry::tipSeen(DefaultsKey::kIsHomePageTip));
    // The flag is saved to the file at once.
    UserDefaults fresh(UserDefaults::standard().file());
    EXPECT_EQ(fresh.stringForKey(DefaultsKey::kIsHomePageTip), "1");
}

// Every key the app reads has its kind. A settings file that holds
// every key with a value of another kind is damage: each value comes from
// the kept copy, the next save keeps the copy as it was and moves the file
// aside, and no value of the wrong kind is ever stored.
TEST_F(RegistryTest, EverySettingOfTheWrongKindIsTakenFromTheKeptCopy) {
    // Each row pairs a key with a value of its declared kind and a value of another kind, for
    // example a number where a text belongs.
    struct Row {
        const char* key;
        Value good;
        Value wrong;
    };
    const Row rows[] = {
        {DefaultsKey::kDBFiles, "DBFiles", 1},
        {DefaultsKey::kIsOnLine, true, "1"},
        {DefaultsKey::kECity, "shanghai", 5},
        {DefaultsKey::kMCity, "上海", Value::array({"上海"})},
        {DefaultsKey::kCacheLocation, "人民广场", Value::object()},
        {DefaultsKey::kPushMessage, "公告", 3},
        {DefaultsKey::kPushMessageDate, 1700000000.5, "昨天"},
        {DefaultsKey::kIsDownloadTip, "1", Value::array({1})},
        {DefaultsKey::kIsHomePageTip, "1", Value::array({1})},
        {DefaultsKey::kSoftwareUpdateInterval, 1700003600.0, "soon"},
        {DefaultsKey::kIsSoftwareShowNew, true, 1},
        {DefaultsKey::kIsCityDataNew, true, "YES"},
        {DefaultsKey::kDefaultGoHome, "家", 3.5},
        {DefaultsKey::kAdSwitch, "on", true},
        {DefaultsKey::kSinaWeiboAuthData, Value{{"AccessTokenKey", "t"}}, "t"},
        {DefaultsKey::kAccessToken, "tok", Value::array()},
        {DefaultsKey::kAccessTokenExpireDate, "1700000000.000000", 1700000000},
        {DefaultsKey::kUserName, "小明", 7},
        {DefaultsKey::kUserinfo, Value{{"name", "小明"}}, Value::array()},
        {DefaultsKey::kProvince, "上海", false},
        {DefaultsKey::kCity, "上海", 21},
        {DefaultsKey::kScore, "12", Value::array({12})},
        {DefaultsKey::kFace, "/face/1.png", Value::object()},
    };
    Value good = Value::object();
    Value wrong = Value::object();
    // Every row must name a key with a declared kind. The two objects gathered here become the
    // kept copy (good) and the damaged main file (wrong).
    for (const Row& row : rows) {
        EXPECT_TRUE(UserDefaults::declaredKind(row.key)) << row.key << " declares no kind";
        good[row.key] = row.good;
        wrong[row.key] = row.wrong;
    }
    // Comparing against kSettingKinds makes the test fail when a kind is declared without a row
    // here, so every declared key is covered.
    EXPECT_EQ(std::size(kSettingKinds), std::size(rows)) << "every declared key has a row";
    const std::filesystem::path file = Paths::preferences() / "defaults.json";
    // The kept copy is written first, at the path Files::previousPath gives, and then the main
    // file holding every value in the wrong kind.
    ASSERT_TRUE(Files::writeAtomic(Files::previousPath(file), dumpJson(good, 1)));
    ASSERT_TRUE(Files::writeAtomic(file, dumpJson(wrong, 1)));

    UserDefaults& defaults = UserDefaults::standard();
    // reload reads the damaged file, and every key must come back with its good value taken from
    // the kept copy.
    defaults.reload();
    for (const Row& row : rows) EXPECT_EQ(defaults.objectForKey(row.key), std::optional<Value>(row.good)) << row.key;

    // A value of the wrong kind is never stored.
    defaults.setObject(DefaultsKey::kDefaultGoHome, Value(3.5));
    // Both writes carry the wrong kind for their key, a number and a boolean where texts belong,
    // so both are refused and the earlier values stay.
    defaults.setBool(DefaultsKey::kECity, true);
    EXPECT_EQ(Registry::string(DefaultsKey::kDefaultGoHome), "家");
    EXPECT_EQ(Registry::string(DefaultsKey::kECity), "shanghai");
    // After the save, the kept copy must still equal good, and the damaged file must have been
    // moved aside exactly once and unchanged. A new UserDefaults on the same path must then read
    // the good values.
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(parseJson(Files::read(Files::previousPath(file)).value_or("")), std::optional<Value>(good))
        << "the kept copy never takes a value of the wrong kind";
    const auto aside = movedAside(file);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(parseJson(Files::read(aside[0]).value_or("")), std::optional<Value>(wrong));
    UserDefaults nextRun(file);
    for (const Row& row : rows) EXPECT_EQ(nextRun.objectForKey(row.key), std::optional<Value>(row.good)) << row.key;
}

// Both reads are empty until storePushMessage stores the text and its date together.
TEST_F(RegistryTest, TheAnnouncementIsStoredWithItsDate) {
    EXPECT_FALSE(Registry::lastPushMessage());
    EXPECT_FALSE(Registry::lastPushMessageDate());
    Registry::storePushMessage("新版本", 1704103200.0);
    EXPECT_EQ(Registry::lastPushMessage(), "新版本");
    EXPECT_EQ(Registry::lastPushMessageDate(), 1704103200.0);
}

// onlineConfigInteger reads the leading integer of a text value: "12" gives 12, "0.5" stops at the
// point and gives 0, "-5" keeps its sign, and " 7 hours" gives 7. A text with no number, or an
// absent key, gives 0. onlineConfigOn matches "on" exactly, so "On" counts as off.
TEST_F(RegistryTest, OnlineConfigurationIntegersReadTheLeadingNumber) {
    configure(R"({"a": "12", "b": "0.5", "c": "-5", "d": "abc", "e": " 7 hours", "s": "on", "t": "On"})");
    const std::vector<std::pair<std::string, long long>> cases = {{"a", 12}, {"b", 0}, {"c", -5},
                                                                  {"d", 0},  {"e", 7}, {"absent", 0}};
    for (const auto& [key, value] : cases) EXPECT_EQ(Registry::onlineConfigInteger(key), value) << key;
    EXPECT_TRUE(Registry::onlineConfigOn("s"));
    EXPECT_FALSE(Registry::onlineConfigOn("t"));
    EXPECT_FALSE(Registry::onlineConfigOn("absent"));
}

// shareTitle and shareContents fall back to their fixed texts only when the key is absent; an
// empty configured text is returned empty.
TEST_F(RegistryTest, SharedTextsHaveTheirDefaultsUntilConfigured) {
    struct Case {
        std::string config;
        std::string title;
        std::string contents;
    };
    const std::string defaultTitle = "查公交，用Kest，快速，离线，省流量";
    const std::string defaultContents =
        "刚使用了@Kest公交 桌面版，能快速离线查询全国各地最新最全公交地铁线路，推荐给你试试噢！";
    const std::vector<Case> cases = {
        {"{}", defaultTitle, defaultContents},
        {R"({"rezezi_ShareTitle": "公交通", "rezezi_ShareContents": "试试这个"})", "公交通", "试试这个"},
        // An empty text from the configuration is a value of its own.
        {R"({"rezezi_ShareTitle": "", "rezezi_ShareContents": ""})", "", ""},
    };
    for (const Case& c : cases) {
        configure(c.config);
        EXPECT_EQ(Registry::shareTitle(), c.title) << c.config;
        EXPECT_EQ(Registry::shareContents(), c.contents) << c.config;
    }
}

// Registry::info reads a launch key from the info settings and returns the second argument when no
// such key exists.
TEST_F(RegistryTest, TheLaunchKeysComeFromTheInfoSettings) {
    EXPECT_EQ(Registry::info(InfoKey::kAnalyticsAppKey), "9e8956885603574293d3236b");
    EXPECT_EQ(Registry::info(InfoKey::kWeChatAppId), "wx0b9d1e57c2f4a803");
    EXPECT_EQ(Registry::info(InfoKey::kQQAppId), "316058237");
    EXPECT_EQ(Registry::info(InfoKey::kOfferWallAppId), "41953");
    EXPECT_EQ(Registry::info(InfoKey::kOfferWallDeveloperId), "27319");
    EXPECT_EQ(Registry::info(InfoKey::kOfferWallAppKey), "QK3TRW8NVD51HJ2CXF7PAU4BZL9GOYS6ME");
    EXPECT_EQ(Registry::info(InfoKey::kOfferWallChannel), "AppStore");
    EXPECT_EQ(Registry::info("NoSuchKey", "fallback"), "fallback");
}

// seedHome on a home with no city installs the demo city database under caches/DBFiles/yanshi and
// saves its pinyin and name. It also sets the online flag explicitly to false, so hasValue is true
// while isOnLine is false.
TEST_F(RegistryTest, AnEmptyHomeStartsOnTheDemoCityOffline) {
    std::string error;
    ASSERT_TRUE(DemoCity::seedHome(error)) << error;
    const auto installed = Paths::caches() / "DBFiles" / "yanshi";
    ASSERT_TRUE(Files::exists(installed));
    EXPECT_GT(*Files::size(installed), 0u);
    ASSERT_TRUE(Registry::savedCity());
    EXPECT_EQ(Registry::savedCity()->pinyin, "yanshi");
    EXPECT_EQ(Registry::savedCity()->name, "演示市");
    EXPECT_TRUE(Registry::hasValue(DefaultsKey::kIsOnLine));
    EXPECT_FALSE(Registry::isOnLine());
    // The city list knows the demo city by the same names.
    EXPECT_EQ(CityDBControl::getPinyinWithCityName("演示市"), "yanshi");

    // A home with a city keeps it.
    Registry::setString(DefaultsKey::kECity, "shanghai");
    Registry::setString(DefaultsKey::kMCity, "上海");
    // With a city already saved it returns false yet leaves error empty, which tells this case
    // apart from a failed seeding.
    EXPECT_FALSE(DemoCity::seedHome(error));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(Registry::savedCity()->name, "上海");
}

}  // namespace
}  // namespace kest
