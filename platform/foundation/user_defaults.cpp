/*
 * Keeps settings in one JSON object that is loaded from a file on first use and rewritten in full
 * after each change. Every public accessor takes mutex_ and then works through the Locked helpers.
 * ensureLoadedLocked loads on first use and, for the shared instance, loads again whenever the
 * configured home changes. kSettingKinds declares a kind for some keys, and rightKind checks
 * values against it. isSettingsFile is handed to the file layer both when reading and when
 * writing, and rightlyShaped recovers what it can from a file that fails that check.
 */
#include "platform/foundation/user_defaults.h"

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"

#include <algorithm>

namespace kest {

namespace {

const char* kindName(SettingKind kind) {
    switch (kind) {
        case SettingKind::Text: return "text";
        case SettingKind::Boolean: return "boolean";
        case SettingKind::Number: return "number";
        case SettingKind::List: return "list";
        case SettingKind::Dictionary: return "dictionary";
    }
    return "value";
}

bool hasKind(const Value& v, SettingKind kind) {
    switch (kind) {
        case SettingKind::Text: return v.is_string();
        case SettingKind::Boolean: return v.is_boolean();
        // is_number accepts integers and reals alike for a Number setting.
        case SettingKind::Number: return v.is_number();
        case SettingKind::List: return v.is_array();
        case SettingKind::Dictionary: return v.is_object();
    }
    return false;
}

// True when `key` is not declared, or `v` is of its declared kind (or null:
// no value).
bool rightKind(std::string_view key, const Value& v) {
    const std::optional<SettingKind> kind = UserDefaults::declaredKind(key);
    return !kind || v.is_null() || hasKind(v, *kind);
}

// A settings file is a JSON object whose declared keys hold their kinds.
bool isSettingsFile(std::string_view bytes) {
    // A declared key of the wrong kind rejects the whole file; null values and undeclared keys
    // never do.
    std::optional<Value> parsed = parseJson(bytes);
    if (!parsed || !parsed->is_object()) return false;
    for (auto it = parsed->begin(); it != parsed->end(); ++it)
        if (!rightKind(it.key(), it.value())) return false;
    return true;
}

// The values of a settings file of the wrong shape: those of the right kind,
// each wrong one replaced by the kept copy's (`kept`) when that has it of
// the right kind; a value of the wrong kind is never taken.
Value rightlyShaped(const Value& file, const Value& kept) {
    Value values = Value::object();
    // Only keys present in the file appear in the result; keys found only in `kept` are not
    // brought back.
    for (auto it = file.begin(); it != file.end(); ++it) {
        if (rightKind(it.key(), it.value())) {
            values[it.key()] = it.value();
        } else if (auto old = kept.find(it.key()); old != kept.end() && rightKind(it.key(), *old)) {
            values[it.key()] = *old;
        }
    }
    return values;
}

}  // namespace

// Linear search of kSettingKinds where the first row with a matching key wins; an undeclared key
// gives nullopt.
std::optional<SettingKind> UserDefaults::declaredKind(std::string_view key) {
    const auto* row = std::find_if(std::begin(kSettingKinds), std::end(kSettingKinds),
                                   [key](const SettingKindRow& r) { return r.key == key; });
    if (row == std::end(kSettingKinds)) return std::nullopt;
    return row->kind;
}

UserDefaults& UserDefaults::standard() {
    // Never destroyed: detached worker threads may read settings during exit.
    static UserDefaults* instance = new UserDefaults{FollowPaths{}};
    return *instance;
}

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {}

// This instance has no file yet; ensureLoadedLocked derives it from Paths on first use.
UserDefaults::UserDefaults(FollowPaths) : followsPaths_(true) {}

// Callers hold mutex_. When the configured home changes between calls, values_ is replaced by the
// contents of the file under the new home.
void UserDefaults::ensureLoadedLocked() const {
    if (followsPaths_) {
        std::filesystem::path home = Paths::configuredHome();
        if (!loaded_ || home != home_) {
            home_ = home;
            file_ = Paths::preferences() / "defaults.json";
            loadLocked();
        }
    } else if (!loaded_) {
        loadLocked();
    }
}

void UserDefaults::loadLocked() const {
    // Setting loaded_ first means a failed load is not retried until reload() or a home change.
    loaded_ = true;
    values_ = Value::object();
    CheckedRead read = Files::readChecked(file_, isSettingsFile);
    // Unreadable also makes writeLocked refuse every write, so a file that could not be read is
    // never replaced.
    unreadable_ = read.state == CheckedRead::State::Unreadable;
    if (unreadable_) Log::error("UserDefaults: %s cannot be read; settings stay in memory for this run", file_.c_str());
    if (read.data) values_ = parseJson(*read.data).value_or(Value::object());
    if (read.state == CheckedRead::State::Damaged) {
        // A file of the wrong shape still holds settings of the right kind,
        // newer than the kept copy's. A link is never followed.
        std::error_code ec;
        // The damaged file is read again directly unless it is a link. The error_code form of
        // is_symlink does not throw, and it reports false when the check fails.
        std::optional<std::string> bytes = std::filesystem::is_symlink(file_, ec) ? std::nullopt : Files::read(file_);
        std::optional<Value> parsed = bytes ? parseJson(*bytes) : std::nullopt;
        if (parsed && parsed->is_object()) {
            Log::error("UserDefaults: %s holds settings of the wrong kind; keeping the others", file_.c_str());
            // Example: if the file holds k: 5 with k declared Text and the kept copy holds k: "x",
            // the result has k: "x"; with no usable kept value, k is dropped.
            values_ = rightlyShaped(*parsed, values_);
            return;
        }
    }
    // Missing means no file yet and logs nothing. Any other state without data means nothing
    // usable was found.
    if (!read.data && read.state != CheckedRead::State::Missing)
        Log::error("UserDefaults: no readable settings in %s; starting empty", file_.c_str());
}

// A key set to null counts as absent. The returned pointer is valid only while mutex_ is held and
// values_ is unchanged.
const Value* UserDefaults::findLocked(std::string_view key) const {
    ensureLoadedLocked();
    auto it = values_.find(key);
    if (it == values_.end() || it->is_null()) return nullptr;
    return &*it;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* v = findLocked(key);
    // Arrays and objects have no single text form; other values, numbers and booleans included,
    // are turned to text by stringValue.
    if (!v || v->is_array() || v->is_object()) return std::nullopt;
    return stringValue(*v);
}

bool UserDefaults::boolForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* v = findLocked(key);
    return v && boolValue(*v);
}

long long UserDefaults::integerForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* v = findLocked(key);
    return v ? longLongValue(*v) : 0;
}

float UserDefaults::floatForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* v = findLocked(key);
    return v ? floatValue(*v) : 0.0f;
}

double UserDefaults::doubleForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* v = findLocked(key);
    return v ? doubleValue(*v) : 0.0;
}

std::optional<double> UserDefaults::dateForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* v = findLocked(key);
    // Dates are stored as plain seconds since the epoch, so only a number counts as a date.
    if (!v || !v->is_number()) return std::nullopt;
    return doubleValue(*v);
}

std::optional<Value> UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* v = findLocked(key);
    if (!v) return std::nullopt;
    return *v;
}

Value UserDefaults::dictionaryForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* v = findLocked(key);
    return v && v->is_object() ? *v : Value::object();
}

Value UserDefaults::arrayForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* v = findLocked(key);
    return v && v->is_array() ? *v : Value::array();
}

// Callers hold mutex_. Each accepted change is written out at once, and a failed write leaves the
// change in memory only.
void UserDefaults::setValueLocked(std::string_view key, Value value) {
    ensureLoadedLocked();
    // rightKind lets null through for every key, so removing a declared setting is always
    // accepted.
    if (!rightKind(key, value)) {
        // Never stored: it would make the file damaged.
        const std::optional<SettingKind> kind = declaredKind(key);
        Log::error("UserDefaults: %.*s holds a %s; a value of another kind is not stored", int(key.size()), key.data(),
                   kindName(kind.value_or(SettingKind::Text)));
        return;
    }
    // Null means remove: the key is erased instead of being stored as null.
    if (value.is_null()) {
        auto it = values_.find(key);
        if (it != values_.end()) values_.erase(it);
    } else {
        values_[std::string(key)] = std::move(value);
    }
    writeLocked();
}

void UserDefaults::setString(std::string_view key, std::string_view value) {
    std::lock_guard lock(mutex_);
    setValueLocked(key, Value(std::string(value)));
}

void UserDefaults::setBool(std::string_view key, bool value) {
    std::lock_guard lock(mutex_);
    setValueLocked(key, Value(value));
}

void UserDefaults::setInteger(std::string_view key, long long value) {
    std::lock_guard lock(mutex_);
    setValueLocked(key, Value(value));
}

void UserDefaults::setFloat(std::string_view key, float value) {
    std::lock_guard lock(mutex_);
    setValueLocked(key, Value(static_cast<double>(value)));
}

void UserDefaults::setDouble(std::string_view key, double value) {
    std::lock_guard lock(mutex_);
    setValueLocked(key, Value(value));
}

void UserDefaults::setDate(std::string_view key, double secondsSinceEpoch) {
    std::lock_guard lock(mutex_);
    setValueLocked(key, Value(secondsSinceEpoch));
}

void UserDefaults::setObject(std::string_view key, const Value& value) {
    std::lock_guard lock(mutex_);
    setValueLocked(key, value);
}

void UserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    setValueLocked(key, Value());
}

// Writes the whole object, not just changed keys. The same isSettingsFile check used when reading
// is handed to the atomic write.
bool UserDefaults::writeLocked() {
    ensureLoadedLocked();
    if (unreadable_) return false;  // said once when loading
    std::filesystem::path dir = file_.parent_path();
    if (!dir.empty()) Files::createDirectories(dir);
    bool ok = Files::writeAtomicKeepingPrevious(file_, dumpJson(values_, 1), isSettingsFile);
    if (!ok) Log::error("UserDefaults: could not write %s", file_.c_str());
    return ok;
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    return writeLocked();
}

// Forces a new read of the file, replacing values_ even if earlier writes failed.
void UserDefaults::reload() {
    std::lock_guard lock(mutex_);
    loaded_ = false;
    ensureLoadedLocked();
}

std::filesystem::path UserDefaults::file() const {
    std::lock_guard lock(mutex_);
    ensureLoadedLocked();
    return file_;
}

}  // namespace kest
