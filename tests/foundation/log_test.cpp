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

TEST(LogTest, SanitizeMasksSecretsInUrlsAndEscapesControls) {
    struct Case {
        const char* name;
        const char* line;
        const char* shown;
    };
    const Case cases[] = {
        // Secret-named query parameters, wherever the URL stands in the line.
        {"access token in a JSON value", R"(face = {"face":"face/1001.png?access_token=Tk7731Zq"})",
         R"(face = {"face":"face/1001.png?access_token=Tk***"})"},
        {"several parameters", "http://h/p?a=1&token=abcdefgh&sid=12345678&b=2",
         "http://h/p?a=1&token=ab***&sid=12***&b=2"},
        {"password and key", "u?password=hunter22#key=k1k2k3k4 next", "u?password=hu***#key=k1*** next"},
        {"names in any case", "x?Access_Token=abcdefgh&PHPSESSID=abcdefgh&appkey=abcdefgh",
         "x?Access_Token=ab***&PHPSESSID=ab***&appkey=ab***"},
        {"other parameters stay", "x?city=beijing&userid=1001", "x?city=beijing&userid=1001"},
        {"not after a delimiter", "token=abcdefgh sid = 12345678", "token=abcdefgh sid = 12345678"},
        // The user-info part of every URL.
        {"user and password", "urlString:http://kest:pa55word@127.0.0.1:8080/getPost.php",
         "urlString:http://***@127.0.0.1:8080/getPost.php"},
        {"user only, two URLs", "a https://me@h/x and ftp://u:p@h2?q=1", "a https://***@h/x and ftp://***@h2?q=1"},
        {"an at sign in the path", "http://h/a@b", "http://h/a@b"},
        // Line breaks and control characters never start a line of their own.
        {"line breaks", "returnString:1\nERROR: forged\r\nnext", "returnString:1\\nERROR: forged\\r\\nnext"},
        {"tab, escape, DEL", "a\tb\x1b[31mc\x7f", "a\\tb\\x1b[31mc\\x7f"},
        {"Unicode line breaks", "a\u2028b\u2029c\u0085d", "a\\u2028b\\u2029c\\u0085d"},
        {"Chinese text stays", "成功切换到在线模式", "成功切换到在线模式"},
    };
    for (const Case& c : cases) EXPECT_EQ(Log::sanitize(c.line), c.shown) << c.name;
}

TEST(LogTest, EveryLineReachesTheSinksSanitized) {
    std::vector<std::string> logLines, outLines;
    Log::setSink([&](std::string_view l) { logLines.emplace_back(l); });
    Log::setStdoutSink([&](std::string_view l) { outLines.emplace_back(l); });
    Log::infoLine("returnString:1\nERROR: forged");
    Log::info("face = %s", "face/1.png?access_token=abcdefgh");
    Log::errorLine("urlString:http://user:secret@h/getPost.php");
    Log::stdoutLine("route\nforged");
    Log::setSink({});
    Log::setStdoutSink({});
    EXPECT_EQ(logLines,
              (std::vector<std::string>{"returnString:1\\nERROR: forged", "face = face/1.png?access_token=ab***",
                                        "ERROR: urlString:http://***@h/getPost.php"}));
    EXPECT_EQ(outLines, (std::vector<std::string>{"route\\nforged"}));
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
