// Pictures whose shapes meet draw them overlapping, so that at any scale the
// line where they meet is as solid as the shapes on either side: a bus's legs
// reach up under its body, a two-tone line's dark stripe runs under its light
// one. An edge that two shapes only share falls inside a pixel at most scales,
// and each shape's antialiased edge there lets the background through. Each
// case draws the picture from the resources as its screen does (size, place,
// caps) on a green ground, at the scales where such a seam showed, and looks
// at every pixel wholly inside the shapes around that line. The PNGs stay
// among the test artefacts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/graphics.h"
#include "platform/ui/image_ref.h"
#include "platform/ui/image_view.h"
#include "platform/ui/renderer.h"
#include "render_support.h"

namespace kest {
namespace {

const Color kGround = Color::rgb255(0, 255, 0);  // in none of the pictures' colours

struct SeamCase {
    const char* name;  // for the trace and the artefact
    ImageRef image;    // as the screen asks for it
    Rect frame;        // where and how large the screen draws it, in points
    // Where the shapes meet, in the picture's own points: parts the shapes
    // cover whole, each across a line between them (for a stretchable
    // picture, the whole picture).
    std::vector<Rect> meets;
    // The shapes' colours there (0xRRGGBB): every pixel lies between them.
    unsigned darker, lighter;
};

// The pixel edge the drawing puts a device coordinate on (the nearest,
// halves going up).
int pixelEdge(double device) { return int(std::floor(device + 0.5 + 1e-7)); }

int channel(unsigned p, int shift) { return int((p >> shift) & 0xff); }

// Whether `p` is opaque and each of its colour channels lies between the two
// colours' (give or take rounding): no ground, nor any colour of the picture
// from beyond the shapes, mixed in.
bool betweenColours(unsigned p, unsigned darker, unsigned lighter) {
    if (channel(p, 24) != 0xff) return false;
    for (int shift : {16, 8, 0}) {
        const int a = channel(darker, shift), b = channel(lighter, shift), c = channel(p, shift);
        if (c < std::min(a, b) - 2 || c > std::max(a, b) + 2) return false;
    }
    return true;
}

std::string hex(unsigned p) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", p);
    return text;
}

TEST(PictureSeamsTest, ShapesThatMeetLeaveNoSeamAtAnyScale) {
    const Rect aboutIcon{103, 10, 114, 114};  // the about page's app icon, in its scroll view
    const Rect stepIcon{46, 15, 15, 15};      // a route step's bus, in its row of the plan detail
    const Rect menuLine{0, 112, 320, 2};      // the side menu's line under its first row
    const SeamCase cases[] = {
        // The bus's two legs where they meet its body.
        {"app_icon", ImageRef::named("iTunesArtwork"), aboutIcon, {{33, 78, 8, 4}, {73, 78, 8, 4}}, 0xffffff, 0xffffff},
        // The same picture, as a shared page's thumbnail.
        {"share_icon", ImageRef::named("icon.png"), aboutIcon, {{33, 78, 8, 4}, {73, 78, 8, 4}}, 0xffffff, 0xffffff},
        {"step_bus", ImageRef::named("ic_bus.png"), stepIcon, {{3, 11, 2, 2}, {10, 11, 2, 2}}, 0x2f7bd6, 0x2f7bd6},
        // A dark stripe over a lighter one.
        {"menu_line",
         ImageRef::named("bg_sidebar_separator_line.png").stretchable(2, 1),
         menuLine,
         {{0, 0, 5, 2}},
         0x262626,
         0x474747},
    };
    for (const auto& c : cases) {
        const Size natural = c.image.size();
        ASSERT_GT(natural.width, 0) << c.name << ": the picture is missing";
        for (double scale : {1.1, 1.25, 1.33, 1.76}) {
            const std::string name =
                std::string("picture_seams_") + c.name + "_" + std::to_string(std::lround(scale * 100));
            SCOPED_TRACE(name);
            auto root = makeView<View>(Rect{0, 0, 320, c.frame.maxY() + 10});
            root->setBackgroundColor(kGround);
            auto picture = makeView<ImageView>(c.frame);
            picture->setImage(c.image);
            root->addSubview(picture);
            Renderer r(root->frame().size, scale);
            r.render(*root);
            keepArtefact(r, name);

            // The picture fills its frame's pixels (a line's rows are as
            // many as its thickness rounded, where they lie); each part where
            // the shapes meet, mapped in, and the pixels wholly inside it.
            const int x0 = pixelEdge(c.frame.minX() * scale), x1 = pixelEdge(c.frame.maxX() * scale);
            int y0 = pixelEdge(c.frame.minY() * scale), y1 = pixelEdge(c.frame.maxY() * scale);
            if (c.frame.height() <= Graphics::kThinPoints) {
                // From the first to the last row of the picture near its frame.
                const int x = (x0 + x1) / 2, from = y0 - 2, to = y1 + 2;
                y0 = to, y1 = from;
                for (int y = from; y < to; ++y)
                    if (r.pixel(x, y) != 0xff00ff00) y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
                ASSERT_LT(y0, y1) << "the line is not drawn";
            }
            const double perX = (x1 - x0) / natural.width, perY = (y1 - y0) / natural.height;
            for (const Rect& meet : c.meets) {
                const int left = int(std::ceil(x0 + meet.minX() * perX - 1e-9));
                const int right = int(std::floor(x0 + meet.maxX() * perX + 1e-9));
                const int top = int(std::ceil(y0 + meet.minY() * perY - 1e-9));
                const int bottom = int(std::floor(y0 + meet.maxY() * perY + 1e-9));
                ASSERT_LT(left, right);
                ASSERT_LT(top, bottom);
                int seams = 0;
                std::string first;
                for (int y = top; y < bottom; ++y)
                    for (int x = left; x < right; ++x) {
                        const unsigned p = r.pixel(x, y);
                        if (betweenColours(p, c.darker, c.lighter)) continue;
                        if (seams++ == 0) first = std::to_string(x) + "," + std::to_string(y) + " is " + hex(p);
                    }
                EXPECT_EQ(seams, 0) << "pixels where the ground shows between the shapes at " << meet.minX() << ","
                                    << meet.minY() << ", the first " << first;
            }
        }
    }
}

}  // namespace
}  // namespace kest
