#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"
#include "platform/ui/text_metrics.h"

typedef struct _cairo cairo_t;

namespace kest {

class Image;
class RasterImage;

// What Graphics::drawImageVisiblePart keeps between frames for one view: the
// raster of the part last on screen, at the scale it was drawn at. Its size
// follows the screen, not the zoom.
struct VisiblePartCache {
    std::shared_ptr<const Image> image;
    Rect imageRect;  // the rectangle the whole image was drawn into
    Rect userRect;   // where the raster lies, in the same coordinates
    double pixelsPerPointX = 0, pixelsPerPointY = 0;
    std::shared_ptr<RasterImage> raster;
};

// Text drawing options for Graphics::drawText.
struct TextStyle {
    Font font;
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::Left;
    LineBreakMode lineBreak = LineBreakMode::TruncateTail;
    int numberOfLines = 1;          // 0: as many as fit in the box
    bool verticallyCentred = true;  // centre the text block vertically in the box
    Color shadowColor = Color::clear();
    Size shadowOffset{0, 0};
};

// A drawing context in points over a cairo context (the surface behind it is
// usually drawn at 2x, and may be drawn at any scale). Graphics does not own
// the cairo context. Main thread only, like everything drawn on screen.
//
// Pieces that meet are placed on whole device pixels, so a screen looks at
// 1.5 or 0.88 as it does at 2: where the transform keeps rectangles upright
// (translations and scales, whatever their fractions), plain rectangles
// (fills and clips without a corner radius) and images have each edge moved
// to the nearest device pixel edge, halves going up, and cover at least one
// pixel each way. Two pieces that share an edge in points share it in
// pixels, with no soft edge between them where the background shows.
class Graphics {
public:
    explicit Graphics(cairo_t* cr);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    cairo_t* cairo() const { return cr_; }

    // State: translation, clip and alpha are saved and restored together.
    void save();
    void restore();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void clipToRect(const Rect& r);
    void clipToRoundedRect(const Rect& r, double radius);
    // Multiplies the current alpha (0..1) applied to everything drawn after.
    void setAlpha(double alpha);
    double alpha() const;
    // Draws what follows into a layer that is composited with `alpha` (times
    // the current alpha) at endLayer(), so overlapping parts of a translucent
    // view do not show through each other. Layers nest.
    void beginLayer(double alpha);
    void endLayer();
    // Applies an affine transform to what follows.
    void concat(const Transform& t);

    // Shapes. A pattern colour tiles its image over the shape.
    void fillRect(const Rect& r, const Color& c);
    void strokeRect(const Rect& r, const Color& c, double lineWidth = 1);
    void fillRoundedRect(const Rect& r, double radius, const Color& c);
    void strokeRoundedRect(const Rect& r, double radius, const Color& c, double lineWidth = 1);
    void fillEllipse(const Rect& r, const Color& c);
    void drawLine(Point from, Point to, const Color& c, double lineWidth = 1);
    // Fills the row of device pixels just above `r`'s bottom edge, across
    // its width, both on pixel edges: a line one device pixel high at any
    // scale (a table's separator).
    void fillBottomPixelRow(const Rect& r, const Color& c);

    // Draws `text` inside `box` with the style. Returns the size actually
    // taken (same as TextMetrics::measure for the box's width and the line
    // limit); the text is cut at the box's bottom.
    TextSize drawText(std::string_view text, const Rect& box, const TextStyle& style);
    // Convenience: one line, left aligned, truncated at the tail.
    TextSize drawText(std::string_view text, const Rect& box, const Font& font, const Color& color,
                      TextAlignment alignment = TextAlignment::Left);

    // Draws a named image (see ImageLoader) scaled into `r`. With cap insets
    // (in points) the image is drawn in nine parts: the corners keep their
    // natural size, rounded to whole pixels, and the middle parts stretch
    // over the rest; the parts meet on whole device pixels. When `r` is
    // smaller than the caps, the caps shrink in proportion, leaving the
    // middle at least a pixel; no part with a size in the image is lost
    // while `r` has three pixels for it. A missing image draws nothing.
    // Returns false when nothing was drawn.
    bool drawImage(std::string_view name, const Rect& r, const EdgeInsets& caps = {});
    bool drawImage(const Image& image, const Rect& r, const EdgeInsets& caps = {});

    // Draws the image scaled into `r` like drawImage, but rasterises only the
    // part of `r` inside the current clip, at the current device resolution:
    // a picture zoomed far in costs what the screen shows. With a cache the
    // raster is kept, and a later frame showing the same part at the same
    // scale (the map still, something over it moving) is painted from it.
    bool drawImageVisiblePart(const std::shared_ptr<const Image>& image, const Rect& r,
                              VisiblePartCache* cache = nullptr);

    // Fills `r` with a named image tiled at its natural size.
    bool fillPattern(std::string_view imageName, const Rect& r);

private:
    // Where a rectangle's edges go when it has no corner radius: on device
    // pixel edges (fills and clips) or as given (strokes, which centre their
    // line on the path).
    enum class Edges { Exact, OnPixels };

    void setSource(const Color& c);
    void roundedRectPath(const Rect& r, double radius, Edges edges);

    cairo_t* cr_;
    double alpha_ = 1;
    std::vector<double> savedAlpha_;
    std::vector<double> layerAlpha_;
};

}  // namespace kest
