#pragma once
// The city-data side of the application object: the current city, the query
// mode, the online line catalogue, and the look-ups over the loaded network.
// AppDelegate derives from CityData. Every look-up takes the network snapshot
// once (GlobalData::current()) and answers from it, so it may run on any
// thread while a reload goes on.
//
// The process's application object (shared()) follows the installs of city
// databases (DatabaseFileControl's announcement, main thread). Each install
// is counted for its city, and every published network carries the count of
// its city's installs announced before its file was read. Whenever the
// current city's answers come offline from a network older than the last
// install of that city (an install of the current city, an install landing
// while a switch to that city read the file before it, or a switch to a city
// installed meanwhile), the file is loaded again aside, on a background run,
// and published unless the city, the mode or a newer network came meanwhile.
// One such load runs at a time; when it ends the check is made again, so the
// last install of whatever city is current then wins. The install, not the
// screen that asked for it, starts this: it happens as well when that screen
// has gone.

#include "core/global_data.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/value.h"
#include "platform/foundation/weak_call.h"
#include "platform/map/coordinate.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kest {

class CityDataUi;
class NearStationSource;

// A station's point: x = latitude, y = longitude, in degrees.
struct StationPoint {
    float x = 0;
    float y = 0;
};

// [station name, station point].
struct StationPointPair {
    std::string name;
    StationPoint point;
};

// Two parallel lists of equal length, nearest first after sorting.
struct NearStationsResult {
    std::vector<StationPointPair> stations;
    std::vector<int> distances;  // whole metres
};

// [station id, line id, pm1, pm2, pm3].
using StationLineTuple = std::array<int, 5>;

// Completion of the mode switch: false when offline data was loaded, true
// when online mode is in effect.
using OnlineModeResultBlock = std::function<void(bool online)>;

// The current city as one consistent picture: the city, its pinyin, the
// query mode and the network snapshot. A switch publishes all four in one
// step, so with `localDB` true `network` is always the network of `eCity`.
struct CityState {
    std::optional<std::string> currentCity;
    std::optional<std::string> eCity;
    bool localDB = false;
    std::shared_ptr<const CityNetwork> network;
};

class CityData {
public:
    CityData();
    virtual ~CityData();
    CityData(const CityData&) = delete;
    CityData& operator=(const CityData&) = delete;

    // The process's application object, for parts that have no pointer to it
    // (Adapter's default city, the line and station queries): the first
    // CityData made, until it is destroyed or another is set.
    static CityData* shared();
    static void setShared(CityData* data);

    // The city, its pinyin, the mode and the network, taken together (any thread).
    CityState cityState() const;

    // --- properties (safe to read from any thread) ---
    std::optional<std::string> currentCity() const;
    void setCurrentCity(std::optional<std::string> city);
    std::optional<std::string> eCity() const;
    void setECity(std::optional<std::string> pinyin);
    bool hasCoordinate() const { return hasCoordinate_.load(); }
    void setHasCoordinate(bool v) { hasCoordinate_.store(v); }
    bool localDB() const { return localDB_.load(); }
    void setLocalDB(bool v) { localDB_.store(v); }
    // Online line catalogue: kind names (array) and kind -> line dictionaries
    // with "busw" and "code" (object). Null until created.
    Value onlineLineKinds() const;
    void setOnlineLineKinds(Value kinds);
    Value onlineLineData() const;
    void setOnlineLineData(Value data);
    Value idIndexForLineData() const;
    void setIdIndexForLineData(Value v);
    Value categoryIndexForLineData() const;
    void setCategoryIndexForLineData(Value v);

    void setUi(CityDataUi* ui) { ui_.store(ui); }
    CityDataUi* ui() const { return ui_.load(); }
    // The bus-service client used by the online nearby search.
    void setNearStationSource(NearStationSource* source) { nearStationSource_.store(source); }
    NearStationSource* nearStationSource() const { return nearStationSource_.load(); }

    // --- look-ups over the loaded network ---
    // The network's per-station and per-line blocks (kept alive by the pointer).
    std::shared_ptr<const DetailBlocks> stationsAndLines() const;
    std::shared_ptr<const DetailBlocks> linesAndStations() const;
    int originalLineIdWithId(int lineId) const;
    std::string stationNameWithId(int stationId) const;
    int stationIdWithName(const std::string& name) const;
    std::string lineNameWithId(int lineId) const;
    bool checkCoordinate() const;
    bool checkIsNearMetroStationWithId(int stationId) const;
    std::optional<StationPoint> getCoordinateWithStationName(const std::string& name) const;
    std::optional<StationPoint> getCoordinateWithStationId(int stationId) const;
    // Whole metres between two coordinates, truncated toward zero.
    int measureDistanceFrom(Coordinate from, Coordinate to) const;
    // Nearest first. Up to kExchangeSortLimit stations: the exchange sort
    // (for each position i, each later j with a strictly smaller distance
    // is swapped in), whose order of equal distances callers know; a longer
    // answer, which only a faulty service gives, is sorted stably in n log n.
    static constexpr std::size_t kExchangeSortLimit = 64;
    void sortStationsByDistance(NearStationsResult& result) const;
    NearStationsResult getNearStationsWithCenter(Coordinate center, int radius) const;
    std::optional<std::vector<StationLineTuple>> getStationAndLinesWithStationId(int stationId) const;
    std::optional<std::vector<StationLineTuple>> getLineAndStationsWithLineId(int lineId) const;
    // Line details from the city database: "id" (new line id), "linetime",
    // "company", "lastupdate", "note", "fare"; nullopt when not found.
    std::optional<Value> getLineByLineName(const std::string& lineName) const;
    // Adds {"name": line name} (offline) or the matching online line
    // dictionaries to the set.
    void searchLineWithString(const std::string& text, std::set<Value>& set) const;
    // Loads the city's database when it passes the usable test.
    void baseDataSet(const std::string& cityPinyin);
    // The route JSON text between two station names; "" when there is none.
    std::string getTransferResultWithStartStationName(const std::string& start, const std::string& endStation) const;

    // --- city load and query-mode switch (core/city_load.cpp) ---
    void initInBackground();
    void onOffLine(bool online, std::optional<std::string> city, OnlineModeResultBlock block);
    void resetDataWithCurrentCity(std::optional<std::string> city, std::function<void(bool localDB)> block);

private:
    // A city's network as read from its file, with the number of installs of
    // that city announced before the file was opened.
    struct LoadedNetwork {
        std::shared_ptr<const CityNetwork> network;
        std::uint64_t installs = 0;
    };
    // Any thread. A null network when the database is missing, of the older
    // format or cannot be read as a city.
    LoadedNetwork loadUsableCity(const std::optional<std::string>& pinyin) const;
    std::uint64_t installsOf(const std::string& pinyin) const;

    // The reload after an install (core/city_load.cpp), all on the main thread.
    void cityDatabaseInstalled(const std::string& pinyin);
    // Starts the reload of the current offline city when an install of it came
    // after its network was read and no reload runs.
    void followInstalls();
    void startInstallReload(const std::string& pinyin, std::uint64_t installs);
    void finishInstallReload(const std::string& pinyin, LoadedNetwork loaded);
    // Posts followInstalls() to the main thread (any thread).
    void followInstallsSoon();

    // Sets the city, its pinyin and the mode, and publishes the loaded network
    // (when there is one) in the same step, under the lock that cityState()
    // takes. A network published this way is checked against the installs
    // announced since its file was read.
    void publishCity(std::optional<std::string> city, std::optional<std::string> pinyin, bool localDB,
                     LoadedNetwork loaded);
    mutable std::mutex mutex_;  // guards the texts and values below, and publishCity()
    std::optional<std::string> currentCity_;
    std::optional<std::string> eCity_;
    Value onlineLineKinds_;
    Value onlineLineData_;
    Value idIndexForLineData_;
    Value categoryIndexForLineData_;
    std::atomic<bool> hasCoordinate_{false};
    std::atomic<bool> localDB_{false};
    std::atomic<CityDataUi*> ui_{nullptr};
    std::atomic<NearStationSource*> nearStationSource_{nullptr};
    // Installs announced per city pinyin, and those of the current city
    // announced before its published network was read (under mutex_).
    std::map<std::string, std::uint64_t> installs_;
    std::uint64_t networkInstalls_ = 0;
    // The reload after an install: main thread only.
    bool installReloadRunning_ = false;
    LifetimeAnchor anchor_;
    ScopedObserver installedObserver_;  // last: the first to go
};

}  // namespace kest
