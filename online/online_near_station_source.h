#pragma once

#include "core/near_station_source.h"

namespace kest {

// The nearby-station search of the city data, answered by the bus service
// through UserControl (synchronous, never cached).
class OnlineNearStationSource : public NearStationSource {
public:
    // The one instance, handed to CityData::setNearStationSource at start-up.
    static OnlineNearStationSource& shared();

    void getNearStationsWithCoordinate(Coordinate center, int distance, const std::string& cityPinyin, Success success,
                                       Failure failure) override;
};

}  // namespace kest
