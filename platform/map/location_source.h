#pragma once
// Where the user's position comes from. By default there is none: every
// request fails. A simulated fix can be given by the Info setting
// "SimulatedLocation" ("lat,lng" in degrees; the environment overrides it
// with KEST_INFO_SimulatedLocation), by scripts (the headless driver command
// "locate LAT LNG" / "locate off", added by MapKit::start) and by tests
// (setSimulatedLocation, setProvider).
//
// In window mode the app also hands the source the desktop's positioning
// service (setClient: GeoClue). It is used only while nothing simulated is
// configured: no provider, no simulated fix or `locate off`, and an empty
// "SimulatedLocation" setting; any of those wins over it and stops it. The
// service is asked for fixes while at least one listener listens and is
// stopped a turn after the last one leaves. When it is missing or refuses,
// the listeners hear one failure, the log says why, and from then on the
// source has no position, as without a service.
//
// Listeners (the map views showing the user's location) get the current
// fix, or a failure, on a later turn of the main run loop after they start,
// and again whenever the simulated fix changes while they listen; with the
// service, each fix it reports. Main thread only.

#include "platform/map/coordinate.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kest {

class LocationClient;

class LocationSource {
public:
    // What a listener hears: a fix, or nullopt when locating failed.
    using Listener = std::function<void(std::optional<Coordinate> fix)>;
    using Provider = std::function<std::optional<Coordinate>()>;

    static constexpr const char* kInfoKey = "SimulatedLocation";
    // The failure text a listener's owner reports.
    static constexpr const char* kFailureText = "location unavailable";

    static LocationSource& shared();

    // The fix a request gets now: the provider's answer when one is set,
    // else the simulated fix, else the Info setting's; nullopt for none.
    std::optional<Coordinate> currentFix() const;

    // A fixed simulated position; nullopt switches locating off (also over
    // the Info setting). Listening map views hear it on the main loop.
    void setSimulatedLocation(std::optional<Coordinate> fix);
    // Asked at each request in place of the simulated fix (tests); an empty
    // function removes it.
    void setProvider(Provider provider);
    // Back to the Info setting: no simulated fix, no provider, no service.
    void reset();

    // The desktop's positioning service (null: none). The source keeps it
    // until replaced; replacing stops the one before.
    void setClient(std::shared_ptr<LocationClient> client);
    // True while the service is being asked for fixes.
    bool isClientRunning() const { return clientRunning_; }
    // True once the service has failed: it is not asked again.
    bool hasClientFailed() const { return clientFailed_; }

    // Starts listening; the first answer comes on a later main-loop turn.
    // Returns a token for stopListening.
    int startListening(Listener listener);
    void stopListening(int token);
    bool isListening(int token) const { return listeners_.count(token) > 0; }
    std::size_t listenerCount() const { return listeners_.size(); }

    // "lat,lng" in degrees (spaces allowed); nullopt when it is not two
    // finite numbers within the earth's ranges.
    static std::optional<Coordinate> parse(std::string_view text);

private:
    enum class Mode { FromInfo, Fixed, Off };
    void deliver(int token);
    void deliverToAll();
    // True when the service answers requests: set, not failed, nothing simulated.
    bool usesClient() const;
    void startClient();
    void stopClient();
    // Stops the service when something simulated now answers instead.
    void yieldClient();
    void clientFix(unsigned run, Coordinate fix);
    void clientFailure(unsigned run, const std::string& reason);

    Mode mode_ = Mode::FromInfo;
    Coordinate fixed_;
    Provider provider_;
    std::map<int, Listener> listeners_;
    int nextToken_ = 1;

    std::shared_ptr<LocationClient> client_;
    bool clientRunning_ = false;
    bool clientFailed_ = false;
    unsigned clientRun_ = 0;               // counts starts and stops; reports of an earlier run are dropped
    std::optional<Coordinate> clientFix_;  // the latest fix of the current run
};

}  // namespace kest
