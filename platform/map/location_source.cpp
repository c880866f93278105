/*
 * Gives the map views one shared source for the user's position. A request is answered from a test
 * provider, a fixed or switched-off simulated fix, the "SimulatedLocation" Info setting, or else
 * the desktop service, in that order. The service is started by the first listener and stopped a
 * turn after the last one leaves. Its reports carry a run number and are posted to the main queue,
 * so reports from a stopped run are dropped. Every answer reaches a listener through deliver(), on
 * a later main-loop turn, and only while that listener is still registered.
 */
#include "platform/map/location_source.h"

#include "platform/foundation/info.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "platform/map/location_client.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace kest {

LocationSource& LocationSource::shared() {
    static LocationSource source;
    return source;
}

// The first comma splits the text: "12.5, 45" gives 12.5 and 45. "1,2,3" fails because strtod
// stops at the second comma and leaves text behind.
std::optional<Coordinate> LocationSource::parse(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto number = [](std::string_view part) -> std::optional<double> {
        const std::string s(part);
        const char* begin = s.c_str();
        while (*begin == ' ') ++begin;
        // A part that is empty or only spaces is not taken as zero.
        if (!*begin) return std::nullopt;
        char* end = nullptr;
        const double v = std::strtod(begin, &end);
        while (end && *end == ' ') ++end;
        // Anything after the number but spaces fails. isfinite rejects "inf" and "nan", which
        // strtod accepts.
        if (!end || *end || !std::isfinite(v)) return std::nullopt;
        return v;
    };
    const auto lat = number(text.substr(0, comma));
    const auto lng = number(text.substr(comma + 1));
    if (!lat || !lng || std::abs(*lat) > 90 || std::abs(*lng) > 180) return std::nullopt;
    return Coordinate{*lat, *lng};
}

std::optional<Coordinate> LocationSource::currentFix() const {
    if (provider_) return provider_();
    switch (mode_) {
        case Mode::Fixed: return fixed_;
        case Mode::Off: return std::nullopt;
        case Mode::FromInfo: break;
    }
    // A set but malformed setting yields nullopt and does not fall back to the service.
    const std::string setting = Info::string(kInfoKey);
    if (!setting.empty()) return parse(setting);
    return usesClient() ? clientFix_ : std::nullopt;
}

void LocationSource::setSimulatedLocation(std::optional<Coordinate> fix) {
    // Any change from FromInfo takes the service out of use, and yieldClient stops it at once.
    mode_ = fix ? Mode::Fixed : Mode::Off;
    if (fix) fixed_ = *fix;
    yieldClient();
    deliverToAll();
}

void LocationSource::setProvider(Provider provider) {
    provider_ = std::move(provider);
    yieldClient();
}

void LocationSource::reset() {
    mode_ = Mode::FromInfo;
    fixed_ = {};
    provider_ = nullptr;
    // Stops a running service and clears its failure flag and last fix.
    setClient(nullptr);
}

int LocationSource::startListening(Listener listener) {
    const int token = nextToken_++;
    listeners_[token] = std::move(listener);
    // Without the service the current fix can be computed now, so one delivery is posted at once.
    if (!usesClient()) {
        deliver(token);
    } else if (!clientRunning_) {
        // Listeners already registered hear nothing until that first fix arrives, and this one
        // gets no delivery of its own here.
        startClient();  // the first answer is the service's first fix
    } else if (clientFix_) {
        deliver(token);  // the running service's latest fix
    }
    return token;
}

void LocationSource::stopListening(int token) {
    listeners_.erase(token);
    if (!listeners_.empty() || !clientRunning_) return;
    // A turn later, so that a view switching its location off and on again
    // (a fresh request) keeps the service running.
    MainQueue::async([this] {
        if (listeners_.empty() && clientRunning_) stopClient();
    });
}

// ---- the desktop's positioning service ----------------------------------------------------------------

void LocationSource::setClient(std::shared_ptr<LocationClient> client) {
    if (clientRunning_) stopClient();
    client_ = std::move(client);
    // A new client starts with a clean slate, so an earlier failure does not stop it from being
    // asked.
    clientFailed_ = false;
    clientFix_.reset();
    if (usesClient() && !listeners_.empty()) startClient();
}

bool LocationSource::usesClient() const {
    // The Info setting is read on every call, so a setting changed at run time takes effect at the
    // next check.
    return client_ && !clientFailed_ && !provider_ && mode_ == Mode::FromInfo && Info::string(kInfoKey).empty();
}

void LocationSource::startClient() {
    clientRunning_ = true;
    clientFix_.reset();
    // Each start gets a fresh run number. The handlers capture it, and clientFix and clientFailure
    // drop any report whose number is no longer current.
    const unsigned run = ++clientRun_;
    const std::shared_ptr<LocationClient> client = client_;
    LocationClient::Handlers handlers;
    // The service may report on any thread, so each report is posted to the main queue before it
    // touches state.
    handlers.fix = [this, run](Coordinate fix) { MainQueue::async([this, run, fix] { clientFix(run, fix); }); };
    handlers.failure = [this, run](const std::string& reason) {
        MainQueue::async([this, run, reason] { clientFailure(run, reason); });
    };
    client->start(std::move(handlers));
}

void LocationSource::stopClient() {
    clientRunning_ = false;
    clientFix_.reset();
    // Bumping the run here also makes any reports of this run still waiting in the queue stale.
    ++clientRun_;
    if (const std::shared_ptr<LocationClient> client = client_) client->stop();
}

void LocationSource::yieldClient() {
    if (clientRunning_ && !usesClient()) stopClient();
}

void LocationSource::clientFix(unsigned run, Coordinate fix) {
    if (run != clientRun_ || !clientRunning_) return;
    clientFix_ = fix;
    deliverToAll();
}

void LocationSource::clientFailure(unsigned run, const std::string& reason) {
    if (run != clientRun_ || !clientRunning_) return;
    Log::error("location: the desktop's positioning service is unavailable (%s); there is no position", reason.c_str());
    stopClient();
    // Set after stopClient so the listeners' currentFix now sees usesClient false and returns
    // nullopt, which they take as a failure.
    clientFailed_ = true;
    deliverToAll();  // one failure for each listener
}

void LocationSource::deliver(int token) {
    // The fix of the moment it is delivered, to a listener still there.
    MainQueue::async([this, token] {
        auto it = listeners_.find(token);
        if (it == listeners_.end()) return;
        // The listener is copied before the call, so it may stop listening, and so erase its own
        // map entry, without destroying the function while it runs.
        const Listener listener = it->second;
        listener(currentFix());
    });
}

void LocationSource::deliverToAll() {
    for (const auto& [token, listener] : listeners_) deliver(token);
}

}  // namespace kest
