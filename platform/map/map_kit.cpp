/*
 * Registers the map kit once per process and adds the headless driver's "locate" command, which
 * sets or clears LocationSource's simulated fix. The key passed to the first start() is kept for
 * key().
 */
#include "platform/map/map_kit.h"

#include "platform/map/location_source.h"
#include "platform/ui/headless_driver.h"

namespace kest {

namespace {

bool g_started = false;

// A function-local static, so the key is built on first use.
std::string& startKey() {
    static std::string key;
    return key;
}

int locateCommand(std::string_view arg, std::string& error) {
    if (arg == "off") {
        LocationSource::shared().setSimulatedLocation(std::nullopt);
        return HeadlessDriver::kOk;
    }
    // "LAT LNG", also written "LAT,LNG".
    std::string text(arg);
    const std::size_t space = text.find_first_of(" \t");
    // Only the first space or tab becomes a comma, and only when no comma is present: "52.5 13.4"
    // becomes "52.5,13.4". Any spaces left over are skipped by parse.
    if (text.find(',') == std::string::npos && space != std::string::npos) text[space] = ',';
    const std::optional<Coordinate> fix = LocationSource::parse(text);
    if (!fix) {
        error = "locate needs LAT LNG or off";
        return HeadlessDriver::kCommandFailed;
    }
    LocationSource::shared().setSimulatedLocation(fix);
    return HeadlessDriver::kOk;
}

}  // namespace

bool MapKit::start(const std::string& key) {
    // A second start neither replaces the key nor adds the command again.
    if (g_started) return false;
    g_started = true;
    startKey() = key;
    addDriverCommands();
    return true;
}

void MapKit::addDriverCommands() {
    HeadlessDriver::addCommand("locate", locateCommand, {"LAT LNG", "the position the app is told it is at"});
}

bool MapKit::isStarted() { return g_started; }

const std::string& MapKit::key() { return startKey(); }

}  // namespace kest
