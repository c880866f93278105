#pragma once
// The keys of the app's user-defaults store (Preferences/defaults.json) and
// the kind of value each holds: one table, compiled in, so that the store
// checks every read of its file against it, from the very first one, in
// every program that links the store. A value of another kind in the file is
// damage (taken from the kept copy); a setter given one stores nothing. Keys
// not in the table hold any value.
//
// A new key the app reads goes here with its kind, and nowhere else.

#include <string_view>

namespace kest {

// The kind of value a key holds.
enum class SettingKind { Text, Boolean, Number, List, Dictionary };

// Keys of the user-defaults store.
namespace DefaultsKey {
inline constexpr const char* kDBFiles = "DBFiles";                  // text, always "DBFiles"
inline constexpr const char* kIsOnLine = "isOnLine";                // bool; absent reads false (offline asked)
inline constexpr const char* kECity = "ecity";                      // text: pinyin of the current city
inline constexpr const char* kMCity = "mcity";                      // text: Chinese name of the current city
inline constexpr const char* kCacheLocation = "cacheLocation";      // text: last located address
inline constexpr const char* kPushMessage = "PushMessage";          // text of the announcement shown last
inline constexpr const char* kPushMessageDate = "PushMessageDate";  // date it was shown
inline constexpr const char* kIsDownloadTip = "isDownloadTip";      // text "1" once dismissed
inline constexpr const char* kIsHomePageTip = "isHomePageTip";      // text "1" once both tips dismissed
inline constexpr const char* kSoftwareUpdateInterval = "softwareUpdateInterval";  // float seconds
inline constexpr const char* kIsSoftwareShowNew = "isSoftwareShowNew";            // bool
inline constexpr const char* kIsCityDataNew = "isCityDataNew";                    // bool
inline constexpr const char* kDefaultGoHome = "defaultGoHome";                    // text: saved place title
inline constexpr const char* kAdSwitch = "adSwitch";                              // "on" / "off"
inline constexpr const char* kSinaWeiboAuthData = "SinaWeiboAuthData";            // dictionary
inline constexpr const char* kAccessToken = "AccessToken";
inline constexpr const char* kAccessTokenExpireDate = "AccessTokenExpireDate";
inline constexpr const char* kUserName = "UserName";
inline constexpr const char* kUserinfo = "userinfo";
inline constexpr const char* kProvince = "province";
inline constexpr const char* kCity = "city";
inline constexpr const char* kScore = "score";
inline constexpr const char* kFace = "face";
}  // namespace DefaultsKey

struct SettingKindRow {
    std::string_view key;
    SettingKind kind;
};

// Every key above with the kind of value it holds.
inline constexpr SettingKindRow kSettingKinds[] = {
    {DefaultsKey::kDBFiles, SettingKind::Text},
    {DefaultsKey::kIsOnLine, SettingKind::Boolean},
    {DefaultsKey::kECity, SettingKind::Text},
    {DefaultsKey::kMCity, SettingKind::Text},
    {DefaultsKey::kCacheLocation, SettingKind::Text},
    {DefaultsKey::kPushMessage, SettingKind::Text},
    {DefaultsKey::kPushMessageDate, SettingKind::Number},
    {DefaultsKey::kIsDownloadTip, SettingKind::Text},
    {DefaultsKey::kIsHomePageTip, SettingKind::Text},
    {DefaultsKey::kSoftwareUpdateInterval, SettingKind::Number},
    {DefaultsKey::kIsSoftwareShowNew, SettingKind::Boolean},
    {DefaultsKey::kIsCityDataNew, SettingKind::Boolean},
    {DefaultsKey::kDefaultGoHome, SettingKind::Text},
    {DefaultsKey::kAdSwitch, SettingKind::Text},
    // Kept here by older versions; the account's secrets file takes them over.
    {DefaultsKey::kSinaWeiboAuthData, SettingKind::Dictionary},
    {DefaultsKey::kAccessToken, SettingKind::Text},
    {DefaultsKey::kAccessTokenExpireDate, SettingKind::Text},
    {DefaultsKey::kUserName, SettingKind::Text},
    {DefaultsKey::kUserinfo, SettingKind::Dictionary},
    {DefaultsKey::kProvince, SettingKind::Text},
    {DefaultsKey::kCity, SettingKind::Text},
    {DefaultsKey::kScore, SettingKind::Text},
    {DefaultsKey::kFace, SettingKind::Text},
};

}  // namespace kest
