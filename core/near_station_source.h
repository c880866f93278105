#pragma once
// What the online nearby-station search needs of the bus service client.

#include "platform/foundation/value.h"
#include "platform/map/coordinate.h"

#include <functional>
#include <string>

namespace kest {

class NearStationSource {
public:
    using Success = std::function<void(const Value& stations)>;
    using Failure = std::function<void(const std::string& message)>;

    virtual ~NearStationSource() = default;

    // Asks for the stations within `distance` metres of `center` in the city
    // of the given pinyin. Synchronous: before it returns, either `success`
    // runs on the calling thread with the reply's list of stations (each a
    // dictionary with "zhan" name, "xzhan" longitude and "yzhan" latitude in
    // 1e-5 degree), or `failure` runs (when given).
    virtual void getNearStationsWithCoordinate(Coordinate center, int distance, const std::string& cityPinyin,
                                               Success success, Failure failure) = 0;
};

}  // namespace kest
