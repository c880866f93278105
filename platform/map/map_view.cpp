#include "platform/map/map_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kest {

namespace {
constexpr double kPinWidth = 24;
constexpr double kPinHeight = 32;
constexpr double kCalloutHeight = 40;
constexpr double kAccessorySize = 28;

// World pixel position of a coordinate at a zoom level.
Point worldPoint(Coordinate c, int zoom) {
    const double size = MapView::kTileSize * std::pow(2.0, zoom);
    const double lat = std::clamp(c.latitude, -85.05112878, 85.05112878) * std::numbers::pi / 180;
    const double x = (c.longitude + 180) / 360 * size;
    const double y = (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / std::numbers::pi) / 2 * size;
    return Point{x, y};
}
}  // namespace

std::string MapView::pinImageName(int tag) {
    if (tag == kStartPinTag) return "icon_line_start.png";
    if (tag == kEndPinTag) return "icon_line_end.png";
    return "icon_map_pin.png";
}

MapView::MapView(Rect frame) : View(frame) {
    setBackgroundColor(Color::rgb255(236, 232, 222));
    setClipsToBounds(true);
}

void MapView::setCenterCoordinate(Coordinate c) {
    center_ = c;
    placePins();
    setNeedsDisplay();
}

void MapView::setZoomLevel(int zoom) {
    zoom_ = std::clamp(zoom, 1, 20);
    placePins();
    setNeedsDisplay();
}

Point MapView::pointForCoordinate(Coordinate c) const {
    const Point p = worldPoint(c, zoom_);
    const Point middle = worldPoint(center_, zoom_);
    const Rect b = bounds();
    return Point{b.width() / 2 + (p.x - middle.x), b.height() / 2 + (p.y - middle.y)};
}

void MapView::addPin(MapPin pin) {
    auto button = Button::withType(ButtonType::Custom, Rect{0, 0, kPinWidth, kPinHeight});
    button->setTag(pin.tag);
    button->setName(pin.title);
    button->setImage(ImageRef::named(pinImageName(pin.tag)));
    const std::size_t index = pins_.size();
    button->addTarget([this, index] { selectPin(index); }, ControlEvent::TouchUpInside);
    pins_.push_back(std::move(pin));
    pinButtons_.push_back(button);
    addSubview(button);
    placePins();
}

void MapView::removeAllPins() {
    closeCallout();
    for (const auto& b : pinButtons_) b->removeFromSuperview();
    pinButtons_.clear();
    pins_.clear();
}

Button* MapView::pinButton(std::size_t index) const {
    return index < pinButtons_.size() ? pinButtons_[index].get() : nullptr;
}

void MapView::selectPin(std::size_t index) {
    if (index >= pins_.size()) return;
    closeCallout();
    selected_ = index;
    const MapPin pin = pins_[index];
    calloutTitle_ = std::make_shared<Label>();
    calloutTitle_->setText(pin.title);
    calloutTitle_->setFont(Font::boldSystemFont(15));
    const double textWidth = std::min(220.0, calloutTitle_->sizeThatFits(Size{220, kCalloutHeight}).width);
    const double width = textWidth + kAccessorySize + 24;
    callout_ = std::make_shared<View>(Rect{0, 0, width, kCalloutHeight});
    callout_->setBackgroundColor(Color::white());
    callout_->setCornerRadius(6);
    callout_->setBorderWidth(1);
    callout_->setBorderColor(Color::grey(0.7));
    calloutTitle_->setFrame(Rect{8, 0, textWidth, kCalloutHeight});
    callout_->addSubview(calloutTitle_);
    calloutAccessory_ = Button::withType(ButtonType::Custom, Rect{width - kAccessorySize - 6, 6, kAccessorySize,
                                                                  kAccessorySize});
    calloutAccessory_->setImage(ImageRef::named("btn_map_detail.png"));
    calloutAccessory_->addTarget(
        [this, index] {
            if (delegate_ && index < pins_.size()) delegate_->mapViewCalloutAccessoryTapped(*this, pins_[index]);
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
    selected_.reset();
}

void MapView::placePins() {
    for (std::size_t i = 0; i < pins_.size(); ++i) {
        const Point p = pointForCoordinate(pins_[i].coordinate);
        // The pin's foot stands on its point.
        pinButtons_[i]->setFrame(Rect{p.x - kPinWidth / 2, p.y - kPinHeight, kPinWidth, kPinHeight});
    }
    if (callout_ && selected_ && *selected_ < pins_.size()) {
        const Rect pin = pinButtons_[*selected_]->frame();
        const Size size = callout_->frame().size;
        callout_->setFrame(Rect{pin.midX() - size.width / 2, pin.minY() - size.height - 4, size.width, size.height});
        bringSubviewToFront(callout_.get());
    }
}

void MapView::layoutSubviews() { placePins(); }

void MapView::frameDidChange(Rect /*oldFrame*/) { placePins(); }

}  // namespace kest
