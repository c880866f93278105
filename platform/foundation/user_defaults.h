#pragma once
// Persistent user settings: a dictionary of free-text keys kept in memory and
// written as JSON to Preferences/defaults.json. Reads are loose: absent keys
// read as nullopt / false / 0, numeric texts read as numbers and numbers as
// texts. Every operation is thread-safe.
//
// The file follows the store-file rule of platform/foundation/paths.h: each
// write keeps the previous good file as "defaults.json.bak"; a file that is
// not a JSON object (truncated, empty, binary, another type) is read from
// that copy and moved aside ("defaults.json.bad-<time>") before the next
// write; so is a symbolic link in its place, dangling or not. A file that
// cannot be read (no permission, a folder in its place) is never replaced:
// the store then keeps its values in memory for the run and its writes
// report false.
//
// Every key the app reads has a kind of value (kSettingKinds in
// platform/foundation/defaults_keys.h), known before the file is first read.
// A file in which such a key holds another kind (a number where a text is
// expected, a list for a switch) is of the wrong shape: its values of the
// right kind are kept, each wrong one is taken from the kept copy when that
// has it of the right kind (else left out), and the file is moved aside at
// the next write rather than becoming the kept copy. A setter given a value
// of another kind than its key's stores nothing (and logs it), so neither
// file ever holds a value of the wrong kind.

#include "platform/foundation/defaults_keys.h"
#include "platform/foundation/value.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kest {

class UserDefaults {
public:
    // The kind of value `key` holds (kSettingKinds); nullopt for a key of
    // any kind.
    static std::optional<SettingKind> declaredKind(std::string_view key);

    // The app's defaults, stored in Paths::preferences()/"defaults.json".
    // The file is read on first use and again on reload().
    static UserDefaults& standard();

    // A store over an explicit file (tests, tools).
    explicit UserDefaults(std::filesystem::path file);

    // Text of the value: texts as they are, numbers in plain decimal, bools
    // "1"/"0"; nullopt when absent or a list/dictionary.
    std::optional<std::string> stringForKey(std::string_view key) const;
    // bool as is, numbers != 0, texts by the loose text rule ("YES", "1", "true").
    bool boolForKey(std::string_view key) const;
    long long integerForKey(std::string_view key) const;
    float floatForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    // A date stored with setDate (or any number): seconds since the Unix epoch.
    std::optional<double> dateForKey(std::string_view key) const;
    // The stored value of any kind; nullopt when absent.
    std::optional<Value> objectForKey(std::string_view key) const;
    // The stored dictionary, or an empty object when absent or not a dictionary.
    Value dictionaryForKey(std::string_view key) const;
    // The stored list, or an empty array when absent or not a list.
    Value arrayForKey(std::string_view key) const;

    void setString(std::string_view key, std::string_view value);
    void setBool(std::string_view key, bool value);
    void setInteger(std::string_view key, long long value);
    void setFloat(std::string_view key, float value);
    void setDouble(std::string_view key, double value);
    void setDate(std::string_view key, double secondsSinceEpoch);
    // Stores any value; a null value removes the key.
    void setObject(std::string_view key, const Value& value);
    void removeObjectForKey(std::string_view key);

    // Writes the store to its file atomically. Setters also write through, so
    // calling this is only needed to learn whether the write succeeded (false
    // also while the file cannot be read, see above).
    bool synchronize();
    // Drops the in-memory copy and reads the file again. standard() notices a
    // new Paths::setHome() by itself and reads the new home's file.
    void reload();
    // The file this store reads and writes.
    std::filesystem::path file() const;

private:
    struct FollowPaths {};
    explicit UserDefaults(FollowPaths);

    // Reads the file when not yet read or when the home folder changed.
    void ensureLoadedLocked() const;
    void loadLocked() const;
    const Value* findLocked(std::string_view key) const;
    void setValueLocked(std::string_view key, Value value);
    bool writeLocked();

    mutable std::mutex mutex_;
    mutable std::filesystem::path file_;
    mutable std::filesystem::path home_;  // the home file_ belongs to (standard() only)
    bool followsPaths_ = false;
    mutable bool loaded_ = false;
    mutable bool unreadable_ = false;  // the file is there but cannot be read: never written
    mutable Value values_ = Value::object();
};

}  // namespace kest
