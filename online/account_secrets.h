#pragma once
// The account's secrets: the long-lived access token ("AccessToken") and the
// passport login record ("userinfo"), and the microblog session the share
// composer and the settings keep ("SinaWeiboAuthData"). They live in their own file,
// Preferences/"secrets.json", created with mode 0600 and replaced atomically
// on every change, never in the user defaults (which are not private).
//
// A secrets file that cannot be parsed is moved aside to
// "secrets.json.unreadable-<n>" (never overwritten) and the store starts
// empty. The store follows Paths::setHome() by itself. Thread-safe.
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

    // The stored microblog session ("AccessTokenKey", "ExpirationDateKey",
    // "UserIDKey", "refresh_token"); an empty object when none is stored.
    Value weiboAuthData() const;
    void setWeiboAuthData(const Value& record);
    void removeWeiboAuthData();

    // Removes the account's secrets (token and login record). The microblog
    // session is no part of the account and stays.
    void clear();

    // The file (for tests and diagnostics).
    std::filesystem::path file() const;

private:
    AccountSecrets() = default;
    void ensureLoadedLocked() const;
    bool writeLocked() const;

    mutable std::mutex mutex_;
    mutable std::filesystem::path home_;
    mutable bool loaded_ = false;
    mutable Value values_ = Value::object();
};

}  // namespace kest
