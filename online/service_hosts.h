#pragma once

#include <optional>
#include <string>

namespace kest {

// Where the maker's services live. Every value comes from the Info settings
// (overridable by the environment as KEST_INFO_<key>), never from code.
class ServiceHosts {
public:
    // Base URL of the update service, e.g. "https://update.example.invalid"
    // (Info key "UpdateServiceHost"). It also carries the account service.
    static std::string updateServiceHost();
    // The update-check URL: host + "/checkupdate4.php". Its host is the one
    // the reachability monitor watches.
    static std::string updateCheckUrl();
    // Base of the account service: the folder "gc" of the update host, with
    // a trailing "/" so relative paths resolve inside it.
    static std::string accountBaseUrl();
    // Base URL of the bus query service (Info key "BusServiceHost").
    static std::string busServiceHost();
    // The bus query endpoint: host + "/bus_api_new.php".
    static std::string busApiUrl();
    // The application's bus API key (Info key "BusAppKey").
    static std::string busAppKey();

    // Base URL of the passport site, the maker's account web site (Info key
    // "PassportHost"), and one of its pages ("mobile/ok.php" -> base + "/mobile/ok.php").
    static std::string passportHost();
    static std::string passportPage(const std::string& page);
    // Base URL of the avatar pictures (Info key "AvatarHost"), and the URL
    // of an avatar path on it (an absolute URL is kept unchanged).
    static std::string avatarHost();
    static std::string avatarUrl(const std::string& path);
    // Whether a URL may carry a password, token or sid, or be a passport
    // page: https, or http to 127.0.0.1 only (the loopback test services).
    static bool allowsSecrets(const std::string& url);

    // Resolves a request URL: absolute http(s) URLs are kept, anything else
    // is taken relative to the account base.
    static std::string resolve(const std::string& url);

    struct HostPort {
        std::string host;
        int port = 80;
    };
    // Host and port of an http(s) URL; nothing when the text is no such URL.
    static std::optional<HostPort> hostPort(const std::string& url);
};

}  // namespace kest
