#include "online/service_hosts.h"

#include "platform/foundation/info.h"
#include "store/connection_control.h"
#include "store/update_control.h"

namespace kest {

namespace {

// A value made only of slashes becomes empty.
std::string withoutTrailingSlash(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

std::string infoString(const char* key, const char* fallback) {
    std::string value = Info::string(key);
    // A missing key and an empty value both give the fallback.
    return value.empty() ? std::string(fallback) : value;
}

bool isAbsolute(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

}  // namespace

std::string ServiceHosts::updateServiceHost() { return UpdateControl::updateServiceHost(); }

std::string ServiceHosts::updateCheckUrl() { return UpdateControl::updateCheckUrl(); }

// The trailing "/" lets resolve append a relative path as it is.
std::string ServiceHosts::accountBaseUrl() { return updateServiceHost() + "/gc/"; }

std::string ServiceHosts::busServiceHost() {
    return withoutTrailingSlash(infoString("BusServiceHost", "http://bus.example.invalid"));
}

std::string ServiceHosts::busApiUrl() { return busServiceHost() + "/bus_api_new.php"; }

// The key lives in the Info settings only; without it requests carry an
// empty key and the service refuses them.
std::string ServiceHosts::busAppKey() { return Info::string("BusAppKey"); }

std::size_t ServiceHosts::maxReplyBytes() { return ConnectionControl::maxReplyBytes(); }

std::string ServiceHosts::passportHost() {
    return withoutTrailingSlash(infoString("PassportHost", "https://passport.example.invalid"));
}

// "/mobile/ok.php" and "mobile/ok.php" both give base + "/mobile/ok.php".
std::string ServiceHosts::passportPage(const std::string& page) {
    std::string relative = page;
    while (!relative.empty() && relative.front() == '/') relative.erase(relative.begin());
    return passportHost() + "/" + relative;
}

std::string ServiceHosts::avatarHost() {
    return withoutTrailingSlash(infoString("AvatarHost", "https://avatar.example.invalid"));
}

std::string ServiceHosts::avatarUrl(const std::string& path) {
    if (isAbsolute(path)) return path;
    std::string relative = path;
    while (!relative.empty() && relative.front() == '/') relative.erase(relative.begin());
    return avatarHost() + "/" + relative;
}

bool ServiceHosts::allowsSecrets(const std::string& url) {
    if (url.rfind("https://", 0) == 0) return true;
    std::optional<HostPort> target = hostPort(url);
    return url.rfind("http://", 0) == 0 && target && target->host == "127.0.0.1";
}

std::string ServiceHosts::resolve(const std::string& url) {
    if (isAbsolute(url)) return url;
    std::string relative = url;
    while (!relative.empty() && relative.front() == '/') relative.erase(relative.begin());
    // "//user/x" resolves to the account base + "user/x".
    return accountBaseUrl() + relative;
}

std::optional<ServiceHosts::HostPort> ServiceHosts::hostPort(const std::string& url) {
    HostPort result;
    std::string rest;
    if (url.rfind("http://", 0) == 0) {
        rest = url.substr(7);
        result.port = 80;
    } else if (url.rfind("https://", 0) == 0) {
        rest = url.substr(8);
        result.port = 443;
    } else {
        return std::nullopt;
    }
    // The authority ends at the first "/", "?" or "#"; user info up to the last "@" is dropped.
    std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    // When a "]" is present, as in an IPv6 literal, no port is split off and the scheme's port
    // stays. "h:8080" gives 8080, while "h:" or "h:80a" gives nothing. The five-digit cap keeps
    // stoi in range.
    if (auto colon = authority.rfind(':'); colon != std::string::npos && authority.find(']') == std::string::npos) {
        std::string port = authority.substr(colon + 1);
        authority = authority.substr(0, colon);
        if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5)
            return std::nullopt;
        result.port = std::stoi(port);
    }
    if (authority.empty()) return std::nullopt;
    result.host = authority;
    return result;
}

}  // namespace kest
