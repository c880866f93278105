#pragma once
// A loopback fake of the maker's bus query service ("bus_api_new.php"),
// answering every action from a city database, so online answers agree with
// what the offline data says for the same city:
//
//   all_lines2, lines_by_kind, pp      line catalogue, kinds, line keyword search
//   find_zhans, find_pois              station and place keyword search
//   the_zhan, the_line                 one station or one line (by code or by
//                                      characters 8-15 of the name's digest;
//                                      the_zhan also by the station's plain name)
//   find_zhans_by_jwd                  stations near a coordinate
//   p2p                                route plans from the offline route search
//
// Station and line codes are characters 8-15 of the digest of their names, so
// asking by code and asking by ":" + name find the same record. Places are
// made from stations: place id = the station's database id.
//
// Switches make the service fail (HTTP 500), hang (until released), answer
// garbage (not JSON), answer an error message or a fixed text, or answer
// bare: every record without the fields the service may leave out (found
// stations with only "zhan", "xzhan", "yzhan"; a station without its code,
// its lines' codes and an empty "lines"; line stops without "code"; plan
// stops with only "id", "tp", "x", "y", "zhan"). A held request counts as
// BackgroundWork::Hold until release lets it through, so the headless
// driver's wait does not wait for it while it is held.

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/value.h"
#include "tests/support/hang_gate.h"
#include "tests/support/loopback_server.h"

namespace kest {

class FakeBusService : public LoopbackServer {
public:
    // Fixed: every request gets the text of setFixedReply (status 200).
    // Bare: the answers of Normal without the fields that may be left out.
    enum class Mode { Normal, Fail, Hang, Garbage, ErrorMessage, Fixed, Bare };

    // Serves the city database at `database` under the pinyin `city`.
    // Loading the city publishes it as the process's network (the route
    // search answers p2p from it).
    FakeBusService(const std::filesystem::path& database, std::string city, std::string appKey = "Hq4NmT2xKp7D");
    ~FakeBusService() override;

    void setMode(Mode mode);
    Mode mode() const;
    // The message answered in Mode::ErrorMessage.
    void setErrorMessage(std::string message);
    // The reply text answered in Mode::Fixed.
    void setFixedReply(std::string text);

    // In Mode::Hang each request waits until it is released (or the service
    // stops). release(n) lets n waiting or future requests through.
    void release(int count = 1) { gate_.release(count); }
    void releaseAll() { gate_.releaseAll(); }
    // Waits until `count` requests are being held.
    bool waitForHeld(std::size_t count, double maxSeconds = kHangGuardSeconds) const {
        return gate_.waitForHeld(count, maxSeconds);
    }

    // Bus requests received so far (path "/bus_api_new.php").
    std::vector<RecordedRequest> busRequests() const { return requestsTo("/bus_api_new.php"); }

    // The answer to one request's fields (what the handler serves in
    // Mode::Normal, or Mode::Bare), for tests that compare against it.
    Value answer(const std::multimap<std::string, std::string>& params) const;

    // Code of a station or line name: characters 8-15 of its digest.
    static std::string codeOf(const std::string& name);

    struct Station {
        long long id = 0;
        std::string name;
        std::string pinyin;
        long long x = 0;  // longitude in 1e-5 degree
        long long y = 0;  // latitude in 1e-5 degree
    };
    struct Line {
        long long id = 0;
        std::string name;
        long long category = 0;
        // Stops by direction (pm1, pm2, pm3 order), as station ids.
        std::vector<std::vector<long long>> directions;
        std::string time, note, fare, lastupdate, company;
    };
    // A named place that find_pois lists (before the places made from
    // stations) when its name holds the keyword.
    struct Place {
        long long id = 0;
        std::string name;
        std::string address;
        long long x = 0;  // longitude in 1e-5 degree
        long long y = 0;  // latitude in 1e-5 degree
    };
    void addPlace(Place place);
    // p2p lists each plan of the route search `copies` times in a row (a
    // busier city's answer), still at most "num" plans. Default 1.
    void setPlanCopies(std::size_t copies);

    const std::vector<Station>& stations() const { return stations_; }
    const std::vector<Line>& lines() const { return lines_; }
    const Station* stationNamed(const std::string& name) const;
    const Line* lineNamed(const std::string& name) const;

private:
    void load(const std::filesystem::path& database);
    Value dispatch(const std::string& action, const std::multimap<std::string, std::string>& params) const;
    Value stationRecord(const Station& station) const;
    Value lineRecord(const Line& line) const;
    // The lines of one category as the catalogue lists them ("busw", "code").
    Value linesOfCategory(long long category) const;
    Value stopRecord(const Station& station) const;
    Value nearStations(double lng, double lat, int distance, std::size_t num) const;
    Value plans(const std::string& from, const std::string& to, std::size_t num) const;
    const Station* nearestStation(double lng, double lat) const;
    const Station* stationById(long long id) const;

    std::string city_;
    std::string appKey_;
    std::vector<Station> stations_;
    std::vector<Line> lines_;
    std::vector<std::pair<long long, std::string>> categories_;  // id order
    std::vector<Place> places_;                                  // guarded by mutex_
    std::size_t planCopies_ = 1;                                 // guarded by mutex_

    mutable std::mutex mutex_;
    Mode mode_ = Mode::Normal;
    std::string errorMessage_ = "服务暂时不可用";
    std::string fixedReply_ = "{}";
    HangGate gate_;
};

}  // namespace kest
