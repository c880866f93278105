#pragma once
// The account's secrets: the long-lived access token ("AccessToken"), the
// passport login record ("userinfo"), the profile of the account ("profile":
// "username", "province", "city", "score" and "face", the avatar address,
// which may carry a token), and the microblog session the share composer and
// the settings keep ("SinaWeiboAuthData"). They live in their own file,
// Preferences/"secrets.json", created with mode 0600 and replaced atomically
// on every change, never in the user defaults (which are not private).
//
// A secrets file that cannot be parsed is moved aside to
// "secrets.json.unreadable-<n>" (never overwritten) and the store starts
// empty. The store follows Paths::setHome() by itself. Thread-safe.
//
// Older versions kept these in the user defaults ("AccessToken", "userinfo",
// "SinaWeiboAuthData", and the profile as "UserName", "province", "city",
// "score", "face"): the first load moves what it finds there into the file
// and removes it from the defaults once the file is written.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

namespace kest {

class AccountSecrets {
public:
    static AccountSecrets& shared();

    // The stored access token, or nothing.
    std::optional<std::string> accessToken() const;
    void setAccessToken(const std::string& token);

    // The passport login record; an empty object when none is stored.
    Value userinfo() const;
    void setUserinfo(const Value& record);

    // The account's profile; an empty object when none is stored.
    Value profile() const;
    void setProfile(const Value& record);

    // The stored microblog session ("AccessTokenKey", "ExpirationDateKey",
    // "UserIDKey", "refresh_token"); an empty object when none is stored.
    Value weiboAuthData() const;
    void setWeiboAuthData(const Value& record);
    void removeWeiboAuthData();

    // Removes the account's secrets (token, login record, profile). The microblog
    // session is no part of the account and stays.
    void clear();

    // The file (for tests and diagnostics).
    std::filesystem::path file() const;

private:
    AccountSecrets() = default;
    void ensureLoadedLocked() const;
    void moveOldDefaultsLocked() const;
    Value objectLocked(const char* key) const;
    void setLocked(const char* key, const Value& value);
    bool writeLocked() const;

    mutable std::mutex mutex_;
    mutable std::filesystem::path home_;
    mutable bool loaded_ = false;
    mutable Value values_ = Value::object();
};

}  // namespace kest
