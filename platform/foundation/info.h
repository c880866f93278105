#pragma once
// The app's settings file among the resources ("Info.json"): channel id,
// version, service hosts and app keys. The environment variable
// KEST_INFO_<key> overrides a key (tests point service hosts at 127.0.0.1).

#include "platform/foundation/value.h"

#include <string>
#include <string_view>

namespace kest {

class Info {
public:
    // The value of `key` as text (numbers in plain decimal); "" when absent.
    // An environment override is returned as it is.
    static std::string string(std::string_view key);
    // The value of `key`; null when absent. An environment override is read
    // as JSON when it parses as a number, bool or JSON container and the file
    // holds no text under the key; otherwise as a text.
    static Value value(std::string_view key);
    // The whole settings dictionary as read from the file (no overrides).
    static Value all();
    // Forgets the cached file so the next read looks it up again (tests that
    // change the resource folders).
    static void reload();
};

}  // namespace kest
