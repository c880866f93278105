#pragma once
// A virtual X server for the length of a scope: Xvfb (installed by
// scripts/setup) on a display number it picks itself (-displayfd), so that
// tests started together, or other programs' servers, never race for one.
// The constructor returns once the server accepts clients, or has failed;
// the destructor stops it: SIGTERM, and SIGKILL when the server has not
// ended 5 real seconds later. The server never outlives its
// test: it is killed when the thread that made the display ends, so a test
// program that crashes or is killed takes its server along. Make a display
// on a thread that lives as long as it (a test's own thread). Usage:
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
    // The server's process id; -1 when none was started.
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string name_;
    std::string error_;
};

}  // namespace kest
