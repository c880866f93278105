#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/foundation/value.h"

namespace kest {

// Plain synchronous requests for the update check and the recommended-apps
// list. Stateless; safe from any thread.
class ConnectionControl {
public:
    // Sends one request and returns the reply parsed as JSON (an object or an
    // array), or nothing on any failure. Method "get" (exactly, lower case)
    // sends the parameters as the URL's query; any other method sends them as
    // a POST body. Every parameter name and value is percent-escaped, so a
    // value holding "&" or "=" stays one field. The URL text itself is not
    // escaped: one that holds a space, a non-ASCII character or another
    // character that may not stand in a URL gives nothing and is never sent.
    // A reply longer than maxReplyBytes() or nesting deeper
    // than kMaxJsonDepth gives nothing. Blocks the calling thread.
    static std::optional<Value> connectWithUrl(const std::string& url, const std::string& method,
                                               const Value& param = Value());

    // The query (or form body) text built from the parameters, in their own
    // order: name=value joined by "&", every name and value escaped but for
    // ASCII letters, digits, "-", "_" and "."; empty for absent or empty
    // parameters.
    static std::string queryText(const Value& param);

    // Largest reply body (after gzip decoding) taken from the maker's
    // services, in bytes (Info key "MaxReplyBytes"; 4 MiB when the setting is
    // absent or not a positive number). A longer reply fails its request.
    static std::size_t maxReplyBytes();

    // Time-out of each request, connection included, in seconds (60 unless
    // set otherwise). Safe from any thread.
    static void setTimeoutInterval(double seconds);
    static double timeoutInterval();
};

}  // namespace kest
