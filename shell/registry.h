#pragma once
// The one list of the app's small persistent settings, notification names,
// online configuration keys and Info settings, with typed accessors, so that
// every writer and reader uses the same key and reads it the same way.

#include "platform/foundation/defaults_keys.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"

#include <optional>
#include <string>
#include <string_view>

namespace kest {

// The keys of the user-defaults store (DefaultsKey) and the kind of value
// each holds are in platform/foundation/defaults_keys.h, which the store
// itself reads them from.

// Keys inside the stored microblog authorisation ("SinaWeiboAuthData").
namespace SinaWeiboAuthKey {
inline constexpr const char* kAccessToken = "AccessTokenKey";        // text
inline constexpr const char* kExpirationDate = "ExpirationDateKey";  // date
inline constexpr const char* kUserID = "UserIDKey";                  // text
inline constexpr const char* kRefreshToken = "refresh_token";        // text
}  // namespace SinaWeiboAuthKey

// Names (and the one object value) of the default notification centre.
namespace NotificationName {
inline constexpr const char* kUserInfo = "UserInfo";
inline constexpr const char* kRefreshMap = "refreshMap";
inline constexpr const char* kReloadGPSCity = "reloadGPSCity";
// Object of "UserInfo" posted by the city-database check: reload the rows only.
inline constexpr const char* kReloadTableViewObject = "reloadTableView";
}  // namespace NotificationName

// Keys of the online configuration fetched by the analytics client.
namespace OnlineConfigKey {
inline constexpr const char* kPushMessage = "rezezi_PushMessage";
inline constexpr const char* kPushMessageSwitch = "rezezi_PushMessageSwitch";
inline constexpr const char* kPushMessageInterval = "rezezi_PushMessageInterval";
inline constexpr const char* kCustomURLSwitch = "customURL_switch";
inline constexpr const char* kCustomURL = "customURL";
inline constexpr const char* kCheckUpdateInterval = "rezezi_CheckUpdateInterval";
inline constexpr const char* kShareTitle = "rezezi_ShareTitle";
inline constexpr const char* kShareContents = "rezezi_ShareContents";
inline constexpr const char* kShareUrl = "rezezi_ShareUrl";
}  // namespace OnlineConfigKey

// What the online configuration's texts read as while it has no value.
namespace OnlineConfigDefault {
inline constexpr const char* kShareTitle = "查公交，用Kest，快速，离线，省流量";
inline constexpr const char* kShareContents =
    "刚使用了@Kest公交 桌面版，能快速离线查询全国各地最新最全公交地铁线路，推荐给你试试噢！";
}  // namespace OnlineConfigDefault

// Keys of the Info settings (resources/Info.json).
namespace InfoKey {
inline constexpr const char* kChannelID = "ChannelID";
inline constexpr const char* kShortVersion = "CFBundleShortVersionString";
inline constexpr const char* kAnalyticsAppKey = "AnalyticsAppKey";
inline constexpr const char* kWeChatAppId = "WeChatAppId";
inline constexpr const char* kQQAppId = "QQAppId";
inline constexpr const char* kOfferWallAppId = "OfferWallAppId";
inline constexpr const char* kOfferWallDeveloperId = "OfferWallDeveloperId";
inline constexpr const char* kOfferWallAppKey = "OfferWallAppKey";
inline constexpr const char* kOfferWallChannel = "OfferWallChannel";
inline constexpr const char* kAppStoreId = "AppStoreId";
inline constexpr const char* kMapServiceKey = "MapServiceKey";
inline constexpr const char* kMobileSiteHost = "MobileSiteHost";  // the maker's mobile web site, no trailing "/"
inline constexpr const char* kAppStorePage = "AppStorePage";      // store page address, completed by AppStoreId
}  // namespace InfoKey

// What the Info settings above read as while they are absent or empty.
namespace InfoDefault {
inline constexpr const char* kAppStorePage = "https://apps.example.invalid/app/id";
inline constexpr const char* kAppStoreId = "739206158";
}  // namespace InfoDefault

// Typed reads and writes over the stores above. Writers that must persist at
// once call synchronize(); a value written is seen by every later read.
class Registry {
public:
    // --- user defaults ---------------------------------------------------------
    static std::optional<std::string> string(std::string_view key);
    static void setString(std::string_view key, std::string_view value);
    // A number or bool reads as itself; a text by the loose rule ("1" true).
    static bool boolean(std::string_view key);
    static void setBoolean(std::string_view key, bool value);
    static bool hasValue(std::string_view key);
    static void remove(std::string_view key);
    static bool synchronize();

    // The query mode asked for last; absent reads false (offline).
    static bool isOnLine() { return boolean(DefaultsKey::kIsOnLine); }
    // The saved current city: pinyin and Chinese name, only when both are set.
    struct SavedCity {
        std::string pinyin;
        std::string name;
    };
    static std::optional<SavedCity> savedCity();
    // A first-run tip flag: true once the tip was dismissed.
    static bool tipSeen(std::string_view key) { return boolean(key); }
    static void markTipSeen(std::string_view key);
    // The announcement shown last and when (seconds since 1970).
    static std::optional<std::string> lastPushMessage() { return string(DefaultsKey::kPushMessage); }
    static std::optional<double> lastPushMessageDate();
    static void storePushMessage(const std::string& text, double when);

    // --- online configuration ----------------------------------------------------
    // The value of a key; nullopt when not fetched or not configured.
    static std::optional<std::string> onlineConfig(const std::string& key);
    // The value read as an integer: leading number of the text ("0.5" -> 0,
    // "12h" -> 12); absent or no number gives 0.
    static long long onlineConfigInteger(const std::string& key);
    // True when the value equals "on".
    static bool onlineConfigOn(const std::string& key);
    // The value, or `fallback` when the key has none (an empty text is a value).
    static std::string onlineConfig(const std::string& key, std::string_view fallback);
    // The page a share links to when the online configuration names none:
    // the mobile site's bus page.
    static std::string defaultShareUrl();
    // Title and text of what the app shares, with their defaults.
    static std::string shareTitle() {
        return onlineConfig(OnlineConfigKey::kShareTitle, OnlineConfigDefault::kShareTitle);
    }
    static std::string shareContents() {
        return onlineConfig(OnlineConfigKey::kShareContents, OnlineConfigDefault::kShareContents);
    }

    // --- Info settings -------------------------------------------------------------
    // The text of a key ("" when absent).
    static std::string info(std::string_view key);
    // The text of a key, or `fallback` when absent or empty.
    static std::string info(std::string_view key, std::string_view fallback);
    // The text of a key; nullopt when the key is absent (an empty text is a value).
    static std::optional<std::string> infoIfPresent(std::string_view key);
    // The application's page in the app store: "AppStorePage" followed by
    // "AppStoreId", each with its default.
    static std::string appStoreLink() {
        return info(InfoKey::kAppStorePage, InfoDefault::kAppStorePage) +
               info(InfoKey::kAppStoreId, InfoDefault::kAppStoreId);
    }

    // --- notifications ---------------------------------------------------------------
    static void post(const std::string& name, Value object = {});
};

}  // namespace kest
