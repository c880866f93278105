/*
 * Records analytics events and page views in memory and in the log, and holds key/value settings
 * read from a JSON file. All state lives in one State guarded by its mutex. updateOnlineConfig()
 * picks the file, parses it outside the lock, swaps in the whole map, then runs the registered
 * handler after releasing the lock, so the handler can call getConfigParams() without deadlocking.
 */
#include "platform/services/analytics.h"

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/value.h"

namespace kest {

namespace {

struct State {
    std::mutex mutex;
    bool started = false;
    std::string appKey;
    std::optional<std::string> channel;
    std::optional<std::filesystem::path> configFile;
    std::map<std::string, std::string> config;
    std::vector<Analytics::Record> records;
    std::function<void()> configHandler;
};

State& state() {
    // Allocated once and never deleted, so calls made during static destruction still find live
    // state.
    static auto* s = new State;
    return *s;
}

void record(const char* kind, const std::string& id, const std::string& label) {
    {
        std::lock_guard lock(state().mutex);
        state().records.push_back({kind, id, label});
    }
    // The record is appended under the lock, but logging happens after it is released.
    if (label.empty())
        Log::info("analytics %s: %s", kind, id.c_str());
    else
        Log::info("analytics %s: %s [%s]", kind, id.c_str(), label.c_str());
}

}  // namespace

void Analytics::startWithAppkey(const std::string& appKey, int reportPolicy,
                                const std::optional<std::string>& channelId) {
    std::lock_guard lock(state().mutex);
    state().started = true;
    state().appKey = appKey;
    state().channel = channelId;
    // Only a redacted form of the app key is logged; reportPolicy is logged but not stored.
    Log::info("analytics started: key %s, policy %d, channel %s", Log::redact(appKey).c_str(), reportPolicy,
              channelId ? channelId->c_str() : "(none)");
}

bool Analytics::isStarted() {
    std::lock_guard lock(state().mutex);
    return state().started;
}

std::optional<std::string> Analytics::channelId() {
    std::lock_guard lock(state().mutex);
    return state().channel;
}

void Analytics::event(const std::string& eventId) { record("event", eventId, {}); }
void Analytics::event(const std::string& eventId, const std::string& label) { record("event", eventId, label); }
void Analytics::beginLogPageView(const std::string& page) { record("page-begin", page, {}); }
void Analytics::endLogPageView(const std::string& page) { record("page-end", page, {}); }

void Analytics::setOnlineConfigFile(const std::filesystem::path& file) {
    std::lock_guard lock(state().mutex);
    state().configFile = file;
}

bool Analytics::updateOnlineConfig() {
    std::optional<std::filesystem::path> file;
    {
        std::lock_guard lock(state().mutex);
        file = state().configFile;
    }
    // With no file set, a cached copy in Caches wins over the bundled resource.
    if (!file) {
        auto cached = Paths::caches() / "online_config.json";
        if (Files::exists(cached))
            file = cached;
        else
            file = Paths::resource("online_config.json");
    }
    // Paths::resource may return nullopt, in which case there is nothing to read.
    if (!file) return false;
    auto text = Files::read(*file);
    std::optional<Value> json = text ? parseJson(*text) : std::nullopt;
    if (!json || !json->is_object()) {
        Log::error("online configuration %s cannot be read", file->c_str());
        return false;
    }
    std::map<std::string, std::string> config;
    for (auto it = json->begin(); it != json->end(); ++it) {
        // Null values are skipped, so a null key reads back as unset rather than as text.
        if (it.value().is_null()) continue;
        config[it.key()] = stringValue(it.value());
    }
    std::function<void()> handler;
    {
        std::lock_guard lock(state().mutex);
        // The new map replaces the old one, so keys missing from the file disappear.
        state().config = std::move(config);
        // The handler is copied under the lock and called after it is released, because std::mutex
        // is not recursive.
        handler = state().configHandler;
    }
    if (handler) handler();
    return true;
}

std::optional<std::string> Analytics::getConfigParams(const std::string& key) {
    std::lock_guard lock(state().mutex);
    auto found = state().config.find(key);
    if (found == state().config.end()) return std::nullopt;
    return found->second;
}

void Analytics::setOnlineConfigHandler(std::function<void()> handler) {
    std::lock_guard lock(state().mutex);
    state().configHandler = std::move(handler);
}

std::vector<Analytics::Record> Analytics::records() {
    std::lock_guard lock(state().mutex);
    return state().records;
}

void Analytics::reset() {
    std::lock_guard lock(state().mutex);
    state().started = false;
    state().appKey.clear();
    state().channel.reset();
    state().configFile.reset();
    state().config.clear();
    state().records.clear();
    // Clears every field, the handler included.
    state().configHandler = nullptr;
}

}  // namespace kest
