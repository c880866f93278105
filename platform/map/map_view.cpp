/*
 * Draws a pannable, zoomable Mercator map and places pins and a callout over it. The map has three
 * layers: raster tiles from a tile pack, a schematic of coloured lines and named stations, and the
 * user-location dot. The view keeps a world-space center and an integer zoom. changeRegion, the
 * pan gesture and frame changes all re-place the pins, request tiles ahead of drawing and redraw.
 * Callbacks from gestures, buttons, the tile cache and LocationSource capture a weak pointer to
 * alive_, which dies with the view, so callbacks that outlive it do nothing.
 */
#include "platform/map/map_view.h"

#include "platform/map/location_source.h"
#include "platform/map/tile_cache.h"
#include "platform/ui/gesture_recognizer.h"
#include "platform/ui/graphics.h"
#include "platform/ui/raster_image.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace kest {

namespace {

constexpr double kCalloutHeight = 40;
constexpr double kAccessorySize = 28;
constexpr double kCalloutMaxText = 220;
// Beyond the view's edges, what may still reach into it (labels, wide lines).
constexpr double kDrawMargin = 60;
constexpr double kLabelWidth = 90;
constexpr double kLabelHeight = 14;

const Color kLandColor = Color::rgb255(242, 239, 233);
const Color kStationFill = Color::white();
const Color kStationRing = Color::rgb255(90, 90, 90);
const Color kStationText = Color::rgb255(60, 60, 60);
const Color kUserBlue = Color::rgb255(30, 120, 230);

// Multiplies the colour's own alpha by the drawing alpha.
void setSource(cairo_t* cr, const Color& c, double alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a * alpha); }

}  // namespace

// ---- schematic ------------------------------------------------------------------------------

void MapSchematic::addStation(std::string name, Coordinate coordinate) {
    const MapPoint p = MercatorProjection::project(coordinate);
    // The schematic's bounding box, in projected world units, grows with each station and line.
    min_ = MapPoint{std::min(min_.x, p.x), std::min(min_.y, p.y)};
    max_ = MapPoint{std::max(max_.x, p.x), std::max(max_.y, p.y)};
    stations_.push_back(Station{std::move(name), coordinate, p});
}

void MapSchematic::addLine(const Color& color, double width, const std::vector<Coordinate>& coordinates) {
    if (coordinates.size() < 2) return;
    Line line;
    line.color = color;
    line.width = width;
    // The box starts inverted (min 1, max 0) so that points in the 0..1 range replace both
    // corners.
    line.min = MapPoint{1, 1};
    line.max = MapPoint{0, 0};
    for (const Coordinate& c : coordinates) {
        const MapPoint p = MercatorProjection::project(c);
        line.points.push_back(p);
        line.min = MapPoint{std::min(line.min.x, p.x), std::min(line.min.y, p.y)};
        line.max = MapPoint{std::max(line.max.x, p.x), std::max(line.max.y, p.y)};
    }
    min_ = MapPoint{std::min(min_.x, line.min.x), std::min(min_.y, line.min.y)};
    max_ = MapPoint{std::max(max_.x, line.max.x), std::max(max_.y, line.max.y)};
    // Lines of the same colour and width share a group, found by comparing with the group's first
    // line. drawSchematic strokes each group once.
    auto group = std::find_if(groups_.begin(), groups_.end(), [&](const std::vector<std::size_t>& g) {
        return lines_[g.front()].color == line.color && lines_[g.front()].width == line.width;
    });
    // The index is recorded before the push, so lines_.size() is the index the new line will have.
    if (group == groups_.end())
        groups_.push_back({lines_.size()});
    else
        group->push_back(lines_.size());
    lines_.push_back(std::move(line));
}

Coordinate MapSchematic::center() const {
    if (isEmpty()) return Coordinate{};
    // The midpoint is taken in projected space and then converted back to a coordinate.
    return MercatorProjection::unproject(MapPoint{(min_.x + max_.x) / 2, (min_.y + max_.y) / 2});
}

// ---- annotations and pin views ---------------------------------------------------------------------

PointAnnotation::PointAnnotation(std::string title, Coordinate coordinate)
    : title_(std::move(title)), coordinate_(coordinate) {}

void PointAnnotation::setCoordinate(Coordinate c) {
    coordinate_ = c;
    // map_ is set only while the annotation is on a map, so moving it re-places its pin there.
    if (map_) map_->setNeedsLayout();
}

std::string PinStyle::imageName() const {
    if (!image.empty()) return image;
    switch (pinColor) {
        case kGreen: return "map_pin_green.png";
        case kPurple: return "map_pin_purple.png";
        // An explicit image wins; any colour other than green or purple gets the red pin.
        default: return "map_pin_red.png";
    }
}

PinView::PinView(std::shared_ptr<PointAnnotation> annotation, PinStyle style)
    : Button(ButtonType::Custom, Rect{0, 0, kWidth, kHeight}),
      annotation_(std::move(annotation)),
      style_(std::move(style)) {
    setName(annotation_->title());
    setImage(ImageRef::named(style_.imageName()));
    setSelected(style_.selected);
    setEnabled(style_.enabled);
    setAdjustsImageWhenHighlighted(false);
}

// ---- the map view ----------------------------------------------------------------------------------

MapView::MapView(Rect frame) : View(frame) {
    setBackgroundColor(kLandColor);
    setClipsToBounds(true);
    setCapturesDrags(true);

    std::weak_ptr<bool> alive = alive_;
    pan_ = std::make_shared<PanGestureRecognizer>([this, alive](GestureRecognizer& g) {
        // The recognizer may outlive the view, so the callback checks that the view still exists.
        if (alive.expired()) return;
        auto& pan = static_cast<PanGestureRecognizer&>(g);
        const double size = MercatorProjection::worldSize(zoom_);
        switch (pan.state()) {
            case GestureState::Began:
                // The translation is cumulative from the start, so the center is always computed
                // from panStart_. At a world size of 1024 points, a 256-point drag to the right
                // moves the center 0.25 to the left.
                panStart_ = center_;
                closeCallout();
                if (delegate_) delegate_->mapViewRegionWillChange(*this, false);
                // Began also applies the first movement.
                [[fallthrough]];
            case GestureState::Changed: {
                const Point moved = pan.translationIn(this);
                center_ = MapPoint{panStart_.x - moved.x / size, panStart_.y - moved.y / size};
                placePins();
                requestTiles();
                setNeedsDisplay();
                break;
            }
            case GestureState::Ended:
            case GestureState::Cancelled:
                if (delegate_) delegate_->mapViewRegionDidChange(*this, false);
                break;
            default: break;
        }
    });
    addGestureRecognizer(pan_);

    doubleTap_ = std::make_shared<TapGestureRecognizer>([this, alive](GestureRecognizer& g) {
        if (alive.expired()) return;
        // Zooms in one level, keeping the tapped coordinate under the finger.
        changeRegion(std::nullopt, zoom_ + 1, g.locationIn(this));
    });
    doubleTap_->numberOfTapsRequired = 2;
    // Taps on pins and callouts are theirs.
    doubleTap_->shouldReceiveTouch = [this](const Touch& t) { return t.view == this; };
    addGestureRecognizer(doubleTap_);
}

MapView::~MapView() {
    *alive_ = false;
    if (listenToken_) LocationSource::shared().stopListening(listenToken_);
    // Clears the annotations' back pointers, so that setCoordinate on an annotation outliving the
    // view no longer reaches it.
    for (const Pin& pin : pins_) pin.annotation->map_ = nullptr;
}

void MapView::setSchematic(std::shared_ptr<const MapSchematic> schematic) {
    if (schematic == schematic_) return;
    schematic_ = std::move(schematic);
    setNeedsDisplay();
}

void MapView::setTilesFile(const std::filesystem::path& file) {
    if (file == tilesFile_) return;
    tilesFile_ = file;
    // A path that fails to open leaves the view without tiles, and requestTiles then does nothing.
    tiles_.reset();
    if (!file.empty()) {
        if (std::shared_ptr<TilePack> pack = TilePack::open(file)) {
            tiles_ = std::make_shared<TileCache>(std::move(pack));
            std::weak_ptr<bool> alive = alive_;
            tiles_->setOnDelivery([this, alive] {
                if (!alive.expired()) setNeedsDisplay();
            });
        }
    }
    requestTiles();
    setNeedsDisplay();
}

Point MapView::toView(MapPoint p) const {
    const double size = MercatorProjection::worldSize(zoom_);
    const Rect b = bounds();
    // The center falls at the middle of the bounds, and world units are scaled by the world size
    // of the current zoom; toWorld is the exact inverse.
    return Point{b.minX() + b.width() / 2 + (p.x - center_.x) * size,
                 b.minY() + b.height() / 2 + (p.y - center_.y) * size};
}

MapPoint MapView::toWorld(Point v) const {
    const double size = MercatorProjection::worldSize(zoom_);
    const Rect b = bounds();
    return MapPoint{center_.x + (v.x - b.minX() - b.width() / 2) / size,
                    center_.y + (v.y - b.minY() - b.height() / 2) / size};
}

Coordinate MapView::convertPointToCoordinate(Point p) const { return MercatorProjection::unproject(toWorld(p)); }

Point MapView::pointForCoordinate(Coordinate c) const { return toView(MercatorProjection::project(c)); }

void MapView::setCenterCoordinate(Coordinate c) {
    changeRegion(MercatorProjection::project(c), std::nullopt, std::nullopt);
}

void MapView::setZoomLevel(int zoom) { changeRegion(std::nullopt, zoom, std::nullopt); }

void MapView::changeRegion(std::optional<MapPoint> center, std::optional<int> zoom, std::optional<Point> anchor) {
    MapPoint newCenter = center.value_or(center_);
    const int newZoom =
        std::clamp(zoom.value_or(zoom_), MercatorProjection::kMinZoomLevel, MercatorProjection::kMaxZoomLevel);
    // With scale 0.5, meaning a world twice as large, the center moves halfway toward the anchored
    // point, so the anchored point stays at the same place on screen.
    if (anchor && newZoom != zoom_) {
        // The coordinate under the anchor stays under it.
        const MapPoint fixed = toWorld(*anchor);
        const double scale = MercatorProjection::worldSize(zoom_) / MercatorProjection::worldSize(newZoom);
        newCenter = MapPoint{fixed.x - (fixed.x - center_.x) * scale, fixed.y - (fixed.y - center_.y) * scale};
    }
    // No change means no delegate calls and no redraw.
    if (newCenter.x == center_.x && newCenter.y == center_.y && newZoom == zoom_) return;
    std::weak_ptr<bool> alive = alive_;
    if (delegate_) delegate_->mapViewRegionWillChange(*this, false);
    // The delegate may have destroyed the view during the will-change call.
    if (alive.expired()) return;
    center_ = newCenter;
    zoom_ = newZoom;
    placePins();
    requestTiles();
    setNeedsDisplay();
    if (delegate_) delegate_->mapViewRegionDidChange(*this, false);
}

bool MapView::scrollByWheel(Point delta, Point at) {
    wheelCarry_ += delta.y;
    int steps = 0;
    // Each full kWheelLine of accumulated movement is one zoom step. Movement of -2.5 lines gives
    // two steps in and leaves -0.5 line carried over.
    while (wheelCarry_ <= -kWheelLine) {
        wheelCarry_ += kWheelLine;
        ++steps;
    }
    while (wheelCarry_ >= kWheelLine) {
        wheelCarry_ -= kWheelLine;
        --steps;
    }
    if (steps == 0) return true;  // a touchpad's fraction, kept for the next turn
    const int before = zoom_;
    // Turning the wheel away from the user (negative y) zooms in.
    changeRegion(std::nullopt, zoom_ + steps, at);
    // False when the zoom is already at its limit, so the caller may pass the wheel on.
    return zoom_ != before;
}

// ---- user location -----------------------------------------------------------------------------------

void MapView::setShowsUserLocation(bool shows) {
    if (shows == showsUserLocation()) return;
    if (!shows) {
        LocationSource::shared().stopListening(listenToken_);
        listenToken_ = 0;
        // The dot disappears with the listening.
        userLocation_.reset();
        setNeedsDisplay();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    listenToken_ = LocationSource::shared().startListening([this, alive](std::optional<Coordinate> fix) {
        if (alive.expired()) return;
        // A failure leaves any earlier dot in place and tells the delegate only.
        if (!fix) {
            if (delegate_) delegate_->mapViewDidFailToLocateUser(*this, LocationSource::kFailureText);
            return;
        }
        userLocation_ = MapUserLocation{*fix};
        setNeedsDisplay();
        // A copy, so the delegate gets a stable value even if it changes the view's state.
        const MapUserLocation location = *userLocation_;
        if (delegate_) delegate_->mapViewDidUpdateUserLocation(*this, location);
    });
}

// ---- pins ---------------------------------------------------------------------------------------------

void MapView::addAnnotation(const std::shared_ptr<PointAnnotation>& annotation) {
    // Null or an annotation already shown is ignored.
    if (!annotation || viewForAnnotation(annotation.get())) return;
    std::optional<PinStyle> style;
    if (delegate_) style = delegate_->mapViewStyleForAnnotation(*this, *annotation);
    auto view = std::make_shared<PinView>(annotation, style.value_or(PinStyle{}));
    // The tap handler keeps a raw pointer, not the shared one, and looks it up again when tapped,
    // so a removed annotation is not kept alive.
    const PointAnnotation* key = annotation.get();
    std::weak_ptr<bool> alive = alive_;
    view->addTarget(
        [this, alive, key] {
            if (!alive.expired()) pinTapped(key);
        },
        ControlEvent::TouchUpInside);
    annotation->map_ = this;
    pins_.push_back(Pin{annotation, view});
    // Pins stay below an open callout.
    if (callout_)
        insertSubviewBelow(view, callout_.get());
    else
        addSubview(view);
    placePins();
}

void MapView::removeAnnotation(const PointAnnotation* annotation) {
    auto it = std::find_if(pins_.begin(), pins_.end(), [&](const Pin& p) { return p.annotation.get() == annotation; });
    if (it == pins_.end()) return;
    // A callout pointing at a removed pin would otherwise stay open.
    if (selected_ == annotation) closeCallout();
    it->annotation->map_ = nullptr;
    it->view->removeFromSuperview();
    pins_.erase(it);
}

void MapView::removeAnnotations(const std::vector<std::shared_ptr<PointAnnotation>>& annotations) {
    for (const auto& a : annotations) removeAnnotation(a.get());
}

std::vector<std::shared_ptr<PointAnnotation>> MapView::annotations() const {
    std::vector<std::shared_ptr<PointAnnotation>> out;
    for (const Pin& p : pins_) out.push_back(p.annotation);
    return out;
}

PinView* MapView::viewForAnnotation(const PointAnnotation* annotation) const {
    for (const Pin& p : pins_)
        if (p.annotation.get() == annotation) return p.view.get();
    return nullptr;
}

void MapView::pinTapped(const PointAnnotation* annotation) { selectAnnotation(annotation); }

void MapView::selectAnnotation(const PointAnnotation* annotation) {
    // Any callout already open is closed first. An annotation that is not shown leaves no callout
    // open.
    closeCallout();
    PinView* pin = viewForAnnotation(annotation);
    if (!pin) return;
    selected_ = annotation;
    calloutTitle_ = std::make_shared<Label>();
    calloutTitle_->setText(annotation->title());
    calloutTitle_->setFont(Font::boldSystemFont(15));
    const double textWidth =
        std::min(kCalloutMaxText, calloutTitle_->sizeThatFits(Size{kCalloutMaxText, kCalloutHeight}).width);
    // Title width plus accessory plus padding: 100 points of text give 152, with the accessory
    // placed at x 118.
    const double width = textWidth + kAccessorySize + 24;
    callout_ = std::make_shared<View>(Rect{0, 0, width, kCalloutHeight});
    callout_->setBackgroundColor(Color::white());
    callout_->setCornerRadius(6);
    callout_->setBorderWidth(1);
    callout_->setBorderColor(Color::grey(0.7));
    calloutTitle_->setFrame(Rect{8, 0, textWidth, kCalloutHeight});
    callout_->addSubview(calloutTitle_);
    calloutAccessory_ =
        Button::withType(ButtonType::Custom, Rect{width - kAccessorySize - 6, 6, kAccessorySize, kAccessorySize});
    calloutAccessory_->setImage(ImageRef::named("btn_map_detail.png"));
    std::weak_ptr<bool> alive = alive_;
    calloutAccessory_->addTarget(
        [this, alive, annotation] {
            if (alive.expired() || !delegate_) return;
            // The pin view stays alive while the delegate handles it.
            for (const Pin& p : pins_) {
                if (p.annotation.get() != annotation) continue;
                const std::shared_ptr<PinView> view = p.view;
                delegate_->mapViewAnnotationViewForBubble(*this, *view);
                return;
            }
        },
        ControlEvent::TouchUpInside);
    callout_->addSubview(calloutAccessory_);
    addSubview(callout_);
    placePins();
}

void MapView::closeCallout() {
    if (callout_) callout_->removeFromSuperview();
    callout_.reset();
    calloutTitle_.reset();
    calloutAccessory_.reset();
    selected_ = nullptr;
}

void MapView::touchesEnded(const Touch& t) {
    // A tap on the bare map closes the callout.
    if (t.view == this) closeCallout();
}

void MapView::placePins() {
    for (const Pin& pin : pins_) {
        const Point p = pointForCoordinate(pin.annotation->coordinate());
        // The pin's foot stands on its point.
        pin.view->setFrame(Rect{p.x - PinView::kWidth / 2, p.y - PinView::kHeight, PinView::kWidth, PinView::kHeight});
    }
    if (callout_ && selected_) {
        if (PinView* pin = viewForAnnotation(selected_)) {
            const Rect r = pin->frame();
            const Size size = callout_->frame().size;
            // The callout sits centered 4 points above the pin's top.
            callout_->setFrame(Rect{r.midX() - size.width / 2, r.minY() - size.height - 4, size.width, size.height});
        }
    }
}

void MapView::layoutSubviews() { placePins(); }

void MapView::frameDidChange(Rect /*oldFrame*/) {
    placePins();
    requestTiles();
    setNeedsDisplay();
}

// ---- drawing --------------------------------------------------------------------------------------------

void MapView::draw(Graphics& g, Rect bounds) {
    // The layers are drawn in order: tiles, schematic over them, the user dot on top.
    drawTiles(g, bounds);
    drawSchematic(g, bounds);
    drawUserLocation(g);
}

cairo_surface_t* MapView::stationDot(Graphics& g, double radius) {
    cairo_t* cr = g.cairo();
    double scale = 1, unused = 0;
    // The device scale is read from how one user unit maps to device pixels, and is at least 1.
    cairo_user_to_device_distance(cr, &scale, &unused);
    scale = std::max(1.0, std::abs(scale));
    // Rebuilt only when the radius or device scale changes.
    if (dot_ && dotRadius_ == radius && dotScale_ == scale) return dot_.get();
    // Adds one point on each side for the 1-point ring, half of which lies outside the arc. Radius
    // 4 at scale 2 gives a side of 10 and a 20-pixel image.
    const double side = 2 * radius + 2;
    const int pixels = int(std::ceil(side * scale));
    cairo_surface_t* dot =
        cairo_surface_create_similar_image(cairo_get_target(cr), CAIRO_FORMAT_ARGB32, pixels, pixels);
    cairo_surface_set_device_scale(dot, scale, scale);
    cairo_t* d = cairo_create(dot);
    cairo_arc(d, side / 2, side / 2, radius, 0, 2 * M_PI);
    cairo_set_source_rgba(d, kStationFill.r, kStationFill.g, kStationFill.b, kStationFill.a);
    cairo_fill_preserve(d);
    cairo_set_source_rgba(d, kStationRing.r, kStationRing.g, kStationRing.b, kStationRing.a);
    cairo_set_line_width(d, 1);
    cairo_stroke(d);
    cairo_destroy(d);
    dot_ = std::shared_ptr<cairo_surface_t>(dot, cairo_surface_destroy);
    dotRadius_ = radius;
    dotScale_ = scale;
    return dot;
}

std::vector<TileKey> MapView::visibleTiles() const {
    std::vector<TileKey> keys;
    if (!tiles_) return keys;
    const TilePack& pack = *tiles_->pack();
    // The tile zoom may differ from the view's zoom when the pack lacks that level; drawTiles then
    // scales the tiles.
    const int tileZoom = pack.clampZoom(zoom_);
    const double across = double(1 << tileZoom);  // tiles across the world
    const Rect b = bounds();
    const MapPoint lo = toWorld(Point{b.minX(), b.minY()});
    const MapPoint hi = toWorld(Point{b.maxX(), b.maxY()});
    const TileRange cover = pack.coverage(tileZoom);
    // With tileZoom 2 there are 4 tiles across, and x from 0.3 to 0.8 covers cells 1 to 3. The
    // clamp to -1..across keeps far-off values within int range.
    auto cell = [&](double v) { return int(std::clamp(std::floor(v * across), -1.0, across)); };
    // Only cells inside the pack's coverage are asked for.
    const TileRange range{std::max(cover.minX, cell(lo.x)), std::max(cover.minY, cell(lo.y)),
                          std::min(cover.maxX, cell(hi.x)), std::min(cover.maxY, cell(hi.y))};
    // Far below the pack's zoom levels more tiles would show than memory
    // keeps: then none.
    if (range.isEmpty() || std::size_t(range.count()) > tiles_->capacityTiles()) return keys;
    keys.reserve(std::size_t(range.count()));
    for (int y = range.minY; y <= range.maxY; ++y)
        for (int x = range.minX; x <= range.maxX; ++x) keys.push_back(TileKey{tileZoom, x, y});
    return keys;
}

void MapView::requestTiles() {
    // Asked as soon as the region changes, so the tiles are on their way
    // (or in) by the time the frame is drawn.
    if (tiles_) tiles_->tilesForFrame(visibleTiles());
}

void MapView::drawTiles(Graphics& g, Rect b) {
    if (!tiles_) return;
    const std::vector<TileKey> keys = visibleTiles();
    if (keys.empty()) return;
    const std::vector<std::shared_ptr<RasterImage>> images = tiles_->tilesForFrame(keys);
    const double size = MercatorProjection::worldSize(zoom_);
    // The size of one tile in points at the current view zoom.
    const double tilePoints = size / double(1 << keys.front().zoom);
    cairo_t* cr = g.cairo();
    const double alpha = g.alpha();
    const double originX = b.minX() + b.width() / 2 - center_.x * size;
    const double originY = b.minY() + b.height() / 2 - center_.y * size;
    // Tile edges on whole device pixels: no seams between neighbours, and
    // a tile of the screen's own resolution is copied pixel for pixel.
    auto snap = [cr](double& x, double& y) {
        cairo_user_to_device(cr, &x, &y);
        x = std::round(x);
        y = std::round(y);
        cairo_device_to_user(cr, &x, &y);
    };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const RasterImage* image = images[i].get();
        // Tiles not yet delivered are skipped, leaving the land colour.
        if (!image) continue;
        double x0 = originX + keys[i].x * tilePoints, y0 = originY + keys[i].y * tilePoints;
        double x1 = x0 + tilePoints, y1 = y0 + tilePoints;
        snap(x0, y0);
        snap(x1, y1);
        // After snapping, a tile may shrink to nothing when zoomed far out.
        if (x1 <= x0 || y1 <= y0) continue;
        cairo_save(cr);
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        cairo_clip(cr);
        cairo_translate(cr, x0, y0);
        cairo_scale(cr, (x1 - x0) / image->width(), (y1 - y0) / image->height());
        cairo_set_source_surface(cr, image->surface(), 0, 0);
        // Padding repeats the edge pixels, so filtering at the tile border does not blend with
        // transparency.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint_with_alpha(cr, alpha);
        cairo_restore(cr);
    }
}

void MapView::drawSchematic(Graphics& g, Rect b) {
    if (!schematic_) return;
    cairo_t* cr = g.cairo();
    const double alpha = g.alpha();
    const double size = MercatorProjection::worldSize(zoom_);
    // The visible part of the world, with a margin, in world units.
    const MapPoint lo = toWorld(Point{b.minX() - kDrawMargin, b.minY() - kDrawMargin});
    const MapPoint hi = toWorld(Point{b.maxX() + kDrawMargin, b.maxY() + kDrawMargin});
    const double originX = b.minX() + b.width() / 2 - center_.x * size;
    const double originY = b.minY() + b.height() / 2 - center_.y * size;

    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
    // Lines are drawn thicker at zoom 15 and above and thinner below 13.
    const double lineScale = zoom_ >= 15 ? 1.5 : (zoom_ >= 13 ? 1.0 : 0.6);
    // One stroke per style; only the segments that reach into the view, a
    // run of them one sub-path.
    for (const std::vector<std::size_t>& group : schematic_->lineGroups()) {
        bool any = false;
        for (std::size_t index : group) {
            const MapSchematic::Line& line = schematic_->lines()[index];
            // A whole line outside the margin box is skipped by its bounding box before any of its
            // segments are checked.
            if (line.max.x < lo.x || line.min.x > hi.x || line.max.y < lo.y || line.min.y > hi.y) continue;
            bool drawing = false;
            for (std::size_t k = 1; k < line.points.size(); ++k) {
                const MapPoint& a = line.points[k - 1];
                const MapPoint& b = line.points[k];
                const bool visible = !(std::max(a.x, b.x) < lo.x || std::min(a.x, b.x) > hi.x ||
                                       std::max(a.y, b.y) < lo.y || std::min(a.y, b.y) > hi.y);
                // An invisible segment ends the current sub-path, so the next visible one starts
                // with a move and no line bridges the gap.
                if (!visible) {
                    drawing = false;
                    continue;
                }
                if (!drawing) cairo_move_to(cr, originX + a.x * size, originY + a.y * size);
                cairo_line_to(cr, originX + b.x * size, originY + b.y * size);
                drawing = true;
                any = true;
            }
        }
        if (!any) continue;
        // Every line of a group has the first one's colour and width, so one stroke serves them
        // all.
        const MapSchematic::Line& style = schematic_->lines()[group.front()];
        setSource(cr, style.color, alpha);
        cairo_set_line_width(cr, style.width * lineScale);
        cairo_stroke(cr);
    }

    // Stations: one dot image, painted at each.
    const double radius = zoom_ >= kStationNamesZoomLevel ? 4 : (zoom_ >= 13 ? 2.5 : 1.5);
    cairo_surface_t* dot = stationDot(g, radius);
    const double half = radius + 1;
    std::vector<Point> shown;
    for (const MapSchematic::Station& s : schematic_->stations()) {
        if (s.point.x < lo.x || s.point.x > hi.x || s.point.y < lo.y || s.point.y > hi.y) continue;
        const Point p{originX + s.point.x * size, originY + s.point.y * size};
        cairo_set_source_surface(cr, dot, p.x - half, p.y - half);
        cairo_rectangle(cr, p.x - half, p.y - half, 2 * half, 2 * half);
        // A fill cannot take the drawing alpha, so faded drawing clips to the dot and paints with
        // alpha instead.
        if (alpha < 1) {
            cairo_save(cr);
            cairo_clip(cr);
            cairo_paint_with_alpha(cr, alpha);
            cairo_restore(cr);
        } else {
            cairo_fill(cr);
        }
        // Label positions are collected in station order, using the same visibility test as the
        // pass below.
        if (zoom_ >= kStationNamesZoomLevel) shown.push_back(p);
    }
    cairo_restore(cr);

    // Labels come after all dots and the restore, so text lies above every dot.
    if (zoom_ < kStationNamesZoomLevel) return;
    const Font font = Font::systemFont(10);
    std::size_t index = 0;
    for (const MapSchematic::Station& s : schematic_->stations()) {
        if (s.point.x < lo.x || s.point.x > hi.x || s.point.y < lo.y || s.point.y > hi.y) continue;
        // Both loops skip the same stations, so index stays in step with shown.
        const Point p = shown[index++];
        g.drawText(s.name, Rect{p.x - kLabelWidth / 2, p.y + radius + 1, kLabelWidth, kLabelHeight}, font, kStationText,
                   TextAlignment::Center);
    }
}

void MapView::drawUserLocation(Graphics& g) const {
    if (!userLocation_) return;
    const Point p = pointForCoordinate(userLocation_->coordinate);
    // The layers are a faint 32-point halo, a white ring, and a 12-point blue dot, all centered on
    // the fix.
    g.fillEllipse(Rect{p.x - 16, p.y - 16, 32, 32}, kUserBlue.withAlpha(0.18));
    g.fillEllipse(Rect{p.x - 8, p.y - 8, 16, 16}, Color::white());
    g.fillEllipse(Rect{p.x - 6, p.y - 6, 12, 12}, kUserBlue);
}

}  // namespace kest
