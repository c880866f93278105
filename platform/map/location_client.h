#pragma once
// A positioning service of the desktop that LocationSource asks for fixes
// while a map view shows the user's location (window mode only; see
// LocationSource::setClient). The GeoClue client is the real one
// (geoclue_location_client.h); tests use a fake.
//
// Contract: start() asks for street-level fixes until stop(); each new
// position comes through `fix`, and a service that is missing or refuses
// (no D-Bus, no permission, no agent) reports once through `failure` with a
// reason fit for the log, after which it sends nothing more until the next
// start(). A service may also stay silent for ever (running, but with no
// source of position); the map control gives up waiting after a while.
// The handlers may be called on any thread; LocationSource carries
// them to the main run loop and ignores those of a stopped run. start() and
// stop() are called on the main thread and must not block on the service.

#include "platform/map/coordinate.h"

#include <functional>
#include <string>

namespace kest {

class LocationClient {
public:
    struct Handlers {
        std::function<void(Coordinate fix)> fix;
        std::function<void(const std::string& reason)> failure;
    };

    virtual ~LocationClient() = default;
    virtual void start(Handlers handlers) = 0;
    virtual void stop() = 0;
};

}  // namespace kest
