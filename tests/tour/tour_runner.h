#pragma once
// Runs the kest executable headless on one script, as a person's journey
// through the app: a fresh home folder per journey, the script's screenshots
// kept under the test artefacts (tour/<journey>/), the program's log beside
// them. Usage:
//
//   tour_runner::Journey journey("02-offline-transfer");
//   journey.seedDemoCity = true;
//   journey.environment = {{"KEST_INFO_UpdateServiceHost", server.baseUrl()}};
//   EXPECT_EQ(journey.run(), 0) << journey.logTail();
//
// A journey's script is tests/tour/journeys/<name>.txt: one headless driver
// command a line, an expect-text after every step and a shot per step, so
// a person can also run it by hand (kest --headless --script FILE).
//
// The child gets the test's environment plus `environment`; it runs on the
// run loop's manual clock (headless mode), so no journey depends on time.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "shell/demo_city.h"
#include "tests/support/fake_bus_service.h"
#include "tests/support/fake_update_server.h"

namespace tour_runner {

// The kest executable of this build.
std::filesystem::path kestExecutable();
// Where the tour keeps what it makes: <artefacts>/tour.
std::filesystem::path artefactsRoot();

// The text of tests/tour/journeys/<name>.txt (empty when missing).
std::string journeyScript(const std::string& name);

class Journey {
public:
    explicit Journey(std::string name);
    ~Journey();
    Journey(const Journey&) = delete;
    Journey& operator=(const Journey&) = delete;

    // Starts the home on the demo city (--demo-city) instead of an empty one.
    bool seedDemoCity = false;
    // Settings the child sees (KEST_INFO_...), on top of the test's own.
    std::map<std::string, std::string> environment;
    // Extra command-line arguments.
    std::vector<std::string> arguments;

    // Writes the script, runs kest on it and returns its exit status (0: every
    // command done, 1: an expectation failed, 2: a command failed; -1 when
    // the program could not be started or was killed).
    // `logName`: the file in the shots folder that gets the program's output.
    int run(const std::string& script, const std::string& logName = "kest.log");
    // Runs the journey's own script file.
    int run();
    // The text of the journey's script file (empty when missing).
    std::string script() const { return journeyScript(name_); }

    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& shots() const { return shots_; }
    std::filesystem::path shot(const std::string& name) const { return shots_ / (name + ".png"); }
    // The home's user defaults after the run (null when unreadable).
    kest::Value defaults() const;

    // The last lines the program wrote (its transcript on failure).
    std::string logTail(std::size_t lines = 40) const;

private:
    std::string name_;
    std::filesystem::path work_;  // temporary: home and script
    std::filesystem::path home_;
    std::filesystem::path shots_;  // kept
    std::string logName_ = "kest.log";
};

// The maker's update server and bus service for the demo city, started by
// the test, as most journeys meet them.
struct DemoCityServices {
    kest::FakeUpdateServer update;
    kest::FakeBusService bus{kest::FakeUpdateServer::demoCityDatabase(), kest::DemoCity::kPinyin};

    // Points the journey's update and bus service hosts at them.
    void serve(Journey& journey) const {
        journey.environment["KEST_INFO_UpdateServiceHost"] = update.baseUrl();
        journey.environment["KEST_INFO_BusServiceHost"] = bus.baseUrl();
    }
};

// Blocks until the file `name` appears in `dir` (watched with inotify, no
// polling), the file `stopName` appears there, or `maxSeconds` pass; returns
// whether `name` appeared. A journey's script takes a shot at the moment a
// test should act on its fakes (let a held download go); a thread of the
// test waits for that shot, and the journey's end (Journey writes "ended"
// into its shots folder) stops the wait.
bool waitForFile(const std::filesystem::path& dir, const std::string& name, const std::string& stopName = "ended",
                 double maxSeconds = 120);

// Runs `argv` with the environment plus `extra`, stdout and stderr to `log`;
// returns the exit status, or -1 when it could not start or was killed.
int runProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra,
               const std::filesystem::path& log);

}  // namespace tour_runner
