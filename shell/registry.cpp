/*
 * Maps the Registry's typed accessors onto four stores: the standard user defaults, the analytics
 * client's online configuration, the Info settings and the default notification centre. Compound
 * values are built from simple reads. savedCity needs both city keys, storePushMessage writes text
 * and date together before synchronising, and the online-configuration and Info variants differ
 * only in how an absent or empty value falls back.
 */
#include "shell/registry.h"

#include "platform/foundation/info.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/services/analytics.h"

namespace kest {

std::optional<std::string> Registry::string(std::string_view key) { return UserDefaults::standard().stringForKey(key); }

void Registry::setString(std::string_view key, std::string_view value) {
    UserDefaults::standard().setString(key, value);
}

bool Registry::boolean(std::string_view key) { return UserDefaults::standard().boolForKey(key); }

void Registry::setBoolean(std::string_view key, bool value) { UserDefaults::standard().setBool(key, value); }

bool Registry::hasValue(std::string_view key) { return UserDefaults::standard().objectForKey(key).has_value(); }

void Registry::remove(std::string_view key) { UserDefaults::standard().removeObjectForKey(key); }

bool Registry::synchronize() { return UserDefaults::standard().synchronize(); }

std::optional<Registry::SavedCity> Registry::savedCity() {
    std::optional<std::string> pinyin = string(DefaultsKey::kECity);
    std::optional<std::string> name = string(DefaultsKey::kMCity);
    // One of the two keys alone is treated as no saved city.
    if (!pinyin || !name) return std::nullopt;
    return SavedCity{*pinyin, *name};
}

void Registry::markTipSeen(std::string_view key) {
    // Stored as the text "1", which boolean() reads as true, so tipSeen sees it.
    setString(key, "1");
    synchronize();
}

std::optional<double> Registry::lastPushMessageDate() {
    return UserDefaults::standard().dateForKey(DefaultsKey::kPushMessageDate);
}

void Registry::storePushMessage(const std::string& text, double when) {
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString(DefaultsKey::kPushMessage, text);
    defaults.setDate(DefaultsKey::kPushMessageDate, when);
    // Text and date are written together and flushed at once, so both describe the same
    // announcement.
    defaults.synchronize();
}

std::optional<std::string> Registry::onlineConfig(const std::string& key) { return Analytics::getConfigParams(key); }

std::string Registry::onlineConfig(const std::string& key, std::string_view fallback) {
    return onlineConfig(key).value_or(std::string(fallback));
}

std::string Registry::defaultShareUrl() {
    std::string host = info("MobileSiteHost");
    while (!host.empty() && host.back() == '/') host.pop_back();
    return host + "/bus";
}

long long Registry::onlineConfigInteger(const std::string& key) {
    std::optional<std::string> value = onlineConfig(key);
    // An absent key gives 0; the text's parse is left to longLongValue.
    return value ? longLongValue(*value) : 0;
}

bool Registry::onlineConfigOn(const std::string& key) {
    std::optional<std::string> value = onlineConfig(key);
    // Only the exact text "on" counts; "On" or "1" read as off.
    return value && *value == "on";
}

std::string Registry::info(std::string_view key) { return Info::string(key); }

std::string Registry::info(std::string_view key, std::string_view fallback) {
    std::string value = Info::string(key);
    // An empty text counts as absent here, unlike infoIfPresent.
    return value.empty() ? std::string(fallback) : value;
}

std::optional<std::string> Registry::infoIfPresent(std::string_view key) {
    // A null value means the key is absent; any other value, empty text included, is returned as
    // text.
    if (Info::value(key).is_null()) return std::nullopt;
    return Info::string(key);
}

void Registry::post(const std::string& name, Value object) {
    NotificationCenter::defaultCenter().post(name, std::move(object));
}

}  // namespace kest
