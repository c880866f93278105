#pragma once
// Where the user's position comes from. A desktop has no positioning
// hardware, so by default there is none: every request fails. A simulated
// fix can be given by the Info setting "SimulatedLocation" ("lat,lng" in
// degrees; the environment overrides it with KEST_INFO_SimulatedLocation),
// by scripts (the headless driver command "locate LAT LNG" / "locate off",
// added by MapKit::start) and by tests (setSimulatedLocation, setProvider).
//
// Listeners (the map views showing the user's location) get the current
// fix, or a failure, on a later turn of the main run loop after they start,
// and again whenever the simulated fix changes while they listen. Main
// thread only.

#include "platform/map/coordinate.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kest {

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
    // Back to the Info setting: no simulated fix, no provider.
    void reset();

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

    Mode mode_ = Mode::FromInfo;
    Coordinate fixed_;
    Provider provider_;
    std::map<int, Listener> listeners_;
    int nextToken_ = 1;
};

}  // namespace kest
