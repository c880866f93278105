/*
 * Prepares service replies for the log and tells which requests are session-bound. replyForLog
 * masks a copy of a JSON reply with redactSecrets or redactPersonal, serialises it and cuts it
 * with cutForLog; logReply uses Personal when the resolved URL lies under the account base.
 * sessionBoundReply looks for session-named request parameters, then searches the reply at every
 * depth for session keys with values, or texts that carry secret URL parameters.
 */
#include "online/reply_log.h"

#include <algorithm>
#include <array>

#include "online/service_hosts.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text_util.h"

namespace kest {

namespace {

// Names are lowered before matching, so "SID" and "Access_Token" count.
constexpr std::array<std::string_view, 5> kSessionFields = {"sid", "accesstoken", "access_token", "token", "password"};

bool isSessionField(const std::string& name) {
    const std::string lower = toLower(name);
    return std::find(kSessionFields.begin(), kSessionFields.end(), lower) != kSessionFields.end();
}

// Null and "" count as no value; 0 and false count as a value.
bool hasValue(const Value& value) {
    return !value.is_null() && !(value.is_string() && value.get_ref<const std::string&>().empty());
}

bool holdsSession(const Value& value) {
    if (value.is_object()) {
        for (const auto& [key, item] : value.items())
            if ((isSessionField(key) && hasValue(item)) || holdsSession(item)) return true;
    } else if (value.is_array()) {
        for (const Value& item : value)
            if (holdsSession(item)) return true;
    } else if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        // A text counts when Log::maskSecretParameters would change it.
        return Log::maskSecretParameters(text) != text;
    }
    return false;
}

// Masks one value: texts and numbers down to their first characters,
// objects and lists whole.
void mask(Value& item) {
    // Null and booleans stay as they are; numbers are made text by stringValue before Log::redact.
    if (item.is_structured())
        item = "***";
    else if (!item.is_null() && !item.is_boolean())
        item = Log::redact(stringValue(item));
}

}  // namespace

// Each lead byte announces 1 to 3 continuation bytes of the form 10xxxxxx. Overlong forms are
// refused (C0 80 decodes to 0, which is under 0x80), and so are values past 0x10FFFF and
// surrogates.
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
        // The last continuation byte sits at i + extra, so that index must be below n.
        if (i + extra >= n) return std::nullopt;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            code = (code << 6) | (next & 0x3F);
        }
        static constexpr unsigned int kMinimum[] = {0, 0x80, 0x800, 0x10000};
        if (code < kMinimum[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
        i += extra + 1;
    }
    return std::string(bytes);
}

// Only non-secret subtrees are walked further; a top-level scalar is left as it is.
void redactSecrets(Value& value) {
    if (value.is_object()) {
        for (auto& [key, item] : value.items()) {
            if (!Log::isSecretName(key))
                redactSecrets(item);
            else
                mask(item);  // nothing of a secret object or list is shown
        }
    } else if (value.is_array()) {
        for (Value& item : value) redactSecrets(item);
    }
}

void redactPersonal(Value& value) {
    if (value.is_object()) {
        for (auto& [key, item] : value.items()) {
            // error_code is kept whole, together with anything nested in it.
            if (key == "error_code") continue;
            if (Log::isSecretName(key))
                mask(item);  // a secret object or list is shown as nothing at all
            else
                redactPersonal(item);
        }
    } else if (value.is_array()) {
        for (Value& item : value) redactPersonal(item);
    } else {
        mask(value);
    }
}

std::string groupedDigits(std::size_t number) {
    std::string digits = std::to_string(number);
    // For 3912441, commas go in at index 4, then at index 1, giving 3,912,441.
    for (std::size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ",");
    return digits;
}

std::string replyForLog(const Value* reply, std::size_t bytes, ReplyPrivacy privacy) {
    if (!reply) return "(" + std::to_string(bytes) + " bytes, not JSON)";
    Value shown = *reply;
    if (privacy == ReplyPrivacy::Personal)
        redactPersonal(shown);
    else
        redactSecrets(shown);
    // Invalid UTF-8 inside strings is replaced rather than thrown on, and non-ASCII text is kept
    // as it is.
    return cutForLog(shown.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace), bytes);
}

std::string cutForLog(std::string text, std::size_t fullBytes) {
    if (text.size() <= kLoggedReplyBytes) return text;
    // text[end] is in range because the size exceeds the limit. Stepping back over 10xxxxxx bytes
    // moves the cut before the lead byte of a split character.
    std::size_t end = kLoggedReplyBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // not inside a character
    text.resize(end);
    // fullBytes is the size of the reply as received, not of the masked dump.
    return text + "… (" + groupedDigits(fullBytes) + " bytes)";
}

std::string replyForLog(const std::optional<std::string>& text, ReplyPrivacy privacy) {
    if (!text) return "(null)";
    std::optional<Value> parsed = parseJson(*text);
    return replyForLog(parsed ? &*parsed : nullptr, text->size(), privacy);
}

namespace {

ReplyPrivacy privacyOf(const std::string& url) {
    // A relative URL resolves onto the account base, so it counts as Personal.
    const bool account = startsWith(ServiceHosts::resolve(url), ServiceHosts::accountBaseUrl());
    return account ? ReplyPrivacy::Personal : ReplyPrivacy::Public;
}

}  // namespace

void logReply(const std::string& url, const std::optional<std::string>& text) {
    Log::info("response string is %s", replyForLog(text, privacyOf(url)).c_str());
}

void logReply(const std::string& url, const Value* reply, std::size_t bytes) {
    Log::info("response string is %s", replyForLog(reply, bytes, privacyOf(url)).c_str());
}

bool sessionBound(const Value& params, std::string_view reply) {
    std::optional<Value> parsed = parseJson(reply);
    // A reply that does not parse becomes null, so only the parameters decide.
    return sessionBoundReply(params, parsed ? *parsed : Value());
}

// Only top-level parameter names are checked, and any value binds, even an empty one.
bool sessionBoundReply(const Value& params, const Value& reply) {
    if (params.is_object())
        for (const auto& [name, value] : params.items())
            if (isSessionField(name)) return true;
    return holdsSession(reply);
}

}  // namespace kest
