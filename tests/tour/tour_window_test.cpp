// Journey 2 in a real window: the kest executable under a virtual X server
// (Xvfb, installed by scripts/setup) with the SDL window host, driven by the
// same script on the same manual clock, ending with a screenshot read back
// from the window. Skipped where Xvfb is absent.

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/png_pixel.h"
#include "tests/support/fake_update_server.h"
#include "tests/tour/tour_runner.h"

namespace kest {
namespace tour_window_test {

const char* const kXvfbRun = "/usr/bin/xvfb-run";

TEST(TourWindowTest, TheTransferJourneyDrivesTheDesktopWindow) {
    if (!std::filesystem::exists(tour_runner::kestExecutable())) GTEST_SKIP() << "kest is not built";
    if (!std::filesystem::exists(kXvfbRun) || !std::filesystem::exists("/usr/bin/Xvfb"))
        GTEST_SKIP() << "no Xvfb here (scripts/setup installs it)";
    FakeUpdateServer update;
    tour_runner::Journey journey("02-offline-transfer-window");
    const std::string script = tour_runner::journeyScript("02-offline-transfer");
    ASSERT_FALSE(script.empty());
    const auto scriptFile = journey.shots() / "script.txt";
    {
        std::FILE* out = std::fopen(scriptFile.c_str(), "wb");
        ASSERT_TRUE(out);
        std::fwrite(script.data(), 1, script.size(), out);
        std::fclose(out);
    }
    std::map<std::string, std::string> env{{"KEST_INFO_UpdateServiceHost", update.baseUrl()},
                                           {"SDL_AUDIODRIVER", "dummy"}};
    // The X and SDL libraries keep what they allocate until the process ends.
    if (const char* asan = std::getenv("ASAN_OPTIONS")) env["ASAN_OPTIONS"] = std::string(asan) + ":detect_leaks=0";
    const int status = tour_runner::runProgram(
        {kXvfbRun, "-a", "-s", "-screen 0 1024x1280x24", tour_runner::kestExecutable().string(), "--home",
         journey.home().string(), "--demo-city", "--script", scriptFile.string(), "--shots", journey.shots().string()},
        env, journey.shots() / "kest.log");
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

}  // namespace tour_window_test
}  // namespace kest
