// Pictures whose header claims more pixels than RasterImage keeps: refused
// from the header, before any pixel is decoded, whether decoded directly or
// shown by a page as <img>, <input type="image"> or list-style-image; a
// page's pictures decoded off the main thread; a picture still decoding when
// its page or its view goes posts nothing back.
//
// The pictures are built here, small real files: a PNG with a 20000 x 20000
// header and a few rows of data, a JPEG of 16 x 16 pixels whose frame header
// says 20000 x 20000, a GIF whose screen and image say 20000 x 20000 with one
// row of data.

#include <gtest/gtest.h>

#include <cairo.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/dispatch.h"
#include "platform/ui/raster_image.h"
#include "tests/ui/webview_fixture.h"

namespace kest {
namespace {

enum class ClaimFormat { Png, Jpeg, Gif };

void putBigEndian32(std::string& out, std::uint32_t v) {
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void putLittleEndian16(std::string& out, unsigned v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

void putPngChunk(std::string& out, const char* type, const std::string& data) {
    putBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    putBigEndian32(out, static_cast<std::uint32_t>(
                            crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// An RGB PNG whose header says width x height, holding `rows` grey rows.
std::string claimedPng(int width, int height, int rows) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    putBigEndian32(header, static_cast<std::uint32_t>(width));
    putBigEndian32(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    putPngChunk(png, "IHDR", header);
    std::string raw;
    for (int y = 0; y < rows; ++y) raw += '\0' + std::string(static_cast<std::size_t>(width) * 3, '\x80');
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
             static_cast<uLong>(raw.size()));
    packed.resize(packedSize);
    putPngChunk(png, "IDAT", packed);
    putPngChunk(png, "IEND", "");
    return png;
}

// A baseline JPEG of 16 x 16 grey pixels whose frame header says width x height.
std::string claimedJpeg(int width, int height) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_paint(cr);
    cairo_destroy(cr);
    std::string jpeg = RasterImage(s).jpegData(0.9);  // takes the surface over
    // Segments after the start marker: FF, marker, 2-byte length. SOF0 holds
    // the precision, then the height and width.
    for (std::size_t at = 2; at + 9 < jpeg.size();) {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        const std::size_t length =
            static_cast<unsigned char>(jpeg[at + 2]) << 8 | static_cast<unsigned char>(jpeg[at + 3]);
        if (marker == 0xC0) {
            jpeg[at + 5] = static_cast<char>(height >> 8);
            jpeg[at + 6] = static_cast<char>(height & 0xFF);
            jpeg[at + 7] = static_cast<char>(width >> 8);
            jpeg[at + 8] = static_cast<char>(width & 0xFF);
            return jpeg;
        }
        at += 2 + length;
    }
    ADD_FAILURE() << "no SOF0 in the JPEG";
    return jpeg;
}

// A GIF whose screen and image say width x height, with a two-colour table
// (grey, white) and the first `pixels` pixels in grey. The codes are 3 bits,
// each pixel sent after a clear code, so the table never grows.
std::string claimedGif(int width, int height, int pixels) {
    std::string gif = "GIF89a";
    putLittleEndian16(gif, static_cast<unsigned>(width));
    putLittleEndian16(gif, static_cast<unsigned>(height));
    gif += std::string("\x80\x00\x00", 3);              // global table of 2 colours
    gif += std::string("\x80\x80\x80\xff\xff\xff", 6);  // grey, white
    gif += ',';
    putLittleEndian16(gif, 0);
    putLittleEndian16(gif, 0);
    putLittleEndian16(gif, static_cast<unsigned>(width));
    putLittleEndian16(gif, static_cast<unsigned>(height));
    gif += '\0';
    gif += '\x02';  // LZW minimum code size: clear is 4, end is 5
    std::string codes;
    unsigned bits = 0, count = 0;
    auto code = [&](unsigned c) {
        bits |= c << count;
        count += 3;
        while (count >= 8) {
            codes.push_back(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    };
    for (int i = 0; i < pixels; ++i) {
        code(4);
        code(0);
    }
    code(5);
    if (count) codes.push_back(static_cast<char>(bits & 0xFF));
    for (std::size_t at = 0; at < codes.size(); at += 255) {
        const std::string block = codes.substr(at, 255);
        gif += static_cast<char>(block.size());
        gif += block;
    }
    gif += '\0';
    gif += ';';
    return gif;
}

// A picture of `format` whose header says width x height; whole when it is
// small, a few rows of data when it is not.
std::string claimedPicture(ClaimFormat format, int width, int height) {
    const bool whole = static_cast<std::int64_t>(width) * height <= 4096;
    switch (format) {
        case ClaimFormat::Png: return claimedPng(width, height, whole ? height : width <= 100000 ? 16 : 0);
        case ClaimFormat::Jpeg: return whole ? claimedJpeg(16, 16) : claimedJpeg(width, height);
        case ClaimFormat::Gif: return claimedGif(width, height, whole ? width * height : width);
    }
    return {};
}

const char* formatName(ClaimFormat format) {
    switch (format) {
        case ClaimFormat::Png: return "Png";
        case ClaimFormat::Jpeg: return "Jpeg";
        case ClaimFormat::Gif: return "Gif";
    }
    return "";
}

RasterImage::DecodeCounts countsSince(const RasterImage::DecodeCounts& before) {
    const RasterImage::DecodeCounts now = RasterImage::decodeCounts();
    return {now.headers - before.headers, now.refusedByHeader - before.refusedByHeader,
            now.pixelsDecoded - before.pixelsDecoded};
}

// ---------------------------------------------------------------- decoding

struct ClaimCase {
    const char* name;
    ClaimFormat format;
    int width;
    int height;
    bool kept;
};

const ClaimCase kClaims[] = {
    {"PngHuge", ClaimFormat::Png, 20000, 20000, false},
    {"PngOneSideOver", ClaimFormat::Png, 4097, 1, false},
    {"PngOtherSideOver", ClaimFormat::Png, 1, 4097, false},
    {"PngMillionSquare", ClaimFormat::Png, 1000000, 1000000, false},
    {"PngSmall", ClaimFormat::Png, 40, 30, true},
    {"JpegHuge", ClaimFormat::Jpeg, 20000, 20000, false},
    {"JpegOneSideOver", ClaimFormat::Jpeg, 4097, 16, false},
    {"JpegSmall", ClaimFormat::Jpeg, 16, 16, true},
    {"GifHuge", ClaimFormat::Gif, 20000, 20000, false},
    {"GifOneSideOver", ClaimFormat::Gif, 16, 4097, false},
    {"GifLargestItSays", ClaimFormat::Gif, 65535, 65535, false},
    {"GifSmall", ClaimFormat::Gif, 40, 30, true},
};

void PrintTo(const ClaimCase& c, std::ostream* os) { *os << c.name; }

class ClaimedSizeTest : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(ClaimedSizeTest, OverTheLimitRefusedFromTheHeaderWithNoPixelDecoded) {
    const ClaimCase& c = GetParam();
    const std::string bytes = claimedPicture(c.format, c.width, c.height);
    EXPECT_LT(bytes.size(), 64u * 1024);
    const RasterImage::DecodeCounts before = RasterImage::decodeCounts();
    const auto image = RasterImage::decode(bytes);
    const RasterImage::DecodeCounts counted = countsSince(before);
    EXPECT_EQ(counted.headers, 1u) << "the header was read once";
    if (c.kept) {
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), c.height);
        EXPECT_EQ(counted.refusedByHeader, 0u);
        EXPECT_GE(counted.pixelsDecoded, static_cast<std::uint64_t>(c.width) * c.height);
    } else {
        EXPECT_FALSE(image);
        EXPECT_EQ(counted.refusedByHeader, 1u);
        EXPECT_EQ(counted.pixelsDecoded, 0u) << "no pixel of a refused picture is decoded";
    }
}

INSTANTIATE_TEST_SUITE_P(Claims, ClaimedSizeTest, ::testing::ValuesIn(kClaims),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- pages

// What the decoding threads report: each header's size and thread, and a
// gate that can hold the decoding of a picture of one size off the main
// thread until the test lets it go. Shared with the observer, which a held
// worker may still be running when the test ends.
class DecodeWatch {
public:
    struct Seen {
        int width;
        int height;
        std::thread::id thread;
    };

    // Holds the first decoding of a picture of this size on a thread other
    // than `mainThread`.
    void holdFirst(int width, int height, std::thread::id mainThread) {
        std::lock_guard lock(mutex_);
        holdWidth_ = width;
        holdHeight_ = height;
        mainThread_ = mainThread;
    }

    void observe(int width, int height) {
        bool hold = false;
        {
            std::lock_guard lock(mutex_);
            seen_.push_back({width, height, std::this_thread::get_id()});
            hold = width == holdWidth_ && height == holdHeight_ && std::this_thread::get_id() != mainThread_ &&
                   !released_ && !holding_;
            holding_ = holding_ || hold;
        }
        RunLoop::wakeMain();  // the test waits for what it sees here
        if (!hold) return;
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return released_; });
    }

    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    bool holding() const {
        std::lock_guard lock(mutex_);
        return holding_;
    }
    std::vector<Seen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Seen> seen_;
    int holdWidth_ = -1;
    int holdHeight_ = -1;
    std::thread::id mainThread_;
    bool holding_ = false;
    bool released_ = false;
};

// How a page shows a picture.
struct PictureUse {
    const char* name;
    const char* before;  // the markup up to the picture's address
    const char* after;
};

const PictureUse kUses[] = {
    {"Img", "<img src=\"", "\" width=\"80\" height=\"60\">"},
    {"InputImage", "<form action=\"/go\"><input type=\"image\" name=\"go\" src=\"", "\"></form>"},
    {"ListStyleImage", "<ul style=\"list-style-image:url(", ")\"><li>一</li><li>二</li></ul>"},
};

void PrintTo(const PictureUse& use, std::ostream* os) { *os << use.name; }
void PrintTo(ClaimFormat format, std::ostream* os) { *os << formatName(format); }

std::string pictureExtension(ClaimFormat format) {
    switch (format) {
        case ClaimFormat::Png: return ".png";
        case ClaimFormat::Jpeg: return ".jpg";
        case ClaimFormat::Gif: return ".gif";
    }
    return "";
}

std::string pageShowing(const PictureUse& use, const std::string& address) {
    return std::string("<html><body><p>图片</p>") + use.before + address + use.after + "<p>之后</p></body></html>";
}

constexpr ClaimFormat kFormats[] = {ClaimFormat::Png, ClaimFormat::Jpeg, ClaimFormat::Gif};

// A window over a site serving, for every use and format, a page showing a
// picture that claims 20000 x 20000 pixels and then the red 40 x 30 PNG;
// also a page of the red PNG alone and a page of text.
class WebPictureHeaderTest : public WebWindowTest {
protected:
    WebPictureHeaderTest()
        : pages_([](httplib::Server& s) {
              auto serve = [&s](const std::string& path, std::string body, const std::string& type) {
                  s.Get(path,
                        [body, type](const httplib::Request&, httplib::Response& res) { res.set_content(body, type); });
              };
              for (ClaimFormat format : kFormats) {
                  const std::string ext = pictureExtension(format);
                  serve("/huge" + ext, claimedPicture(format, 20000, 20000),
                        ext == ".jpg" ? "image/jpeg" : "image/" + ext.substr(1));
                  for (const PictureUse& use : kUses)
                      serve(std::string("/") + use.name + formatName(format) + ".html",
                            pageShowing(use, "/huge" + ext) + pageShowing(use, "/red.png"), "text/html");
              }
              serve("/red.png", WebSite::redPng(), "image/png");
              serve("/red.html", pageShowing(kUses[0], "/red.png"), "text/html");
              serve("/text.html", "<html><body><p>文字</p></body></html>", "text/html");
          }),
          watch_(std::make_shared<DecodeWatch>()) {
        RasterImage::setHeaderObserver([watch = watch_](int w, int h) { watch->observe(w, h); });
    }
    ~WebPictureHeaderTest() override {
        watch_->release();
        RasterImage::setHeaderObserver(nullptr);
        EXPECT_TRUE(waitSettled());
    }

    void open(const std::string& path) {
        recorder_.reset();
        view_->loadURL(pages_.url(path));
        waitForLoad();
    }

    LoopbackServer pages_;
    std::shared_ptr<DecodeWatch> watch_;
};

class WebPictureUseTest : public WebPictureHeaderTest,
                          public ::testing::WithParamInterface<std::tuple<PictureUse, ClaimFormat>> {};

TEST_P(WebPictureUseTest, HugeClaimRefusedFromItsHeaderOffTheMainThread) {
    const auto& [use, format] = GetParam();
    const RasterImage::DecodeCounts before = RasterImage::decodeCounts();
    open(std::string("/") + use.name + formatName(format) + ".html");
    EXPECT_EQ(recorder_.events.back(), "finish /" + std::string(use.name) + formatName(format) + ".html");
    const RasterImage::DecodeCounts counted = countsSince(before);
    EXPECT_EQ(counted.headers, 2u);
    EXPECT_EQ(counted.refusedByHeader, 1u);
    // The red picture after it is decoded whole, and nothing else.
    EXPECT_EQ(counted.pixelsDecoded, 40u * 30u) << "only the red picture's pixels are decoded";
    const auto seen = watch_->seen();
    // The two pictures are fetched at once: their headers come in any order.
    std::vector<int> widths;
    for (const auto& s : seen) widths.push_back(s.width);
    std::sort(widths.begin(), widths.end());
    EXPECT_EQ(widths, (std::vector<int>{40, 20000}));
    for (const auto& s : seen) EXPECT_NE(s.thread, std::this_thread::get_id()) << "decoded on the main thread";
    EXPECT_EQ(pages_.requestsTo(std::string("/huge") + pictureExtension(format)).size(), 1u);
    EXPECT_EQ(pages_.requestsTo("/red.png").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Uses, WebPictureUseTest,
                         ::testing::Combine(::testing::ValuesIn(kUses), ::testing::ValuesIn(kFormats)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + formatName(std::get<1>(info.param));
                         });

// What ends the page while its picture is decoding.
enum class PageEnd { ViewDestroyed, NewPageLoaded, LoadingStopped, AppClosing };

const char* pageEndName(PageEnd end) {
    switch (end) {
        case PageEnd::ViewDestroyed: return "ViewDestroyed";
        case PageEnd::NewPageLoaded: return "NewPageLoaded";
        case PageEnd::LoadingStopped: return "LoadingStopped";
        case PageEnd::AppClosing: return "AppClosing";
    }
    return "";
}
void PrintTo(PageEnd end, std::ostream* os) { *os << pageEndName(end); }

class WebPictureLifetimeTest : public WebPictureHeaderTest, public ::testing::WithParamInterface<PageEnd> {};

TEST_P(WebPictureLifetimeTest, PictureStillDecodingPostsNothingBack) {
    watch_->holdFirst(40, 30, std::this_thread::get_id());
    recorder_.reset();
    view_->loadURL(pages_.url("/red.html"));
    // The red picture's decoding is held on its worker (on the main thread
    // nothing is held: the test then fails here rather than hang).
    ASSERT_TRUE(waitUntil([&] { return watch_->holding() || !watch_->seen().empty(); }));
    ASSERT_TRUE(watch_->holding()) << "the picture was decoded on the main thread";
    switch (GetParam()) {
        case PageEnd::ViewDestroyed: {
            const std::weak_ptr<WebView> gone = view_;
            view_->removeFromSuperview();
            view_.reset();
            ASSERT_TRUE(gone.expired());
            break;
        }
        case PageEnd::NewPageLoaded:
            open("/text.html");
            EXPECT_TRUE(view_->frameOfText("文字"));
            break;
        case PageEnd::LoadingStopped: view_->stopLoading(); break;
        case PageEnd::AppClosing: {
            BackgroundWork::close();
            const std::vector<std::string> labels = BackgroundWork::labels();
            EXPECT_NE(std::find(labels.begin(), labels.end(), "web image"), labels.end())
                << "the exit waits for the picture";
            break;
        }
    }
    struct Reopen {
        ~Reopen() { BackgroundWork::reopen(); }  // whatever fails below
    } reopen;
    const auto events = recorder_.events;
    RunLoop::main().runPending();
    const std::size_t queued = RunLoop::main().pendingCount();
    const std::size_t inFlight = BackgroundWork::inFlight();
    ASSERT_GE(inFlight, 1u);
    watch_->release();
    // Runs nothing on the main thread while the worker ends; anything it
    // posts ends the wait at once.
    RunLoop::main().waitUntil(kHangGuardSeconds, [&] { return BackgroundWork::inFlight() < inFlight; });
    EXPECT_EQ(RunLoop::main().pendingCount(), queued) << "the worker posted the picture back";
    if (GetParam() == PageEnd::AppClosing) {
        EXPECT_TRUE(BackgroundWork::finishAll(kHangGuardSeconds));
    }
    EXPECT_TRUE(waitSettled());
    EXPECT_EQ(recorder_.events, events);
    if (GetParam() == PageEnd::NewPageLoaded || GetParam() == PageEnd::LoadingStopped) {
        EXPECT_FALSE(view_->isLoading());
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, WebPictureLifetimeTest,
                         ::testing::Values(PageEnd::ViewDestroyed, PageEnd::NewPageLoaded, PageEnd::LoadingStopped,
                                           PageEnd::AppClosing),
                         [](const auto& info) { return std::string(pageEndName(info.param)); });

}  // namespace
}  // namespace kest
