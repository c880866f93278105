#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"

namespace kest {

// The bytes as text when they are valid UTF-8; nothing otherwise.
std::optional<std::string> utf8Text(std::string_view bytes);

// A reply made fit for the log: in a JSON reply every value under a key whose
// name, in any case, holds a part that marks a secret (token, pwd, password,
// passwd, secret, session, sid, auth, key, cookie) is masked, texts and
// numbers down to their first characters, objects and lists whole; a reply
// that is not JSON is described by its length only, since nothing can be said
// about what it holds.
std::string replyForLog(const std::optional<std::string>& text);

// Writes "response string is ..." with replyForLog(text) to the system log.
void logReply(const std::optional<std::string>& text);

// Masks, in place, the values of secret-carrying keys anywhere in `value`.
void redactSecrets(Value& value);

}  // namespace kest
