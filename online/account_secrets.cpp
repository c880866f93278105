/*
 * Keeps the account's secrets as one JSON object in a private file under the preferences folder.
 * Each public method locks mutex_ and calls ensureLoadedLocked before anything else; that call
 * reads the file, moves an unparseable one aside and pulls old user-defaults entries in. Readers
 * then go through objectLocked, and writers through setLocked and writeLocked. Every change
 * rewrites the whole object through writePrivateAtomic. Methods ending in Locked expect mutex_ to
 * be held already.
 */
#include "online/account_secrets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/user_defaults.h"

namespace kest {

namespace {

constexpr const char* kFileName = "secrets.json";
constexpr const char* kTokenKey = "AccessToken";
constexpr const char* kUserinfoKey = "userinfo";
constexpr const char* kWeiboKey = "SinaWeiboAuthData";
constexpr const char* kProfileKey = "profile";
// The profile as older versions kept it in the user defaults: default key and
// the profile's own key.
constexpr std::pair<const char*, const char*> kOldProfileDefaults[] = {
    {"UserName", "username"}, {"province", "province"}, {"city", "city"}, {"score", "score"}, {"face", "face"}};

// Writes `data` to a new 0600 file beside `target`, flushes it and renames it
// over `target`: the file is never readable by others, not even for a moment.
bool writePrivateAtomic(const std::filesystem::path& target, const std::string& data) {
    std::filesystem::path temp = target;
    // The process id keeps two processes from writing to the same temporary file.
    temp += ".tmp-" + std::to_string(::getpid());
    // The 0600 mode applies only when the file is created, so a leftover from an earlier run with
    // the same pid keeps its bits, hence the fchmod.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);  // an earlier leftover may have had other bits
    std::size_t written = 0;
    // Partial writes loop on, and EINTR is retried; a zero or failed write stops the loop, and the
    // short count then fails the check below.
    while (written < data.size()) {
        ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    // fsync comes before the rename, so the name never points at data that is not on disk.
    bool ok = written == data.size() && ::fsync(fd) == 0;
    // close runs even when an earlier step failed, and its own failure also fails the save.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), target.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

// A free name "secrets.json.unreadable-<n>" beside the file.
std::filesystem::path asideName(const std::filesystem::path& file) {
    // Counts up from 1 to the first unused name: with "-1" and "-2" present, the result ends in
    // "-3".
    for (int n = 1;; ++n) {
        std::filesystem::path candidate = file;
        candidate += ".unreadable-" + std::to_string(n);
        if (!Files::exists(candidate)) return candidate;
    }
}

}  // namespace

AccountSecrets& AccountSecrets::shared() {
    // The instance is never deleted, so it stays valid for calls made during exit.
    static AccountSecrets* instance = new AccountSecrets();
    return *instance;
}

std::filesystem::path AccountSecrets::file() const { return Paths::preferences() / kFileName; }

void AccountSecrets::ensureLoadedLocked() const {
    std::filesystem::path home = Paths::configuredHome();
    // A changed home drops the cached values: after Paths::setHome, the next call reads the new
    // home's file.
    if (loaded_ && home == home_) return;
    home_ = home;
    // Loaded is set before reading, so a missing or bad file is not retried until the home
    // changes.
    loaded_ = true;
    values_ = Value::object();
    std::filesystem::path path = file();
    if (std::optional<std::string> text = Files::read(path)) {
        std::optional<Value> parsed = parseJson(*text);
        if (!parsed || !parsed->is_object()) {
            std::filesystem::path aside = asideName(path);
            if (Files::move(path, aside))
                Log::errorLine("Account secrets file unreadable; moved aside to " + aside.string());
            else
                Log::errorLine("Account secrets file unreadable and could not be moved aside");
            // Returning here skips moveOldDefaultsLocked, so old defaults stay where they are and
            // the store stays empty.
            return;
        }
        values_ = *parsed;
    }
    moveOldDefaultsLocked();
}

void AccountSecrets::moveOldDefaultsLocked() const {
    UserDefaults& defaults = UserDefaults::standard();
    std::vector<const char*> moved;
    for (const char* key : {kTokenKey, kUserinfoKey, kWeiboKey}) {
        std::optional<Value> old = defaults.objectForKey(key);
        if (!old) continue;
        // The file's value wins, but the defaults entry is still removed once the file is saved.
        if (!values_.contains(key)) values_[key] = *old;  // what the file holds is newer
        moved.push_back(key);
    }
    // The stored profile, or an empty object, is filled only in the fields it lacks.
    Value profile = objectLocked(kProfileKey);
    for (const auto& [defaultsKey, profileKey] : kOldProfileDefaults) {
        std::optional<Value> old = defaults.objectForKey(defaultsKey);
        if (!old) continue;
        if (!profile.contains(profileKey)) profile[profileKey] = *old;
        moved.push_back(defaultsKey);
    }
    // With nothing found in the defaults, the file is not rewritten.
    if (moved.empty()) return;
    // An empty profile is not stored at all.
    if (!profile.empty()) values_[kProfileKey] = profile;
    if (!writeLocked()) return;
    // Defaults are removed only after a successful save; a failed save keeps them in the defaults.
    for (const char* key : moved) defaults.removeObjectForKey(key);
    defaults.synchronize();
}

Value AccountSecrets::objectLocked(const char* key) const {
    auto it = values_.find(key);
    // A missing entry or one that is not an object reads as an empty object.
    if (it == values_.end() || !it->is_object()) return Value::object();
    return *it;
}

void AccountSecrets::setLocked(const char* key, const Value& value) {
    // The memory value changes even when the save fails, so readers see it until the next reload.
    values_[key] = value;
    writeLocked();
}

bool AccountSecrets::writeLocked() const {
    std::filesystem::path path = file();
    // A file that could not be read was moved aside above; one that appeared
    // since (or could still not be moved) is never overwritten.
    if (Files::exists(path)) {
        std::optional<std::string> text = Files::read(path);
        std::optional<Value> parsed = text ? parseJson(*text) : std::nullopt;
        if (!parsed || !parsed->is_object()) {
            Log::errorLine("Account secrets not saved: the secrets file is unreadable");
            return false;
        }
    }
    // The whole object is written each time, never a single key.
    if (!writePrivateAtomic(path, dumpJson(values_))) {
        Log::errorLine("Account secrets not saved: write failed");
        return false;
    }
    return true;
}

std::optional<std::string> AccountSecrets::accessToken() const {
    std::lock_guard<std::mutex> lock(mutex_);
    ensureLoadedLocked();
    auto it = values_.find(kTokenKey);
    // A stored null counts as no token; any other value goes through stringValue.
    if (it == values_.end() || it->is_null()) return std::nullopt;
    return stringValue(*it);
}

void AccountSecrets::setAccessToken(const std::string& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    ensureLoadedLocked();
    setLocked(kTokenKey, token);
}

Value AccountSecrets::userinfo() const {
    std::lock_guard<std::mutex> lock(mutex_);
    ensureLoadedLocked();
    return objectLocked(kUserinfoKey);
}

void AccountSecrets::setUserinfo(const Value& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    ensureLoadedLocked();
    setLocked(kUserinfoKey, record);
}

Value AccountSecrets::profile() const {
    std::lock_guard<std::mutex> lock(mutex_);
    ensureLoadedLocked();
    return objectLocked(kProfileKey);
}

void AccountSecrets::setProfile(const Value& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    ensureLoadedLocked();
    setLocked(kProfileKey, record);
}

Value AccountSecrets::weiboAuthData() const {
    std::lock_guard<std::mutex> lock(mutex_);
    ensureLoadedLocked();
    return objectLocked(kWeiboKey);
}

void AccountSecrets::setWeiboAuthData(const Value& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    ensureLoadedLocked();
    setLocked(kWeiboKey, record);
}

void AccountSecrets::removeWeiboAuthData() {
    std::lock_guard<std::mutex> lock(mutex_);
    ensureLoadedLocked();
    // An absent session causes no write.
    if (!values_.contains(kWeiboKey)) return;
    values_.erase(kWeiboKey);
    writeLocked();
}

void AccountSecrets::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    ensureLoadedLocked();
    Value kept = Value::object();
    // Only the microblog session survives; every other key, known or not, is dropped.
    if (auto it = values_.find(kWeiboKey); it != values_.end()) kept[kWeiboKey] = *it;
    values_ = std::move(kept);
    writeLocked();
}

}  // namespace kest
