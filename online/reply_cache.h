#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value.h"

namespace kest {

// The on-disk cache of service replies, in Caches/interface_caches.
//
// An entry is two files named by the request's key: the reply bytes exactly
// as received, and key + "_t", an XML property list with "CacheDate" (when the
// entry was written) and "ExpireDate" (that date plus the lifetime of the
// request's cache code). An entry exists only when both files exist. Files
// are replaced whole (atomic writes), so a reader sees the old or the new one.
//
// Cache codes: 1 not stored; 2 stored but expired at once (answers only
// offline); 3 one day; 4 three days; 5 seven days; 6 thirty days; any other
// code like 2.
class ReplyCache {
public:
    // The cache folder (created on demand by read and write).
    static std::filesystem::path folder();

    // The key of a request: the digest of the URL and of the parameters as
    // escaped name=value pairs joined by "&", sorted by name, so that values
    // which concatenate alike ("ab"+"c", "a"+"bc") or equal values under
    // other names never share an entry, and equal parameter sets in any
    // order do.
    static std::string keyFor(const std::string& url, const Value& params);

    // Lifetime in seconds of a cache code; nothing for code 1 (not stored).
    static std::optional<double> lifetimeForCode(int code);

    // The stored reply of a request, or nothing. Unless withoutNetwork is
    // set, an entry whose expiry date lies before `now` (seconds since 1970)
    // gives nothing, and so does an entry stored with no lifetime or one
    // whose time file cannot be read (it counts as expired; a readable time
    // file without an expiry date never expires).
    static std::optional<std::string> read(const std::string& url, const Value& params, bool withoutNetwork,
                                           double now);

    // Stores a reply under the request's key (nothing for code 1).
    static void write(const std::string& url, const Value& params, int code, std::string_view data, double now);

    // Deletes both files of the request's entry (whatever they are).
    static void remove(const std::string& url, const Value& params);

    // Property-list text of the time file, and its reading back.
    static std::string timeFileText(double cacheDate, double expireDate);
    struct Dates {
        std::optional<double> cacheDate;
        std::optional<double> expireDate;
    };
    static std::optional<Dates> parseTimeFile(std::string_view text);

    // ISO 8601 UTC text of a time (whole seconds), and back.
    static std::string formatDate(double secondsSince1970);
    static std::optional<double> parseDate(std::string_view text);
};

}  // namespace kest
