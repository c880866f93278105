#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/geometry.h"

namespace kest {

class View;
class Window;

// Drives the app without a display from a script, one command per line:
//
//   tap X Y            touch down and up at a point (window points)
//   drag X1 Y1 X2 Y2   touch down at one point, move in five steps to the
//                      other, touch up there
//   long-press X Y     touch down at a point, hold it for 0.8 s of the clock
//                      (settling as wait does), touch up
//   tap-text TEXT      tap the centre of the topmost visible view showing TEXT
//   type TEXT          insert text into the focused field
//   key return|backspace|tab|escape|ctrl+a|ctrl+c|ctrl+v
//                      (tab: the next text input; escape: closes the alert or
//                      sheet, else goes back one screen; ctrl+a selects the
//                      focused field's text, ctrl+c copies the selection to
//                      the pasteboard, ctrl+v pastes it)
//   wait SECONDS       advance the main run loop's clock, running what falls due,
//                      and let work started in the background finish
//   background         the app goes to the background
//   foreground         and comes back
//   expect-text TEXT   fail unless a visible view shows TEXT
//   shot NAME          write NAME.png (the window at the driver's scale) into the shots folder
//
// Further commands are added by the layers that own what they drive (the
// map adds "locate"), see addCommand. One table in headless_driver.cpp holds
// the built-in commands: what run() accepts, commandNames() and the usage
// (scriptUsage) all read it, with the added commands after it.
//
// Blank lines and lines starting with '#' are skipped; TEXT may be quoted.
// Before each command and after it, queued main-thread work runs and the
// window lays out. Script status: 0 all commands done; 1 an expect-text or
// tap-text found no such text (the script stops there); 2 a command was
// malformed or could not be carried out (the script stops there).
//
// wait settles the app, so a shot after it shows a settled screen: before
// the clock moves, at each time something falls due on the way and at the
// end, the main loop serves its queue while background work is in flight
// (BackgroundWork: detached screen runs, asynchronous requests, probes, queue
// tasks), blocking until that work ends or posts to the main queue, and
// running what it posts. Work held on purpose (BackgroundWork::Hold) is not
// waited for. Work still running after the settle limit (real seconds for
// the whole command) fails the command with status 2, naming the work. The
// end of a script settles the same way, without moving the clock.
// Main thread only; the main run loop should run on a ManualClock.
class HeadlessDriver {
public:
    enum Status { kOk = 0, kExpectationFailed = 1, kCommandFailed = 2 };
    // How long long-press holds the touch, in seconds of the clock.
    static constexpr double kLongPressHold = 0.8;

    // A command added from outside: gets the text after the command's name
    // and returns kOk, or another status with `error` saying why. Runs on
    // the main thread.
    using CommandHandler = std::function<int(std::string_view arg, std::string& error)>;
    // What the usage says of a command: its arguments ("X Y") and what it
    // does (lines apart by '\n'); a command without them shows its name.
    struct CommandHelp {
        std::string arguments;
        std::string help;
    };
    // Adds (or replaces) a command for every driver of the process. The
    // built-in commands cannot be replaced. Main thread.
    static void addCommand(const std::string& name, CommandHandler handler, CommandHelp help = {});
    // The names of the commands a driver accepts now: the built-in ones in
    // the order above, then the added ones. Main thread.
    static std::vector<std::string> commandNames();
    // The keys "key" presses.
    static std::vector<std::string> keyNames();
    // The commands of commandNames() with their arguments and what they do,
    // one command a line (a long one's text on the lines below it), each
    // line starting with `indent` spaces and ending in '\n'. Main thread.
    static std::string scriptUsage(int indent);

    // Drives `window`; null drives the application's window.
    explicit HeadlessDriver(std::shared_ptr<Window> window = nullptr);

    void setShotsDirectory(const std::filesystem::path& dir) { shots_ = dir; }
    const std::filesystem::path& shotsDirectory() const { return shots_; }
    void setScale(double scale) { scale_ = scale; }
    // Real seconds a wait (or the end of a script) may spend letting
    // background work finish; 60 by default.
    void setSettleLimit(double seconds) { settleLimit_ = seconds; }
    double settleLimit() const { return settleLimit_; }
    // What background/foreground do; by default the application's life cycle.
    void setLifecycleHandlers(std::function<void()> background, std::function<void()> foreground);

    // Runs one command line; returns its status. A failing command writes
    // an error line (Log::error) that says where it stood: "ERROR: <script
    // file>:<line>: <what failed>" within a named script (see runScript),
    // else "ERROR: headless: <what failed>".
    int run(std::string_view line);
    // Runs the lines of a script until one fails; returns the status.
    // `name` (the script file as given; may be empty) and the line number
    // begin the error lines of its failures; `afterEachLine` (may be empty)
    // runs after every line, the failing one too (a window draws there).
    int runScript(std::string_view script, const std::filesystem::path& name = {},
                  const std::function<void()>& afterEachLine = {});
    // The same for the script in `file`; status 2 when it cannot be read.
    int runFile(const std::filesystem::path& file);

    // Human-readable lines: each command run and each failure.
    const std::vector<std::string>& transcript() const { return transcript_; }
    const std::string& lastError() const { return lastError_; }
    Window& window() const;

    // Runs queued main-thread work and lays the window out.
    void settle();

    // Advances the main loop's clock by `seconds`, letting background work
    // finish before and at every step (see wait above). False, with
    // lastError() set, when work was still running at the settle limit.
    bool waitSettled(double seconds);

    // The topmost visible view (last drawn) showing `text`: its visible text
    // equals the text, or else contains it. Null when none.
    static View* findViewShowingText(View& root, std::string_view text);
    // The part of a view's bounds visible on screen, in window points
    // (clipped by its clipping ancestors and the window); empty when none.
    static Rect visibleRectInWindow(const View& view);

private:
    // A built-in command: name, usage and what it does with the text after
    // the name (`arg`) on the line (`line`, for messages).
    struct BuiltIn {
        std::string_view name;
        std::string arguments;
        std::string_view help;
        int (*run)(HeadlessDriver& driver, std::string_view arg, std::string_view line);
    };
    static const std::vector<BuiltIn>& builtIns();
    static const BuiltIn* builtIn(std::string_view name);

    int fail(int status, std::string message);

    std::shared_ptr<Window> window_;
    std::filesystem::path shots_ = ".";
    double scale_ = 2;
    double settleLimit_ = 60;
    std::function<void()> background_;
    std::function<void()> foreground_;
    std::vector<std::string> transcript_;
    std::string lastError_;
    // Where the command being run stands: the script's name (empty outside a
    // named script) and its line (0: none, as at the end of the script).
    std::string scriptName_;
    std::size_t scriptLine_ = 0;
};

// Options of `kest --headless --script FILE --shots DIR`.
struct HeadlessOptions {
    std::filesystem::path script;
    std::filesystem::path shotsDir = ".";
    double scale = 2;
    // Builds the app (launch, root view) once the manual clock is in place.
    std::function<void()> launch;
};

// Puts a ManualClock on the main run loop, calls `launch`, runs the script
// and returns the script status (2 also when the script cannot be read).
int runHeadless(const HeadlessOptions& options);

}  // namespace kest
