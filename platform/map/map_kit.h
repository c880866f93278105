#pragma once
// The map kit's start: once per process, at launch, with the application's
// map-service key. It adds the headless driver's command
//
//   locate LAT LNG     the simulated position becomes LAT,LNG (degrees)
//   locate off         no position: locating fails
//
// which the map views showing the user's location hear on the main loop
// (LocationSource). Main thread.

#include <string>

namespace kest {

class MapKit {
public:
    // True the first time; later calls keep the first key and return false.
    static bool start(const std::string& key);
    // Adds the driver's commands above (start does too), so that a usage
    // printed before the start names them.
    static void addDriverCommands();
    static bool isStarted();
    static const std::string& key();
};

}  // namespace kest
