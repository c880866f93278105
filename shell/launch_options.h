#pragma once
// The command line of the kest executable.

#include <filesystem>
#include <string>

#include "platform/foundation/home_lock.h"

namespace kest {

struct LaunchOptions {
    std::filesystem::path home;         // --home DIR (empty: the default home)
    bool headless = false;              // --headless
    std::filesystem::path script;       // --script FILE (headless, or driving the window)
    std::filesystem::path shots = ".";  // --shots DIR (the script's screenshots)
    double scale = 2;                   // --scale N (pixels per point, 1 to 4); 2 headless when not given
    bool scaleGiven = false;            // --scale was given (else a window takes the scale that fits the display)
    bool demoCity = false;              // --demo-city: start a home without a city on the demo city
    bool help = false;                  // --help / -h
};

// Reads argv[1..]; false with `error` set on an unknown option, a missing or
// bad value, or --headless without --script.
bool parseLaunchOptions(int argc, const char* const* argv, LaunchOptions& options, std::string& error);

// The usage text.
std::string launchUsage();

// Exit statuses of a start that cannot take its home.
constexpr int kExitHomeInUse = 3;
constexpr int kExitHomeUnusable = 4;

// Says why the start cannot take `home` (HomeLock's `failure` and `error`)
// and returns the exit status: the line "kest: <error>" on standard error,
// and, for a window (not --headless), a message box of the desktop that
// this waits on until it is closed: in Chinese naming the home when another
// kest holds it, with the error line when the home cannot be used. Without
// a display only the line is said.
int refuseHome(const LaunchOptions& options, const std::filesystem::path& home, HomeLock::Failure failure,
               const std::string& error);

}  // namespace kest
