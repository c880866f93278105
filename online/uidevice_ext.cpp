/*
 * Looks up this machine's kernel machine name from uname in a fixed table of display names; a code
 * the table lacks, or the empty code after a failed uname, is returned as it is.
 */
#include "online/uidevice_ext.h"

#include <sys/utsname.h>

#include <array>
#include <utility>

namespace kest {

namespace {

// The count in the type must equal the number of entries. Extra entries fail to compile; missing
// ones would become empty pairs that match an empty code.
constexpr std::array<std::pair<std::string_view, std::string_view>, 25> kModels{{
    {"iPhone1,1", "iPhone"},
    {"iPhone1,2", "iPhone 3G"},
    {"iPhone2,1", "iPhone 3GS"},
    {"iPhone3,1", "iPhone 4"},
    {"iPhone3,3", "Verizon iPhone 4"},
    {"iPhone4,1", "iPhone 4S"},
    {"iPhone5,1", "iPhone 5 (GSM)"},
    {"iPhone5,2", "iPhone 5 (CDMA)"},
    {"iPod1,1", "iPod Touch 1"},
    {"iPod2,1", "iPod Touch 2"},
    {"iPod3,1", "iPod Touch 3"},
    {"iPod4,1", "iPod Touch 4"},
    {"iPod5,1", "iPod Touch 5"},
    {"iPad1,1", "iPad"},
    {"iPad2,1", "iPad 2 (WiFi)"},
    {"iPad2,2", "iPad 2 (GSM)"},
    {"iPad2,3", "iPad 2 (CDMA)"},
    {"iPad2,4", "Verizon iPad 2"},
    {"iPad2,5", "iPad mini (WiFi)"},
    {"iPad3,1", "New iPad (WiFi)"},
    {"iPad3,2", "New iPad (GSM)"},
    {"iPad3,3", "New iPad (CDMA)"},
    {"iPad3,4", "iPad with Retina Display (WiFi)"},
    {"i386", "iPhone Simulator"},
    {"x86_64", "iPhone Simulator"},
}};

}  // namespace

// Linear scan for an exact match: "iPad2,5" gives "iPad mini (WiFi)", while "iPad4,1" comes back
// unchanged.
std::string UIDeviceExt::nameForCode(std::string_view code) {
    for (const auto& [model, name] : kModels) {
        if (model == code) return std::string(name);
    }
    return std::string(code);
}

std::string UIDeviceExt::hardwareCode() {
    struct utsname info {};
    // On failure "" is returned; nameForCode then finds no match and also gives "".
    if (uname(&info) != 0) return {};
    return std::string(info.machine);
}

std::string UIDeviceExt::GetDeviceVersion() { return nameForCode(hardwareCode()); }

}  // namespace kest
