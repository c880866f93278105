// The activity indicator at scales other than 2: its twelve spokes are one
// picture on the device pixel grid. Turned a quarter or a half turn about
// its centre, the picture of one phase is the picture of the phase three or
// six steps on, pixel for pixel (so opposite spokes cover the same pixels,
// with the same light); and a level spoke covers no more pixels, and no more
// light, than a slanted one; for both sizes, wherever the spinner lies. The
// PNGs stay among the test artefacts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "model_fixture.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/renderer.h"
#include "render_support.h"

namespace kest::test {
namespace {

const double kSpinnerScales[] = {1.1, 1.25, 1.33, 1.5, 1.76, 2, 2.5, 3.3};
constexpr int kSpinnerSpokes = 12;
// Points around the spinner in its picture.
constexpr double kSpinnerGround = 60;

// One spinner of a style at a point position.
struct SpinnerCase {
    const char* name;
    ActivityIndicatorStyle style;
    Point origin;
};

const SpinnerCase kSpinnerCases[] = {
    {"20 pt, whole points", ActivityIndicatorStyle::White, Point{10, 10}},
    {"20 pt, half points", ActivityIndicatorStyle::White, Point{10.5, 12.5}},
    {"20 pt, other fractions", ActivityIndicatorStyle::White, Point{7.3, 11.6}},
    {"37 pt, whole points", ActivityIndicatorStyle::WhiteLarge, Point{10, 10}},
    {"37 pt, half points", ActivityIndicatorStyle::WhiteLarge, Point{10.5, 12.5}},
    {"37 pt, other fractions", ActivityIndicatorStyle::WhiteLarge, Point{7.3, 11.6}},
};

// The light of a white spinner drawn over the renderer's black ground: one
// value (0..255) a pixel.
struct SpinnerLight {
    int width = 0;
    int height = 0;
    std::vector<int> light;

    int at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return light[std::size_t(y) * width + x];
    }
};

// The square box around every lit pixel, by its doubled centre (so that a
// turn about it maps pixels to pixels); a box that is not square fails.
struct SpinnerCentre {
    int twiceX = 0;
    int twiceY = 0;
};

class SpinnerPictureTest : public UiModelTest {
protected:
    // The spinner's picture at each of its twelve phases, at `scale`, with
    // `transform` on the spinner.
    std::vector<SpinnerLight> picturesOfEveryPhase(const SpinnerCase& c, double scale,
                                                   const Transform& transform = {}) {
        auto root = makeView<View>(Rect{0, 0, kSpinnerGround, kSpinnerGround});
        spinner_ = std::make_shared<ActivityIndicatorView>(c.style);
        const Size size = spinner_->frame().size;
        spinner_->setFrame(Rect{c.origin.x, c.origin.y, size.width, size.height});
        spinner_->setTransform(transform);
        root->addSubview(spinner_);
        spinner_->startAnimating();
        std::vector<SpinnerLight> pictures(kSpinnerSpokes);
        for (int step = 0; step < kSpinnerSpokes; ++step) {
            Renderer r(Size{kSpinnerGround, kSpinnerGround}, scale);
            r.render(*root);
            SpinnerLight& picture = pictures[spinner_->phase()];
            picture.width = r.pixelWidth();
            picture.height = r.pixelHeight();
            picture.light.resize(std::size_t(picture.width) * picture.height);
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x)
                    picture.light[std::size_t(y) * picture.width + x] = int((r.pixel(x, y) >> 16) & 0xff);
            const int before = spinner_->phase();
            for (int tries = 0; spinner_->phase() == before && tries < 8; ++tries) advance(1.0 / 48);
        }
        spinner_->stopAnimating();
        return pictures;
    }

    // Where the spinner is drawn in a picture: the box around what is lit,
    // which must be square and lie around the spinner's centre.
    static bool findCentre(const SpinnerLight& picture, Point expected, SpinnerCentre& centre) {
        int x0 = picture.width, y0 = picture.height, x1 = -1, y1 = -1;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                if (picture.at(x, y) == 0) continue;
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
        if (x1 < 0) {
            ADD_FAILURE() << "nothing drawn";
            return false;
        }
        EXPECT_EQ(x1 - x0, y1 - y0) << "the lit box is not square: columns " << x0 << ".." << x1 << ", rows " << y0
                                    << ".." << y1;
        if (x1 - x0 != y1 - y0) return false;
        centre = {x0 + x1, y0 + y1};
        // The box's centre in device coordinates is (x0 + x1 + 1) / 2.
        EXPECT_LE(std::fabs((centre.twiceX + 1) / 2.0 - expected.x), 0.5 + 1e-6);
        EXPECT_LE(std::fabs((centre.twiceY + 1) / 2.0 - expected.y), 0.5 + 1e-6);
        return true;
    }

    // Runs `check(pictures, centre)` on the pictures of every phase of each
    // spinner case at each scale, once its centre is found.
    template <class Check>
    void forEverySpinner(const Check& check) {
        for (const SpinnerCase& c : kSpinnerCases) {
            for (const double scale : kSpinnerScales) {
                SCOPED_TRACE(std::string(c.name) + ", scale " + std::to_string(scale));
                const auto pictures = picturesOfEveryPhase(c, scale);
                const Rect frame = spinner_->frame();
                SpinnerCentre centre;
                if (findCentre(pictures[0], Point{frame.midX() * scale, frame.midY() * scale}, centre))
                    check(pictures, centre);
            }
        }
    }

    std::shared_ptr<ActivityIndicatorView> spinner_;
};

// Pixels of `later` that differ (by more than the rounding of one
// compositing step) from `earlier` turned `quarters` quarter turns clockwise
// about `centre`; the first few are described in `where`.
int differencesFromTurned(const SpinnerLight& earlier, const SpinnerLight& later, const SpinnerCentre& centre,
                          int quarters, std::string& where) {
    int differences = 0;
    for (int y = 0; y < earlier.height; ++y) {
        for (int x = 0; x < earlier.width; ++x) {
            int tx = x, ty = y;
            for (int q = 0; q < quarters; ++q) {
                // (dx, dy) about the centre goes to (-dy, dx).
                const int nx = (centre.twiceX + centre.twiceY) / 2 - ty;
                const int ny = tx + (centre.twiceY - centre.twiceX) / 2;
                tx = nx;
                ty = ny;
            }
            const int a = earlier.at(x, y);
            const int b = later.at(tx, ty);
            if (std::abs(a - b) <= 1) continue;
            if (++differences <= 4)
                where += " (" + std::to_string(x) + "," + std::to_string(y) + ")=" + std::to_string(a) + " vs (" +
                         std::to_string(tx) + "," + std::to_string(ty) + ")=" + std::to_string(b) + ";";
        }
    }
    return differences;
}

// What one spoke covers, read from the picture of the phase at which it is
// brightest: the pixels whose centres lie nearer its ray than any other's.
struct SpokeCover {
    int pixels = 0;
    double light = 0;  // in whole pixels' worth
};

SpokeCover coverOfSpoke(const SpinnerLight& picture, const SpinnerCentre& centre, int spoke) {
    SpokeCover cover;
    const double cx = (centre.twiceX + 1) / 2.0, cy = (centre.twiceY + 1) / 2.0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const int light = picture.at(x, y);
            if (light == 0) continue;
            // Clockwise from 12 o'clock, in spokes.
            const double turn = std::atan2(x + 0.5 - cx, cy - (y + 0.5)) / (M_PI / 6);
            const double off = std::remainder(turn - spoke, kSpinnerSpokes);
            if (std::fabs(off) >= 0.5) continue;
            ++cover.pixels;
            cover.light += light / 255.0;
        }
    }
    return cover;
}

// All the light of a picture, in whole pixels' worth; `outside` counts the
// lit pixels farther than `reach` pixels from `centre`.
double lightWithin(const SpinnerLight& picture, Point centre, double reach, int& outside) {
    double light = 0;
    outside = 0;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.at(x, y) == 0) continue;
            light += picture.at(x, y) / 255.0;
            if (std::hypot(x + 0.5 - centre.x, y + 0.5 - centre.y) > reach) ++outside;
        }
    }
    return light;
}

// Keeps a PNG of the spinners as people see them at `scale`: the 20-point
// white one at whole points, the large one at half points, the grey one on
// white.
void keepSpinnerShot(double scale) {
    auto root = makeView<View>(Rect{0, 0, 100, 50});
    root->setBackgroundColor(Color::grey(0.15));
    auto white = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::White);
    white->setFrame(Rect{8, 15, 20, 20});
    auto large = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::WhiteLarge);
    large->setFrame(Rect{32.5, 6.5, 37, 37});
    auto page = makeView<View>(Rect{72, 0, 28, 50});
    page->setBackgroundColor(Color::white());
    auto grey = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
    grey->setFrame(Rect{4.5, 15.5, 20, 20});
    page->addSubview(grey);
    for (const ViewPtr& v : {ViewPtr(white), ViewPtr(large), page}) root->addSubview(v);
    for (ActivityIndicatorView* s : {white.get(), large.get(), grey.get()}) s->startAnimating();
    Renderer r(Size{100, 50}, scale);
    r.render(*root);
    keepArtefact(r, "activity_indicator_" + std::to_string(int(std::lround(scale * 100))));
}

// Each phase's picture, turned a quarter turn and a half turn about the
// spinner's centre, is the picture of the phase three and six steps on.
TEST_F(SpinnerPictureTest, TurnedAboutItsCentreItIsThePictureOfThePhaseAsFarOn) {
    for (const double scale : {1.1, 1.5, 3.3}) keepSpinnerShot(scale);
    forEverySpinner([](const std::vector<SpinnerLight>& pictures, const SpinnerCentre& centre) {
        for (int phase = 0; phase < kSpinnerSpokes; ++phase) {
            for (const int quarters : {1, 2}) {
                std::string where;
                const int differences = differencesFromTurned(
                    pictures[phase], pictures[(phase + 3 * quarters) % kSpinnerSpokes], centre, quarters, where);
                EXPECT_EQ(differences, 0) << "phase " << phase << " turned " << quarters << " quarter(s):" << where;
            }
        }
    });
}

// Each spoke read where it is brightest: a level or plumb spoke covers no
// more pixels, and no more light, than any slanted one.
TEST_F(SpinnerPictureTest, ALevelSpokeIsNoHeavierThanASlantedOne) {
    forEverySpinner([](const std::vector<SpinnerLight>& pictures, const SpinnerCentre& centre) {
        SpokeCover heaviestLevel, lightestSlanted{1 << 30, 1e30};
        for (int spoke = 0; spoke < kSpinnerSpokes; ++spoke) {
            const SpokeCover cover = coverOfSpoke(pictures[spoke], centre, spoke);
            if (spoke % 3 == 0) {
                heaviestLevel.pixels = std::max(heaviestLevel.pixels, cover.pixels);
                heaviestLevel.light = std::max(heaviestLevel.light, cover.light);
            } else {
                lightestSlanted.pixels = std::min(lightestSlanted.pixels, cover.pixels);
                lightestSlanted.light = std::min(lightestSlanted.light, cover.light);
            }
        }
        EXPECT_LE(heaviestLevel.pixels, lightestSlanted.pixels);
        // The light a spoke adds up to is its area, give or take the
        // rounding of its edges' coverage.
        EXPECT_LE(heaviestLevel.light, lightestSlanted.light * 1.02)
            << "level " << heaviestLevel.light << ", slanted " << lightestSlanted.light;
    });
}

// Turned by a transform that does not keep squares upright, each spoke is a
// shape where it lies: the picture has as much light as upright (the same
// spokes, no heavier, no lighter) and none of it past the spokes' ends.
TEST_F(SpinnerPictureTest, TurnedByATransformItKeepsItsSpokesAndTheirLight) {
    for (const SpinnerCase& c : {kSpinnerCases[1], kSpinnerCases[4]}) {
        for (const double scale : kSpinnerScales) {
            SCOPED_TRACE(std::string(c.name) + ", scale " + std::to_string(scale));
            const auto upright = picturesOfEveryPhase(c, scale);
            const auto turned = picturesOfEveryPhase(c, scale, Transform::rotation(M_PI / 5));
            const Rect frame = spinner_->frame();
            const Point centre{frame.midX() * scale, frame.midY() * scale};
            // The corners of a spoke's outer end; half a pixel's diagonal
            // for a pixel it touches, and as much for the upright picture's
            // centre on the pixel grid.
            const double reach = std::hypot(0.95, 0.09) * frame.width() / 2 * scale + 1.5;
            for (const int phase : {0, 7}) {
                int outsideUpright = 0, outsideTurned = 0;
                const double expected = lightWithin(upright[phase], centre, reach, outsideUpright);
                const double light = lightWithin(turned[phase], centre, reach, outsideTurned);
                EXPECT_NEAR(light, expected, expected * 0.01) << "phase " << phase;
                EXPECT_EQ(outsideUpright, 0) << "phase " << phase;
                EXPECT_EQ(outsideTurned, 0) << "phase " << phase;
            }
        }
    }
}

}  // namespace
}  // namespace kest::test
