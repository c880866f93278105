#include "online/reply_log.h"

#include <algorithm>
#include <array>

#include "platform/foundation/log.h"
#include "platform/foundation/text_util.h"

namespace kest {

namespace {

// A key names a secret when its name, in any case, holds one of these parts:
// "userToken", "access_token", "PHPSESSID", "session_id", "appkey", "Auth",
// "pwd" ... Matching parts rather than whole names errs on the side of
// masking: a key such as "keyword" is masked too, which costs the log little.
bool isSecretKey(const std::string& key) {
    static constexpr std::array<std::string_view, 10> kSecretParts = {
        "token", "pwd", "password", "passwd", "secret", "session", "sid", "auth", "key", "cookie"};
    const std::string lower = toLower(key);
    return std::any_of(kSecretParts.begin(), kSecretParts.end(),
                       [&](std::string_view part) { return lower.find(part) != std::string::npos; });
}

}  // namespace

std::optional<std::string> utf8Text(std::string_view bytes) {
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        size_t extra;
        unsigned int code;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            code = c & 0x07;
        } else {
            return std::nullopt;
        }
        if (i + extra >= n) return std::nullopt;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr unsigned int kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::nullopt;
        i += extra + 1;
    }
    return std::string(bytes);
}

void redactSecrets(Value& value) {
    if (value.is_object()) {
        for (auto& [key, item] : value.items()) {
            if (!isSecretKey(key))
                redactSecrets(item);
            else if (item.is_structured())
                item = "***";  // nothing of a secret object or list is shown
            else
                item = Log::redact(stringValue(item));
        }
    } else if (value.is_array()) {
        for (Value& item : value) redactSecrets(item);
    }
}

std::string replyForLog(const std::optional<std::string>& text) {
    if (!text) return "(null)";
    std::optional<Value> parsed = parseJson(*text);
    if (!parsed) return "(" + std::to_string(text->size()) + " bytes, not JSON)";
    redactSecrets(*parsed);
    return parsed->dump();
}

void logReply(const std::optional<std::string>& text) {
    Log::info("response string is %s", replyForLog(text).c_str());
}

}  // namespace kest
