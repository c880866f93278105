#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kest {

// Opens URLs outside the app. http and https addresses, and "mailto:" with
// one plain address (nothing else: no second address, no query), go to the
// desktop (xdg-open, started directly with an argument vector, never through
// a shell), which hands them to the browser or the mail program; URLs of the
// app's own schemes go to the app's handler; anything else is refused.
// Thread-safe.
class UrlOpener {
public:
    // True for a well-formed http/https URL with a host, a "mailto:" of one
    // plain address, or a URL of a registered app scheme. Control characters and spaces make a URL invalid.
    static bool canOpenURL(std::string_view url);
    // Opens it; false when refused or the launch failed.
    static bool openURL(std::string_view url);

    // The app's own schemes (e.g. the social apps' callback schemes) and the
    // handler that answers them; the handler's result is openURL's result.
    static void registerAppScheme(const std::string& scheme);
    static void setAppHandler(std::function<bool(const std::string& url)> handler);

    // Replaces the launcher of web URLs (tests); an empty function restores
    // xdg-open. The launcher gets the program's argument vector.
    static void setLauncher(std::function<bool(const std::vector<std::string>& argv)> launcher);
    // Starts argv[0] (looked up on PATH) with the arguments, no shell. The
    // child is reaped in the background and the result says whether it
    // started; with `wait`, the call waits for the child and says whether it
    // exited with status 0.
    static bool spawn(const std::vector<std::string>& argv, bool wait = false);

    // The scheme of a URL in lower case ("" when it has none).
    static std::string scheme(std::string_view url);

    static void reset();  // forget schemes, handler and launcher (tests)
};

}  // namespace kest
