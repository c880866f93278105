#include "platform/ui/web/referrer.h"

#include <string_view>

#include "platform/foundation/text_util.h"

namespace kest::web {

namespace {

// Where an absolute address's host and port lie, the user name and password
// before them left out; npos for an address without "://".
struct Authority {
    std::size_t schemeEnd = std::string::npos;
    std::size_t hostStart = 0;  // past any "user:password@"
    std::size_t end = 0;        // where the path, query or fragment starts
};

Authority authorityOf(std::string_view url) {
    Authority a;
    a.schemeEnd = url.find("://");
    if (a.schemeEnd == std::string_view::npos) return a;
    const std::size_t start = a.schemeEnd + 3;
    a.end = url.find_first_of("/?#", start);
    if (a.end == std::string_view::npos) a.end = url.size();
    const std::size_t at = url.substr(start, a.end - start).rfind('@');
    a.hostStart = at == std::string_view::npos ? start : start + at + 1;
    return a;
}

// The scheme, host and port of an absolute address, in lower case, the
// scheme's default port left out; empty for an address without a host.
std::string originOf(std::string_view url) {
    const Authority a = authorityOf(url);
    if (a.schemeEnd == std::string_view::npos) return {};
    const std::string scheme = toLower(url.substr(0, a.schemeEnd));
    std::string host = toLower(url.substr(a.hostStart, a.end - a.hostStart));
    if ((scheme == "http" && endsWith(host, ":80")) || (scheme == "https" && endsWith(host, ":443")))
        host.erase(host.rfind(':'));
    if (host.empty()) return {};
    return scheme + "://" + host;
}

}  // namespace

std::string pageReferrer(const std::string& from, const std::string& to) {
    std::string page = from.substr(0, from.find('#'));
    const std::string origin = originOf(page);
    if (origin.empty()) return {};
    if (startsWith(toLower(page), "https:") && !startsWith(toLower(to), "https:")) return {};
    if (origin != originOf(to)) return origin + "/";
    // The whole address, without the user name and password.
    const Authority a = authorityOf(page);
    page.erase(a.schemeEnd + 3, a.hostStart - (a.schemeEnd + 3));
    return page;
}

}  // namespace kest::web
