#pragma once
// The city-data side of the application object: the current city, the query
// mode, the online line catalogue, and the look-ups over the loaded network.
// AppDelegate derives from CityData. Every look-up takes the network snapshot
// once (GlobalData::current()) and answers from it, so it may run on any
// thread while a reload goes on.
//
// The process's application object (shared()) follows the installs of city
// databases (DatabaseFileControl's announcement, main thread): when the
// installed city is the current city and answers come offline, the new file
// is loaded aside on a background run and published with the city, unless
// the city or the mode changed meanwhile. The install, not the screen that
// asked for it, starts this: it happens as well when that screen has gone.
// Installs that arrive while a load runs are followed by one more load.

#include "core/global_data.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/value.h"
#include "platform/foundation/weak_call.h"
#include "platform/map/coordinate.h"

#include <array>
#include <atomic>
#include <functional>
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
    // The reload after an install (core/city_load.cpp), all on the main thread.
    void cityDatabaseInstalled(const std::string& pinyin);
    bool isCurrentOfflineCity(const std::string& pinyin) const;
    void startInstallReload(const std::string& pinyin);
    void finishInstallReload(const std::string& pinyin, std::shared_ptr<const CityNetwork> network);

    // Sets the city, its pinyin and the mode, and publishes `network` (when
    // given) in the same step, under the lock that cityState() takes.
    void publishCity(std::optional<std::string> city, std::optional<std::string> pinyin, bool localDB,
                     std::shared_ptr<const CityNetwork> network);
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
    // The reload after an install: main thread only.
    bool installReloadRunning_ = false;
    bool installReloadAgain_ = false;
    LifetimeAnchor anchor_;
    ScopedObserver installedObserver_;  // last: the first to go
};

}  // namespace kest
