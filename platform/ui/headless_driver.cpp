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
#include "platform/ui/application.h"
#include "platform/ui/desktop_keys.h"
#include "platform/ui/renderer.h"
#include "platform/ui/window.h"

namespace kest {

namespace {

std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

std::string unquote(std::string_view s) {
    s = trim(s);
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        s = s.substr(1, s.size() - 2);
    return std::string(s);
}

bool parseNumber(std::string_view text, double& out) {
    std::string s(trim(text));
    if (s.empty()) return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

struct TextMatch {
    View* view;
    bool exact;
};

// Depth first in drawing order: later matches are drawn above earlier ones.
void collect(View& view, std::string_view text, std::vector<TextMatch>& matches) {
    if (view.isHidden() || view.alpha() <= 0) return;
    std::string shown = view.visibleText();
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
    return !hit || hit->isDescendantOf(&view) || view.isDescendantOf(hit);
}

std::map<std::string, HeadlessDriver::CommandHandler>& addedCommands() {
    static std::map<std::string, HeadlessDriver::CommandHandler> commands;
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
    return out.size() == count;
}

}  // namespace

void HeadlessDriver::addCommand(const std::string& name, CommandHandler handler) {
    addedCommands()[name] = std::move(handler);
}

std::vector<std::string> HeadlessDriver::commandNames() {
    std::vector<std::string> names = {"tap",  "drag",       "long-press", "tap-text",    "type", "key",
                                      "wait", "background", "foreground", "expect-text", "shot"};
    for (const auto& [name, handler] : addedCommands())
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    return names;
}

std::vector<std::string> HeadlessDriver::keyNames() {
    return {"return", "backspace", "tab", "escape", "ctrl+a", "ctrl+c", "ctrl+v"};
}

HeadlessDriver::HeadlessDriver(std::shared_ptr<Window> window) : window_(std::move(window)) {}

Window& HeadlessDriver::window() const { return window_ ? *window_ : *Application::shared().window(); }

void HeadlessDriver::setLifecycleHandlers(std::function<void()> background, std::function<void()> foreground) {
    background_ = std::move(background);
    foreground_ = std::move(foreground);
}

void HeadlessDriver::settle() {
    RunLoop::main().runPending();
    window().layoutTree();
}

bool HeadlessDriver::waitSettled(double seconds) {
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(settleLimit_));
    const bool settled = RunLoop::main().advance(seconds, [&deadline] {
        const double left = duration<double>(deadline - steady_clock::now()).count();
        return BackgroundWork::settleMain(std::max(0.0, left));
    });
    window().layoutTree();
    if (settled) return true;
    std::string running;
    for (const std::string& label : BackgroundWork::labels()) running += (running.empty() ? "" : ", ") + label;
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", settleLimit_);
    lastError_ = "background work still running after " + std::string(limit) + " s: " + running;
    return false;
}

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

int HeadlessDriver::fail(int status, std::string message) {
    lastError_ = std::move(message);
    transcript_.push_back("FAILED: " + lastError_);
    Log::error("headless: %s", lastError_.c_str());
    return status;
}

int HeadlessDriver::run(std::string_view rawLine) {
    std::string_view line = trim(rawLine);
    if (line.empty() || line.front() == '#') return kOk;
    std::size_t space = line.find_first_of(" \t");
    std::string command(line.substr(0, space));
    std::string_view arg = space == std::string_view::npos ? std::string_view() : trim(line.substr(space + 1));
    transcript_.emplace_back(line);
    settle();
    Window& w = window();

    std::vector<double> numbers;
    if (command == "tap") {
        if (!parseNumbers(arg, numbers, 2)) return fail(kCommandFailed, "tap needs X Y: " + std::string(line));
        w.tap(Point{numbers[0], numbers[1]});
    } else if (command == "drag") {
        if (!parseNumbers(arg, numbers, 4)) return fail(kCommandFailed, "drag needs X1 Y1 X2 Y2: " + std::string(line));
        w.drag(Point{numbers[0], numbers[1]}, Point{numbers[2], numbers[3]});
    } else if (command == "long-press") {
        if (!parseNumbers(arg, numbers, 2)) return fail(kCommandFailed, "long-press needs X Y: " + std::string(line));
        const Point p{numbers[0], numbers[1]};
        w.touchDown(p);
        const bool settled = waitSettled(kLongPressHold);
        w.touchUp(p);
        if (!settled) return fail(kCommandFailed, "long-press: " + lastError_);
    } else if (command == "tap-text") {
        std::string text = unquote(arg);
        if (text.empty()) return fail(kCommandFailed, "tap-text needs a text");
        // The text a tap can reach wins over the same text covered by
        // another view; covered text alone is tapped where it lies, as a
        // finger would, and the cover takes the touch.
        std::vector<TextMatch> matches;
        collect(w, text, matches);
        if (matches.empty()) return fail(kExpectationFailed, "no visible view shows \"" + text + "\"");
        std::vector<TextMatch> open;
        for (const TextMatch& m : matches)
            if (reachable(w, *m.view, text)) open.push_back(m);
        View* view = open.empty() ? topmost(matches) : topmost(open);
        const std::optional<Point> p = tapPoint(*view, text);
        if (!p) return fail(kExpectationFailed, "\"" + text + "\" is not in view");
        w.tap(*p);
    } else if (command == "type") {
        std::string text = unquote(arg);
        if (!w.typeText(text)) return fail(kCommandFailed, "type: no field is focused");
    } else if (command == "key") {
        bool ok = false;
        if (arg == "return")
            ok = w.pressReturn();
        else if (arg == "backspace")
            ok = w.pressBackspace();
        else if (arg == "tab")
            ok = DesktopKeys::focusNextTextInput(w);
        else if (arg == "escape")
            ok = DesktopKeys::escape(w);
        else if (arg == "ctrl+a")
            ok = w.selectAll();
        else if (arg == "ctrl+c")
            ok = w.copySelection();
        else if (arg == "ctrl+v")
            ok = w.paste();
        else
            return fail(kCommandFailed,
                        "key must be return, backspace, tab, escape, ctrl+a, ctrl+c or ctrl+v: " + std::string(line));
        if (!ok && arg == "tab") return fail(kCommandFailed, "key: no text input to focus");
        if (!ok && arg == "escape") return fail(kCommandFailed, "key: nothing to close and no way back");
        if (!ok) return fail(kCommandFailed, "key: no field is focused");
    } else if (command == "wait") {
        double seconds = 0;
        if (!parseNumber(arg, seconds) || seconds < 0) return fail(kCommandFailed, "wait needs SECONDS >= 0");
        if (!waitSettled(seconds)) return fail(kCommandFailed, "wait: " + lastError_);
    } else if (command == "background") {
        if (background_)
            background_();
        else
            Application::shared().enterBackground();
    } else if (command == "foreground") {
        if (foreground_)
            foreground_();
        else
            Application::shared().enterForeground();
    } else if (command == "expect-text") {
        std::string text = unquote(arg);
        if (text.empty()) return fail(kCommandFailed, "expect-text needs a text");
        if (!findViewShowingText(w, text)) return fail(kExpectationFailed, "no visible view shows \"" + text + "\"");
    } else if (command == "shot") {
        std::string name = unquote(arg);
        if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
            name == "." || name == "..")
            return fail(kCommandFailed, "shot needs a plain NAME: " + name);
        if (!Files::createDirectories(shots_)) return fail(kCommandFailed, "cannot create " + shots_.string());
        Renderer renderer(w.frame().size, scale_);
        renderer.render(w);
        if (!renderer.writePng(shots_ / (name + ".png"))) return fail(kCommandFailed, "cannot write shot " + name);
    } else if (auto added = addedCommands().find(command); added != addedCommands().end()) {
        const CommandHandler handler = added->second;  // the handler may add commands
        std::string error;
        const int status = handler(arg, error);
        if (status != kOk) return fail(status, command + ": " + (error.empty() ? std::string(line) : error));
    } else {
        return fail(kCommandFailed, "unknown command: " + command);
    }
    settle();
    return kOk;
}

int HeadlessDriver::runScript(std::string_view script) {
    std::size_t pos = 0;
    while (pos <= script.size()) {
        std::size_t end = script.find('\n', pos);
        if (end == std::string_view::npos) end = script.size();
        int status = run(script.substr(pos, end - pos));
        if (status != kOk) return status;
        pos = end + 1;
    }
    // Nothing started by the script is left running when it ends.
    if (!waitSettled(0)) return fail(kCommandFailed, "at the end of the script, " + lastError_);
    return kOk;
}

int HeadlessDriver::runFile(const std::filesystem::path& file) {
    auto text = Files::read(file);
    if (!text) return fail(kCommandFailed, "cannot read script " + file.string());
    return runScript(*text);
}

int runHeadless(const HeadlessOptions& options) {
    RunLoop::setMainThread();
    if (!RunLoop::main().clock()->isManual()) RunLoop::main().setClock(std::make_shared<ManualClock>());
    if (options.launch) options.launch();
    HeadlessDriver driver;
    driver.setShotsDirectory(options.shotsDir);
    driver.setScale(options.scale);
    int status = driver.runFile(options.script);
    if (status != HeadlessDriver::kOk) Log::stdoutLine("headless script failed: " + driver.lastError());
    return status;
}

}  // namespace kest
