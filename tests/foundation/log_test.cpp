#include "platform/foundation/log.h"
#include "platform/foundation/debug_log.h"

#include "platform/foundation/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace kest {
namespace {

TEST(LogTest, RedactKeepsAtMostTwoLeadingCharacters) {
    struct Case {
        const char* secret;
        const char* shown;
    };
    const Case cases[] = {
        {"", ""},
        {"a", "***"},
        {"ab", "***"},
        {"abc", "a***"},
        {"abcdef", "ab***"},
        {"8f3a9c0d1e2b4f5a", "8f***"},
        {"密码很长的秘密", "密码***"},
    };
    for (const auto& c : cases) EXPECT_EQ(Log::redact(c.secret), c.shown) << c.secret;
}

TEST(LogTest, SinksCaptureLogAndStandardOutputLines) {
    std::vector<std::string> logLines, outLines;
    Log::setSink([&](std::string_view l) { logLines.emplace_back(l); });
    Log::setStdoutSink([&](std::string_view l) { outLines.emplace_back(l); });
    Log::info("token=%s count=%d", Log::redact("abcdefgh").c_str(), 3);
    Log::error("failed: %s", "reason");
    Log::infoLine("plain");
    Log::stdoutLine("route found");
    Log::setSink({});
    Log::setStdoutSink({});
    EXPECT_EQ(logLines, (std::vector<std::string>{"token=ab*** count=3", "ERROR: failed: reason", "plain"}));
    EXPECT_EQ(outLines, (std::vector<std::string>{"route found"}));
}

TEST(LogTest, DebugLinesAreWrittenOnlyWhileDebugLoggingIsOn) {
    std::vector<std::string> lines;
    Log::setSink([&](std::string_view l) { lines.emplace_back(l); });
    const bool before = debugLogging();
    setDebugLogging(false);
    debugLine("hidden");
    setDebugLogging(true);
    debugLine("shown");
    setDebugLogging(before);
    Log::setSink({});
    EXPECT_EQ(lines, (std::vector<std::string>{"DEBUG: shown"}));
}

TEST(LogTest, FileSinkAppendsLines) {
    auto dir = Files::createTemporaryDirectory(std::filesystem::temp_directory_path(), "kest-log");
    ASSERT_TRUE(dir.has_value());
    std::filesystem::path file = *dir / "app.log";
    ASSERT_TRUE(Log::setFile(file));
    Log::info("one %d", 1);
    Log::errorLine("two");
    ASSERT_TRUE(Log::setFile({}));
    Log::info("to stderr");
    EXPECT_EQ(Files::read(file), "one 1\nERROR: two\n");
    EXPECT_FALSE(Log::setFile(*dir / "missing" / "x.log"));
    Files::remove(*dir);
}

}  // namespace
}  // namespace kest
