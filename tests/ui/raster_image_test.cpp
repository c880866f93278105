// Raster images: decoding a real PNG, scaling, JPEG encoding at a quality and
// decoding the JPEG again; raster files found by name and drawn by ImageView.

#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/foundation/paths.h"
#include "platform/ui/button.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/image_view.h"
#include "platform/ui/raster_image.h"
#include "tests/ui/render_support.h"

namespace kest {
namespace {

// A PNG of width x height: a red-to-blue gradient with a white disc in the
// middle, detailed enough that JPEG quality changes the file size.
std::string makePng(int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // The gradient runs along the diagonal from red at (0,0) to blue at (width,height); the
    // image-view test below samples colours along it.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, width, height);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 1, 0, 0);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0, 0, 1);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);
    for (int i = 0; i < width; i += 4) {  // fine stripes: detail for the encoder
        cairo_set_source_rgb(cr, (i * 37 % 255) / 255.0, 0.5, (i * 91 % 255) / 255.0);
        // Each stripe is 2 pixels wide, one every 4 pixels, and covers only the top quarter. For a
        // 64x48 image the stripes end at row 12, so lower samples see the plain gradient.
        cairo_rectangle(cr, i, 0, 2, height / 4.0);
        cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 1, 1, 1);
    // The disc's radius is a sixth of the shorter side: for 64x48, radius 8 centred at (32,24),
    // which keeps the centre white after scaling.
    cairo_arc(cr, width / 2.0, height / 2.0, std::min(width, height) / 6.0, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_destroy(cr);
    // The surface reaches PNG bytes through a temporary file named by process id, so parallel test
    // processes do not share it. A failed read yields an empty string, which then fails to decode.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kest-raster-made-" + std::to_string(::getpid()) + ".png");
    EXPECT_EQ(cairo_surface_write_to_png(surface, file.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(surface);
    std::string bytes = Files::read(file).value_or("");
    std::filesystem::remove(file);
    return bytes;
}

unsigned pixelAt(const RasterImage& image, int x, int y) {
    // The flush makes drawing still pending on the surface land in memory before the raw bytes are
    // read.
    cairo_surface_flush(image.surface());
    const unsigned char* row = cairo_image_surface_get_data(image.surface()) +
                               static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(image.surface());
    // The result is cairo's native 32-bit ARGB word, with alpha in the top byte. Nothing checks
    // bounds, so callers keep x and y inside the image.
    return reinterpret_cast<const std::uint32_t*>(row)[x];
}

void expectNearColour(unsigned actual, unsigned expected, int tolerance) {
    // Only the three colour bytes are compared, so alpha never affects the result.
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(int((actual >> shift) & 0xFF), int((expected >> shift) & 0xFF), tolerance)
            << std::hex << actual << " vs " << expected;
}

TEST(RasterImageTest, APngScaledAndEncodedAsJpegDecodesAgainAtTheScaledSize) {
    const std::string png = makePng(64, 48);
    auto image = RasterImage::decode(png);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 64);
    EXPECT_EQ(image->height(), 48);

    struct Case {
        int width, height;
    } cases[] = {{100, 100}, {32, 24}, {1, 1}, {200, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto scaled = image->scaledTo(c.width, c.height);
        ASSERT_TRUE(scaled);
        EXPECT_EQ(scaled->width(), c.width);
        EXPECT_EQ(scaled->height(), c.height);
        const std::string jpeg = scaled->jpegData(0.9);
        ASSERT_GE(jpeg.size(), 2u);
        // Every JPEG starts with the marker bytes FF D8.
        EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
        auto again = RasterImage::decode(jpeg);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->width(), c.width);
        EXPECT_EQ(again->height(), c.height);
        // The white disc stays white in the middle (JPEG is lossy: loosely).
        if (c.width >= 32) expectNearColour(pixelAt(*again, c.width / 2, c.height / 2), 0xFFFFFF, 12);
    }
}

TEST(RasterImageTest, ALowerQualityGivesASmallerFileAndQualityIsClamped) {
    auto image = RasterImage::decode(makePng(120, 90));
    ASSERT_TRUE(image);
    const std::string best = image->jpegData(1.0);
    const std::string half = image->jpegData(0.5);
    const std::string low = image->jpegData(0.1);
    EXPECT_GT(best.size(), half.size());
    EXPECT_GT(half.size(), low.size());
    // Out of range: clamped to the nearest end, still a JPEG.
    EXPECT_EQ(image->jpegData(7.0), best);
    const std::string below = image->jpegData(-1.0);
    ASSERT_TRUE(RasterImage::decode(below));
    // -1.0 clamps to the lowest quality, so its output can be no larger than the output at 0.1.
    EXPECT_LE(below.size(), low.size());
}

TEST(RasterImageTest, TransparencyBecomesWhiteAndBadSizesGiveNothing) {
    // The SVG is 20x10 with only its left half filled black; the right half stays transparent.
    auto clear = RasterImage::decode(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="10" height="10" fill="#000"/></svg>)");
    ASSERT_TRUE(clear);
    auto again = RasterImage::decode(clear->jpegData(1.0));
    ASSERT_TRUE(again);
    // JPEG has no alpha, so the transparent half must come back near white.
    expectNearColour(pixelAt(*again, 15, 5), 0xFFFFFF, 6);  // the transparent half
    expectNearColour(pixelAt(*again, 3, 5), 0x000000, 6);
    EXPECT_FALSE(clear->scaledTo(0, 10));
    EXPECT_FALSE(clear->scaledTo(10, -1));
    // Sizes of zero or below give nothing, and so does a width of 5000 here.
    EXPECT_FALSE(clear->scaledTo(5000, 10));
    EXPECT_FALSE(RasterImage::fromFile("/nonexistent/picture.png"));
}

TEST(RasterImageTest, PngBytesKeepEveryPixelAndTheTransparency) {
    auto drawn = RasterImage::decode(makePng(48, 32));
    ASSERT_TRUE(drawn);
    auto half = RasterImage::decode(
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10"><rect width="10" height="10" fill="#08f"/></svg>)");
    ASSERT_TRUE(half);
    for (const RasterImage* image : {drawn.get(), half.get()}) {
        const std::string png = image->pngData();
        // The 8-byte PNG signature.
        ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
        auto again = RasterImage::decode(png);
        ASSERT_TRUE(again);
        ASSERT_EQ(again->width(), image->width());
        ASSERT_EQ(again->height(), image->height());
        int differing = 0;
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x) differing += pixelAt(*again, x, y) != pixelAt(*image, x, y);
        EXPECT_EQ(differing, 0);
    }
    EXPECT_EQ(pixelAt(*half, 15, 5) >> 24, 0u);  // the transparent half stays so
}

class RasterImageViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own directory, named by the run's seed and the test name, so files
        // from one test cannot be found by another.
        dir = std::filesystem::temp_directory_path() /
              ("kest-raster-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        ImageLoader::addSearchDirectory(dir);
        // The cache is cleared on both sides of each test, so images loaded from an earlier
        // directory are not returned again.
        ImageLoader::clearCache();
    }
    void TearDown() override {
        ImageLoader::clearCache();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};

TEST_F(RasterImageViewTest, RasterFilesAreFoundByTheirOwnNamesAndKeepTheirPixelSize) {
    auto jpeg = RasterImage::decode(makePng(30, 20))->jpegData(0.8);
    ASSERT_TRUE(Files::writeAtomic(dir / "photo-a.png", makePng(40, 30)));
    ASSERT_TRUE(Files::writeAtomic(dir / "photo-b.jpg", jpeg));
    ASSERT_TRUE(Files::writeAtomic(dir / "broken.png", "not a picture"));
    struct Case {
        const char* name;
        Size size;
    } cases[] = {
        {"photo-a.png", {40, 30}},  {"photo-b.jpg", {30, 20}},
        {"broken.png", {0, 0}},     {"photo-a.jpg", {0, 0}},  // another extension: another file
        {"../photo-a.png", {0, 0}},                           // no paths
    };
    for (const auto& c : cases) {
        // A name resolves only to a file with exactly that name and extension. A broken file, a
        // missing one, or a path with a parent step gives size 0, and exists() follows the size.
        EXPECT_EQ(ImageRef::named(c.name).size(), c.size) << c.name;
        EXPECT_EQ(ImageRef::named(c.name).exists(), !c.size.isEmpty()) << c.name;
    }
}

TEST_F(RasterImageViewTest, AnImageViewDrawsARasterImageHeldInMemoryScaledToItsFrame) {
    auto image = Image::fromBytes(makePng(64, 48), "avatar");
    ASSERT_TRUE(image);
    const ImageRef ref = ImageRef::withImage(image);
    EXPECT_FALSE(ref.empty());
    EXPECT_EQ(ref.name, "avatar");
    EXPECT_EQ(ref.size(), (Size{64, 48}));
    EXPECT_FALSE(Image::fromBytes("no picture"));

    auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
    root->setBackgroundColor(Color::black());
    auto view = std::make_shared<ImageView>(Rect{10, 10, 80, 80});
    view->setImage(ref);
    root->addSubview(view);
    // At scale 2 the 100-point root is 200 pixels, so the 80-point frame covers pixels 20 to 180.
    Renderer renderer(Size{100, 100}, 2);
    renderer.render(*root);
    // Stretched to the frame: the white disc in the middle, red at the top-left
    // corner, blue at the bottom-right one, black outside.
    auto near = [&](int x, int y, unsigned rgb, int tolerance) {
        expectNearColour(renderer.pixel(x, y) & 0xFFFFFF, rgb, tolerance);
    };
    near(100, 100, 0xFFFFFF, 4);
    // Pixel (24,170) maps to about (1.6,45) in the 64x48 image. That point lies 0.353 of the way
    // along the gradient, so red is about 165 and blue about 90, giving A6005A.
    near(24, 170, 0xA6005A, 24);  // below the stripes, near the red corner
    // Pixel (178,178) maps to about (63.2,47.4), 0.99 along the gradient, so red is 3 and blue
    // 252.
    near(178, 178, 0x0300FC, 24);
    near(5, 5, 0x000000, 0);
    EXPECT_GT(keepArtefact(renderer, "raster_image_view"), 0u);

    // The bitmap of an SVG or raster image at a size, ready to encode.
    auto bitmap = image->bitmap(100, 100);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width(), 100);
    EXPECT_EQ(bitmap->height(), 100);
}

TEST_F(RasterImageViewTest, AButtonDrawsABackgroundImageHeldInMemory) {
    auto image = Image::fromBytes(makePng(64, 48), "badge");
    ASSERT_TRUE(image);
    auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
    root->setBackgroundColor(Color::black());
    // A custom button draws its background image stretched to its frame like the image view above,
    // so the same centre pixel shows the disc.
    auto button = Button::withType(ButtonType::Custom, Rect{10, 10, 80, 80});
    button->setBackgroundImage(ImageRef::withImage(image));
    root->addSubview(button);
    Renderer renderer(Size{100, 100}, 2);
    renderer.render(*root);
    expectNearColour(renderer.pixel(100, 100) & 0xFFFFFF, 0xFFFFFF, 4);  // the disc in the middle
    expectNearColour(renderer.pixel(5, 5) & 0xFFFFFF, 0x000000, 0);
}

}  // namespace
}  // namespace kest
