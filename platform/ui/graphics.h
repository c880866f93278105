#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/font.h"
#include "platform/ui/geometry.h"
#include "platform/ui/text_metrics.h"

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;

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

// How a border side is drawn: one band, dashes, round dots (little squares
// when two pixels or less across) or two lines with a gap (one band when
// under three pixels), as a browser draws them.
enum class BorderStyle { Solid, Dashed, Dotted, Double };

// One side of a box's border: its width in user units (0: none), colour and
// style.
struct BorderSide {
    double width = 0;
    Color color = Color::clear();
    BorderStyle style = BorderStyle::Solid;
};

// A box's rounded corners in device pixels: each corner's radius across
// (x) and down (y); all 0 for a square box.
struct CornerRadii {
    struct Corner {
        double x = 0;
        double y = 0;
    };
    Corner topLeft, topRight, bottomRight, bottomLeft;

    // The corners clockwise from the top left.
    std::array<Corner, 4> corners() const { return {topLeft, topRight, bottomRight, bottomLeft}; }
    bool isSquare() const;
};

// A box's border, side by side.
struct BoxBorder {
    BorderSide top, right, bottom, left;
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

// What Graphics::drawLayout left out of a text: nothing (all of it that
// shows was drawn), or the whole text, because a font it uses would be too
// large for the font engine at the current transform, or because a font it
// uses failed (`fontError` says how). Either would fail the cairo context,
// and a face too large fails that face for every later text.
struct TextDrawn {
    enum class LeftOut { Nothing, TooLarge, FailedFont };
    LeftOut leftOut = LeftOut::Nothing;
    const char* fontError = nullptr;
};

// A drawing context in points over a cairo context (the surface behind it is
// usually drawn at 2x, and may be drawn at any scale). Graphics does not own
// the cairo context. Main thread only, like everything drawn on screen.
//
// Pieces that meet are placed on whole device pixels, so a screen looks at
// 1.5 or 0.88 as it does at 2: where the transform keeps rectangles upright
// (translations and scales, whatever their fractions), plain rectangles
// (fills and clips without a corner radius), images, square borders and
// level or plumb lines have each edge moved to the nearest device pixel
// edge, halves going up, and cover at least one pixel each way.
//
// A thin piece, at most kThinPoints user units across one way (a line, a
// separator, a border, a caret), keeps its thickness in device pixels
// wherever it lies: the thickness is rounded once, a user unit counting as
// the scale rounded to whole pixels (at least one), halves going up, never
// below one pixel; the piece is then placed. One that lies along an edge
// of the box it is drawn in (see setBox; the box of a view that is itself
// thin that way does not count) starts or ends on that edge's pixel edge, so
// it stays inside its box and meets what the box meets; any other is centred
// on where it lies, to the nearest pixel. A one-point line is thus as thick
// on every row of a list, as a browser's 1-px border is on every box.
//
// Which pieces meet: two pieces that are not thin and share an edge in
// points share it in pixels, with no soft edge between them where the
// background shows. A thin piece shares its edges only with the box it lies
// along: beside anything else (a fill, another thin piece) it may leave a
// row of background or cover one row of its neighbour, since its thickness
// is rounded before it is placed and its edges are not rounded on their
// own. That is the price of a line as thick on every row. So what is one
// thing made of thin pieces is drawn as one piece: a box's border is bands
// inside the box's pixels (strokeBorder), a spinner one picture; and a thin
// piece meant to touch a fill is drawn over it, or along the edge of the
// box both lie in. A web page goes further: it decides where each of its
// coordinates falls on the pixels once per pass (web/page_grid.h) and draws
// its fills, borders and images on those pixels, so a rounded border meets
// what lies inside and beside it.
class Graphics {
public:
    explicit Graphics(cairo_t* cr);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    cairo_t* cairo() const { return cr_; }

    // How thick, in user units, a piece may be and still count as thin.
    static constexpr double kThinPoints = 2;

    // How far from the origin a device pixel coordinate may lie: what comes
    // in past it is clamped to it, so that a sum or difference of two, or
    // three times one, stays inside an int. Cairo holds far less (about
    // 2^23, in fixed point, and wraps past it), so no call hands it a shape
    // whole, under any transform: each outline is mapped onto device pixels
    // and cut to the clip, with a margin for its soft edges (a stroke as the
    // band it covers), and what shows is drawn the same however far the
    // shape reaches. A NaN or infinite coordinate, width, scale,
    // translation or transform is refused: the call draws nothing, a clip
    // clips everything away, and a transform that cannot be inverted clips
    // away what follows until the matching restore(). An infinite radius or
    // alpha is clamped to its range, a NaN alpha counts as 0.
    static constexpr int kPixelLimit = 1 << 28;

    // The device pixel edge nearest a device coordinate, halves going up:
    // the one rounding of every edge that is put on pixels, so that what
    // meets in points meets in pixels.
    static int pixelEdge(double device);

    // Whole device pixels along one axis: [begin, end).
    struct PixelSpan {
        int begin = 0;
        int end = 0;
        int length() const { return end - begin; }
    };
    // A rectangle of whole device pixels: its span across, then down.
    using PixelRect = std::array<PixelSpan, 2>;

    // One axis of the current transform where it keeps rectangles upright:
    // device coordinate = scale x user coordinate + origin.
    struct AxisMapping {
        double scale = 1;
        double origin = 0;
    };
    // The current transform's two axes (across, down), or nullopt where it
    // turns, shears or mirrors what is drawn.
    std::optional<std::array<AxisMapping, 2>> uprightMapping() const;

    // State: translation, clip and alpha are saved and restored together.
    void save();
    void restore();
    void translate(double dx, double dy);
    void scale(double sx, double sy);
    void clipToRect(const Rect& r);
    void clipToRoundedRect(const Rect& r, double radius);
    // Clips to what lies inside a border of `border` (user units a side)
    // along `r`'s edges: each edge where a fill of `r` has it, moved inward
    // by the border's width rounded up to whole device pixels, so that
    // nothing drawn after covers a pixel the border touches.
    void clipInside(const Rect& r, const EdgeInsets& border);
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
    // The box (a view's bounds, in the current user space) that what follows
    // is drawn in, until the restore() matching the last save(): thin pieces
    // along its edges are placed against them.
    void setBox(const Rect& bounds);

    // Shapes. A pattern colour tiles its image over the shape. A stroke lies
    // inside its rectangle; a line's ends are cut square at its points.
    void fillRect(const Rect& r, const Color& c);
    void strokeRect(const Rect& r, const Color& c, double lineWidth = 1);
    void fillRoundedRect(const Rect& r, double radius, const Color& c);
    void strokeRoundedRect(const Rect& r, double radius, const Color& c, double lineWidth = 1);
    // Draws a box's border as one piece, as a browser does: bands inside
    // `r` as a fill of it falls on whole device pixels, each as thick as its
    // side's width rounded once as a thin piece's (cut to the room left),
    // the top and bottom bands across the whole width and the left and right
    // ones between them. The sides meet at every corner with no gap and no
    // overhang, and a side of one width is as thick on every box.
    void strokeBorder(const Rect& r, const BoxBorder& border);
    // Draws a border whose edges were put on pixels by the caller (a web
    // page decides them for the whole page), between `outer` and `inner`,
    // each side as thick as its band there (a side's width only says whether
    // it is drawn).
    // Device pixels, whatever the transform. Square and solid in one
    // colour, the top and bottom bands fill `outer` above and below `inner`
    // across the whole outer width and the left and right bands lie between
    // them. With `radii` (device pixels, cut to fit as CSS does) the outer
    // curve follows them on `outer` and the inner one on `inner`, its radii
    // the outer ones less the sides' thicknesses; curves are antialiased,
    // straight edges stay on whole pixels. Sides of other colours or styles
    // meet on each corner's diagonal, with no seam; dashes, dots and double
    // lines are placed as border_shape.h says, dashes and dots following
    // the curves. Only what the clip reaches is worked out and drawn, so a
    // frame costs what of the border it shows.
    void fillBorder(const PixelRect& outer, const PixelRect& inner, const BoxBorder& border,
                    const CornerRadii& radii = {});
    // Fills, or clips to, a rectangle of device pixels, with its corners
    // rounded by `radii` (device pixels, cut to fit as CSS does).
    void fillPixels(const PixelRect& r, const Color& c, const CornerRadii& radii = {});
    void clipToPixels(const PixelRect& r, const CornerRadii& radii = {});
    void fillEllipse(const Rect& r, const Color& c);
    void drawLine(Point from, Point to, const Color& c, double lineWidth = 1);
    // Fills the row of device pixels just above `r`'s bottom edge, across
    // its width, both on pixel edges: a line one device pixel high at any
    // scale (a table's separator).
    void fillBottomPixelRow(const Rect& r, const Color& c);

    // Text. Only what shows is handed to cairo: the lines that meet the
    // clip, and of those the glyphs whose boxes, widened by their font's
    // size, meet it, each drawn where it lies, under any transform, however
    // far its line reaches (positions along a line are added up in 64 bits,
    // past where Pango's own would wrap). The glyphs are placed as Pango's
    // cairo renderer places them, so a text that lies near looks as Pango
    // draws it. A text whose font would be kFontEngineLimit device pixels
    // or more at the current transform, or whose font failed, is left out
    // whole.
    //
    // Draws `text` inside `box` with the style. Returns the size actually
    // taken (same as TextMetrics::measure for the box's width and the line
    // limit); the text is cut at the box's bottom.
    TextSize drawText(std::string_view text, const Rect& box, const TextStyle& style);
    // Draws a layout the caller made and keeps (TextMetrics::makeLayout)
    // with its top-left corner at `origin`, cut only to the clip. It makes
    // no new layout of the text; finding the lines that show still steps
    // over the lines above, a small cost a line. Returns what it left out.
    TextDrawn drawLayout(PangoLayout* layout, Point origin, const Color& color);
    // Whether anything drawn inside `r` (user units) can show: whether its
    // bounds on the device meet the clip's. What lies wholly outside need
    // not be made at all.
    bool reachesClip(const Rect& r) const;
    // How large a font may be on the device, in pixels, and still be drawn:
    // FreeType holds a face's size as whole pixels per em in 16 bits and
    // refuses 65,536 or more, and cairo then fails the face for good.
    static constexpr double kFontEngineLimit = 65535;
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

    // Fills `r` with a named image tiled at its natural size. Upright, the
    // tiles are whole pixels and start on the fill's first pixel; along a
    // side that one tile spans, the tile covers the fill's pixels exactly.
    bool fillPattern(std::string_view imageName, const Rect& r);

    // How copies of a picture lie over what they fill, as a page's
    // background lays them: `tile` is where one copy lies, scaled into it;
    // the others follow it, edge to edge, both ways along each axis that
    // repeats. Along an axis that does not repeat there is the one copy.
    struct Tiling {
        Rect tile;
        bool repeatAcross = false;
        bool repeatDown = false;
    };
    // Fills `area` with copies of `image` laid as `tiling` says (user
    // units): one fill of a pattern that repeats the picture, rastered at
    // about its size on the device (no side above image.maxRasterSide(),
    // larger copies scaled from that), laid over the part of `area` that
    // the clip reaches and no further. Cairo gets only that part, and the
    // pattern's phase worked out against it, so a fill costs what shows and
    // is drawn the same however far the area or the first copy lies, under
    // any transform. Copies scaled to a fraction of a pixel blend across
    // the edges where they meet, as a browser's do, never with what lies
    // under the fill: upright, the edges of an axis that does not repeat
    // lie on whole device pixels and a copy is rastered to them exactly.
    // Along such an axis a copy's edges show only the picture's own edge
    // pixels, however long the copy and whatever the scale: a copy scaled
    // from its raster never blends its edge with its far edge.
    // With no repeat this draws one picture into `tiling.tile`, cut to
    // `area`. Returns false when the picture could not be rastered.
    bool fillTiles(const Image& image, const Rect& area, const Tiling& tiling);
    // The same in device pixels, whatever the transform: `area` is filled,
    // and `tiling.tile` is in device coordinates. Along an axis that does
    // not repeat the copy's edges go to the nearest pixel edges; along one
    // that repeats the copies start where the tile says, a fraction of a
    // pixel included, and follow it at its exact length.
    bool fillTilePixels(const Image& image, const PixelRect& area, const Tiling& tiling);

private:
    // A box set by setBox, in device coordinates: per axis (0 across, 1
    // down) its edges and whether it is thin that way. Only boxes set under
    // an upright transform are `placed`.
    struct Box {
        bool placed = false;
        double from[2] = {0, 0};
        double to[2] = {0, 0};
        bool thin[2] = {false, false};
    };
    void setSource(const Color& c);
    // Makes the path `r` with its corners rounded by `radius`, in device
    // pixels cut to the clip; without a radius a rectangle on whole pixels
    // where the transform is upright.
    void roundedRectPath(const Rect& r, double radius);
    // Fills the path even-odd (a band between two outlines).
    void fillEvenOdd(const Color& c);
    // Clips everything away until the matching restore().
    void clipToNothing();
    // Applies a transform, or clips everything away where the transform
    // that would result has no finite inverse.
    void transformBy(double xx, double yx, double xy, double yy, double x0, double y0);
    // The pixels a piece from `from` to `to` (device coordinates along
    // `axis`), `userLength` user units long at `perUnit` pixels a unit,
    // covers under an upright transform: its edges rounded, or a thin
    // piece's thickness rounded and then placed.
    PixelSpan span(int axis, double from, double to, double userLength, double perUnit) const;
    // `r` in whole device pixels under the current transform, which must be
    // upright.
    std::array<PixelSpan, 2> pixelRect(const Rect& r) const;
    // Adds `r` to the path, on whole device pixels where the transform is
    // upright.
    void addPixelRect(const Rect& r);

    cairo_t* cr_;
    double alpha_ = 1;
    std::vector<double> savedAlpha_;
    std::vector<double> layerAlpha_;
    std::vector<Box> boxes_;
    std::vector<std::size_t> savedBoxes_;
};

}  // namespace kest
