#include "platform/foundation/digest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace kest {
namespace {

TEST(DigestTest, Md5HexOfKnownInputs) {
    // RFC 1321 test suite.
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(md5Hex("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    // Bytes after a zero byte count for md5Hex.
    EXPECT_NE(md5Hex(std::string("a\0b", 3)), md5Hex("a"));
}

TEST(DigestTest, Md5OfAFileIsTheDigestOfItsBytesReadInPieces) {
    const std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / ("kest-digest-" + std::to_string(::getpid()));
    // More than one piece of the read, with a zero byte inside.
    std::string bytes(200000, 'k');
    bytes[70000] = '\0';
    std::ofstream(file, std::ios::binary) << bytes;
    EXPECT_EQ(md5HexOfFile(file), std::optional<std::string>(md5Hex(bytes)));
    std::ofstream(file, std::ios::binary | std::ios::trunc).flush();
    EXPECT_EQ(md5HexOfFile(file), std::optional<std::string>("d41d8cd98f00b204e9800998ecf8427e"));
    std::filesystem::remove(file);
    EXPECT_EQ(md5HexOfFile(file), std::nullopt);
    EXPECT_EQ(md5HexOfFile(std::filesystem::path(::testing::TempDir())), std::nullopt) << "a folder";
}

TEST(DigestTest, Md5OfChineseTextIsTakenOverGb18030Bytes) {
    // Expected values computed independently with:
    //   printf '中文' | iconv -f UTF-8 -t GB18030 | md5sum
    //   printf '北京西站:公交' | iconv -f UTF-8 -t GB18030 | md5sum
    EXPECT_EQ(md5("中文"), "bcce109775e8e1972e9f5fcda3e12895");
    EXPECT_EQ(md5("北京西站:公交"), "57a4113bd99ae0f8595da353f52c5c8d");
    // The UTF-8 digest differs (printf '中文' | md5sum).
    EXPECT_EQ(md5Hex("中文"), "a7bac2239fcdcb3a067903d8077c4a07");
    // ASCII: both agree (printf 'HistoryAppType' | md5sum).
    EXPECT_EQ(md5("HistoryAppType"), "0bdafadca6cb3c0566877e41e861415f");
    EXPECT_EQ(md5Hex("HistoryAppType"), md5("HistoryAppType"));
}

TEST(DigestTest, Md5StopsAtFirstZeroByteAndPassesInvalidBytesThrough) {
    EXPECT_EQ(md5(std::string("中文\0tail", 11)), md5("中文"));
    // An invalid UTF-8 byte is digested as itself, the rest converted.
    std::string mixed = std::string("\xff") + "中文";
    EXPECT_EQ(md5(mixed), md5Hex(std::string("\xff\xd6\xd0\xce\xc4")));
    // A truncated UTF-8 sequence at the end.
    EXPECT_EQ(md5("中\xe6\x96"), md5Hex(std::string("\xd6\xd0\xe6\x96")));
}

TEST(DigestTest, Gb18030RoundTrip) {
    struct Case {
        std::string utf8;
        std::string gb;
    };
    // GB18030 bytes from: printf '<text>' | iconv -f UTF-8 -t GB18030 | xxd
    const Case cases[] = {
        {"中文", "\xd6\xd0\xce\xc4"},
        {"abc", "abc"},
        {"\xF0\x9F\x98\x80", "\x94\x39\xfc\x36"},  // U+1F600, a four-byte sequence
        {"", ""},
    };
    for (const auto& c : cases) {
        auto gb = utf8ToGb18030(c.utf8);
        ASSERT_TRUE(gb.has_value());
        EXPECT_EQ(*gb, c.gb);
        auto back = gb18030ToUtf8(*gb);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.utf8);
    }
    EXPECT_FALSE(utf8ToGb18030("\xff").has_value());
    EXPECT_FALSE(gb18030ToUtf8("\xd6").has_value());  // truncated two-byte character
}

}  // namespace
}  // namespace kest
