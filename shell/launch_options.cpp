#include "shell/launch_options.h"

#include <cstdlib>
#include <string_view>

namespace kest {

bool parseLaunchOptions(int argc, const char* const* argv, LaunchOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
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
            if (text.empty()) {
                error = std::string(arg) + " needs a value";
                return false;
            }
            if (arg == "--home") options.home = text;
            if (arg == "--script") options.script = text;
            if (arg == "--shots") options.shots = text;
        } else if (arg == "--scale") {
            if (!value(text)) return false;
            char* end = nullptr;
            const double scale = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0' || !(scale >= 1 && scale <= 4)) {
                error = "--scale takes a number from 1 to 4";
                return false;
            }
            options.scale = scale;
            options.scaleGiven = true;
        } else {
            error = "unknown option " + std::string(arg);
            return false;
        }
    }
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
           "                 TEXT may be quoted):\n"
           "                   tap X Y              touch down and up at a point (window points)\n"
           "                   tap-text TEXT        tap the topmost visible view showing TEXT\n"
           "                   type TEXT            insert text into the focused field\n"
           "                   key return|backspace|tab|escape|ctrl+a|ctrl+c|ctrl+v\n"
           "                                        tab: the next text field; escape: close the alert,\n"
           "                                        sheet, search, side menu or tip, else go back one\n"
           "                                        screen; ctrl+a: select the field's text; ctrl+c:\n"
           "                                        copy it; ctrl+v: paste\n"
           "                   drag X1 Y1 X2 Y2     touch down, move to the second point, touch up\n"
           "                   long-press X Y       touch down and hold for 0.8 s, touch up\n"
           "                   wait SECONDS         move the clock and let background work finish\n"
           "                   locate LAT LNG       the position the app is told it is at\n"
           "                   background           the app goes to the background\n"
           "                   foreground           and comes back\n"
           "                   expect-text TEXT     fail unless a visible view shows TEXT\n"
           "                   shot NAME            write NAME.png into the shots folder\n"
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
           "  3  another kest runs on the home\n"
           "  4  the home's lock cannot be taken for another reason (the line names the file and the reason)\n";
}

}  // namespace kest
