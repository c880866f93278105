#pragma once
// Draws one box's border as Graphics::fillBorder has it, onto a cairo context
// under the identity matrix: a band of one colour in one fill, any other
// band piece by piece (border_shape.h), each piece worked out only where the
// clip reaches and clipped to it, with a margin, before cairo gets it. So a
// frame costs what of the border it shows: the dashes and dots it builds are
// those that meet the clip and a few besides, however long the side.
//
// Device pixels; radii as CSS gives them, fitted here (a radius that is not
// a finite number counts as none, or as the largest, see fitRadii). Main
// thread, as all drawing is.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/border_shape.h"
#include "platform/ui/graphics.h"

typedef struct _cairo cairo_t;

namespace kest::borders {

// Whether a side is drawn at all: it has a width and a colour that shows.
bool isShown(const BorderSide& side);

class BorderPainter {
public:
    // The border between `outer` and `inner` (inside it, both within
    // Graphics::kPixelLimit of the origin), drawn with `alpha` on `cr`.
    BorderPainter(cairo_t* cr, double alpha, const PixelRect& outer, const PixelRect& inner, const BoxBorder& border,
                  const CornerRadii& radii);
    ~BorderPainter();
    BorderPainter(const BorderPainter&) = delete;
    BorderPainter& operator=(const BorderPainter&) = delete;

    // Draws the border where the clip reaches it.
    void paint();

    // The side every band shares when all are solid in one colour; null
    // when they differ.
    const BorderSide* oneColour() const;

    // How many marks (a dash's piece or a dot) the painters of this thread
    // have built since it started: a frame's share is the difference.
    static std::int64_t marksBuilt();

private:
    bool drawn(int side) const;
    void setSource(const Color& c);
    Polygon outline(const Thickness& in, int by, const PixelRect& window) const;
    const SidePath& pathOf(int side) const;
    const Dots& dotsOf(int side) const;
    void addBand(const PixelRect& window);
    std::vector<Polygon> sideShapes(BorderStyle style, int side, const PixelRect& window) const;
    Dashes dashesOf(const SidePath& path) const;
    void fillAlike(int side, std::array<bool, 4>& done, const PixelRect& window);
    void drawLayered(const PixelRect& piece, bool inBand = false);
    void drawStraight(int side, const PixelRect& stretch);
    void maskDots(int side, const PixelRect& window);

    cairo_t* cr_;
    double alpha_;
    PixelRect outer_, inner_;
    std::array<const BorderSide*, 4> sides_;
    Thickness t_;
    CornerRadii radii_;
    PixelRect visible_;  // the part of the box the clip reaches
    mutable std::array<std::unique_ptr<SidePath>, 4> paths_;
    mutable std::array<std::unique_ptr<Dots>, 4> dots_;
};

}  // namespace kest::borders
