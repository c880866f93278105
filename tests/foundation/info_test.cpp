#include "platform/foundation/info.h"

#include "platform/foundation/paths.h"
#include "tests/support/service_hosts_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace fs = std::filesystem;

namespace kest {
namespace {

class InfoTest : public ::testing::Test {
protected:
    // The file's own values: without the loopback hosts every test program starts with.
    void SetUp() override {
        for (const char* host : kest::testing::kServiceHostKeys) unsetenv(("KEST_INFO_" + std::string(host)).c_str());
    }
    void TearDown() override {
        for (const char* name : {"KEST_INFO_Port", "KEST_INFO_ChannelID", "KEST_RESOURCES"}) unsetenv(name);
        for (const char* host : kest::testing::kServiceHostKeys) kest::testing::restoreServiceHost(host);
        Info::reload();
        if (!dir_.empty()) Files::remove(dir_);
    }
    fs::path dir_;
};

TEST_F(InfoTest, ShippedDefaults) {
    Info::reload();
    EXPECT_EQ(Info::string("ChannelID"), "kest-desktop");
    EXPECT_EQ(Info::string("CFBundleShortVersionString"), "4.2.0");
    EXPECT_EQ(Info::string("BusAppKey"), "Hq4NmT2xKp7D");
    EXPECT_EQ(Info::string("BusServiceHost").rfind("http://", 0), 0u);
    // The hosts that see passwords, tokens and session ids default to https.
    for (const char* host : {"UpdateServiceHost", "PassportHost", "AvatarHost", "SquareHost"}) {
        EXPECT_EQ(Info::string(host).rfind("https://", 0), 0u) << host;
    }
    // Push registration goes to the update service's host: no host of its own.
    EXPECT_TRUE(Info::value("PushServiceHost").is_null());
    EXPECT_EQ(Info::value("MaxReplyBytes"), 4194304);
    EXPECT_FALSE(Info::string("CFBundleIdentifier").empty());
    EXPECT_EQ(Info::string("NoSuchKey"), "");
    EXPECT_TRUE(Info::value("NoSuchKey").is_null());
    EXPECT_TRUE(Info::all().is_object());
}

TEST_F(InfoTest, EnvironmentOverridesAKey) {
    Info::reload();
    setenv("KEST_INFO_BusServiceHost", "http://127.0.0.1:34567", 1);
    EXPECT_EQ(Info::string("BusServiceHost"), "http://127.0.0.1:34567");
    EXPECT_EQ(Info::value("BusServiceHost"), "http://127.0.0.1:34567");
    // A text key stays a text even when the override looks like a number.
    setenv("KEST_INFO_ChannelID", "42", 1);
    EXPECT_EQ(Info::value("ChannelID"), "42");
    // A key the file does not hold reads the override as JSON when it is one.
    setenv("KEST_INFO_Port", "8080", 1);
    EXPECT_EQ(Info::value("Port"), 8080);
    EXPECT_EQ(Info::string("Port"), "8080");
    unsetenv("KEST_INFO_BusServiceHost");
    EXPECT_EQ(Info::string("BusServiceHost"), "http://bus.example.invalid");
    // The file's values are unchanged by overrides.
    EXPECT_EQ(member(Info::all(), "ChannelID"), "kest-desktop");
}

TEST_F(InfoTest, ReadsTheFirstInfoFileAmongTheResources) {
    auto dir = Files::createTemporaryDirectory(fs::temp_directory_path(), "kest-info");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    ASSERT_TRUE(Files::writeAtomic(dir_ / "Info.json", R"({"ChannelID":"test-channel","Count":3})"));
    setenv("KEST_RESOURCES", dir_.c_str(), 1);
    Info::reload();
    EXPECT_EQ(Info::string("ChannelID"), "test-channel");
    EXPECT_EQ(Info::value("Count"), 3);
    EXPECT_EQ(Info::string("Count"), "3");
    EXPECT_EQ(Info::string("BusAppKey"), "");  // only the first file counts
}

}  // namespace
}  // namespace kest
