#pragma once
// What of a service reply may leave the process: the reply as the log shows
// it, and whether a request and its reply belong to a session (and so are
// never cached on disk).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"

namespace kest {

// The bytes as text when they are valid UTF-8; nothing otherwise.
std::optional<std::string> utf8Text(std::string_view bytes);

// How much of a reply the log may show.
enum class ReplyPrivacy {
    // Bus data: only the values of secret-named keys are masked.
    Public,
    // The account's own data (profile, favourites, session): every value but
    // "error_code" is masked, so nothing of the person reaches the log.
    Personal,
};

// Most bytes of one reply the log shows; a longer one is cut there (at a
// character boundary) and ends "… (3,912,441 bytes)" with the size of the
// whole reply as it came.
inline constexpr std::size_t kLoggedReplyBytes = 4096;

// A reply made fit for the log: in a JSON reply every value under a key that
// Log::isSecretName() names a secret is masked (Personal: every value but
// "error_code"), texts and numbers down to their first characters, objects
// and lists whole; a reply that is not JSON is described by its length only,
// since nothing can be said about what it holds. Cut to kLoggedReplyBytes.
std::string replyForLog(const std::optional<std::string>& text, ReplyPrivacy privacy = ReplyPrivacy::Public);
// The same for a reply parsed already (null when it was not JSON) that came
// as `bytes` bytes.
std::string replyForLog(const Value* reply, std::size_t bytes, ReplyPrivacy privacy = ReplyPrivacy::Public);

// Writes "response string is ..." with replyForLog(text) to the system log;
// replies of the account service (a request URL relative to it or on its
// base) count as Personal.
void logReply(const std::string& url, const std::optional<std::string>& text);
void logReply(const std::string& url, const Value* reply, std::size_t bytes);

// "3912441" -> "3,912,441".
std::string groupedDigits(std::size_t number);
// A text as the log may show it: whole up to kLoggedReplyBytes, else cut
// there with the size of the whole (`fullBytes`) noted.
std::string cutForLog(std::string text, std::size_t fullBytes);

// Masks, in place, the values of secret-carrying keys anywhere in `value`.
void redactSecrets(Value& value);
// Masks, in place, every value anywhere in `value` but "error_code".
void redactPersonal(Value& value);

// A request or reply bound to a session: the request carries a "sid",
// "accesstoken", "access_token", "token" or "password" field, or the reply
// (JSON) holds such a key with a value, or a text with a secret-named URL
// parameter (an avatar address "face/1.png?access_token=..."). Its reply is
// never written to the reply cache.
bool sessionBound(const Value& params, std::string_view reply);
// The same for a reply parsed already.
bool sessionBoundReply(const Value& params, const Value& reply);

}  // namespace kest
