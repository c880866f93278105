/*
 * Runs a UI window from a line-based text script, with no display. Each line is split into a
 * command name and an argument, then sent to a table of built-in commands or to commands added at
 * runtime. Every command runs between two settle() calls, which drain queued main-loop work and
 * lay out the window. Built-ins fake touches and keys, find views by the text they show, move a
 * manual clock while background work finishes, switch the app's lifecycle and render PNG shots.
 * runScript keeps scriptName_ and scriptLine_ set only while it runs, so fail() can tag each error
 * with the script's place. Each failure also sets lastError_ and adds a line to transcript_.
 */
#include "platform/ui/headless_driver.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/animation.h"
#include "platform/ui/application.h"
#include "platform/ui/desktop_keys.h"
#include "platform/ui/renderer.h"
#include "platform/ui/window.h"

namespace kest {

namespace {

// Narrows the view without copying. The cast to unsigned char keeps isspace defined for bytes
// above 127, such as those in UTF-8 text.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string unquote(std::string_view s) {
    s = trim(s);
    // Strips one pair of matching quotes only, so 'OK' becomes OK. Mixed quotes such as "OK' and a
    // lone quote character are kept as they are.
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        s = s.substr(1, s.size() - 2);
    return std::string(s);
}

bool parseNumber(std::string_view text, double& out) {
    std::string s(trim(text));
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // strtod must use up the whole trimmed text, so "12px" fails. Results that are not finite,
    // such as inf or nan, are also rejected.
    return end && *end == '\0' && std::isfinite(out);
}

// exact is true when the view's whole visible text equals the search text, and false when the text
// only contains it.
struct TextMatch {
    View* view;
    bool exact;
};

// Depth first in drawing order: later matches are drawn above earlier ones.
void collect(View& view, std::string_view text, std::vector<TextMatch>& matches) {
    // A hidden or fully transparent view is skipped together with all of its subviews.
    if (view.isHidden() || view.alpha() <= 0) return;
    std::string shown = view.visibleText();
    // A view clipped out of sight is not matched, but its subviews are still searched.
    if (!shown.empty() && !HeadlessDriver::visibleRectInWindow(view).isEmpty()) {
        if (shown == text)
            matches.push_back({&view, true});
        else if (shown.find(text) != std::string::npos)
            matches.push_back({&view, false});
    }
    for (const auto& sub : view.subviews()) collect(*sub, text, matches);
}

// The last exact match, else the last partial one.
View* topmost(const std::vector<TextMatch>& matches) {
    // Walks backwards so the first exact match met is the one drawn last. For [partial A, exact B,
    // partial C] the result is B; if there were no exact match it would be C.
    View* partial = nullptr;
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        if (it->exact) return it->view;
        if (!partial) partial = it->view;
    }
    return partial;
}

// Where a finger would press to tap `view`'s text.
std::optional<Point> tapPoint(View& view, std::string_view text) {
    Rect r = HeadlessDriver::visibleRectInWindow(view);
    // When the view reports where the text sits, the point is narrowed to that rect in window
    // coordinates. Text lying outside the visible part leaves the rect empty.
    if (auto inner = view.rectShowingText(text)) r = r.intersection(view.convertRectTo(*inner, nullptr));
    if (r.isEmpty()) return std::nullopt;
    return r.center();
}

// A tap there reaches the view: the touch goes to it, to a view inside it or
// to one holding it (a button around its title), not to a view drawn over it
// (an open side menu over the page beneath).
bool reachable(Window& w, View& view, std::string_view text) {
    const std::optional<Point> p = tapPoint(view, text);
    if (!p) return false;
    View* hit = w.hitTest(*p);
    // A point that hits no view at all still counts as reachable.
    return !hit || hit->isDescendantOf(&view) || view.isDescendantOf(hit);
}

struct AddedCommand {
    HeadlessDriver::CommandHandler handler;
    HeadlessDriver::CommandHelp help;
};

std::map<std::string, AddedCommand>& addedCommands() {
    // A function-local static exists on first use, whatever the static init order. It is shared by
    // every driver.
    static std::map<std::string, AddedCommand> commands;
    return commands;
}

// Reads exactly `count` numbers from `arg`.
bool parseNumbers(std::string_view arg, std::vector<double>& out, std::size_t count) {
    std::istringstream in{std::string(arg)};
    std::string word;
    out.clear();
    while (in >> word) {
        double v = 0;
        if (!parseNumber(word, v)) return false;
        out.push_back(v);
    }
    // Both missing and extra numbers fail: "10 20 30" with a count of 2 returns false.
    return out.size() == count;
}

// "return|backspace|..."
std::string keyChoices() {
    std::string choices;
    // Joins the names in keyNames() order with "|", giving the synopsis for the key command.
    for (const std::string& key : HeadlessDriver::keyNames()) choices += (choices.empty() ? "" : "|") + key;
    return choices;
}

}  // namespace

// The built-in commands, in the order the usage lists them.
const std::vector<HeadlessDriver::BuiltIn>& HeadlessDriver::builtIns() {
    using Driver = HeadlessDriver;
    // Built once, on the first call. keyChoices() is evaluated at that moment too.
    static const std::vector<BuiltIn> commands = {
        {"tap", "X Y", "touch down and up at a point (window points)",
         [](Driver& d, std::string_view arg, std::string_view line) {
             std::vector<double> n;
             if (!parseNumbers(arg, n, 2)) return d.fail(kCommandFailed, "tap needs X Y: " + std::string(line));
             d.window().tap(Point{n[0], n[1]});
             return int(kOk);
         }},
        {"drag", "X1 Y1 X2 Y2", "touch down, move to the second point, touch up",
         [](Driver& d, std::string_view arg, std::string_view line) {
             std::vector<double> n;
             if (!parseNumbers(arg, n, 4))
                 return d.fail(kCommandFailed, "drag needs X1 Y1 X2 Y2: " + std::string(line));
             d.window().drag(Point{n[0], n[1]}, Point{n[2], n[3]});
             return int(kOk);
         }},
        {"long-press", "X Y", "touch down and hold for 0.8 s, touch up",
         [](Driver& d, std::string_view arg, std::string_view line) {
             std::vector<double> n;
             if (!parseNumbers(arg, n, 2)) return d.fail(kCommandFailed, "long-press needs X Y: " + std::string(line));
             const Point p{n[0], n[1]};
             d.window().touchDown(p);
             // The hold is spent by moving the clock. touchUp runs even when settling fails, so no
             // finger is left down on the window.
             const bool settled = d.waitSettled(kLongPressHold);
             d.window().touchUp(p);
             if (!settled) return d.fail(kCommandFailed, "long-press: " + d.lastError_);
             return int(kOk);
         }},
        {"tap-text", "TEXT", "tap the topmost visible view showing TEXT",
         [](Driver& d, std::string_view arg, std::string_view) {
             std::string text = unquote(arg);
             if (text.empty()) return d.fail(kCommandFailed, "tap-text needs a text");
             // The text a tap can reach wins over the same text covered by
             // another view; covered text alone is tapped where it lies, as a
             // finger would, and the cover takes the touch.
             Window& w = d.window();
             std::vector<TextMatch> matches;
             collect(w, text, matches);
             if (matches.empty()) return d.fail(kExpectationFailed, "no visible view shows \"" + text + "\"");
             std::vector<TextMatch> open;
             for (const TextMatch& m : matches)
                 if (reachable(w, *m.view, text)) open.push_back(m);
             View* view = open.empty() ? topmost(matches) : topmost(open);
             const std::optional<Point> p = tapPoint(*view, text);
             // Can fail when the text's own rect lies outside the visible part of the view.
             if (!p) return d.fail(kExpectationFailed, "\"" + text + "\" is not in view");
             w.tap(*p);
             return int(kOk);
         }},
        {"type", "TEXT", "insert text into the focused field",
         [](Driver& d, std::string_view arg, std::string_view) {
             if (!d.window().typeText(unquote(arg))) return d.fail(kCommandFailed, "type: no field is focused");
             return int(kOk);
         }},
        {"key", keyChoices(),
         "return: the default button of the alert or sheet\nup, a tip's 我知道了, or the focused field's return;\n"
         "tab: the next text field; escape: close the alert,\nsheet, search, side menu or tip, hide a row's 删除,\n"
         "else go back one screen; left, right, home, end,\nup, down: move the field's caret; ctrl+a: select\n"
         "the field's text; ctrl+c: copy it; ctrl+v: paste",
         [](Driver& d, std::string_view arg, std::string_view line) {
             Window& w = d.window();
             bool ok = false;
             if (arg == "return")
                 ok = DesktopKeys::pressReturn(w);
             else if (arg == "backspace")
                 ok = w.pressBackspace();
             else if (arg == "tab")
                 ok = DesktopKeys::focusNextTextInput(w);
             else if (arg == "escape")
                 ok = DesktopKeys::escape(w);
             else if (arg == "left")
                 ok = w.moveCaret(View::CaretMove::Left);
             else if (arg == "right")
                 ok = w.moveCaret(View::CaretMove::Right);
             else if (arg == "home")
                 ok = w.moveCaret(View::CaretMove::Home);
             else if (arg == "end")
                 ok = w.moveCaret(View::CaretMove::End);
             else if (arg == "up")
                 ok = w.moveCaret(View::CaretMove::Up);
             else if (arg == "down")
                 ok = w.moveCaret(View::CaretMove::Down);
             else if (arg == "ctrl+a")
                 ok = w.selectAll();
             else if (arg == "ctrl+c")
                 ok = w.copySelection();
             else if (arg == "ctrl+v")
                 ok = w.paste();
             else
                 return d.fail(
                     kCommandFailed,
                     "key must be return, backspace, tab, escape, left, right, home, end, up, down, ctrl+a, ctrl+c or "
                     "ctrl+v: " +
                         std::string(line));
             // The error message is chosen by key. For caret and editing keys, a focused field
             // means the field refused the move.
             if (!ok && arg == "tab") return d.fail(kCommandFailed, "key: no text input to focus");
             if (!ok && arg == "escape") return d.fail(kCommandFailed, "key: nothing to close and no way back");
             if (!ok && arg == "return")
                 return d.fail(kCommandFailed, "key: no field is focused, and no alert or sheet has a default button");
             if (!ok && View::currentFirstResponder())
                 return d.fail(kCommandFailed, "key: the focused field has no line to move to: " + std::string(arg));
             if (!ok) return d.fail(kCommandFailed, "key: no field is focused");
             return int(kOk);
         }},
        {"wait", "SECONDS", "move the clock and let background work finish",
         [](Driver& d, std::string_view arg, std::string_view) {
             double seconds = 0;
             // Zero is allowed: it moves no time but still waits for background work.
             if (!parseNumber(arg, seconds) || seconds < 0) return d.fail(kCommandFailed, "wait needs SECONDS >= 0");
             if (!d.waitSettled(seconds)) return d.fail(kCommandFailed, "wait: " + d.lastError_);
             return int(kOk);
         }},
        {"background", "", "the app goes to the background",
         [](Driver& d, std::string_view, std::string_view) {
             // Handlers set through setLifecycleHandlers take the place of the application's own
             // lifecycle calls.
             if (d.background_)
                 d.background_();
             else
                 Application::shared().enterBackground();
             return int(kOk);
         }},
        {"foreground", "", "and comes back",
         [](Driver& d, std::string_view, std::string_view) {
             if (d.foreground_)
                 d.foreground_();
             else
                 Application::shared().enterForeground();
             return int(kOk);
         }},
        {"expect-text", "TEXT", "fail unless a visible view shows TEXT",
         [](Driver& d, std::string_view arg, std::string_view) {
             std::string text = unquote(arg);
             if (text.empty()) return d.fail(kCommandFailed, "expect-text needs a text");
             if (!findViewShowingText(d.window(), text))
                 return d.fail(kExpectationFailed, "no visible view shows \"" + text + "\"");
             return int(kOk);
         }},
        {"shot", "NAME", "write NAME.png into the shots folder",
         [](Driver& d, std::string_view arg, std::string_view) {
             std::string name = unquote(arg);
             // Path separators and dot names are rejected so the file can only land directly
             // inside shots_.
             if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
                 name == "." || name == "..")
                 return d.fail(kCommandFailed, "shot needs a plain NAME: " + name);
             if (!Files::createDirectories(d.shots_))
                 return d.fail(kCommandFailed, "cannot create " + d.shots_.string());
             Window& w = d.window();
             // The picture is the window's size multiplied by scale_.
             Renderer renderer(w.frame().size, d.scale_);
             renderer.render(w);
             if (!renderer.writePng(d.shots_ / (name + ".png")))
                 return d.fail(kCommandFailed, "cannot write shot " + name);
             return int(kOk);
         }},
    };
    return commands;
}

const HeadlessDriver::BuiltIn* HeadlessDriver::builtIn(std::string_view name) {
    // A linear search over the table. Because run() checks it first, a built-in wins over an added
    // command with the same name.
    for (const BuiltIn& command : builtIns())
        if (command.name == name) return &command;
    return nullptr;
}

void HeadlessDriver::addCommand(const std::string& name, CommandHandler handler, CommandHelp help) {
    // Adding a name again replaces the earlier command. A name matching a built-in is stored but
    // never runs, and is left out of the name list and the usage.
    addedCommands()[name] = AddedCommand{std::move(handler), std::move(help)};
}

std::vector<std::string> HeadlessDriver::commandNames() {
    std::vector<std::string> names;
    // Built-ins come in table order, then added commands in the map's sorted order.
    for (const BuiltIn& command : builtIns()) names.emplace_back(command.name);
    for (const auto& [name, added] : addedCommands())
        if (!builtIn(name)) names.push_back(name);
    return names;
}

std::vector<std::string> HeadlessDriver::keyNames() {
    return {"return", "backspace", "tab",  "escape", "left",   "right", "home",
            "end",    "up",        "down", "ctrl+a", "ctrl+c", "ctrl+v"};
}

std::string HeadlessDriver::scriptUsage(int indent) {
    // The name and arguments take a column this wide; longer ones stand on a
    // line of their own with the text below.
    constexpr std::size_t kColumn = 21;
    // A negative indent counts as zero.
    const std::string margin(static_cast<std::size_t>(std::max(indent, 0)), ' ');
    std::string usage;
    auto add = [&](std::string_view name, std::string_view arguments, std::string_view help) {
        std::string synopsis(name);
        if (!arguments.empty()) synopsis += " " + std::string(arguments);
        usage += margin + synopsis;
        bool first = true;
        for (std::string_view rest = help; !rest.empty();) {
            const std::size_t end = rest.find('\n');
            const std::string_view text = rest.substr(0, end);
            // The first help line shares the synopsis's line when it leaves two spaces before
            // column 21. "tap X Y" is 7 wide, so it gets 14 spaces; the long key synopsis puts its
            // help on the next line, indented by 21. Each later help line also starts at column
            // 21.
            if (first && synopsis.size() + 2 <= kColumn)
                usage += std::string(kColumn - synopsis.size(), ' ');
            else
                usage += "\n" + margin + std::string(kColumn, ' ');
            usage += text;
            first = false;
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        usage += "\n";
    };
    for (const BuiltIn& command : builtIns()) add(command.name, command.arguments, command.help);
    for (const auto& [name, added] : addedCommands())
        if (!builtIn(name)) add(name, added.help.arguments, added.help.help);
    return usage;
}

HeadlessDriver::HeadlessDriver(std::shared_ptr<Window> window) : window_(std::move(window)) {}

// When built without a window, each call looks up the application's current window.
Window& HeadlessDriver::window() const { return window_ ? *window_ : *Application::shared().window(); }

void HeadlessDriver::setLifecycleHandlers(std::function<void()> background, std::function<void()> foreground) {
    background_ = std::move(background);
    foreground_ = std::move(foreground);
}

// Runs queued main-loop work, then lays out the window so hit tests and text searches see current
// frames.
void HeadlessDriver::settle() {
    RunLoop::main().runPending();
    window().layoutTree();
}

bool HeadlessDriver::waitSettled(double seconds) {
    using namespace std::chrono;
    // The deadline is real time capped by settleLimit_, apart from the simulated seconds. One
    // deadline covers the whole advance.
    const auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(settleLimit_));
    const bool settled = RunLoop::main().advance(seconds, [&deadline] {
        const double left = duration<double>(deadline - steady_clock::now()).count();
        // Each settle call gets what is left of the real-time budget, never less than zero.
        return BackgroundWork::settleMain(std::max(0.0, left));
    });
    // Layout runs even on failure, so the next command sees current frames.
    window().layoutTree();
    if (settled) return true;
    std::string running;
    for (const std::string& label : BackgroundWork::labels()) running += (running.empty() ? "" : ", ") + label;
    char limit[32];
    // %g prints 5 as "5" and 2.5 as "2.5".
    std::snprintf(limit, sizeof limit, "%g", settleLimit_);
    lastError_ = "background work still running after " + std::string(limit) + " s: " + running;
    return false;
}

// The view's rect in window coordinates is cut by every clipping ancestor and always by the root.
// A view off screen or fully clipped gives an empty Rect.
Rect HeadlessDriver::visibleRectInWindow(const View& view) {
    if (!view.isVisibleOnScreen()) return {};
    Rect visible = view.convertRectTo(view.bounds(), nullptr);
    for (const View* v = view.superview(); v; v = v->superview()) {
        if (v->clipsToBounds() || !v->superview())
            visible = visible.intersection(v->convertRectTo(v->bounds(), nullptr));
        if (visible.isEmpty()) return {};
    }
    return visible;
}

View* HeadlessDriver::findViewShowingText(View& root, std::string_view text) {
    if (text.empty()) return nullptr;
    std::vector<TextMatch> matches;
    collect(root, text, matches);
    return topmost(matches);
}

// Returns the status so callers can write return fail(...). The log prefix is "name:line" inside a
// script and "headless" outside one.
int HeadlessDriver::fail(int status, std::string message) {
    lastError_ = std::move(message);
    transcript_.push_back("FAILED: " + lastError_);
    std::string where = scriptName_.empty() ? std::string("headless") : scriptName_;
    if (!scriptName_.empty() && scriptLine_ > 0) where += ":" + std::to_string(scriptLine_);
    Log::errorLine(where + ": " + lastError_);
    return status;
}

int HeadlessDriver::run(std::string_view rawLine) {
    std::string_view line = trim(rawLine);
    // Blank lines and # comments return before the transcript or settle are touched.
    if (line.empty() || line.front() == '#') return kOk;
    // The command name ends at the first space or tab; everything after it, trimmed, is the
    // argument.
    std::size_t space = line.find_first_of(" \t");
    const std::string name(line.substr(0, space));
    std::string_view arg = space == std::string_view::npos ? std::string_view() : trim(line.substr(space + 1));
    // The trimmed line is recorded before the command runs, so a FAILED entry follows the line
    // that caused it.
    transcript_.emplace_back(line);
    settle();
    // A command lands on settled screens, as a person's touch does: a
    // transition in flight ends first. Time passing and a picture of the
    // screen leave it moving.
    if (name != "wait" && name != "shot") Animation::finishTransitions();
    if (const BuiltIn* command = builtIn(name)) {
        const int status = command->run(*this, arg, line);
        // A failing built-in has already called fail(), so its status is returned without a second
        // message.
        if (status != kOk) return status;
    } else if (auto added = addedCommands().find(name); added != addedCommands().end()) {
        // The copy keeps the handler alive if it replaces its own entry in the map while running.
        const CommandHandler handler = added->second.handler;  // the handler may add commands
        std::string error;
        const int status = handler(arg, error);
        // The handler's own error text is preferred; without one, the failing line is quoted.
        if (status != kOk) return fail(status, name + ": " + (error.empty() ? std::string(line) : error));
    } else {
        return fail(kCommandFailed, "unknown command: " + name);
    }
    // Settles again, so work the command queued runs before the next line.
    settle();
    return kOk;
}

int HeadlessDriver::runScript(std::string_view script, const std::filesystem::path& name,
                              const std::function<void()>& afterEachLine) {
    // The script's place is told only while it runs: a later run() stands
    // in no script.
    struct Place {
        HeadlessDriver& driver;
        // Clears the place on every way out, including an early return from a failing line.
        ~Place() {
            driver.scriptName_.clear();
            driver.scriptLine_ = 0;
        }
    } place{*this};
    scriptName_ = name.string();
    std::size_t pos = 0;
    // Using <= runs a last line that has no trailing newline. A script ending in '\n' gets one
    // extra empty line, which run() skips.
    while (pos <= script.size()) {
        std::size_t end = script.find('\n', pos);
        if (end == std::string_view::npos) end = script.size();
        // Lines count from 1, so fail() reports the line being run.
        ++scriptLine_;
        int status = run(script.substr(pos, end - pos));
        // afterEachLine also runs after a failing line, before the status is returned.
        if (afterEachLine) afterEachLine();
        if (status != kOk) return status;
        pos = end + 1;
    }
    // Nothing started by the script is left running when it ends.
    scriptLine_ = 0;
    // With scriptLine_ at zero, a failure here is reported with the script name only. Waiting zero
    // seconds moves no time but lets background work finish.
    if (!waitSettled(0)) return fail(kCommandFailed, "at the end of the script, " + lastError_);
    return kOk;
}

int HeadlessDriver::runFile(const std::filesystem::path& file) {
    auto text = Files::read(file);
    // A file that cannot be read fails as a command, with no script place set.
    if (!text) return fail(kCommandFailed, "cannot read script " + file.string());
    return runScript(*text, file);
}

int runHeadless(const HeadlessOptions& options) {
    RunLoop::setMainThread();
    // The main thread is registered first. Any clock that is not manual is replaced, so wait moves
    // simulated time instead of real time.
    if (!RunLoop::main().clock()->isManual()) RunLoop::main().setClock(std::make_shared<ManualClock>());
    // The launch hook runs before any script line.
    if (options.launch) options.launch();
    HeadlessDriver driver;
    driver.setShotsDirectory(options.shotsDir);
    driver.setScale(options.scale);
    int status = driver.runFile(options.script);
    // A failure is also written to stdout, besides the log line fail() made.
    if (status != HeadlessDriver::kOk) Log::stdoutLine("headless script failed: " + driver.lastError());
    return status;
}

}  // namespace kest
