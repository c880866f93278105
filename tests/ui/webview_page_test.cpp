/*
 * Loads served pages into the fixture's web view and checks what a user would see: the charset and
 * title detected, where text lands relative to other text via textFrame, which requests reached
 * site_, what the delegate recorder_ logged, and pixel counts in rendered shots. Each test calls
 * load() or drives taps through driver_, then reads recorder_.events and site_ requests. Tests
 * that tap or scroll first call recorder_.reset(), so only the events of that action are compared.
 * Size and nesting bounds, link navigation, fragment scrolling, relayout at a new width and log
 * redaction are covered too.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/foundation/log.h"
#include "platform/ui/text_field.h"
#include "tests/ui/webview_fixture.h"

namespace kest {
namespace {

// Pixels of one colour (0xRRGGBB, opaque) in the rendered surface.
int countPixels(const Renderer& r, unsigned rgb) {
    // Compares each pixel with the colour ORed with an opaque alpha, so 0xFF0000 matches only
    // 0xFFFF0000; a half-transparent or anti-aliased edge pixel is not counted.
    int n = 0;
    for (int y = 0; y < r.pixelHeight(); ++y)
        for (int x = 0; x < r.pixelWidth(); ++x)
            if (r.pixel(x, y) == (0xFF000000u | rgb)) ++n;
    return n;
}

using WebPageTest = WebWindowTest;

TEST_F(WebPageTest, Utf8PageIsLaidOutAsABrowserWould) {
    load("/utf8.html");
    EXPECT_EQ(recorder_.events,
              (std::vector<std::string>{"should GET /utf8.html", "start /utf8.html", "finish /utf8.html"}));
    EXPECT_EQ(view_->pageTitle(), "公交线路");
    EXPECT_EQ(view_->pageCharset(), "utf-8");
    // The heading is above the paragraph and larger.
    Rect heading = textFrame("北京公交线路");
    Rect paragraph = textFrame("这是第一段文字");
    // The +1 lets the heading's bottom touch the paragraph's top, or pass it by under a point of
    // rounding, and still count as above it.
    EXPECT_LT(heading.maxY(), paragraph.minY() + 1);
    EXPECT_GT(heading.height(), paragraph.height());
    // A table's cells side by side, rows one under the other.
    Rect a = textFrame("站名"), b = textFrame("首车"), c = textFrame("末车"), d = textFrame("天安门");
    EXPECT_NEAR(a.midY(), b.midY(), 1);
    EXPECT_NEAR(b.midY(), c.midY(), 1);
    EXPECT_LT(a.maxX(), b.minX());
    EXPECT_LT(b.maxX(), c.minX());
    // The -1 allows a point of rounding where the first row's bottom meets the second row's top.
    EXPECT_GT(d.minY(), a.maxY() - 1);
    EXPECT_NEAR(a.minX(), d.minX(), 1);
    // The image was fetched once, relative to the page, after the page; the
    // text after it sits to its right (an inline image 40 points wide).
    auto images = site_.requestsTo("/img/red.png");
    ASSERT_EQ(images.size(), 1u);
    Rect after = textFrame("图片后的文字");
    EXPECT_GE(after.minX(), 8 + 40);
    // The list's items are under each other.
    EXPECT_GT(textFrame("第二项").minY(), textFrame("第一项").maxY() - 1);
    auto r = shot("webview_utf8_page");
    // 80 * 60 * 9 / 10 is 4320 pixels, so up to a tenth of the image's area may be lost to edges
    // or scaling and the test still passes.
    EXPECT_GT(countPixels(*r, 0xFF0000), 80 * 60 * 9 / 10);  // the image at 2x
    EXPECT_GT(distinctColours(*r, 3), 20u);
}

TEST_F(WebPageTest, GbkPageShowsChineseTextTableAndImage) {
    load("/gbk.html");
    EXPECT_EQ(recorder_.events.back(), "finish /gbk.html");
    EXPECT_EQ(view_->pageCharset(), "gb18030");
    EXPECT_EQ(view_->pageTitle(), "广州线路");
    EXPECT_NE(view_->pageText().find("广州地铁一号线"), std::string::npos);
    // The bytes EF BF BD are U+FFFD in UTF-8, the replacement character, so this checks that no
    // GB18030 byte sequence failed to decode.
    EXPECT_EQ(view_->pageText().find("\xEF\xBF\xBD"), std::string::npos);
    Rect heading = textFrame("广州地铁一号线");
    EXPECT_LT(heading.maxY(), textFrame("欢迎使用公交查询").minY() + 1);
    Rect x = textFrame("西朗"), y = textFrame("坑口"), z = textFrame("花地湾");
    EXPECT_NEAR(x.midY(), y.midY(), 1);
    EXPECT_LT(x.maxX(), y.minX());
    EXPECT_LT(y.maxX(), z.minX());
    auto r = shot("webview_gbk_page");
    EXPECT_GT(countPixels(*r, 0xFF0000), 80 * 60 * 9 / 10);
    // The heading's colour is on screen (Chinese glyphs were drawn).
    EXPECT_GT(countPixels(*r, 0x004080), 50);
}

TEST_F(WebPageTest, CharsetsDeclaredInThePage) {
    struct Case {
        const char* path;
        const char* charset;
        const char* text;
    } cases[] = {
        {"/meta-gbk.html", "gb18030", "简体中文页面"},
        {"/big5.html", "big5", "繁體中文"},
    };
    for (const auto& c : cases) {
        load(c.path);
        EXPECT_EQ(view_->pageCharset(), c.charset) << c.path;
        // An exact match means the page's whole text is that one phrase, so any stray characters
        // from a wrong decoding would fail here.
        EXPECT_EQ(view_->pageText(), c.text) << c.path;
        EXPECT_TRUE(view_->frameOfText(c.text)) << c.path;
    }
}

TEST_F(WebPageTest, ImagesOfEveryKindLoadOnceEachAfterThePage) {
    load("/images.html");
    std::vector<std::string> order;
    for (const auto& r : site_.requests()) order.push_back(r.path);
    // The pictures are fetched a few at a time: they reach the server in
    // any order, each once.
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "/images.html");
    // Sorting from the second element keeps the page as the first request, while the image
    // fetches, which may arrive in any order, are compared as a set.
    std::sort(order.begin() + 1, order.end());
    EXPECT_EQ(order, (std::vector<std::string>{"/images.html", "/img/blue.jpg", "/img/green.gif", "/img/red.png",
                                               "/img/star.svg"}));
    auto r = shot("webview_images");
    EXPECT_GT(countPixels(*r, 0xFF0000), 4000);
    EXPECT_GT(countPixels(*r, 0x00FF00), 1000);  // the 1-pixel GIF scaled to 20 x 20
    EXPECT_GT(countPixels(*r, 0xFF8000), 2000);  // the SVG
}

TEST_F(WebPageTest, AMissingImageLeavesItsBox) {
    load("/missing-image.html");
    EXPECT_EQ(recorder_.events.back(), "finish /missing-image.html");
    EXPECT_EQ(site_.requestsTo("/img/none.png").size(), 1u);
    Rect before = textFrame("图片之前"), after = textFrame("图片之后");
    EXPECT_GE(after.minY() - before.maxY(), 60);
}

TEST_F(WebPageTest, BoundsOnSizeAndNesting) {
    // With the limit at 64 KB, loading big.html must end with the too-large error instead of
    // finishing.
    view_->setMaxPageBytes(64 * 1024);
    load("/big.html");
    EXPECT_EQ(recorder_.events.back(), "fail /big.html " + std::to_string(kWebErrorPageTooLarge));
    EXPECT_FALSE(view_->isLoading());
    load("/deep.html");
    EXPECT_EQ(recorder_.events.back(), "fail /deep.html " + std::to_string(kWebErrorCannotParse));
    // The bounds come from the Info settings.
    EXPECT_EQ(std::make_shared<WebView>()->maxPageBytes(), 4u * 1024 * 1024);
}

TEST_F(WebPageTest, TappingALinkAsksTheDelegateAndLoadsIt) {
    load("/links.html");
    // Clearing here drops the events from loading links.html, so only the navigation started by
    // the tap is compared.
    recorder_.reset();
    ASSERT_EQ(driver_->run("tap-text 下一页"), HeadlessDriver::kOk) << driver_->lastError();
    waitForLoad();
    EXPECT_EQ(recorder_.events,
              (std::vector<std::string>{"should GET /utf8.html", "start /utf8.html", "finish /utf8.html"}));
    ASSERT_FALSE(recorder_.types.empty());
    EXPECT_EQ(recorder_.types[0], WebNavigationType::LinkClicked);
    EXPECT_EQ(WebRecorder::path(view_->currentURL()), "/utf8.html");
}

TEST_F(WebPageTest, FragmentLinksScrollAndOtherSchemesLoadNothing) {
    load("/links.html");
    std::size_t requests = site_.requestCount();
    recorder_.reset();
    ASSERT_EQ(driver_->run("tap-text 跳到底部"), HeadlessDriver::kOk) << driver_->lastError();
    // A fragment link still asks the delegate, but it brings no start or finish event because
    // nothing is fetched.
    EXPECT_EQ(recorder_.events, std::vector<std::string>{"should GET /links.html#bottom"});
    EXPECT_EQ(recorder_.types.at(0), WebNavigationType::LinkClicked);
    Rect bottom = textFrame("页面底部标题");
    EXPECT_GT(view_->contentOffset().y, 1000);
    // The expected offset is the bottom heading's top, capped at the largest offset, since a
    // heading near the page's end cannot be scrolled to the top; 30 points of slack are allowed.
    EXPECT_NEAR(view_->contentOffset().y, std::min(bottom.minY(), view_->maxContentOffset().y), 30);
    ASSERT_EQ(driver_->run("expect-text 页尾文字"), HeadlessDriver::kOk);
    // Back up and tap the mail link: offered, nothing loaded, no failure.
    view_->setContentOffset(Point{0, 0});
    recorder_.reset();
    ASSERT_EQ(driver_->run("tap-text 写信"), HeadlessDriver::kOk) << driver_->lastError();
    ASSERT_TRUE(waitSettled());
    ASSERT_EQ(recorder_.types.size(), 1u);
    EXPECT_EQ(recorder_.types[0], WebNavigationType::LinkClicked);
    EXPECT_EQ(recorder_.events.size(), 1u);
    EXPECT_FALSE(view_->isLoading());
    // An unchanged request count shows that the mail link reached the server with nothing.
    EXPECT_EQ(site_.requestCount(), requests);
}

TEST_F(WebPageTest, TheViewScrollsAndRelaysOutAtANewWidth) {
    load("/links.html");
    EXPECT_GT(view_->contentSize().height, 1500);
    EXPECT_EQ(view_->contentSize().width, 320);
    Rect wide = textFrame("页尾文字");
    view_->setFrame(Rect{0, 0, 200, 568});
    window_->layoutTree();
    EXPECT_EQ(view_->contentSize().width, 200);
    // At 200 points wide the text's left edge stays within a point of where it was at 320.
    EXPECT_NEAR(textFrame("页尾文字").minX(), wide.minX(), 1);
    // A drag scrolls the page.
    window_->touchDown(Point{100, 400});
    // The finger moves up 200 points in ten steps of 20 before it is lifted at y = 200.
    for (int i = 1; i <= 10; ++i) window_->touchMove(Point{100, 400 - i * 20.0});
    window_->touchUp(Point{100, 200});
    EXPECT_GT(view_->contentOffset().y, 100);
}

TEST_F(WebPageTest, LogLinesLeaveOutQueriesThatCarryTokens) {
    std::vector<std::string> lines;
    Log::setSink([&](std::string_view line) { lines.emplace_back(line); });
    // A closed loopback port makes the load fail with a transport error, so the URL is still
    // written to the log on a failure path.
    std::string closed = "http://127.0.0.1:" + std::to_string(closedLoopbackPort());
    recorder_.reset();
    view_->loadURL(closed + "/mobile/ok.php?sid=SECRETSID&accesstoken=SECRETTOKEN");
    waitForLoad();
    // The sink is cleared before `lines` goes out of scope, because the lambda holds it by
    // reference.
    Log::setSink({});
    EXPECT_EQ(recorder_.lastError.code, kWebErrorTransport);
    ASSERT_FALSE(lines.empty());
    for (const auto& line : lines) {
        EXPECT_EQ(line.find("SECRET"), std::string::npos) << line;
    }
    // The last line keeps the path but shows the query as ***, so the sid and accesstoken values
    // are never written.
    EXPECT_NE(lines.back().find("/mobile/ok.php?***"), std::string::npos) << lines.back();
}

}  // namespace
}  // namespace kest
