/*
 * Serves the app's settings from the Info.json resource, parsed once on first use into one
 * process-wide state and kept until reload. An environment variable KEST_INFO_<key> overrides the
 * file's value for that key. The parsed object sits behind a mutex, loadedLocked fills it lazily,
 * and lookups hold the lock only while reading it. reload only marks the state unloaded, so the
 * next lookup reads the file again.
 */
#include "platform/foundation/info.h"

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"

#include <cstdlib>
#include <mutex>

namespace kest {

namespace {

struct InfoState {
    std::mutex mutex;
    bool loaded = false;
    Value values = Value::object();
};

// Never destroyed: detached worker threads may read settings during exit.
InfoState& state() {
    static InfoState* s = new InfoState;
    return *s;
}

// Reads the file on first use; the caller holds the state's lock.
const Value& loadedLocked(InfoState& s) {
    // Marked loaded before reading, so a missing or malformed file is logged once and leaves an
    // empty object, not a retry on every lookup.
    if (!s.loaded) {
        s.loaded = true;
        s.values = Value::object();
        if (auto file = Paths::resource("Info.json")) {
            std::optional<std::string> text = Files::read(*file);
            std::optional<Value> parsed = text ? parseJson(*text) : std::nullopt;
            if (parsed && parsed->is_object())
                s.values = std::move(*parsed);
            else
                Log::error("Info: %s is not a settings file", file->c_str());
        } else {
            Log::error("Info: no Info.json among the resources");
        }
    }
    return s.values;
}

// The file's value of `key` (null when absent), without copying the rest.
Value fileValue(std::string_view key) {
    InfoState& s = state();
    std::lock_guard lock(s.mutex);
    return member(loadedLocked(s), key);
}

const char* overrideFor(std::string_view key) {
    std::string name = "KEST_INFO_" + std::string(key);
    return std::getenv(name.c_str());
}

}  // namespace

Value Info::all() {
    InfoState& s = state();
    std::lock_guard lock(s.mutex);
    return loadedLocked(s);
}

Value Info::value(std::string_view key) {
    Value fromFile = fileValue(key);
    if (const char* env = overrideFor(key)) {
        // An override is parsed as JSON only when the file's value is no string.
        // KEST_INFO_port=8080 gives the number 8080, while an override that fails to parse, or
        // parses to a string or null, stays text.
        if (!fromFile.is_string()) {
            std::optional<Value> parsed = parseJson(env);
            if (parsed && !parsed->is_string() && !parsed->is_null()) return *parsed;
        }
        return Value(std::string(env));
    }
    return fromFile;
}

std::string Info::string(std::string_view key) {
    // The override wins as raw text, without JSON parsing.
    if (const char* env = overrideFor(key)) return env;
    return stringValue(value(key));
}

void Info::reload() {
    InfoState& s = state();
    std::lock_guard lock(s.mutex);
    s.loaded = false;
}

}  // namespace kest
