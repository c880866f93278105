// The kest command line, and what a start that cannot take its home says.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/map/map_kit.h"
#include "platform/ui/desktop_message_box.h"
#include "platform/ui/headless_driver.h"
#include "shell/launch_options.h"

namespace kest {
namespace {

struct Parsed {
    bool ok;
    LaunchOptions options;
    std::string error;
};

Parsed parse(std::vector<const char*> args) {
    args.insert(args.begin(), "kest");
    Parsed p{false, {}, {}};
    p.ok = parseLaunchOptions(int(args.size()), args.data(), p.options, p.error);
    return p;
}

TEST(LaunchOptionsTest, DefaultsToAWindowOnTheDefaultHome) {
    Parsed p = parse({});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_FALSE(p.options.headless);
    EXPECT_TRUE(p.options.home.empty());
    EXPECT_EQ(p.options.scale, 2);
    EXPECT_FALSE(p.options.scaleGiven) << "a window chooses the scale that fits the display";
    EXPECT_EQ(p.options.shots, ".");
    EXPECT_FALSE(p.options.demoCity);
}

TEST(LaunchOptionsTest, ReadsEveryOption) {
    Parsed p = parse(
        {"--home", "/tmp/h", "--headless", "--script", "s.txt", "--shots", "out", "--scale", "1.5", "--demo-city"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.home, "/tmp/h");
    EXPECT_TRUE(p.options.headless);
    EXPECT_EQ(p.options.script, "s.txt");
    EXPECT_EQ(p.options.shots, "out");
    EXPECT_DOUBLE_EQ(p.options.scale, 1.5);
    EXPECT_TRUE(p.options.scaleGiven);
    EXPECT_TRUE(p.options.demoCity);
}

TEST(LaunchOptionsTest, RefusesBadCommandLines) {
    const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
        {{"--headless"}, "--headless needs --script FILE"},
        {{"--home"}, "--home needs a value"},
        {{"--home", ""}, "--home needs a value"},
        {{"--scale", "0"}, "--scale takes a number from 1 to 4"},
        {{"--scale", "2x"}, "--scale takes a number from 1 to 4"},
        {{"--scale", "nan"}, "--scale takes a number from 1 to 4"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
    };
    for (const auto& [args, error] : cases) {
        Parsed p = parse(args);
        EXPECT_FALSE(p.ok) << args[0];
        EXPECT_EQ(p.error, error) << args[0];
    }
}

TEST(LaunchOptionsTest, HelpNeedsNothingElse) {
    Parsed p = parse({"--headless", "-h"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(p.options.help);
    EXPECT_NE(launchUsage().find("--headless --script FILE"), std::string::npos);
}

// The usage names every command and key the script driver accepts (the
// map's "locate" among them) and the exit statuses.
TEST(LaunchOptionsTest, HelpListsEveryScriptCommandKeyAndExitStatus) {
    if (!MapKit::isStarted()) MapKit::start("usage-test");
    const std::string usage = launchUsage();
    for (const std::string& command : HeadlessDriver::commandNames())
        EXPECT_NE(usage.find("  " + command + (command == "key" ? " " : "")), std::string::npos) << command;
    for (const std::string& key : HeadlessDriver::keyNames()) EXPECT_NE(usage.find(key), std::string::npos) << key;
    EXPECT_NE(usage.find("key return|backspace|tab|escape"), std::string::npos);
    for (const char* status : {"  0  ", "  1  ", "  2  ", "  3  ", "  4  "})
        EXPECT_NE(usage.find(status), std::string::npos) << status;
    EXPECT_NE(usage.find("exit status"), std::string::npos);
}

// A start on a home another kest holds says so in its one line on standard
// error and exits with 3; in a window it also shows the desktop's message
// box (a recorder here) in Chinese, naming the home, and exits once the box
// is closed. A home that cannot be used says its line, and in a window shows
// it, and exits with 4. Headless nothing is shown.
TEST(LaunchOptionsTest, ARefusedHomeSaysWhyOnStandardErrorAndInAWindowInAMessageBox) {
    struct Box {
        std::string title, text;
        bool operator==(const Box&) const = default;
    };
    std::vector<Box> shown;
    DesktopMessageBox::setPresenter([&shown](const std::string& title, const std::string& text) {
        shown.push_back(Box{title, text});
        return true;
    });
    const std::filesystem::path home = "/home/someone/.local/share/kest";
    const std::string held = "another kest is already running on the home " + home.string();
    const std::string unusable = "cannot make the home " + home.string() + ": Not a directory";
    struct Case {
        const char* what;
        bool headless;
        HomeLock::Failure failure;
        std::string error;
        int status;
        std::vector<Box> boxes;
    } cases[] = {
        {"a window on a home in use",
         false,
         HomeLock::Failure::Held,
         held,
         3,
         {{"Kest",
           "另一个 Kest 正在使用这个数据文件夹：\n" + home.string() + "\n请先关闭它，或用 --home 另选一个文件夹。"}}},
        {"headless on a home in use", true, HomeLock::Failure::Held, held, 3, {}},
        {"a window on a home that cannot be used",
         false,
         HomeLock::Failure::Unusable,
         unusable,
         4,
         {{"Kest", unusable}}},
        {"headless on a home that cannot be used", true, HomeLock::Failure::Unusable, unusable, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        LaunchOptions options;
        options.headless = c.headless;
        ::testing::internal::CaptureStderr();
        const int status = refuseHome(options, home, c.failure, c.error);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(errors, "kest: " + c.error + "\n");
        EXPECT_EQ(shown, c.boxes);
    }
    DesktopMessageBox::setPresenter(nullptr);
}

}  // namespace
}  // namespace kest
