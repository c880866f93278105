#include "platform/ui/activity_indicator_view.h"

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/foundation/run_loop.h"
#include "platform/ui/graphics.h"

namespace kest {

namespace {

constexpr int kSpokes = 12;
// A spoke's ends and thickness, as parts of the spinner's radius.
constexpr double kSpokeInner = 0.45;
constexpr double kSpokeOuter = 0.95;
constexpr double kSpokeThickness = 0.18;
// Past this many device pixels a side (a spinner zoomed far in), the spokes
// are drawn as shapes rather than kept as masks (twelve bytes a pixel).
constexpr double kMaxMaskSide = 256;

// Squares stay upright, unmirrored squares of the same size both ways.
bool squaresStayUpright(const cairo_matrix_t& m) {
    return std::fabs(m.xy) < 1e-12 && std::fabs(m.yx) < 1e-12 && m.xx > 0 && std::fabs(m.yy - m.xx) <= 1e-9 * m.xx;
}

// Adds spoke `spoke` (0 at 12 o'clock, clockwise on screen) of a spinner of
// radius `r` centred on the origin to the path: a rectangle along its ray.
void addSpoke(cairo_t* cr, int spoke, double r) {
    cairo_save(cr);
    cairo_rotate(cr, spoke * M_PI / 6 - M_PI / 2);
    cairo_rectangle(cr, kSpokeInner * r, -kSpokeThickness * r / 2, (kSpokeOuter - kSpokeInner) * r,
                    kSpokeThickness * r);
    cairo_restore(cr);
}

// The colour of a spoke drawn `age` steps before the brightest.
void setSpokeSource(cairo_t* cr, const Color& base, int age, double alpha) {
    cairo_set_source_rgba(cr, base.r, base.g, base.b, (1.0 - age / 14.0) * alpha);
}

// The spoke drawn `age` steps before the brightest at `phase`. Spokes are
// drawn oldest first, so where two share a pixel the brighter is on top, and
// a quarter turn of the phase is a quarter turn of the picture.
int spokeOfAge(int phase, int age) { return (phase - age + kSpokes) % kSpokes; }

// Off the pixel grid: each spoke an antialiased shape where it lies, around
// `centre` (user space).
void drawSpokeShapes(cairo_t* cr, Point centre, double r, const Color& base, int phase, double alpha) {
    cairo_save(cr);
    cairo_translate(cr, centre.x, centre.y);
    for (int age = kSpokes - 1; age >= 0; --age) {
        cairo_new_path(cr);
        addSpoke(cr, spokeOfAge(phase, age), r);
        setSpokeSource(cr, base, age, alpha);
        cairo_fill(cr);
    }
    cairo_restore(cr);
}

// Symmetries of a square of pixels about its centre: a quarter turn
// clockwise, and the mirror that swaps the 1 and 2 o'clock rays.
enum class SquareSymmetry { QuarterTurn, Mirror };

// Copies the n x n A8 picture `from` into `to`, moved by `symmetry`: each
// pixel lands on a whole pixel, so nothing is resampled.
void copyTurned(cairo_surface_t* from, cairo_surface_t* to, int n, SquareSymmetry symmetry) {
    cairo_surface_flush(from);
    cairo_surface_flush(to);
    const unsigned char* src = cairo_image_surface_get_data(from);
    unsigned char* dst = cairo_image_surface_get_data(to);
    const int srcStride = cairo_image_surface_get_stride(from);
    const int dstStride = cairo_image_surface_get_stride(to);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            // About the square's centre, (dx, dy) goes to (-dy, dx) turned
            // and to (-dy, -dx) mirrored.
            const int toX = n - 1 - y;
            const int toY = symmetry == SquareSymmetry::QuarterTurn ? x : n - 1 - x;
            dst[toY * dstStride + toX] = src[y * srcStride + x];
        }
    }
    cairo_surface_mark_dirty(to);
}

// The side, in whole pixels, of the square a spinner of radius `radius`
// pixels is drawn on: at least its diameter, and odd or even so that the
// plumb spoke, centred on the square's middle column or its middle pixel
// edge, spreads over as few columns as its thickness allows (2.7 pixels
// over three, 0.85 + 1 + 0.85, rather than four).
int gridSide(double radius) {
    const int atLeast = std::max(1, int(std::ceil(2 * radius - 1e-9)));
    const double half = kSpokeThickness * radius / 2;
    const int onEdge = 2 * int(std::ceil(half - 1e-9));             // about a pixel edge
    const int onPixel = 2 * int(std::ceil(half - 0.5 - 1e-9)) + 1;  // about a pixel's centre
    const bool odd = onPixel < onEdge;
    return atLeast % 2 == (odd ? 1 : 0) ? atLeast : atLeast + 1;
}

}  // namespace

// Spokes 0 (plumb) and 1 are antialiased shapes on the pixel grid; spoke 2
// is spoke 1 mirrored and every later one an earlier one turned a quarter:
// all twelve are alike pixel for pixel. What they depend on is the square's
// side and the radius, both in device pixels.
struct ActivityIndicatorView::SpokeMasks {
    SpokeMasks(int n, double r) : side(n), radius(r) {
        for (cairo_surface_t*& s : spokes) {
            s = cairo_image_surface_create(CAIRO_FORMAT_A8, n, n);
            made = made && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
        }
        if (!made) return;
        for (int spoke : {0, 1}) {
            cairo_t* cr = cairo_create(spokes[spoke]);
            cairo_translate(cr, n / 2.0, n / 2.0);
            addSpoke(cr, spoke, r);
            cairo_fill(cr);
            cairo_destroy(cr);
        }
        copyTurned(spokes[1], spokes[2], n, SquareSymmetry::Mirror);
        for (int spoke = 3; spoke < kSpokes; ++spoke)
            copyTurned(spokes[spoke - 3], spokes[spoke], n, SquareSymmetry::QuarterTurn);
    }
    ~SpokeMasks() {
        for (cairo_surface_t* s : spokes) cairo_surface_destroy(s);
    }
    SpokeMasks(const SpokeMasks&) = delete;
    SpokeMasks& operator=(const SpokeMasks&) = delete;

    int side;
    double radius;
    bool made = true;  // false when cairo could not make a surface: draw shapes
    std::array<cairo_surface_t*, kSpokes> spokes{};
};

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorStyle style) : View(Rect{}), style_(style) {
    double s = style == ActivityIndicatorStyle::WhiteLarge ? 37 : 20;
    setFrame(Rect{0, 0, s, s});
    setUserInteractionEnabled(false);
    setHidden(true);
}

ActivityIndicatorView::~ActivityIndicatorView() {
    if (timer_) timer_->invalidate();
}

void ActivityIndicatorView::setStyle(ActivityIndicatorStyle s) {
    style_ = s;
    setNeedsDisplay();
}

void ActivityIndicatorView::setHidesWhenStopped(bool h) {
    hidesWhenStopped_ = h;
    if (!animating_) setHidden(h);
}

void ActivityIndicatorView::startAnimating() {
    if (animating_) return;
    animating_ = true;
    setHidden(false);
    std::weak_ptr<View> weak = weak_from_this();
    timer_ = RunLoop::main().addTimer(1.0 / 12, true, [this, weak](Timer& t) {
        if (weak.expired()) {
            t.invalidate();
            return;
        }
        phase_ = (phase_ + 1) % 12;
        setNeedsDisplay();
    });
}

void ActivityIndicatorView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    if (timer_) timer_->invalidate();
    timer_.reset();
    if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicatorView::draw(Graphics& g, Rect b) {
    const double r = std::min(b.width(), b.height()) / 2;
    if (r <= 0) return;
    const Color base = style_ == ActivityIndicatorStyle::Gray ? Color::grey(0.4) : Color::white();
    cairo_t* cr = g.cairo();
    const Point c = b.center();
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const double radius = r * m.xx;
    if (!squaresStayUpright(m) || 2 * radius > kMaxMaskSide) {
        drawSpokeShapes(cr, c, r, base, phase_, g.alpha());
        return;
    }
    // The square of whole pixels whose centre is nearest the bounds' centre.
    const int n = gridSide(radius);
    const int left = Graphics::pixelEdge(m.xx * c.x + m.x0 - n / 2.0);
    const int top = Graphics::pixelEdge(m.yy * c.y + m.y0 - n / 2.0);
    if (!masks_ || masks_->side != n || masks_->radius != radius) masks_ = std::make_unique<SpokeMasks>(n, radius);
    if (!masks_->made) {
        drawSpokeShapes(cr, c, r, base, phase_, g.alpha());
        return;
    }
    cairo_save(cr);
    cairo_identity_matrix(cr);
    for (int age = kSpokes - 1; age >= 0; --age) {
        setSpokeSource(cr, base, age, g.alpha());
        cairo_mask_surface(cr, masks_->spokes[spokeOfAge(phase_, age)], left, top);
    }
    cairo_restore(cr);
}

}  // namespace kest
