#pragma once
// Text encodings of web pages: which charset a page declares, decoding its
// bytes to UTF-8 and encoding form values back into the page's charset.
// GBK, GB2312 and GB18030 are all read as GB18030 (their superset), Big5 as
// Big5; everything else as UTF-8. Bytes that are not valid in the charset
// become U+FFFD, never raw bytes. Pure functions, safe from any thread.

#include <string>
#include <string_view>

namespace kest::web {

// The charset a page is in, lower case ("utf-8", "gb18030", "big5"): from the
// Content-Type header's charset parameter, else from a <meta charset> or
// <meta http-equiv="Content-Type" content="...; charset=..."> in the first
// 4 KB of the body, else "utf-8". Unknown names give "utf-8".
std::string pageCharset(std::string_view contentType, std::string_view body);

// The charset parameter's value in `text` (a Content-Type value, or a
// <meta> tag's text), in lower case and without quotes; empty without one.
std::string charsetParameter(std::string_view text);

// The charset we decode a declared name with ("gbk" -> "gb18030"); "utf-8"
// for names we do not read.
std::string canonicalCharset(std::string_view name);

// `bytes` in `charset` as UTF-8; undecodable bytes become U+FFFD. Besides
// the names canonicalCharset reads, "utf-16le" and "utf-16be" (without a
// byte-order mark) are decoded.
std::string decodeToUtf8(std::string_view bytes, std::string_view charset);

// The name of the encoding a charset label stands for, as the Encoding
// standard names it: "UTF-8", "GBK" (gbk, gb2312 and the like), "gb18030"
// or "Big5"; empty for a label of any other encoding.
std::string encodingName(std::string_view label);

// The encoding a page is in, by that name: the one pageCharset() finds,
// "UTF-8" for a charset not read here.
std::string pageEncoding(std::string_view contentType, std::string_view body);

// UTF-8 `text` in `charset`; characters the charset lacks become "&#N;" as
// browsers send them. GBK is encoded as the Encoding standard does: the
// two-byte characters of GB18030 and the euro sign as 0x80.
std::string encodeFromUtf8(std::string_view text, std::string_view charset);

// The form encoding of one name or value already in the page's charset:
// space as '+', every byte but ASCII letters, digits and "*-._" as %XX.
std::string formEscape(std::string_view bytes);

// How deeply the elements of `html` nest, counted as a browser's parser
// builds them (void elements and elements closed implicitly do not add).
// Stops counting once `limit` is passed and returns limit + 1.
int nestingDepth(std::string_view html, int limit);

}  // namespace kest::web
