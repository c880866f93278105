// A picture drawn for its part on screen only (ImageView's
// drawsVisiblePartOnly) inside a zoomed scroll view, and taps of one and of
// two fingers.

#include "platform/foundation/paths.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/image_loader.h"
#include "platform/ui/image_view.h"
#include "platform/ui/scroll_view.h"
#include "tests/ui/model_fixture.h"
#include "tests/ui/render_support.h"

#include <cstdlib>
#include <fstream>

namespace zoomed_picture_test {

using namespace kest;
using namespace kest::test;

class ZoomedPictureTest : public UiModelTest, private ScrollViewDelegate {
protected:
    void SetUp() override {
        UiModelTest::SetUp();
        // A folder of this process's own: the two tests run side by side.
        auto dir = Files::createTemporaryDirectory(std::filesystem::temp_directory_path(), "kest-zoomed");
        ASSERT_TRUE(dir);
        images_ = *dir;
        // Four coloured quarters with a diagonal line and a ring.
        std::ofstream(images_ / "zoom_quarters.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="160" viewBox="0 0 200 160">)"
               R"(<rect width="100" height="80" fill="#d03030"/><rect x="100" width="100" height="80" fill="#30a030"/>)"
               R"(<rect y="80" width="100" height="80" fill="#3050d0"/><rect x="100" y="80" width="100" height="80" fill="#e0c020"/>)"
               R"(<line x1="0" y1="0" x2="200" y2="160" stroke="#000" stroke-width="3"/>)"
               R"(<circle cx="120" cy="70" r="20" fill="none" stroke="#fff" stroke-width="4"/></svg>)";
        ImageLoader::addSearchDirectory(images_);
    }
    void TearDown() override {
        UiModelTest::TearDown();
        std::filesystem::remove_all(images_);
    }
    View* viewForZooming(ScrollView&) override { return picture_; }

    // A 200 x 160 scroll view showing the picture at `zoom`, scrolled to `offset`.
    std::shared_ptr<ScrollView> zoomed(bool visiblePartOnly, double zoom, Point offset) {
        auto scroll = std::make_shared<ScrollView>(Rect{0, 0, 200, 160});
        auto image = std::make_shared<ImageView>(Rect{0, 0, 200, 160});
        image->setImage(ImageRef::named("zoom_quarters.png"));
        image->setDrawsVisiblePartOnly(visiblePartOnly);
        scroll->addSubview(image);
        scroll->setContentSize(Size{200, 160});
        scroll->setMaximumZoomScale(8);
        scroll->setDelegate(this);
        picture_ = image.get();
        scroll->setZoomScale(zoom);
        scroll->setContentOffset(offset);
        scroll->setDelegate(nullptr);
        return scroll;
    }

    std::filesystem::path images_;
    View* picture_ = nullptr;
};

TEST_F(ZoomedPictureTest, ThePartOnScreenLooksAsTheWholePictureDrawnAtThatZoom) {
    struct Case {
        double zoom;
        Point offset;
    };
    for (const Case& c : {Case{1, {0, 0}}, Case{3, {250, 130}}, Case{5.5, {431.3, 377.7}}}) {
        SCOPED_TRACE(c.zoom);
        // A frame a few points on, then the frame, drawn twice: the second
        // time from what the first kept.
        auto part = zoomed(true, c.zoom, c.offset - Point{6, 4});
        Renderer a(Size{200, 160}, 2);
        a.render(*part);
        part->setContentOffset(c.offset);
        a.render(*part);
        a.render(*part);
        auto whole = zoomed(false, c.zoom, c.offset);
        Renderer b(Size{200, 160}, 2);
        b.render(*whole);
        // Where the whole picture is flat for two pixels around, the part
        // drawn alone shows the same colour (edges may be smoothed a little
        // differently, the raster of the whole picture lying off the pixel grid).
        auto close = [](unsigned p, unsigned q) {
            for (int shift : {0, 8, 16, 24})
                if (std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff)) > 8) return false;
            return true;
        };
        int compared = 0, differing = 0;
        for (int y = 2; y < a.pixelHeight() - 2; y += 3)
            for (int x = 2; x < a.pixelWidth() - 2; x += 3) {
                bool flat = true;
                for (int dy = -2; dy <= 2 && flat; ++dy)
                    for (int dx = -2; dx <= 2 && flat; ++dx) flat = b.pixel(x + dx, y + dy) == b.pixel(x, y);
                if (!flat) continue;
                ++compared;
                if (!close(a.pixel(x, y), b.pixel(x, y))) ++differing;
            }
        EXPECT_GT(compared, 1000);
        EXPECT_EQ(differing, 0);
        EXPECT_GE(distinctColours(a, 7), 2u);
        if (c.zoom == 3) keepArtefact(a, "zoomed_picture_part");
    }
}

TEST_F(ZoomedPictureTest, ATwoFingerTapIsNoOneFingerTapAndTheOtherWayRound) {
    auto v = std::make_shared<View>(Rect{0, 0, 100, 100});
    window->addSubview(v);
    int one = 0, two = 0;
    auto single = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++one; });
    auto pair = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer& g) {
        ++two;
        EXPECT_EQ(g.locationIn(v.get()), (Point{40, 30}));
    });
    pair->numberOfTouchesRequired = 2;
    v->addGestureRecognizer(single);
    v->addGestureRecognizer(pair);
    window->twoFingerTap(Point{40, 30});
    EXPECT_EQ(one, 0);
    EXPECT_EQ(two, 1);
    advance(1);
    window->tap(Point{40, 30});
    EXPECT_EQ(one, 1);
    EXPECT_EQ(two, 1);
}

}  // namespace zoomed_picture_test
