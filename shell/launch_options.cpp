/*
 * Parses the command line into LaunchOptions, stopping at the first bad argument with a message in
 * `error`. It also builds the usage text and reports a home that cannot be locked. refuseHome
 * always writes the error to stderr, shows a message box only when a window would be used, and
 * maps the lock failure to its exit status.
 */
#include "shell/launch_options.h"

#include "platform/ui/desktop_message_box.h"
#include "platform/ui/headless_driver.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kest {

bool parseLaunchOptions(int argc, const char* const* argv, LaunchOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Consumes the next argument as the flag's value and advances i so the loop skips it. It
        // fails when the flag is the last argument.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--demo-city") {
            options.demoCity = true;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--home" || arg == "--script" || arg == "--shots") {
            if (!value(text)) return false;
            // An explicitly empty value, such as --home "", is refused with the same message as a
            // missing one.
            if (text.empty()) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            // Each flag sets only its own field, and a repeated flag overwrites the earlier value.
            if (arg == "--home") options.home = text;
            if (arg == "--script") options.script = text;
            if (arg == "--shots") options.shots = text;
        } else if (arg == "--scale") {
            if (!value(text)) return false;
            char* end = nullptr;
            const double scale = std::strtod(text.c_str(), &end);
            // strtod must consume the whole text, and the result must lie in [1, 4]. "1.5" passes,
            // "2x" fails on *end, "abc" fails because end equals the start, and "5" fails the
            // range. NaN also fails, because both comparisons are false.
            if (end == text.c_str() || *end != '\0' || !(scale >= 1 && scale <= 4)) {
                error = "--scale takes a number from 1 to 4";
                return false;
            }
            options.scale = scale;
            // Records that the scale came from the command line, apart from its value.
            options.scaleGiven = true;
        } else {
            error = "unknown option " + std::string(arg);
            return false;
        }
    }
    // Checked after the loop, so flag order does not matter; --help lifts the requirement.
    if (options.headless && options.script.empty() && !options.help) {
        error = "--headless needs --script FILE";
        return false;
    }
    return true;
}

std::string launchUsage() {
    return "usage: kest [--home DIR] [--scale N] [--demo-city] [--script FILE [--shots DIR]]\n"
           "       kest --headless --script FILE [--shots DIR] [--home DIR] [--scale N] [--demo-city]\n"
           "  --home DIR     app folder (Caches, Documents, Preferences); default ~/.local/share/kest\n"
           "  --headless     run without a display, driven by the script\n"
           "  --script FILE  one command a line (blank lines and lines starting with # are skipped,\n"
           "                 TEXT may be quoted):\n" +
           HeadlessDriver::scriptUsage(19) +
           "                 (in a window the script drives the window on the same clock as headless\n"
           "                 and ends by writing what the window shows to window.png, then closes)\n"
           "  --shots DIR    where shot NAME writes NAME.png (default: the current folder)\n"
           "  --scale N      pixels per point, 1 to 4 (headless 2; in a window the largest of 2, 1.5\n"
           "                 and 1 at which the window fits the display, else the scale that fits)\n"
           "  --demo-city    when the home has no city yet, install the demo city and start on it offline\n"
           "exit status:\n"
           "  0  every command was done (or the window was closed)\n"
           "  1  an expect-text or tap-text found nothing (in a window: also no display to open)\n"
           "  2  a bad command line, or a script command that was malformed or could not be done\n"
           "  3  another kest runs on the home (in a window also said in a message box)\n"
           "  4  the home cannot be used: its folder cannot be made, or its lock cannot be opened nor\n"
           "     moved aside (the line names the file and the reason)\n";
}

int refuseHome(const LaunchOptions& options, const std::filesystem::path& home, HomeLock::Failure failure,
               const std::string& error) {
    std::fprintf(stderr, "kest: %s\n", error.c_str());
    // Held means another process holds the lock and maps to kExitHomeInUse. Every other failure
    // maps to kExitHomeUnusable.
    const bool held = failure == HomeLock::Failure::Held;
    if (!options.headless) {
        // For Held, the box shows its own text naming the home folder; otherwise it shows the
        // error as written to stderr.
        const std::string text = held ? "另一个 Kest 正在使用这个数据文件夹：\n" + home.string() +
                                            "\n请先关闭它，或用 --home 另选一个文件夹。"
                                      : error;
        DesktopMessageBox::show("Kest", text);
    }
    return held ? kExitHomeInUse : kExitHomeUnusable;
}

}  // namespace kest
