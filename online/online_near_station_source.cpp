/*
 * Passes the nearby-station search straight to UserControl. Success goes through unchanged, and
 * failure is wrapped so that UserControl's optional message arrives as a plain string.
 */
#include "online/online_near_station_source.h"

#include <utility>

#include "online/user_control.h"

namespace kest {

OnlineNearStationSource& OnlineNearStationSource::shared() {
    static OnlineNearStationSource* source = new OnlineNearStationSource;
    return *source;
}

void OnlineNearStationSource::getNearStationsWithCoordinate(Coordinate center, int distance,
                                                            const std::string& cityPinyin, Success success,
                                                            Failure failure) {
    UserControl::FailureBlock onFailure;
    if (failure) {
        // A missing message becomes an empty string; with no failure given, onFailure stays empty.
        onFailure = [failure = std::move(failure)](std::optional<std::string> message) {
            failure(message.value_or(std::string()));
        };
    }
    UserControl::sharedInstance().getNearStationsWithCoordinate(center, distance, cityPinyin, std::move(success),
                                                                std::move(onFailure));
}

}  // namespace kest
