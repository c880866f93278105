#pragma once
// Drawing whose errors stay inside it. Cairo keeps the first error a
// context meets (a refused font, a matrix it cannot invert) and from then on
// draws nothing with that context; an error a surface's backend meets stays
// on the surface, and every context made on it after is born failed. A web
// page is drawn through a context and a surface of its own that lie over
// the same pixels as the window's, so whatever it meets, the window's
// context goes on drawing the rest of the frame and its surface every later
// frame.
//
// The contained context draws where the given one would: at its transform,
// within its clip, at its Graphics' alpha, with `box` as its Graphics' box
// (Graphics::setBox). Where that clip is a set of whole-pixel
// rectangles on an image surface (a view's bounds under an upright
// transform) it draws straight onto the same pixels; under any other clip
// (rounded, or off the pixel grid) or target, into a layer the size of the
// clip's extent, laid onto the given context at the end through its clip.
// Either way the cost follows what is on screen. Nothing is drawn when the
// given context has already failed or its clip is empty.
//
// Main thread only, as all drawing. The given Graphics must not be drawn
// with until the contained drawing has ended.

#include <memory>
#include <string>

#include "platform/ui/geometry.h"

namespace kest {
class Graphics;
}  // namespace kest

namespace kest::web {

class ContainedDrawing {
public:
    ContainedDrawing(Graphics& outer, const Rect& box);
    // Ends the drawing (see end()).
    ~ContainedDrawing();
    ContainedDrawing(const ContainedDrawing&) = delete;
    ContainedDrawing& operator=(const ContainedDrawing&) = delete;

    // What to draw with; null when there is nothing to draw on (the given
    // context had failed, or its clip is empty).
    Graphics* graphics() const;

    // Ends the drawing: what was drawn stays on the given context's target
    // (a layer is laid on it, unless nothing was drawn). Returns the error
    // the drawing met (cairo's words for it), or an empty text. Later calls
    // return the same.
    std::string end();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kest::web
