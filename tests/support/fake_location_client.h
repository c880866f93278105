#pragma once
// Stands in for the desktop's positioning service (GeoClue): counts starts
// and stops, and reports only what the test says, from the calling thread
// as the real one does from its own. Left alone it never answers, as a
// service running without any source of position.

#include "platform/map/location_client.h"

#include <string>
#include <utility>

namespace kest {

class FakeLocationClient : public LocationClient {
public:
    void start(Handlers h) override {
        ++starts;
        handlers = std::move(h);
    }
    void stop() override { ++stops; }
    void report(Coordinate c) { handlers.fix(c); }
    void refuse(const std::string& reason) { handlers.failure(reason); }

    int starts = 0;
    int stops = 0;
    Handlers handlers;
};

}  // namespace kest
