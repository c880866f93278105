// Random walks through the whole app on the demo city, headless and in this
// process: for each seed a few hundred steps chosen from what the window
// shows (taps on controls, rows, tabs, bar and alert buttons; typing;
// scrolling; going back; the background; the network off and on), offline
// or against the loopback fakes of the maker's services, some of them
// failing or hanging. A walk fails, naming its seed and step, on a step that
// does not settle, a main thread kept waiting, a screen with no way back,
// or a crash or sanitizer report (the step is written to standard error
// when the process dies).
//
// CI walks a few seeds; people walk more:
//   KEST_EXPLORE_SEEDS=1-40 KEST_EXPLORE_STEPS=500 tests_explore
// (a list "3,7,11" or a range "1-40"; the seed's remainder by 4 chooses the
// services: 0 offline, 1 fakes, 2 failing fakes, 3 hanging fakes).
// Each walk keeps its steps as a driver script and the last screen under
// the test artefacts (explore/seed-<n>.txt, explore/seed-<n>-last.png).

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include "geo/map_control.h"
#include "platform/foundation/info.h"
#include "platform/foundation/reachability.h"
#include "platform/map/location_source.h"
#include "platform/ui/headless_driver.h"
#include "tests/explore/explorer.h"
#include "tests/support/app_fixture.h"
#include "tests/support/fake_account_service.h"
#include "tests/support/fake_bus_service.h"
#include "tests/support/fake_mobile_site.h"
#include "tests/support/fake_update_server.h"
#include "tests/support/network_status.h"
#include "tests/support/screen_check.h"
#include "tests/support/test_driver.h"

namespace kest::testing {
namespace explore_test {

using explore::Explorer;
using explore::Step;

enum class Services { Offline, Fakes, Failing, Hanging };

const char* servicesName(Services s) {
    switch (s) {
        case Services::Offline: return "offline";
        case Services::Fakes: return "fakes";
        case Services::Failing: return "failing";
        case Services::Hanging: return "hanging";
    }
    return "?";
}

struct Walk {
    std::uint32_t seed = 0;
    Services services = Services::Offline;
};

Services servicesOfSeed(std::uint32_t seed) { return static_cast<Services>(seed % 4); }

// The seeds CI walks: offline, the fakes, the fakes failing and (twice) the
// fakes hanging (a held request stays held until the walk ends, so a step settles
// once every request it started waits at the fake: no real time-out is
// waited for).
constexpr std::uint32_t kCiSeeds[] = {4, 1, 2, 3, 7};
constexpr int kCiSteps = 200;

std::vector<std::uint32_t> seedsFromEnvironment() {
    const char* text = std::getenv("KEST_EXPLORE_SEEDS");
    if (!text || !*text) return {std::begin(kCiSeeds), std::end(kCiSeeds)};
    std::vector<std::uint32_t> seeds;
    std::string all = text;
    std::size_t pos = 0;
    while (pos <= all.size()) {
        std::size_t end = all.find(',', pos);
        if (end == std::string::npos) end = all.size();
        const std::string part = all.substr(pos, end - pos);
        const std::size_t dash = part.find('-');
        const unsigned long first = std::strtoul(part.c_str(), nullptr, 10);
        const unsigned long last =
            dash == std::string::npos ? first : std::strtoul(part.c_str() + dash + 1, nullptr, 10);
        for (unsigned long s = first; s <= last && s - first < 100000; ++s) seeds.push_back(std::uint32_t(s));
        pos = end + 1;
    }
    return seeds;
}

std::vector<Walk> walksWith(Services services) {
    std::vector<Walk> walks;
    for (std::uint32_t seed : seedsFromEnvironment())
        if (servicesOfSeed(seed) == services) walks.push_back(Walk{seed, services});
    return walks;
}

int stepsPerWalk() {
    const char* text = std::getenv("KEST_EXPLORE_STEPS");
    const int steps = text && *text ? std::atoi(text) : kCiSteps;
    return steps > 0 ? steps : kCiSteps;
}

// What the walk is doing, for the last words of a process that dies.
char gCurrentStep[512] = "no walk";

void sayCurrentStep() {
    const char intro[] = "\nexplorer: the process died at ";
    ssize_t ignored = ::write(STDERR_FILENO, intro, sizeof intro - 1);
    ignored = ::write(STDERR_FILENO, gCurrentStep, std::strlen(gCurrentStep));
    ignored = ::write(STDERR_FILENO, "\n", 1);
    (void)ignored;
}

extern "C" void onFatalSignal(int signal) {
    sayCurrentStep();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installLastWords() {
    static bool installed = false;
    if (installed) return;
    installed = true;
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(sayCurrentStep);
#endif
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) std::signal(s, onFatalSignal);
}

// Points KEST_INFO_<key> at a value for the length of a walk.
class InfoOverrides {
public:
    ~InfoOverrides() {
        for (const auto& [name, old] : saved_) {
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    void set(const std::string& key, const std::string& value) {
        const std::string name = "KEST_INFO_" + key;
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    // Every web address of the settings to `base`, keeping its path.
    void pointAllAt(const std::string& base) {
        const Value settings = Info::all();  // items() refers into it: keep it for the loop
        for (const auto& entry : settings.items()) {
            if (!entry.value().is_string()) continue;
            const std::string key = entry.key();
            const std::string text = entry.value().get<std::string>();
            const std::size_t scheme = text.find("://");
            if (scheme == std::string::npos || text.rfind("http", 0) != 0) continue;
            const std::size_t path = text.find('/', scheme + 3);
            set(key, base + (path == std::string::npos ? "" : text.substr(path)));
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

// The maker's services of one walk, and the network switch the walk flips.
class WalkServices {
public:
    explicit WalkServices(Services kind) : kind_(kind) {
        overrides_.pointAllAt("http://127.0.0.1:" + std::to_string(closedLoopbackPort()));
        if (kind_ == Services::Offline) return;
        bus_.emplace(FakeUpdateServer::demoCityDatabase(), DemoCity::kPinyin);
        update_.emplace();
        account_.emplace();
        site_.emplace();
        update_->addCity(DemoCity::kPinyin, "20990101");
        overrides_.set("BusServiceHost", bus_->baseUrl());
        overrides_.set("UpdateServiceHost", update_->baseUrl());
        overrides_.set("PassportHost", account_->baseUrl());
        overrides_.set("AvatarHost", account_->baseUrl());
        overrides_.set("MobileSiteHost", site_->baseUrl());
        overrides_.set("SquareHost", site_->baseUrl());
        overrides_.set("CorrectionSiteHost", site_->baseUrl());
        applyModes(true);
    }
    ~WalkServices() { releaseAll(); }

    bool startsOnline() const { return kind_ != Services::Offline; }

    // The network off: nothing reachable, every service fails; on: the
    // walk's own modes again.
    void setNetwork(bool on) {
        reportReachability(on ? Reachability::kWifi : Reachability::kNotReachable);
        applyModes(on);
    }

    // Lets every held request go, from any thread.
    void releaseAll() {
        if (bus_) bus_->releaseAll();
        if (update_) update_->releaseAll();
        if (account_) account_->releaseAll();
        if (site_) site_->releaseAll();
    }

private:
    void applyModes(bool on) {
        if (kind_ == Services::Offline) return;
        const bool fail = !on || kind_ == Services::Failing;
        const bool hang = on && kind_ == Services::Hanging;
        bus_->setMode(fail   ? FakeBusService::Mode::Fail
                      : hang ? FakeBusService::Mode::Hang
                             : FakeBusService::Mode::Normal);
        update_->setCheckMode(fail   ? FakeUpdateServer::CheckMode::Fail
                              : hang ? FakeUpdateServer::CheckMode::Hang
                                     : FakeUpdateServer::CheckMode::Normal);
        update_->setPackageMode(DemoCity::kPinyin,
                                hang ? FakeUpdateServer::PackageMode::Slow : FakeUpdateServer::PackageMode::Good);
        site_->setFeedbackReply(fail   ? FakeMobileSite::Feedback::ServerError
                                : hang ? FakeMobileSite::Feedback::Hang
                                       : FakeMobileSite::Feedback::Accept);
        for (const char* action : {"authorize/getaccesstoken", "user/reg", "authorize/checksid", "authorize/getsid",
                                   "user/myinfo", "fav/myfav", "fav/add", "fav/remove", "authorize/logout",
                                   "location/provicelist", "location/citylist", "ask/view/fulllist"})
            account_->setMode(action, fail   ? FakeAccountService::Mode::Fail
                                      : hang ? FakeAccountService::Mode::Hang
                                             : FakeAccountService::Mode::Normal);
    }

    Services kind_;
    InfoOverrides overrides_;
    std::optional<FakeBusService> bus_;
    std::optional<FakeUpdateServer> update_;
    std::optional<FakeAccountService> account_;
    std::optional<FakeMobileSite> site_;
};

// Watches the main thread from another: a step that keeps it busy longer
// than the limit (real seconds; only a main thread waiting on the network
// or looping gets there) is noted and the services let their held requests
// go, so the step can end and the walk report it.
class StepWatch {
public:
    StepWatch(double limitSeconds, std::function<void()> onOverrun)
        : limit_(limitSeconds), onOverrun_(std::move(onOverrun)), thread_([this] { watch(); }) {}
    ~StepWatch() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void begin() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++step_;
        running_ = true;
        overran_ = false;
        changed_.notify_all();
    }
    // Whether the step overran.
    bool end() {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
        changed_.notify_all();
        return overran_;
    }

private:
    void watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopping_) {
            changed_.wait(lock, [this] { return stopping_ || running_; });
            if (stopping_) break;
            const std::uint64_t step = step_;
            const bool ended = changed_.wait_for(lock, std::chrono::duration<double>(limit_),
                                                 [this, step] { return stopping_ || !running_ || step_ != step; });
            if (!ended) {
                overran_ = true;
                onOverrun_();
                changed_.wait(lock, [this, step] { return stopping_ || !running_ || step_ != step; });
            }
        }
    }

    double limit_;
    std::function<void()> onOverrun_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t step_ = 0;
    bool running_ = false;
    bool overran_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

class ExploreTest : public AppTest, public ::testing::WithParamInterface<Walk> {
protected:
    void SetUp() override {
        AppTest::SetUp();
        installLastWords();
        MapControl::sharedMap().reset();
        LocationSource::shared().reset();
        services = std::make_shared<WalkServices>(GetParam().services);
        // The driver's "network on|off" reaches the services of the walk
        // running now, and nothing once it is over.
        std::weak_ptr<WalkServices> weak = services;
        HeadlessDriver::addCommand("network", [weak](std::string_view arg, std::string& error) {
            auto s = weak.lock();
            if (!s || (arg != "on" && arg != "off")) {
                error = "network on|off, during a walk";
                return int(HeadlessDriver::kCommandFailed);
            }
            s->setNetwork(arg == "on");
            return int(HeadlessDriver::kOk);
        });
        directory = shotsDirectory() / "explore";
        std::filesystem::create_directories(directory);
    }

    void TearDown() override {
        if (services) services->releaseAll();
        MapControl::sharedMap().reset();
        LocationSource::shared().reset();
        AppTest::TearDown();
        services.reset();
        std::snprintf(gCurrentStep, sizeof gCurrentStep, "no walk");
    }

    // Starts the app as a person's first start on the demo city: the
    // city installed by the demo seeding, the first-run tips to dismiss.
    void startOnTheDemoCity() {
        std::string error;
        ASSERT_TRUE(DemoCity::seedHome(error)) << error;
        Registry::setBoolean(DefaultsKey::kIsOnLine, services->startsOnline());
        launch();
        reportReachability(services->startsOnline() ? Reachability::kWifi : Reachability::kNotReachable);
        // The person stands at the demo city's first station.
        if (auto here = app->getCoordinateWithStationId(1)) {
            const Coordinate at{here->x, here->y};
            MapControl::sharedMap().setLocationSource([at] { return std::optional<Coordinate>(at); });
        }
        advance(3);
    }

    // What is wrong with the settled screens: one broken or blank, or one a
    // person cannot leave. Empty when nothing is.
    std::string settledFault(TestDriver& driver) {
        if (auto broken = test::brokenScreenReason(window())) return "a broken screen: " + *broken;
        if (Explorer::strandedReason(window(), *app)) {
            // A toast covers the screen for a moment and goes by itself (a
            // failed login's); a person waits for it before looking for a way back.
            advance(3);
            driver.waitSettled(0.7);
            if (auto stranded = Explorer::strandedReason(window(), *app)) return "no way back: " + *stranded;
        }
        return {};
    }

    std::shared_ptr<WalkServices> services;
    std::filesystem::path directory;
};

TEST_P(ExploreTest, WalkEndsWithEveryStepSettledAndAWayBack) {
    const Walk walk = GetParam();
    const int steps = stepsPerWalk();
    startOnTheDemoCity();
    ASSERT_TRUE(app);
    const std::string name = "seed-" + std::to_string(walk.seed);
    std::ofstream script(directory / (name + ".txt"), std::ios::trunc);
    script << "# explorer walk: seed " << walk.seed << ", services " << servicesName(walk.services) << ", " << steps
           << " steps\n";

    TestDriver driver;
    driver.setShotsDirectory(directory);
    // A step's background work may take long on a busy machine; only one
    // that never ends (past the driver's hang guard), or a main thread kept
    // busy, fails the walk.
    WalkServices* live = services.get();
    StepWatch watch(kHangGuardSeconds + 10, [live] { live->releaseAll(); });

    Explorer explorer(walk.seed, services->startsOnline());
    std::deque<std::string> recent;
    std::string fault;
    int step = 1;
    for (; step <= steps && fault.empty(); ++step) {
        window().layoutTree();
        const Step next = explorer.next(window(), *app);
        std::snprintf(gCurrentStep, sizeof gCurrentStep, "seed %u step %d: %s", walk.seed, step, next.what.c_str());
        script << "# step " << step << ": " << next.what << "\n";
        for (const auto& line : next.lines) script << line << "\n";
        script.flush();
        recent.push_back(std::to_string(step) + ": " + next.what + " [" + next.lines.front() + "]");
        if (recent.size() > 12) recent.pop_front();

        watch.begin();
        for (const auto& line : next.lines) {
            const int status = driver.run(line);
            // Focus may have gone with the step before; typing then does nothing.
            const bool typing = line.rfind("type ", 0) == 0 || line.rfind("key ", 0) == 0;
            if (status != HeadlessDriver::kOk && !typing) fault = "the command failed: " + driver.lastError();
        }
        // A quick step's screens may still move: the next step follows at
        // once. Other steps settle, and then the screens must be whole.
        if (next.quick) {
            if (watch.end()) fault = "the step kept the main thread busy for more than 45 s (waiting on the network?)";
            continue;
        }
        if (fault.empty() && !driver.waitSettled(0.7)) fault = "the step does not settle: " + driver.lastError();
        int turns = 0;
        while (fault.empty() && loop.runPending() > 0)
            if (++turns > 200) fault = "the run loop still has due work after 200 turns";
        if (watch.end()) fault = "the step kept the main thread busy for more than 45 s (waiting on the network?)";
        if (fault.empty()) fault = settledFault(driver);
    }
    --step;
    // However the walk ended, two seconds later the screens are whole and
    // a person can leave the one on top.
    if (fault.empty()) {
        if (!driver.waitSettled(2)) fault = "the walk's end does not settle: " + driver.lastError();
        if (fault.empty()) fault = settledFault(driver);
    }
    keepShot("explore/" + name + "-last");
    if (!fault.empty()) {
        std::string trail;
        for (const auto& r : recent) trail += "  " + r + "\n";
        ADD_FAILURE() << "seed " << walk.seed << " (" << servicesName(walk.services) << "), step " << step << ": "
                      << fault << "\nthe last steps:\n"
                      << trail << "the whole walk: " << (directory / (name + ".txt")).string()
                      << ", its last screen: " << (directory / (name + "-last.png")).string();
    }
    std::snprintf(gCurrentStep, sizeof gCurrentStep, "seed %u after the walk (tearing the app down)", walk.seed);
}

std::string walkName(const ::testing::TestParamInfo<Walk>& info) { return "seed_" + std::to_string(info.param.seed); }

// One suite per kind of services, so ctest runs them side by side.
INSTANTIATE_TEST_SUITE_P(Offline, ExploreTest, ::testing::ValuesIn(walksWith(Services::Offline)), walkName);
INSTANTIATE_TEST_SUITE_P(Fakes, ExploreTest, ::testing::ValuesIn(walksWith(Services::Fakes)), walkName);
INSTANTIATE_TEST_SUITE_P(Failing, ExploreTest, ::testing::ValuesIn(walksWith(Services::Failing)), walkName);
INSTANTIATE_TEST_SUITE_P(Hanging, ExploreTest, ::testing::ValuesIn(walksWith(Services::Hanging)), walkName);

}  // namespace explore_test
}  // namespace kest::testing
