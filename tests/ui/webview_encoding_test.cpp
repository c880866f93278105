/*
 * Checks the web layer's text and image helpers against fixed tables: which charset a page is read
 * in, how bytes decode to UTF-8 and how form values encode back, how deep a page's tags nest, and
 * which bytes decode to an image. Each table test loops over its cases and prints the case's input
 * on failure, so a failing row can be told apart. The tests share no state and need no order.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>

#include "platform/foundation/digest.h"
#include "platform/ui/web/page_encoding.h"
#include "platform/ui/web/web_image.h"
#include "platform/ui/web_view.h"
#include "tests/support/web_site.h"

namespace kest::web {
namespace {

// The header's charset wins over any meta tag, and a meta in either form counts only when the
// header names none; GBK and GB2312 both come back as gb18030, while koi8-r, an empty input, and
// "charset=" in plain text all give utf-8.
TEST(WebEncodingTest, CharsetComesFromHeaderThenMetaThenDefault) {
    struct Case {
        const char* contentType;
        const char* body;
        const char* expected;
    } cases[] = {
        {"text/html; charset=GBK", "<meta charset=big5>", "gb18030"},
        {"text/html;charset=\"gb2312\"", "", "gb18030"},
        {"text/html", "<html><head><meta charset=\"Big5\"></head>", "big5"},
        {"text/html", "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=GB18030\">", "gb18030"},
        {"", "<meta http-equiv='content-type' content='text/html;charset=gbk'/>", "gb18030"},
        {"text/html", "<p>charset=gbk is only text here</p>", "utf-8"},
        {"text/html; charset=utf-8", "<meta charset=gbk>", "utf-8"},
        {"text/html; charset=koi8-r", "", "utf-8"},
        {"", "", "utf-8"},
    };
    for (const auto& c : cases) EXPECT_EQ(pageCharset(c.contentType, c.body), c.expected) << c.contentType << c.body;
}

// Each bad byte or cut sequence becomes one replacement character, even at the very end of the
// input, and an unknown charset name passes plain ASCII through unchanged.
TEST(WebEncodingTest, DecodesChineseCharsetsAndReplacesBadBytes) {
    struct Case {
        std::string bytes;
        const char* charset;
        std::string expected;
    } cases[] = {
        {"\xB9\xAB\xBD\xBB", "gbk", "公交"},
        {"\xB9\xAB\xBD\xBB", "GB2312", "公交"},
        {"\x81\x30\x81\x30", "gb18030", "\xC2\x80"},  // a four-byte GB18030 sequence
        {"\xC1\x63\xC5\xE9", "big5", "繁體"},
        {"ok \xB9\xAB\xFF\xB9", "gbk", "ok 公\xEF\xBF\xBD\xEF\xBF\xBD"},  // a cut pair and a bad byte
        {"caf\xC3\xA9 \xFF\xFE end", "utf-8", "caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD end"},
        {"\xE5\x85", "utf-8", "\xEF\xBF\xBD"},  // cut off at the end
        {"plain", "weird-charset", "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(decodeToUtf8(c.bytes, c.charset), c.expected) << c.charset;
}

// Encoding and escaping are separate steps: formEscape keeps letters, digits and -_.* as they are,
// turns a space into + and escapes ~ and / too, so an encoded byte that is an ASCII letter shows
// unescaped, as the c in the Big5 case.
TEST(WebEncodingTest, EncodesFormValuesInThePageCharset) {
    EXPECT_EQ(formEscape(encodeFromUtf8("公交 a&b", "gb18030")), "%B9%AB%BD%BB+a%26b");
    EXPECT_EQ(formEscape(encodeFromUtf8("公交", "utf-8")), "%E5%85%AC%E4%BA%A4");
    EXPECT_EQ(formEscape(encodeFromUtf8("繁體", "big5")), "%C1c%C5%E9");
    // A character Big5 lacks goes as a numeric reference, as browsers send it.
    EXPECT_EQ(encodeFromUtf8("a\U0001F600b", "big5"), "a&#128512;b");
    EXPECT_EQ(encodeFromUtf8("\U0001F600", "gb18030"), "\x94\x39\xFC\x36");  // GB18030 has every character
    EXPECT_EQ(formEscape("-_.*~ /"), "-_.*%7E+%2F");
}

// Depth is counted as a parser builds the tree, so implied closes, void elements, script bodies
// and comments do not add to it.
TEST(WebEncodingTest, NestingDepthCountsAsAParserBuildsTheTree) {
    struct Case {
        std::string html;
        int expected;
    } cases[] = {
        {"<html><body><p>a</p></body></html>", 3},     {"<ul><li>a<li>b<li>c</ul>", 2},  // implicitly closed items
        {"<p>a<br>b<img src=x><input name=y></p>", 1},                                   // void elements
        {"<div><div/><div></div></div>", 2},           {"<script>if (a<b) { '<div><div><div>' }</script><p>x", 1},
        {"<!-- <div><div><div> --><div>", 1},          {"<table><tr><td>1<td>2<tr><td>3</table>", 3},
        {"<ul><li><p>a<li><ul><li>b</ul></ul>", 4},
    };
    for (const auto& c : cases) EXPECT_EQ(nestingDepth(c.html, 100), c.expected) << c.html;
    std::string deep;
    for (int i = 0; i < 500; ++i) deep += "<div>";
    // The second argument caps the count: 500 nested divs with a cap of 200 report 201, one past
    // the cap.
    EXPECT_EQ(nestingDepth(deep, 200), 201);
}

TEST(WebImageTest, DecodesPngJpegGifAndSvg) {
    struct Case {
        std::string bytes;
        int width, height;
        unsigned rgb;  // colour of the middle pixel
    } cases[] = {
        {WebSite::redPng(), 40, 30, 0xFF0000},
        {WebSite::blueJpeg(), 20, 20, 0x0000FF},
        {WebSite::greenGif(), 1, 1, 0x00FF00},
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="12"><rect width="24" height="12" fill="#ff8000"/></svg>)",
         24, 12, 0xFF8000},
    };
    for (const auto& c : cases) {
        auto image = WebImage::decode(c.bytes);
        ASSERT_TRUE(image) << c.width;
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), c.height);
        cairo_surface_t* s = image->surface();
        cairo_surface_flush(s);
        // The middle row starts at height/2 times the stride; the 32-bit word at width/2 is read
        // in cairo's native ARGB layout, and masking with 0xFFFFFF drops the alpha byte to leave
        // RGB.
        const unsigned char* row = cairo_image_surface_get_data(s) +
                                   static_cast<std::ptrdiff_t>(c.height / 2) * cairo_image_surface_get_stride(s);
        unsigned pixel = reinterpret_cast<const std::uint32_t*>(row)[c.width / 2] & 0xFFFFFF;
        // JPEG is lossy: compare each channel loosely.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int((pixel >> shift) & 0xFF), int((c.rgb >> shift) & 0xFF), 8) << c.width << " " << shift;
    }
    // Decoding fails rather than giving an image for empty bytes, text that is not an image, and a
    // PNG cut to its first 30 bytes.
    EXPECT_FALSE(WebImage::decode(""));
    EXPECT_FALSE(WebImage::decode("not an image at all"));
    EXPECT_FALSE(WebImage::decode(WebSite::redPng().substr(0, 30)));  // cut short
}

}  // namespace
}  // namespace kest::web
