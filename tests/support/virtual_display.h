#pragma once
// A virtual X server for the length of a scope: Xvfb (installed by
// scripts/setup) on a display number it picks itself (-displayfd), so that
// tests started together, or other programs' servers, never race for one.
// The constructor returns once the server accepts clients, or has failed;
// the destructor stops it. Usage:
//
//   VirtualDisplay display(1024, 1280);
//   ASSERT_TRUE(display.ok()) << display.error();
//   env["DISPLAY"] = display.name();
//
// Waiting for the server has kHangGuardSeconds of real time, which only
// tells a hang. Its messages go to `log` when one is given.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace kest {

class VirtualDisplay {
public:
    // Whether Xvfb is installed here.
    static bool available();

    // Starts a server with one screen of width x height pixels at 24 bits.
    VirtualDisplay(int width, int height, const std::filesystem::path& log = {});
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    // The DISPLAY value of the server (":N"); empty when it did not start.
    const std::string& name() const { return name_; }
    // Why it did not start.
    const std::string& error() const { return error_; }

private:
    pid_t pid_ = -1;
    std::string name_;
    std::string error_;
};

}  // namespace kest
