#pragma once
// A person who taps at random: reads what the window shows and picks the
// next step among what a finger or a keyboard could do there, with a seeded
// generator, so that a seed always takes the same walk through the app.
//
//   Explorer explorer(seed);
//   Step step = explorer.next(window, app);   // e.g. {"tap 160 42", "tap 按钮 \"确定\""}
//   for (const auto& line : step.lines) driver.run(line);
//   if (auto stranded = Explorer::strandedReason(window, app)) ...
//
// A step is a few lines of the headless driver's script (tap, drag,
// long-press, type, key, wait, background, foreground) plus the commands
// the test adds ("network on|off"), so the walk of a failing seed can be
// read back as a script. Main thread only.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/ui/geometry.h"

namespace kest {

class AppDelegate;
class View;
class Window;

namespace explore {

// One step: the driver lines to run and what it does, for people. A quick
// step ends with a short wait (a tenth to three tenths of a second) and the
// next step follows at once, as a quick hand clicks: a screen may still be
// moving when it does.
struct Step {
    std::vector<std::string> lines;
    std::string what;
    bool quick = false;
};

// A view a tap would reach: where to tap it and what it shows.
struct Target {
    View* view = nullptr;
    Point point;
    std::string label;
};

class Explorer {
public:
    // `networkOn`: whether the network is up when the walk starts.
    Explorer(std::uint32_t seed, bool networkOn) : random_(seed), networkOn_(networkOn) {}

    // The next step on what `window` shows now (laid out); about one in
    // three is quick.
    Step next(Window& window, AppDelegate& app);

    // Every control, row and tappable view drawn on screen that a tap at
    // its centre would reach, in drawing order.
    static std::vector<Target> tapTargets(Window& window);

    // How a person leaves the screen on top: the button of the alert or
    // sheet shown last, else the back button of a pushed screen or the
    // close button of an overlay or presented screen. Nothing when the
    // screen on top is a first screen (the home page, a menu screen) or
    // when no such control can be tapped.
    static std::optional<Target> wayBack(Window& window, AppDelegate& app);

    // Why the screen on top strands a person (a pushed, overlaid or
    // presented screen, or an alert or sheet, with no way back a tap
    // reaches), or nothing when it does not.
    static std::optional<std::string> strandedReason(Window& window, AppDelegate& app);

    // Short texts a person types: Chinese, pinyin, digits, very long, emoji.
    static const std::vector<std::string>& sampleTexts();

private:
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    Step pick(Window& window, AppDelegate& app);
    Step tap(const Target& target, const char* how);
    Step scroll(Window& window);

    std::mt19937 random_;
    bool networkOn_;
};

// "tap 12.5 300" for a point (whole numbers where they are).
std::string pointText(Point p);

}  // namespace explore
}  // namespace kest
