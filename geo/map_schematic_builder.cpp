/*
 * Turns a CityNetwork into a MapSchematic of coloured polylines and station dots. build reads
 * station positions from the network's coordinate map and walks every shown line twice: bus lines
 * in the first pass, metro lines in the second. For each of up to three directions it orders the
 * line's positioned stops by that direction's index and adds one polyline. A stop sequence already
 * drawn for the same line, forwards or backwards, is skipped. Each positioned station is then
 * added by name; without a coordinate map the schematic comes back empty.
 */
#include "geo/map_schematic_builder.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kest {

namespace {

constexpr std::array<std::uint32_t, 8> kMetroColors = {0xd7263d, 0x1b6fc2, 0x2e9d4f, 0xf08a00,
                                                       0x7a3fb0, 0x00a3a3, 0xc2185b, 0x6d4c41};
constexpr std::array<std::uint32_t, 6> kBusColors = {0x6fa8dc, 0x93c47d, 0xe6a15c, 0xb4a7d6, 0x76a5af, 0xd5a6bd};

// Picks a palette entry by the hash of the name, so one name gives one colour. For example, a hash
// of 19 picks metro entry 19 % 8 = 3 or bus entry 19 % 6 = 1.
Color colorOf(const std::string& lineName, bool metro) {
    const std::size_t h = std::hash<std::string>{}(lineName);
    return metro ? Color::hex(kMetroColors[h % kMetroColors.size()]) : Color::hex(kBusColors[h % kBusColors.size()]);
}

}  // namespace

std::shared_ptr<const MapSchematic> MapSchematicBuilder::build(const CityNetwork& net) {
    auto schematic = std::make_shared<MapSchematic>();
    if (!net.cityStationsCoordinate) return schematic;
    const CoordinateMap& positions = *net.cityStationsCoordinate;
    auto positionOf = [&](int station) -> std::optional<Coordinate> {
        const coordinate* c = positions.find(station);
        // A station with no record, or with a latitude or longitude of zero or below, yields no
        // point and is left out of both lines and dots.
        if (!c || !(c->latitude > 0) || !(c->longitude > 0)) return std::nullopt;
        return Coordinate{c->latitude, c->longitude};
    };

    // Lines first, so the stations' dots lie on top of them.
    struct Stop {
        int pm;
        int station;
        Coordinate point;
    };
    std::vector<Stop> stops;
    std::vector<Coordinate> points;
    std::vector<std::vector<int>> drawn;  // station sequences of the line so far
    // Bus lines first, metro lines over them.
    for (int pass = 0; pass < 2; ++pass)
        for (int line = 1; line < net.linesCount; ++line) {
            if (net.isHiddenLine(line) || net.isMetroLine(line) != (pass == 1)) continue;
            const bool metro = pass == 1;
            const Color color = colorOf(net.lineName(line), metro);
            drawn.clear();
            for (int direction = 0; direction < 3; ++direction) {
                stops.clear();
                for (const stationDetail& r : net.linesAndStations.records(line)) {
                    // Each record holds one stop index per direction; an index below 1 leaves the
                    // stop out of that direction.
                    const int pm = direction == 0 ? r.pm1 : (direction == 1 ? r.pm2 : r.pm3);
                    if (pm < 1) continue;
                    if (auto p = positionOf(r.station)) stops.push_back(Stop{pm, r.station, *p});
                }
                // A direction with fewer than two positioned stops cannot make a polyline.
                if (stops.size() < 2) continue;
                // The stable sort keeps record order between stops that share an index.
                std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.pm < b.pm; });
                std::vector<int> sequence;
                for (const Stop& stop : stops) sequence.push_back(stop.station);
                // The way back along the same stops is the same stroke.
                std::vector<int> reversed(sequence.rbegin(), sequence.rend());
                // For example, directions A, B, C and C, B, A: the second matches the reverse of
                // the first and is skipped. drawn is cleared for each line, so two lines with the
                // same stops are both drawn.
                if (std::find(drawn.begin(), drawn.end(), sequence) != drawn.end() ||
                    std::find(drawn.begin(), drawn.end(), reversed) != drawn.end())
                    continue;
                drawn.push_back(std::move(sequence));
                points.clear();
                for (const Stop& stop : stops) points.push_back(stop.point);
                schematic->addLine(color, metro ? kMetroWidth : kBusWidth, points);
            }
        }
    for (int id : positions.ids()) {
        if (auto p = positionOf(id)) schematic->addStation(net.stationName(id), *p);
    }
    return schematic;
}

}  // namespace kest
