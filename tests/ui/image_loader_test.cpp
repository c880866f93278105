// The image loader's refusals and the rasters images keep: an SVG that gives
// itself no size fails to load as a missing one does, with a log line; the
// rasters every live image keeps go when they are released, and a window
// whose scale changes lets go of those drawn at the old scale.
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "platform/foundation/log.h"
#include "platform/ui/graphics.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/image_view.h"
#include "platform/ui/raster_image.h"
#include "platform/ui/renderer.h"
#include "platform/ui/window_host.h"

namespace kest::test {

namespace {

// A folder of SVG files among the images' search folders for one suite.
std::filesystem::path svgFolder(const std::string& suite) {
    const auto dir = std::filesystem::temp_directory_path() / ("kest-" + suite + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ImageLoader::addSearchDirectory(dir);
    return dir;
}

std::size_t bytesOfRaster(int width, int height) {
    return std::size_t(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width)) * std::size_t(height);
}

struct SvgSizeCase {
    const char* name;
    const char* attributes;  // of the <svg> element
    bool loads;
    double width, height;  // when it loads
};

}  // namespace

class ImageLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { dir_ = svgFolder("image-loader"); }
    static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }
    void TearDown() override { Log::setSink(nullptr); }

    static std::filesystem::path dir_;
};

std::filesystem::path ImageLoaderTest::dir_;

// Every raster divides by the image's natural size: an SVG without one is
// refused (named() gives null, once logged as missing, with a line saying
// why), and nothing that draws it by name draws or fails.
TEST_F(ImageLoaderTest, AnSvgWithoutASizeIsRefusedAsAMissingImageIs) {
    const SvgSizeCase cases[] = {
        {"size_none", "", false, 0, 0},
        {"size_percent", R"(width="100%" height="100%")", false, 0, 0},
        {"size_zero", R"(width="0" height="0")", false, 0, 0},
        {"size_view_box_empty", R"(viewBox="0 0 0 0")", false, 0, 0},
        {"size_view_box", R"(viewBox="0 0 30 20")", true, 30, 20},
        {"size_given", R"(width="12" height="8")", true, 12, 8},
    };
    std::vector<std::string> lines;
    Log::setSink([&lines](std::string_view line) { lines.emplace_back(line); });
    for (const SvgSizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir_ / (std::string(c.name) + ".svg"))
            << R"(<svg xmlns="http://www.w3.org/2000/svg" )" << c.attributes
            << R"(><rect width="10" height="10" fill="#ff0000"/></svg>)";
        const std::string name = std::string(c.name) + ".png";
        lines.clear();
        const int missingBefore = ImageLoader::missingCount();
        const auto image = ImageLoader::named(name);
        Renderer r(Size{40, 40}, 2);
        cairo_t* cr = cairo_create(r.surface());
        bool drawn = false;
        {
            Graphics g(cr);
            drawn = g.drawImage(name, Rect{0, 0, 40, 40});
        }
        cairo_destroy(cr);
        auto view = makeView<ImageView>(ImageRef::named(name));
        view->setFrame(Rect{0, 0, 40, 40});
        r.render(*view);
        if (!c.loads) {
            EXPECT_EQ(image, nullptr);
            EXPECT_FALSE(drawn);
            EXPECT_EQ(ImageLoader::named(name), nullptr);
            EXPECT_EQ(ImageLoader::missingCount(), missingBefore + 1) << "missing, and counted once";
            int said = 0;
            for (const std::string& line : lines) said += line.find("has no size") != std::string::npos;
            EXPECT_EQ(said, 1) << "one line says why";
            continue;
        }
        ASSERT_NE(image, nullptr);
        EXPECT_DOUBLE_EQ(image->width(), c.width);
        EXPECT_DOUBLE_EQ(image->height(), c.height);
        EXPECT_TRUE(drawn);
        EXPECT_EQ(ImageLoader::missingCount(), missingBefore);
    }
}

// Released, the rasters of every live image go: one the loader found by name
// and one made from a bitmap in memory; drawn again, they come back.
TEST_F(ImageLoaderTest, ReleasedRastersOfEveryLiveImageGoAndAreDrawnAgain) {
    std::ofstream(dir_ / "release_square.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)"
                                               << R"(<rect width="10" height="10" fill="#ff0000"/></svg>)";
    const auto svg = ImageLoader::named("release_square.png");
    ASSERT_NE(svg, nullptr);
    const auto bitmap = Image::fromRaster(RasterImage::drawn(Size{10, 10}, 1, [](Graphics& g) {
        g.fillRect(Rect{0, 0, 10, 10}, Color::rgb255(255, 0, 0));
    }));
    ASSERT_NE(bitmap, nullptr);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        for (const auto& image : {svg, bitmap}) {
            Renderer r(Size{100, 100}, 3);
            cairo_t* cr = cairo_create(r.surface());
            cairo_scale(cr, 3, 3);
            {
                Graphics g(cr);
                ASSERT_TRUE(g.drawImage(*image, Rect{0, 0, 100, 100}));
            }
            cairo_destroy(cr);
            cairo_surface_flush(r.surface());
            EXPECT_EQ(r.pixel(150, 150), 0xffff0000u);
        }
        EXPECT_GE(ImageLoader::cachedRasterBytes(), 2 * bytesOfRaster(300, 300));
        ImageLoader::releaseRasters();
        EXPECT_EQ(ImageLoader::cachedRasterBytes(), 0u);
    }
}

// A window whose scale changes lets go of the rasters drawn at the old one:
// made at 4, a picture over the whole screen keeps a raster of the screen's
// 1280 x 2272 pixels; resized to 480 x 852 (1.5), only the new frame's
// raster is left.
class ImageRasterScaleTest : public UiModelTest {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        UiModelTest::SetUp();
        dir_ = svgFolder("image-raster-scale");
        std::ofstream(dir_ / "scale_backdrop.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="320" height="568">)"
            << R"(<rect width="320" height="568" fill="#3060a0"/><circle cx="160" cy="284" r="100" fill="#fff"/></svg>)";
        Application::shared().launch();
    }
    void TearDown() override {
        host.reset();
        UiModelTest::TearDown();
        std::filesystem::remove_all(dir_);
    }

    std::filesystem::path dir_;
    std::unique_ptr<WindowHost> host;
};

TEST_F(ImageRasterScaleTest, RastersOfTheOldScaleGoWhenTheWindowsScaleChanges) {
    auto backdrop = makeView<ImageView>(ImageRef::named("scale_backdrop.png"));
    backdrop->setFrame(window->bounds());
    window->addSubview(backdrop);
    host = std::make_unique<WindowHost>(window, 4);
    if (!host->open("Kest test")) GTEST_SKIP() << "SDL's off-screen driver is not available";
    host->serveOnce();
    ASSERT_DOUBLE_EQ(host->scale(), 4);
    const std::size_t atFour = bytesOfRaster(1280, 2272);
    EXPECT_GE(ImageLoader::cachedRasterBytes(), atFour);

    host->resize(480, 852);
    host->serveOnce();
    ASSERT_DOUBLE_EQ(host->scale(), 1.5);
    EXPECT_EQ(ImageLoader::cachedRasterBytes(), bytesOfRaster(480, 852)) << "the frame at 1.5 alone";

    // The same scale in a wider window: nothing is drawn again or let go.
    host->resize(580, 852);
    host->serveOnce();
    ASSERT_DOUBLE_EQ(host->scale(), 1.5);
    EXPECT_EQ(ImageLoader::cachedRasterBytes(), bytesOfRaster(480, 852));
}

}  // namespace kest::test
