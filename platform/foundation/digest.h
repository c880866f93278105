#pragma once
// MD5 digests and the GB18030 text encoding.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kest {

// MD5 of the bytes as 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view bytes);

// MD5 of a file's bytes, read in pieces (never whole into memory), as 32
// lower-case hexadecimal digits; nullopt when the file cannot be read.
std::optional<std::string> md5HexOfFile(const std::filesystem::path& file);

// MD5 of a text over its GB18030 bytes, as 32 lower-case hexadecimal digits.
// The bytes are taken up to the first zero byte. Characters that cannot be
// converted (invalid UTF-8) are taken as their own bytes. For ASCII text this
// equals md5Hex of the text.
std::string md5(std::string_view utf8Text);

// UTF-8 <-> GB18030 (glibc iconv). nullopt when the input is not valid in its
// encoding.
std::optional<std::string> utf8ToGb18030(std::string_view utf8);
std::optional<std::string> gb18030ToUtf8(std::string_view gb);

}  // namespace kest
