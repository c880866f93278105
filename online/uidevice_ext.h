#pragma once
// Marketing names of device models, for the feedback lines and the side
// menu's tablet test.

#include <string>
#include <string_view>

namespace kest {

class UIDeviceExt {
public:
    // The name of this machine's hardware code ("hw.machine"; here the
    // kernel's machine name), or the code itself when the table has no name
    // for it. Stateless; any thread.
    static std::string GetDeviceVersion();
    // The name of a hardware code: the first exact match of the table, else
    // the code unchanged.
    static std::string nameForCode(std::string_view code);
    // The hardware code of this machine ("" when it cannot be read).
    static std::string hardwareCode();
};

}  // namespace kest
