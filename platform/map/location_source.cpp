#include "platform/map/location_source.h"

#include "platform/foundation/info.h"
#include "platform/foundation/run_loop.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace kest {

LocationSource& LocationSource::shared() {
    static LocationSource source;
    return source;
}

std::optional<Coordinate> LocationSource::parse(std::string_view text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto number = [](std::string_view part) -> std::optional<double> {
        const std::string s(part);
        const char* begin = s.c_str();
        while (*begin == ' ') ++begin;
        if (!*begin) return std::nullopt;
        char* end = nullptr;
        const double v = std::strtod(begin, &end);
        while (end && *end == ' ') ++end;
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
    const std::string setting = Info::string(kInfoKey);
    return setting.empty() ? std::nullopt : parse(setting);
}

void LocationSource::setSimulatedLocation(std::optional<Coordinate> fix) {
    mode_ = fix ? Mode::Fixed : Mode::Off;
    if (fix) fixed_ = *fix;
    deliverToAll();
}

void LocationSource::setProvider(Provider provider) { provider_ = std::move(provider); }

void LocationSource::reset() {
    mode_ = Mode::FromInfo;
    fixed_ = {};
    provider_ = nullptr;
}

int LocationSource::startListening(Listener listener) {
    const int token = nextToken_++;
    listeners_[token] = std::move(listener);
    deliver(token);
    return token;
}

void LocationSource::stopListening(int token) { listeners_.erase(token); }

void LocationSource::deliver(int token) {
    // The fix of the moment it is delivered, to a listener still there.
    MainQueue::async([this, token] {
        auto it = listeners_.find(token);
        if (it == listeners_.end()) return;
        const Listener listener = it->second;
        listener(currentFix());
    });
}

void LocationSource::deliverToAll() {
    for (const auto& [token, listener] : listeners_) deliver(token);
}

}  // namespace kest
