// Typed reads of the settings, the online configuration and the demo city
// seeding of an empty home.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/city_db_control.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/analytics.h"
#include "shell/demo_city.h"
#include "shell/registry.h"
#include "tests/support/city_db_builder.h"

namespace kest {
namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { Analytics::reset(); }
    void TearDown() override { Analytics::reset(); }
    void configure(const std::string& json) {
        const auto file = home.home() / "online_config.json";
        ASSERT_TRUE(Files::writeAtomic(file, json));
        Analytics::setOnlineConfigFile(file);
        ASSERT_TRUE(Analytics::updateOnlineConfig());
    }
    CityTestHome home;
};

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
    EXPECT_FALSE(Registry::tipSeen(DefaultsKey::kIsHomePageTip));
    Registry::markTipSeen(DefaultsKey::kIsHomePageTip);
    EXPECT_EQ(Registry::string(DefaultsKey::kIsHomePageTip), "1");
    EXPECT_TRUE(Registry::tipSeen(DefaultsKey::kIsHomePageTip));
    // The flag is saved to the file at once.
    UserDefaults fresh(UserDefaults::standard().file());
    EXPECT_EQ(fresh.stringForKey(DefaultsKey::kIsHomePageTip), "1");
}

TEST_F(RegistryTest, TheAnnouncementIsStoredWithItsDate) {
    EXPECT_FALSE(Registry::lastPushMessage());
    EXPECT_FALSE(Registry::lastPushMessageDate());
    Registry::storePushMessage("新版本", 1704103200.0);
    EXPECT_EQ(Registry::lastPushMessage(), "新版本");
    EXPECT_EQ(Registry::lastPushMessageDate(), 1704103200.0);
}

TEST_F(RegistryTest, OnlineConfigurationIntegersReadTheLeadingNumber) {
    configure(R"({"a": "12", "b": "0.5", "c": "-5", "d": "abc", "e": " 7 hours", "s": "on", "t": "On"})");
    const std::vector<std::pair<std::string, long long>> cases = {{"a", 12}, {"b", 0}, {"c", -5},
                                                                  {"d", 0},  {"e", 7}, {"absent", 0}};
    for (const auto& [key, value] : cases) EXPECT_EQ(Registry::onlineConfigInteger(key), value) << key;
    EXPECT_TRUE(Registry::onlineConfigOn("s"));
    EXPECT_FALSE(Registry::onlineConfigOn("t"));
    EXPECT_FALSE(Registry::onlineConfigOn("absent"));
}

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

TEST_F(RegistryTest, TheLaunchKeysComeFromTheInfoSettings) {
    EXPECT_EQ(Registry::info(InfoKey::kAnalyticsAppKey), "9e0d4b7a1f2c63d8e5a0b4f7");
    EXPECT_EQ(Registry::info(InfoKey::kWeChatAppId), "wx0b9d1e57c2f4a803");
    EXPECT_EQ(Registry::info(InfoKey::kQQAppId), "316058237");
    EXPECT_EQ(Registry::info(InfoKey::kOfferWallAppId), "41953");
    EXPECT_EQ(Registry::info(InfoKey::kOfferWallDeveloperId), "27319");
    EXPECT_EQ(Registry::info(InfoKey::kOfferWallAppKey), "QK3TRW8NVD51HJ2CXF7PAU4BZL9GOYS6ME");
    EXPECT_EQ(Registry::info(InfoKey::kOfferWallChannel), "AppStore");
    EXPECT_EQ(Registry::info("NoSuchKey", "fallback"), "fallback");
}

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
    EXPECT_FALSE(DemoCity::seedHome(error));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(Registry::savedCity()->name, "上海");
}

}  // namespace
}  // namespace kest
