#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kest {

// Opens URLs outside the app. http and https addresses, and "mailto:" links
// (one plain address or none, then at most a "subject" and a "body" field of
// escaped text), go to the desktop (xdg-open, started directly with an
// argument vector, never through a shell), which hands them to the browser or
// the mail program; URLs of the app's own schemes go to the app's handler;
// anything else is refused. Thread-safe.
class UrlOpener {
public:
    // True for a well-formed http/https URL with a host, a "mailto:" link as
    // above, or a URL of a registered app scheme. Control characters and
    // spaces make a URL invalid.
    static bool canOpenURL(std::string_view url);
    // Opens it; false when refused or the launch failed. `done`, when given,
    // learns whether the desktop took the URL: at once (inside the call) when
    // it is refused, the program cannot start, a test launcher answers or the
    // app's handler does; otherwise from a background thread when the
    // desktop's program exits (true for exit status 0: it found a browser or
    // mail program), unless the app has closed by then (spawnReporting).
    // Without `done` a started program counts as opened.
    static bool openURL(std::string_view url, std::function<void(bool opened)> done = nullptr);

    // A "mailto:" link to `address` (may be empty; taken as it is) with the
    // subject and body, every byte of them but the unreserved ones escaped;
    // canOpenURL accepts it when the address is one plain address or empty.
    static std::string mailtoURL(std::string_view address, std::string_view subject, std::string_view body);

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
    //
    // A child reaped in the background may outlive the app (a browser that
    // xdg-open keeps in the foreground): the thread that waits for it is a
    // BackgroundWork::watch, which a driver's wait waits for but the close
    // lets go. The thread goes on reaping the child after the close.
    static bool spawn(const std::vector<std::string>& argv, bool wait = false);
    // Starts it as spawn does; false when it cannot start. Otherwise a
    // background thread waits for the child and tells `exited` whether it
    // exited with status 0, unless the application closed meanwhile
    // (BackgroundWork::close): then `exited` is dropped uncalled.
    static bool spawnReporting(const std::vector<std::string>& argv, std::function<void(bool ok)> exited);

    // The scheme of a URL in lower case ("" when it has none).
    static std::string scheme(std::string_view url);

    static void reset();  // forget schemes, handler and launcher (tests)
};

}  // namespace kest
