/*
 * Serves map-kit searches from the current city's stations. Each call reads CityData::shared() and
 * its city state. With a local database the answer comes from the loaded network. Otherwise it
 * comes from a nearby-station lookup on a detached worker, or from the user service's keyword
 * query. Answers, including empty and error ones, go back through the done callback.
 */
#include "geo/station_map_search.h"

#include "core/city_data.h"
#include "online/user_control.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/value.h"

#include <functional>
#include <string_view>

namespace kest {

namespace {

// An empty keyword also matches, since finding an empty string succeeds in any name.
bool matches(const std::string& name, const std::string& keyword) {
    return keyword == StationMapSearch::kEveryStationKeyword || name.find(keyword) != std::string::npos;
}

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A station item of the bus service: "zhan", "yzhan" and "xzhan" in 1e-5 degree.
PoiInfo placeOf(const Value& station) {
    const float latitude = floatValue(member(station, "yzhan")) / 100000.0f;
    const float longitude = floatValue(member(station, "xzhan")) / 100000.0f;
    return PoiInfo{stringValue(member(station, "zhan")), Coordinate{latitude, longitude}};
}

// The stations near a point: from the loaded city at once; online from the
// bus service, asked on a worker so the main thread never waits for it.
void withNearStations(CityData& data, bool local, Coordinate point, int radius,
                      std::function<void(const NearStationsResult&)> then) {
    if (local) {
        then(data.getNearStationsWithCenter(point, radius));
        return;
    }
    // The worker reads CityData::shared() again rather than using data, and calls then on that
    // worker thread. With no city data it passes an empty result.
    BackgroundWork::detach("stations near a map point", [point, radius, then = std::move(then)] {
        CityData* current = CityData::shared();
        then(current ? current->getNearStationsWithCenter(point, radius) : NearStationsResult{});
    });
}

}  // namespace

std::string StationMapSearch::mapKitCityName(const std::string& city) {
    // For example, 广州 becomes 广州市, 广州市 stays as it is, and an empty name stays empty.
    if (city == "香港" || city == "澳门") return city + "特别行政区";
    if (city.empty() || endsWith(city, "市")) return city;
    return city + "市";
}

void StationMapSearch::reverseGeocode(Coordinate point, AddressDone done) {
    CityData* data = CityData::shared();
    const CityState state = data ? data->cityState() : CityState{};
    // No city data or no current city ends the call at once with kNotFound and an empty address.
    if (!data || !state.currentCity || state.currentCity->empty()) {
        done(AddressComponent{}, MapSearchError::kNotFound);
        return;
    }
    withNearStations(*data, state.localDB, point, kStreetRadius,
                     [city = mapKitCityName(*state.currentCity), done](const NearStationsResult& near) {
                         AddressComponent address;
                         address.city = city;
                         // Only the first station is used; with none, the street stays empty and
                         // the call still reports kNone.
                         if (!near.stations.empty()) address.streetName = near.stations.front().name;
                         done(address, MapSearchError::kNone);
                     });
}

void StationMapSearch::placesInCity(const std::string& city, const std::string& keyword, PlacesDone done) {
    CityData* data = CityData::shared();
    const CityState state = data ? data->cityState() : CityState{};
    // Only the current city is searched; any other city name gets an empty list.
    if (!data || !state.currentCity || *state.currentCity != city) {
        done({});
        return;
    }
    if (state.localDB) {
        std::vector<PoiInfo> places;
        const CityNetwork& net = *state.network;
        if (net.cityStationsCoordinate) {
            for (int id : net.cityStationsCoordinate->ids()) {
                const coordinate* c = net.cityStationsCoordinate->find(id);
                const std::string& name = net.stationName(id);
                // Stations without a coordinate record are skipped.
                if (c && matches(name, keyword)) places.push_back(PoiInfo{name, Coordinate{c->latitude, c->longitude}});
            }
        }
        done(places);
        return;
    }
    UserControl::sharedInstance().queryStationsWithKeyword(
        keyword, state.eCity.value_or(""),
        [done](const Value& stations) {
            std::vector<PoiInfo> places;
            if (stations.is_array())
                for (const Value& s : stations) places.push_back(placeOf(s));
            done(places);
        },
        [done](const std::optional<std::string>&) { done({}); });
}

void StationMapSearch::placesNear(const std::string& keyword, Coordinate center, int radius, PlacesDone done) {
    CityData* data = CityData::shared();
    if (!data) {
        done({});
        return;
    }
    // Unlike the other two searches, this one needs no current city, only city data.
    withNearStations(*data, data->cityState().localDB, center, radius, [keyword, done](const NearStationsResult& near) {
        std::vector<PoiInfo> places;
        for (const StationPointPair& pair : near.stations) {
            if (matches(pair.name, keyword))
                places.push_back(PoiInfo{pair.name, Coordinate{pair.point.x, pair.point.y}});
        }
        done(places);
    });
}

}  // namespace kest
