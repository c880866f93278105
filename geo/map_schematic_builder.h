#pragma once
// The schematic the map view draws for a loaded city: every station with a
// position as a dot, and every shown line as a polyline through its
// positioned stops, one per direction, in stop order. Metro lines are drawn
// wider in strong colours, bus lines thinner in lighter ones; a line keeps
// its colour across loads (it follows the line's name). Any thread.

#include "core/global_data.h"
#include "platform/map/map_view.h"

#include <memory>

namespace kest {

class MapSchematicBuilder {
public:
    static constexpr double kMetroWidth = 4;
    static constexpr double kBusWidth = 2;

    static std::shared_ptr<const MapSchematic> build(const CityNetwork& network);
};

}  // namespace kest
