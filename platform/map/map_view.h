#pragma once
// The map view. It draws the schematic it is handed (lines as coloured
// polylines, stations as dots, named from zoom level 15 on) over a plain
// background, or over a base map of raster tiles when it is given a tile
// pack (setTilesFile; tile_cache.h says how tiles are decoded and kept), the
// user's dot while it shows the user's location, and the pins (annotations)
// placed on it, each as a pin view the delegate styles.
//
// Projection: spherical Web Mercator (projection.h) at an integer zoom level,
// the centre coordinate at the middle of the view. A drag pans; a double tap
// zooms in one level about the tapped point and the mouse wheel one level per
// notch about the pointer; each change of the visible region (also one made
// by setCenterCoordinate or setZoomLevel) is reported to the delegate as
// will change, then did change, once.
//
// A tap on a pin opens its callout (the pin's title and an accessory
// button); a tap on the accessory is reported to the delegate, a tap on the
// bare map closes the callout. While showsUserLocation is on, the view
// listens to the LocationSource and reports each fix or failure to its
// delegate on the main loop. Main thread only.

#include "platform/map/coordinate.h"
#include "platform/map/projection.h"
#include "platform/map/tile_pack.h"
#include "platform/ui/button.h"
#include "platform/ui/color.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct _cairo_surface;

namespace kest {

class MapView;
class PanGestureRecognizer;
class TapGestureRecognizer;
class TileCache;

// What the map draws under the pins: stations and lines of one city.
// Immutable once made; shared between map views. Any thread may build one.
class MapSchematic {
public:
    struct Station {
        std::string name;
        Coordinate coordinate;
        MapPoint point;  // projected
    };
    struct Line {
        Color color;
        double width = 2;  // points
        std::vector<MapPoint> points;
        MapPoint min, max;  // bounding box of the points
    };

    void addStation(std::string name, Coordinate coordinate);
    // A line through the coordinates in order (fewer than two draws nothing).
    // Lines of one colour and width are drawn together, the styles in the
    // order they first came.
    void addLine(const Color& color, double width, const std::vector<Coordinate>& coordinates);

    const std::vector<Station>& stations() const { return stations_; }
    const std::vector<Line>& lines() const { return lines_; }
    // The lines' indexes by style, in drawing order.
    const std::vector<std::vector<std::size_t>>& lineGroups() const { return groups_; }
    bool isEmpty() const { return stations_.empty() && lines_.empty(); }
    // The middle of everything added; (0, 0) when empty.
    Coordinate center() const;

private:
    std::vector<Station> stations_;
    std::vector<Line> lines_;
    std::vector<std::vector<std::size_t>> groups_;
    MapPoint min_{1, 1}, max_{0, 0};
};

// A pin's model: a title and a coordinate. Moving it moves its pin view.
class PointAnnotation {
public:
    explicit PointAnnotation(std::string title = {}, Coordinate coordinate = {});
    virtual ~PointAnnotation() = default;
    PointAnnotation(const PointAnnotation&) = delete;
    PointAnnotation& operator=(const PointAnnotation&) = delete;

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    Coordinate coordinate() const { return coordinate_; }
    void setCoordinate(Coordinate c);

private:
    friend class MapView;
    std::string title_;
    Coordinate coordinate_;
    MapView* map_ = nullptr;  // the map view showing it
};

// How a pin view looks: a pin of colour 0 (red), 1 (green) or 2 (purple),
// or an image when one is named; a selected pin is drawn raised; a pin
// that is not enabled ignores taps.
struct PinStyle {
    static constexpr int kRed = 0;
    static constexpr int kGreen = 1;
    static constexpr int kPurple = 2;

    int pinColor = kRed;
    bool selected = false;
    bool enabled = true;
    std::string image;  // "" for the default pin of pinColor

    // The image drawn: `image`, else the default pin of the colour.
    std::string imageName() const;
};

// The view standing for one annotation, its foot on the annotation's point.
class PinView : public Button {
public:
    static constexpr double kWidth = 24;
    static constexpr double kHeight = 32;

    PinView(std::shared_ptr<PointAnnotation> annotation, PinStyle style);
    const std::shared_ptr<PointAnnotation>& annotation() const { return annotation_; }
    const PinStyle& style() const { return style_; }
    std::string visibleText() const override { return {}; }

private:
    std::shared_ptr<PointAnnotation> annotation_;
    PinStyle style_;
};

// A fix of the user's position.
struct MapUserLocation {
    Coordinate coordinate;
};

// Every operation has a default body that does nothing.
class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    virtual void mapViewRegionWillChange(MapView& /*map*/, bool /*animated*/) {}
    virtual void mapViewRegionDidChange(MapView& /*map*/, bool /*animated*/) {}
    virtual void mapViewDidUpdateUserLocation(MapView& /*map*/, const MapUserLocation& /*location*/) {}
    virtual void mapViewDidFailToLocateUser(MapView& /*map*/, const std::string& /*error*/) {}
    // The style of a new pin view; nullopt gives the map's own (a red pin).
    virtual std::optional<PinStyle> mapViewStyleForAnnotation(MapView& /*map*/, const PointAnnotation& /*a*/) {
        return std::nullopt;
    }
    // The accessory of the callout of `pin` was tapped.
    virtual void mapViewAnnotationViewForBubble(MapView& /*map*/, PinView& /*pin*/) {}
};

class MapView : public View, public WheelScrollable {
public:
    static constexpr int kDefaultZoomLevel = 16;
    // From this zoom level on stations are drawn with their names.
    static constexpr int kStationNamesZoomLevel = 15;

    explicit MapView(Rect frame = {});
    ~MapView() override;

    MapViewDelegate* delegate() const { return delegate_; }
    void setDelegate(MapViewDelegate* d) { delegate_ = d; }

    // --- what is drawn --------------------------------------------------------------
    const std::shared_ptr<const MapSchematic>& schematic() const { return schematic_; }
    void setSchematic(std::shared_ptr<const MapSchematic> schematic);

    // The base map: the raster tiles of an MBTiles file, drawn under the
    // schematic at the pack's zoom level nearest the map's (clamped to its
    // range, stretched or shrunk to fit), tiles not yet decoded or missing
    // leaving the background. An empty path, or a file that is no tile pack
    // (logged), leaves the schematic alone. Giving the same file again
    // keeps the tiles decoded so far.
    void setTilesFile(const std::filesystem::path& file);
    const std::filesystem::path& tilesFile() const { return tilesFile_; }
    // The base map's decoded tiles; null without a base map.
    TileCache* tileCache() const { return tiles_.get(); }

    // --- the visible region -------------------------------------------------------------
    Coordinate centerCoordinate() const { return MercatorProjection::unproject(center_); }
    void setCenterCoordinate(Coordinate c);
    int zoomLevel() const { return zoom_; }
    // Clamped to MercatorProjection::kMinZoomLevel..kMaxZoomLevel.
    void setZoomLevel(int zoom);
    // A point of the view's bounds and the coordinate under it.
    Coordinate convertPointToCoordinate(Point p) const;
    Point pointForCoordinate(Coordinate c) const;

    // --- the user's location ------------------------------------------------------------
    bool showsUserLocation() const { return listenToken_ != 0; }
    void setShowsUserLocation(bool shows);
    // The last fix while the location is shown.
    const std::optional<MapUserLocation>& userLocation() const { return userLocation_; }

    // --- pins -------------------------------------------------------------------------------
    // Adds the annotation with a new pin view styled by the delegate; an
    // annotation already on the map is left as it is.
    void addAnnotation(const std::shared_ptr<PointAnnotation>& annotation);
    void removeAnnotation(const PointAnnotation* annotation);
    void removeAnnotations(const std::vector<std::shared_ptr<PointAnnotation>>& annotations);
    std::vector<std::shared_ptr<PointAnnotation>> annotations() const;
    // The pin view of an annotation on the map, or null.
    PinView* viewForAnnotation(const PointAnnotation* annotation) const;

    // Opens the callout of a pin (what a tap on it does); closes it with null.
    void selectAnnotation(const PointAnnotation* annotation);
    const PointAnnotation* selectedAnnotation() const { return selected_; }
    // The open callout's title label and accessory, null while none is open.
    Label* calloutTitle() const { return calloutTitle_.get(); }
    Button* calloutAccessory() const { return calloutAccessory_.get(); }

    void draw(Graphics& g, Rect bounds) override;
    void layoutSubviews() override;
    void touchesEnded(const Touch& t) override;
    bool scrollByWheel(Point delta, Point at) override;

protected:
    void frameDidChange(Rect oldFrame) override;

private:
    struct Pin {
        std::shared_ptr<PointAnnotation> annotation;
        std::shared_ptr<PinView> view;
    };

    // World points (at the current zoom) of a projected point, and back.
    Point toView(MapPoint p) const;
    MapPoint toWorld(Point viewPoint) const;
    // Changes centre and zoom, keeping `anchor` (view point) on the same
    // coordinate when a zoom is given; reports will/did when anything changes.
    void changeRegion(std::optional<MapPoint> center, std::optional<int> zoom, std::optional<Point> anchor);
    void placePins();
    void closeCallout();
    void pinTapped(const PointAnnotation* annotation);
    // The base map's tiles in view (none when more than the cache keeps).
    std::vector<TileKey> visibleTiles() const;
    void requestTiles();
    void drawTiles(Graphics& g, Rect bounds);
    void drawSchematic(Graphics& g, Rect bounds);
    void drawUserLocation(Graphics& g) const;
    // A station dot of the radius, drawn once at the surface's scale.
    _cairo_surface* stationDot(Graphics& g, double radius);

    MapViewDelegate* delegate_ = nullptr;
    std::shared_ptr<const MapSchematic> schematic_;
    std::filesystem::path tilesFile_;
    std::shared_ptr<TileCache> tiles_;
    MapPoint center_ = MercatorProjection::project(Coordinate{});
    int zoom_ = kDefaultZoomLevel;
    int listenToken_ = 0;
    std::optional<MapUserLocation> userLocation_;
    std::vector<Pin> pins_;
    const PointAnnotation* selected_ = nullptr;
    std::shared_ptr<View> callout_;
    std::shared_ptr<Label> calloutTitle_;
    std::shared_ptr<Button> calloutAccessory_;
    std::shared_ptr<PanGestureRecognizer> pan_;
    std::shared_ptr<TapGestureRecognizer> doubleTap_;
    MapPoint panStart_;
    double wheelCarry_ = 0;
    std::shared_ptr<_cairo_surface> dot_;
    double dotRadius_ = 0, dotScale_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kest
