// The kest command line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/map/map_kit.h"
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

}  // namespace
}  // namespace kest
