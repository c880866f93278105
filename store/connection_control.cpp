#include "store/connection_control.h"

#include <atomic>
#include <string_view>

#include "platform/foundation/http_client.h"
#include "platform/foundation/info.h"
#include "platform/foundation/text_util.h"

namespace kest {

namespace {

std::atomic<double>& plainRequestTimeout() {
    static std::atomic<double> seconds{60.0};
    return seconds;
}

// The URL text is taken as it is, never escaped: one holding a character that
// may not stand in a URL (a space, a Chinese character, a quotation mark...)
// forms no URL and is not sent.
bool formsUrl(const std::string& url) {
    static constexpr std::string_view kNotInUrl = "\"<>\\^`{|}";
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7F || kNotInUrl.find(static_cast<char>(c)) != std::string_view::npos) return false;
    return !url.empty();
}

}  // namespace

std::size_t ConnectionControl::maxReplyBytes() {
    constexpr std::size_t kDefault = 4 * 1024 * 1024;
    const long long bytes = longLongValue(Info::value("MaxReplyBytes"));
    return bytes > 0 ? static_cast<std::size_t>(bytes) : kDefault;
}

void ConnectionControl::setTimeoutInterval(double seconds) { plainRequestTimeout().store(seconds); }

double ConnectionControl::timeoutInterval() { return plainRequestTimeout().load(); }

std::string ConnectionControl::queryText(const Value& param) {
    std::string query;
    if (!param.is_object()) return query;
    for (const auto& [key, value] : param.items()) {
        if (!query.empty()) query += '&';
        // Names and values are escaped (all but ASCII letters, digits, "-",
        // "_" and ".") so that "&", "=" or "+" inside a value cannot add or
        // split fields on the server.
        query += escapeFormValue(key);
        query += '=';
        query += escapeFormValue(stringValue(value));
    }
    return query;
}

std::optional<Value> ConnectionControl::connectWithUrl(const std::string& url, const std::string& method,
                                                       const Value& param) {
    if (!formsUrl(url)) return std::nullopt;
    std::string query = queryText(param);
    HttpRequest request;
    request.timeoutSeconds = timeoutInterval();
    request.maxBodyBytes = maxReplyBytes();
    if (method == "get") {
        request.method = "GET";
        request.url = url + "?" + query;
    } else {
        request.method = "POST";
        request.url = url;
        request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        request.body = query;
    }
    HttpResponse response = HttpClient::send(request);
    if (response.status == 0 || response.body.empty()) return std::nullopt;
    std::optional<Value> parsed = parseJson(response.body);
    if (!parsed || !(parsed->is_object() || parsed->is_array())) return std::nullopt;
    return parsed;
}

}  // namespace kest
