// Journeys in a real window: the kest executable under a virtual X server
// (tests/support/virtual_display.h) with the SDL window host, driven by the
// same scripts on the same manual clock, each ending with a screenshot read
// back from the window. Skipped where Xvfb is absent. In the sanitizer build
// the leak check stays on (tests/lsan.supp lists what it leaves out).

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "tests/support/png_pixel.h"
#include "tests/support/fake_update_server.h"
#include "tests/support/virtual_display.h"
#include "tests/tour/tour_runner.h"

namespace kest {
namespace tour_window_test {

// Runs kest on the demo city in a window on `display`, driven by `script`
// (kept as script.txt among the journey's shots), with the test's
// environment plus `env` and no sound device; its exit status (-1 when the
// script could not be written). The program's output goes to kest.log.
int runInWindow(const tour_runner::Journey& journey, const VirtualDisplay& display, const std::string& script,
                std::map<std::string, std::string> env) {
    const auto scriptFile = journey.shots() / "script.txt";
    {
        std::ofstream out(scriptFile, std::ios::binary | std::ios::trunc);
        out << script;
        if (!out) return -1;
    }
    env["DISPLAY"] = display.name();
    env["SDL_AUDIODRIVER"] = "dummy";
    return tour_runner::runProgram(
        {tour_runner::kestExecutable().string(), "--home", journey.home().string(), "--demo-city", "--script",
         scriptFile.string(), "--shots", journey.shots().string()},
        env, journey.shots() / "kest.log");
}

TEST(TourWindowTest, TheTransferJourneyDrivesTheDesktopWindow) {
    if (!std::filesystem::exists(tour_runner::kestExecutable())) GTEST_SKIP() << "kest is not built";
    if (!VirtualDisplay::available()) GTEST_SKIP() << "no Xvfb here (scripts/setup installs it)";
    FakeUpdateServer update;
    tour_runner::Journey journey("02-offline-transfer-window");
    const std::string script = tour_runner::journeyScript("02-offline-transfer");
    ASSERT_FALSE(script.empty());
    VirtualDisplay display(1024, 1280, journey.shots() / "xvfb.log");
    ASSERT_TRUE(display.ok()) << display.error();
    const int status = runInWindow(journey, display, script, {{"KEST_INFO_UpdateServiceHost", update.baseUrl()}});
    ASSERT_EQ(status, 0) << journey.logTail();

    // The window's own pixels: the alarm list under the blue bar.
    const auto window = journey.shots() / "window.png";
    ASSERT_TRUE(std::filesystem::exists(window));
    const std::uint32_t bar = test::pngPixel(window, 2 * 160, 2 * 30);
    EXPECT_GT(int(bar & 0xff), int((bar >> 16) & 0xff) + 60) << std::hex << bar << ": the blue bar";
    const std::uint32_t page = test::pngPixel(window, 2 * 160, 2 * 400);
    EXPECT_EQ(page & 0xffffff, 0xffffffu) << std::hex << page << ": the white page";
    EXPECT_TRUE(std::filesystem::exists(journey.shot("12-alarm-rings")));
}

// A script command that fails stops the run with its status and an error
// line naming the script file and the command's line, in a window as
// headless.
TEST(TourWindowTest, AScriptErrorNamesTheScriptAndItsLine) {
    if (!std::filesystem::exists(tour_runner::kestExecutable())) GTEST_SKIP() << "kest is not built";
    if (!VirtualDisplay::available()) GTEST_SKIP() << "no Xvfb here (scripts/setup installs it)";
    VirtualDisplay display(1024, 1280);
    ASSERT_TRUE(display.ok()) << display.error();
    struct Row {
        const char* name;
        const char* script;
        int status;  // README "Exit statuses"
        int line;
        const char* error;
    } rows[] = {
        {"expectation", "wait 1\n# the home page\n\nexpect-text 没有这段文字\nwait 1\n", 1, 4,
         "no visible view shows \"没有这段文字\""},
        {"unknown-command", "wait 1\nfly away\n", 2, 2, "unknown command: fly"},
    };
    for (const Row& row : rows) {
        for (const bool window : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (window ? " in a window" : " headless"));
            tour_runner::Journey journey(std::string("script-error-") + row.name + (window ? "-window" : "-headless"));
            journey.seedDemoCity = true;
            const int status = window ? runInWindow(journey, display, row.script, {}) : journey.run(row.script);
            EXPECT_EQ(status, row.status) << journey.logTail();
            std::ifstream in(journey.shots() / "kest.log");
            const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::string expected = "ERROR: " + (journey.shots() / "script.txt").string() + ":" +
                                         std::to_string(row.line) + ": " + row.error + "\n";
            EXPECT_NE(log.find(expected), std::string::npos) << "no line " << expected << journey.logTail();
            EXPECT_EQ(log.find("ERROR: headless:"), std::string::npos) << journey.logTail();
        }
    }
}

// Where the window went: "window: W x H pixels (S per point) at X, Y in the
// display's usable area AX, AY, AW x AH" from kest's log.
struct PlacedWindow {
    int w = 0, h = 0, x = 0, y = 0, ax = 0, ay = 0, aw = 0, ah = 0;
    double scale = 0;
};

std::optional<PlacedWindow> placedWindow(const std::filesystem::path& log) {
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t at = line.find("window: ");
        if (at == std::string::npos) continue;
        PlacedWindow p;
        if (std::sscanf(line.c_str() + at,
                        "window: %d x %d pixels (%lf per point) at %d, %d in the display's usable area %d, %d, %d x %d",
                        &p.w, &p.h, &p.scale, &p.x, &p.y, &p.ax, &p.ay, &p.aw, &p.ah) == 9)
            return p;
    }
    return std::nullopt;
}

// The keys journey in a real window on two common displays: with no --scale
// the window takes the largest of 2, 1.5 and 1 at which it fits below a
// title bar, and the whole journey (Escape and Return on the tips, the
// searches, the option sheets and the side menu, Return in the station tab,
// select all, copy and paste) runs in it. One display a test case, so that
// each runs as its own ctest entry.
struct CommonDisplay {
    int width, height;
    double scale;  // the one the window takes there
};

void PrintTo(const CommonDisplay& d, std::ostream* os) { *os << d.width << "x" << d.height; }

class TourWindowFitTest : public ::testing::TestWithParam<CommonDisplay> {};

TEST_P(TourWindowFitTest, TheWindowFitsTheDisplayAndTheKeysWorkInIt) {
    if (!std::filesystem::exists(tour_runner::kestExecutable())) GTEST_SKIP() << "kest is not built";
    if (!VirtualDisplay::available()) GTEST_SKIP() << "no Xvfb here (scripts/setup installs it)";
    const CommonDisplay& d = GetParam();
    {
        const std::string size = std::to_string(d.width) + "x" + std::to_string(d.height);
        SCOPED_TRACE(size);
        FakeUpdateServer update;
        tour_runner::Journey journey("09-desktop-keys-window-" + size);
        const std::string script = tour_runner::journeyScript("09-desktop-keys");
        ASSERT_FALSE(script.empty());
        VirtualDisplay display(d.width, d.height, journey.shots() / "xvfb.log");
        ASSERT_TRUE(display.ok()) << display.error();
        const int status = runInWindow(journey, display, script, {{"KEST_INFO_UpdateServiceHost", update.baseUrl()}});
        EXPECT_EQ(status, 0) << journey.logTail();
        const auto log = journey.shots() / "kest.log";

        const std::optional<PlacedWindow> placed = placedWindow(log);
        ASSERT_TRUE(placed) << "kest says where its window went\n" << journey.logTail();
        EXPECT_DOUBLE_EQ(placed->scale, d.scale);
        EXPECT_EQ(placed->w, int(320 * d.scale));
        EXPECT_EQ(placed->h, int(568 * d.scale));
        EXPECT_EQ(placed->aw, d.width);
        EXPECT_EQ(placed->ah, d.height);
        // Inside the display, with room for a title bar above it.
        EXPECT_GE(placed->x, placed->ax);
        EXPECT_GE(placed->y, placed->ay + 40);
        EXPECT_LE(placed->x + placed->w, placed->ax + placed->aw);
        EXPECT_LE(placed->y + placed->h, placed->ay + placed->ah);
        // What the window showed last is the whole window: the home page
        // under its bar, drawn at the chosen scale.
        const auto window = journey.shots() / "window.png";
        ASSERT_TRUE(std::filesystem::exists(window));
        EXPECT_EQ(test::pngSize(window), std::make_pair(placed->w, placed->h));
        EXPECT_TRUE(std::filesystem::exists(journey.shot("06-station-return")));
        EXPECT_TRUE(std::filesystem::exists(journey.shot("12-home-again")));
        EXPECT_TRUE(std::filesystem::exists(journey.shot("20-home-last")));
    }
}

INSTANTIATE_TEST_SUITE_P(Displays, TourWindowFitTest,
                         ::testing::Values(CommonDisplay{1280, 1024, 1.5}, CommonDisplay{1366, 768, 1}),
                         [](const ::testing::TestParamInfo<CommonDisplay>& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build in a window with the leak check on, whatever the
// test's own settings: a short session (the first-run tips, a search typed
// into a field, the home page again) and the window's close, which ends
// SDL, its GL driver and its session-bus connection, leave nothing that
// the check reports beyond tests/lsan.supp.
TEST(TourWindowTest, TheWindowClosesWithNothingLeaked) {
    if (!std::filesystem::exists(tour_runner::kestExecutable())) GTEST_SKIP() << "kest is not built";
    if (!VirtualDisplay::available()) GTEST_SKIP() << "no Xvfb here (scripts/setup installs it)";
    tour_runner::Journey journey("window-leak-check");
    VirtualDisplay display(1024, 1280, journey.shots() / "xvfb.log");
    ASSERT_TRUE(display.ok()) << display.error();
    const std::string script = "wait 1\n"
                               "key escape\n"
                               "wait 1\n"
                               "key return\n"
                               "wait 2\n"
                               "expect-text 演示市 ▾\n"
                               "tap 140 145\n"
                               "type 南湖\n"
                               "wait 1\n"
                               "expect-text 南湖村广场\n"
                               "key escape\n"
                               "wait 1\n"
                               "expect-text 演示市 ▾\n";
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string suppressions = (std::filesystem::path(KEST_SOURCE_DIR) / "tests" / "lsan.supp").string();
    const int status = runInWindow(journey, display, script,
                                   {{"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=1"},
                                    {"LSAN_OPTIONS", "suppressions=" + suppressions}});
    std::ifstream in(journey.shots() / "kest.log");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool reported = text.find("LeakSanitizer") != std::string::npos;
    EXPECT_TRUE(status == 0 && !reported) << "exit status " << status << (reported ? ", leaks reported" : "") << "\n"
                                          << journey.logTail(60);
    // It ran in the window: what the window showed last was read back.
    EXPECT_TRUE(std::filesystem::exists(journey.shots() / "window.png"));
}
#endif

}  // namespace tour_window_test
}  // namespace kest
