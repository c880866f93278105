#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kest {

// The analytics client: events and page views are written to the log (and
// kept for tests); online configuration values come from a JSON file (an
// object of texts) read when a refresh is asked for. Thread-safe.
class Analytics {
public:
    struct Record {
        std::string kind;  // "event", "page-begin", "page-end"
        std::string id;
        std::string label;
    };

    // Starts the client; a channel id of nullopt starts it without one.
    static void startWithAppkey(const std::string& appKey, int reportPolicy,
                                const std::optional<std::string>& channelId);
    static bool isStarted();
    // The channel id given at start; nullopt when none was given.
    static std::optional<std::string> channelId();

    static void event(const std::string& eventId);
    static void event(const std::string& eventId, const std::string& label);
    static void beginLogPageView(const std::string& page);
    static void endLogPageView(const std::string& page);

    // Where the online configuration is read from; by default the resource
    // "online_config.json", then <Caches>/online_config.json when present.
    static void setOnlineConfigFile(const std::filesystem::path& file);
    // Reads the configuration file again; returns whether it was read.
    static bool updateOnlineConfig();
    // A value of the online configuration; nullopt when not fetched or not set.
    static std::optional<std::string> getConfigParams(const std::string& key);
    // Called after each refresh that read the file.
    static void setOnlineConfigHandler(std::function<void()> handler);

    static std::vector<Record> records();
    static void reset();  // forget records, configuration and start state (tests)
};

}  // namespace kest
