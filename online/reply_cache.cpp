#include "online/reply_cache.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>
#include <vector>

#include "online/user_control.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/text_util.h"

namespace kest {

namespace {

constexpr const char* kCacheFolder = "interface_caches";

std::optional<std::string> dateAfterKey(std::string_view text, std::string_view key) {
    std::string marker = "<key>" + std::string(key) + "</key>";
    auto at = text.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    auto open = text.find("<date>", at + marker.size());
    if (open == std::string_view::npos) return std::nullopt;
    // Only the element right after the key belongs to it.
    std::string_view between = text.substr(at + marker.size(), open - at - marker.size());
    if (between.find('<') != std::string_view::npos) return std::nullopt;
    auto close = text.find("</date>", open);
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(text.substr(open + 6, close - open - 6));
}

bool isRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// A folder or anything else in the way of an entry's file would make every
// atomic write of it fail.
void clearWay(const std::filesystem::path& path) {
    if (Files::exists(path) && !isRegularFile(path)) Files::remove(path);
}

}  // namespace

std::filesystem::path ReplyCache::folder() { return Paths::caches() / kCacheFolder; }

std::string ReplyCache::keyFor(const std::string& url, const Value& params) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (params.is_object()) {
        for (const auto& [name, value] : params.items())
            pairs.emplace_back(escapeAllButUnreserved(name), escapeAllButUnreserved(stringValue(value)));
    }
    std::sort(pairs.begin(), pairs.end());
    std::string text = url;
    text += '\n';
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (i) text += '&';
        text += pairs[i].first;
        text += '=';
        text += pairs[i].second;
    }
    return UserControl::md5(text);
}

std::optional<double> ReplyCache::lifetimeForCode(int code) {
    switch (code) {
        case 1: return std::nullopt;
        case 3: return 86400.0;
        case 4: return 259200.0;
        case 5: return 604800.0;
        case 6: return 2592000.0;
        default: return 0.0;
    }
}

std::optional<std::string> ReplyCache::read(const std::string& url, const Value& params, bool withoutNetwork,
                                            double now) {
    std::string key = keyFor(url, params);
    std::filesystem::path dir = folder();
    Files::createDirectories(dir);
    std::filesystem::path dataFile = dir / key;
    std::filesystem::path timeFile = dir / (key + "_t");
    if (!Files::exists(dataFile) || !Files::exists(timeFile)) return std::nullopt;
    if (!isRegularFile(dataFile) || !isRegularFile(timeFile)) {
        // Something else took the place of a file (a folder, say): the entry
        // is dropped so that the next reply can be stored again.
        remove(url, params);
        return std::nullopt;
    }
    if (!withoutNetwork) {
        std::optional<std::string> timeText = Files::read(timeFile);
        std::optional<Dates> dates = timeText ? parseTimeFile(*timeText) : std::nullopt;
        // A time file that cannot be read counts as expired, so damage never
        // keeps an entry alive; one without an expiry date never expires.
        if (!dates) return std::nullopt;
        if (dates->expireDate) {
            if (*dates->expireDate < std::floor(now)) return std::nullopt;
            // An entry stored with no lifetime answers only offline, even
            // within the second it was written.
            if (dates->cacheDate && *dates->expireDate <= *dates->cacheDate) return std::nullopt;
        }
    }
    return Files::read(dataFile);
}

void ReplyCache::write(const std::string& url, const Value& params, int code, std::string_view data, double now) {
    std::optional<double> lifetime = lifetimeForCode(code);
    if (!lifetime) return;
    std::string key = keyFor(url, params);
    std::filesystem::path dir = folder();
    Files::createDirectories(dir);
    clearWay(dir / key);
    clearWay(dir / (key + "_t"));
    // Write errors are ignored: the cache is an optimisation.
    Files::writeAtomic(dir / key, data);
    Files::writeAtomic(dir / (key + "_t"), timeFileText(now, now + *lifetime));
}

void ReplyCache::remove(const std::string& url, const Value& params) {
    std::string key = keyFor(url, params);
    std::filesystem::path dir = folder();
    Files::remove(dir / key);
    Files::remove(dir / (key + "_t"));
}

std::string ReplyCache::timeFileText(double cacheDate, double expireDate) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<plist version=\"1.0\">\n<dict>\n";
    text += "\t<key>CacheDate</key>\n\t<date>" + formatDate(cacheDate) + "</date>\n";
    text += "\t<key>ExpireDate</key>\n\t<date>" + formatDate(expireDate) + "</date>\n";
    text += "</dict>\n</plist>\n";
    return text;
}

std::optional<ReplyCache::Dates> ReplyCache::parseTimeFile(std::string_view text) {
    // A file cut short (no closing tags) cannot be trusted for what it lacks.
    if (text.find("<plist") == std::string_view::npos || text.find("<dict>") == std::string_view::npos ||
        text.find("</plist>") == std::string_view::npos)
        return std::nullopt;
    Dates dates;
    for (auto [key, date] : {std::pair{"CacheDate", &dates.cacheDate}, std::pair{"ExpireDate", &dates.expireDate}}) {
        const bool named = text.find("<key>" + std::string(key) + "</key>") != std::string_view::npos;
        if (!named) continue;
        // A key whose date is missing or unreadable makes the file unreadable.
        std::optional<std::string> value = dateAfterKey(text, key);
        *date = value ? parseDate(*value) : std::nullopt;
        if (!*date) return std::nullopt;
    }
    return dates;
}

std::string ReplyCache::formatDate(double secondsSince1970) {
    std::time_t seconds = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return buffer;
}

std::optional<double> ReplyCache::parseDate(std::string_view text) {
    std::tm parts{};
    std::string copy(text);
    const char* end = strptime(copy.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    if (!end || *end != '\0') return std::nullopt;
    return static_cast<double>(timegm(&parts));
}

}  // namespace kest
