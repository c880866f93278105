// The image loader's refusals: an SVG that gives itself no size fails to
// load as a missing one does, with a log line.
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/ui/graphics.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/image_view.h"
#include "platform/ui/renderer.h"

namespace kest::test {

namespace {

// A folder of SVG files among the images' search folders for one suite.
std::filesystem::path svgFolder(const std::string& suite) {
    const auto dir = std::filesystem::temp_directory_path() / ("kest-" + suite + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ImageLoader::addSearchDirectory(dir);
    return dir;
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

}  // namespace kest::test
