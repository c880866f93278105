#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"

namespace kest {

// The bytes as text when they are valid UTF-8; nothing otherwise.
std::optional<std::string> utf8Text(std::string_view bytes);

// A reply made fit for the log: in a JSON reply every value under a key that
// can carry a secret ("sid", "accesstoken", "token", "password", ...) is
// redacted; a reply that is not JSON is described by its length only, since
// nothing can be said about what it holds.
std::string replyForLog(const std::optional<std::string>& text);

// Writes "response string is ..." with replyForLog(text) to the system log.
void logReply(const std::optional<std::string>& text);

// Redacts, in place, the values of secret-carrying keys anywhere in `value`.
void redactSecrets(Value& value);

}  // namespace kest
