#pragma once
// The desktop's positioning service: a GeoClue 2 client over the system
// D-Bus, asking for exact (street-level) accuracy. Its D-Bus work runs on a
// GLib thread of its own, created with the object; fixes and the failure go
// to the handlers from that thread (LocationSource carries them to the main
// loop). A missing bus or service, or a refusal (no permission, no agent),
// is reported once as a failure whose reason is GLib's error message.
//
// Nothing touches D-Bus before the first start(). Main thread.

#include "platform/map/location_client.h"

#include <memory>
#include <string>

namespace kest {

class GeoClueLocationClient : public LocationClient {
public:
    // `desktopId`: the app's desktop id, which GeoClue and its agent show
    // and check permissions against.
    explicit GeoClueLocationClient(std::string desktopId);
    ~GeoClueLocationClient() override;

    void start(Handlers handlers) override;
    void stop() override;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace kest
