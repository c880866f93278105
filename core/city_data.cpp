/*
 * Holds the process's application object and the current city's state, and answers station, line
 * and nearby-station questions from the loaded network. The city name, pinyin, mode flag and
 * online line tables sit under one mutex; publishCity replaces the city together with its network
 * snapshot and install count, then catches up on installs that landed meanwhile. Each query takes
 * GlobalData::current() once and reads only that snapshot, so a reload during a call cannot mix
 * two cities. The constructor makes the first object the shared one and subscribes it to the
 * database-installed notification.
 */
#include "core/city_data.h"

#include "core/current_city_database.h"
#include "core/near_station_source.h"
#include "core/sqlite_control.h"
#include "core/transfer_control.h"
#include "platform/foundation/log.h"
#include "platform/map/distance.h"
#include "store/database_file_control.h"

#include <algorithm>
#include <utility>

namespace kest {

namespace {

// Null until the first CityData is built; afterwards changed only by setShared or by the
// destruction of the object it points to.
std::atomic<CityData*> gShared{nullptr};

Coordinate coordinateOf(const coordinate& c) { return Coordinate{c.latitude, c.longitude}; }

}  // namespace

CityData::CityData() {
    // The first object made becomes the process's application object.
    CityData* none = nullptr;
    // Succeeds only while gShared is still null, so every later object leaves the first in place.
    gShared.compare_exchange_strong(none, this);
    // Posted and delivered on the main thread, where this object goes too;
    // the registration ends before the rest of the object.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    installedObserver_ = ScopedObserver(
        center,
        center.addObserver(DatabaseFileControl::kDatabaseInstalledNotification, [this](const Notification& installed) {
            // Only a notification whose object is a string (the city pinyin) is passed on; any
            // other object is ignored.
            if (installed.object.is_string()) cityDatabaseInstalled(installed.object.get<std::string>());
        }));
}

CityData::~CityData() {
    CityData* self = this;
    // Clears the shared pointer only if it still points here, so destroying a second object leaves
    // the first one shared.
    gShared.compare_exchange_strong(self, nullptr);
}

CityData* CityData::shared() { return gShared.load(); }
void CityData::setShared(CityData* data) { gShared.store(data); }

std::optional<std::string> CityData::currentCity() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentCity_;
}
void CityData::setCurrentCity(std::optional<std::string> city) {
    std::lock_guard<std::mutex> lock(mutex_);
    currentCity_ = std::move(city);
}
std::optional<std::string> CityData::eCity() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return eCity_;
}
void CityData::setECity(std::optional<std::string> pinyin) {
    std::lock_guard<std::mutex> lock(mutex_);
    eCity_ = std::move(pinyin);
}
CityState CityData::cityState() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // All four parts are read under the one lock, so a concurrent publishCity is seen either whole
    // or not at all.
    return CityState{currentCity_, eCity_, localDB_.load(), GlobalData::current()};
}

void CityData::publishCity(std::optional<std::string> city, std::optional<std::string> pinyin, bool localDB,
                           LoadedNetwork loaded) {
    // A null network changes only the names and the mode flag; the published network and its
    // install count stay as they were.
    const bool published = loaded.network != nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        currentCity_ = std::move(city);
        eCity_ = std::move(pinyin);
        if (published) {
            GlobalData::sharedInstance()->publish(std::move(loaded.network));
            // Records the install count that the published network was read at.
            networkInstalls_ = loaded.installs;
        }
        localDB_.store(localDB);
    }
    // An install may have landed while the file was read.
    if (published) followInstallsSoon();
}

std::uint64_t CityData::installsOf(const std::string& pinyin) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = installs_.find(pinyin);
    // A city with no recorded install counts as 0.
    return found == installs_.end() ? 0 : found->second;
}

Value CityData::onlineLineKinds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return onlineLineKinds_;
}
void CityData::setOnlineLineKinds(Value kinds) {
    std::lock_guard<std::mutex> lock(mutex_);
    onlineLineKinds_ = std::move(kinds);
}
Value CityData::onlineLineData() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return onlineLineData_;
}
void CityData::setOnlineLineData(Value data) {
    std::lock_guard<std::mutex> lock(mutex_);
    onlineLineData_ = std::move(data);
}
Value CityData::idIndexForLineData() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return idIndexForLineData_;
}
void CityData::setIdIndexForLineData(Value v) {
    std::lock_guard<std::mutex> lock(mutex_);
    idIndexForLineData_ = std::move(v);
}
Value CityData::categoryIndexForLineData() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return categoryIndexForLineData_;
}
void CityData::setCategoryIndexForLineData(Value v) {
    std::lock_guard<std::mutex> lock(mutex_);
    categoryIndexForLineData_ = std::move(v);
}

std::shared_ptr<const DetailBlocks> CityData::stationsAndLines() const {
    auto net = GlobalData::current();
    // Aliasing constructor: the pointer addresses the member but shares ownership of the whole
    // network, which stays alive while the caller holds it.
    return std::shared_ptr<const DetailBlocks>(net, &net->stationsAndLines);
}

std::shared_ptr<const DetailBlocks> CityData::linesAndStations() const {
    auto net = GlobalData::current();
    return std::shared_ptr<const DetailBlocks>(net, &net->linesAndStations);
}

// Returns 0 for every id.
int CityData::originalLineIdWithId(int) const { return 0; }

std::string CityData::stationNameWithId(int stationId) const { return GlobalData::current()->stationName(stationId); }

int CityData::stationIdWithName(const std::string& name) const { return GlobalData::current()->stationId(name); }

std::string CityData::lineNameWithId(int lineId) const { return GlobalData::current()->lineName(lineId); }

bool CityData::checkCoordinate() const {
    auto net = GlobalData::current();
    // True only when the coordinate map exists and has at least one entry.
    return net->cityStationsCoordinate && !net->cityStationsCoordinate->empty();
}

bool CityData::checkIsNearMetroStationWithId(int stationId) const {
    auto net = GlobalData::current();
    if (!net->cityMetroStationsCoordinate) return false;
    const CoordinateMap& metro = *net->cityMetroStationsCoordinate;
    // A station that is itself in the metro map counts as near.
    if (metro.contains(stationId)) return true;
    const coordinate* here = net->cityStationsCoordinate ? net->cityStationsCoordinate->find(stationId) : nullptr;
    if (!here || metro.empty()) return false;
    // A coordinate that is not strictly positive (zero, negative or NaN) counts as missing, so the
    // answer is false.
    if (!(here->longitude > 0) || !(here->latitude > 0)) return false;
    for (int id : metro.ids()) {
        // Linear scan over every metro station; the first one within 200 ends the search with
        // true.
        if (measureDistanceFrom(coordinateOf(*metro.find(id)), coordinateOf(*here)) <= 200) return true;
    }
    return false;
}

std::optional<StationPoint> CityData::getCoordinateWithStationName(const std::string& name) const {
    int id = stationIdWithName(name);
    Log::info("aStationId:%d", id);
    return getCoordinateWithStationId(id);
}

std::optional<StationPoint> CityData::getCoordinateWithStationId(int stationId) const {
    auto net = GlobalData::current();
    if (!net->cityStationsCoordinate) return std::nullopt;
    const coordinate* c = net->cityStationsCoordinate->find(stationId);
    if (!c) return std::nullopt;
    return StationPoint{c->latitude, c->longitude};
}

int CityData::measureDistanceFrom(Coordinate from, Coordinate to) const {
    // Truncates toward zero, e.g. 199.9 becomes 199.
    return static_cast<int>(measureDistance(from, to));
}

void CityData::sortStationsByDistance(NearStationsResult& result) const {
    auto& d = result.distances;
    auto& s = result.stations;
    // Only as many entries as both vectors hold are ordered; any surplus in the longer one stays
    // where it is.
    const std::size_t n = std::min(d.size(), s.size());
    if (n > kExchangeSortLimit) {
        // A long answer is sorted in n log n; stations at equal distances
        // keep the order they came in.
        std::vector<std::size_t> order(n);
        for (std::size_t i = 0; i < n; ++i) order[i] = i;
        // Indices are sorted instead of the pairs so distances and stations move together through
        // one permutation.
        std::stable_sort(order.begin(), order.end(), [&d](std::size_t a, std::size_t b) { return d[a] < d[b]; });
        std::vector<int> distances(n);
        std::vector<StationPointPair> stations(n);
        for (std::size_t i = 0; i < n; ++i) {
            distances[i] = d[order[i]];
            stations[i] = std::move(s[order[i]]);
        }
        d = std::move(distances);
        s = std::move(stations);
        return;
    }
    // Exchange sort for short answers. Equal distances may change order: distances 5, 5, 3 from
    // stations a, b, c come out as c, b, a.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            if (d[j] < d[i]) {
                std::swap(d[i], d[j]);
                std::swap(s[i], s[j]);
            }
        }
    }
}

NearStationsResult CityData::getNearStationsWithCenter(Coordinate center, int radius) const {
    NearStationsResult result;
    const CityState state = cityState();
    if (state.localDB) {
        const auto& net = state.network;
        if (net->cityStationsCoordinate) {
            const CoordinateMap& map = *net->cityStationsCoordinate;
            // Every station with a coordinate is measured; only those strictly closer than radius
            // are kept.
            for (int id : map.ids()) {
                const coordinate* c = map.find(id);
                int distance = measureDistanceFrom(coordinateOf(*c), center);
                if (distance < radius) {
                    result.distances.push_back(distance);
                    result.stations.push_back({net->stationName(id), StationPoint{c->latitude, c->longitude}});
                }
            }
        }
    } else if (NearStationSource* source = nearStationSource()) {
        source->getNearStationsWithCoordinate(
            center, radius, state.eCity.value_or(""),
            [&](const Value& stations) {
                // A non-array answer adds nothing, leaving the result empty.
                if (!stations.is_array()) return;
                for (const Value& station : stations) {
                    // The source gives coordinates as integers scaled by 100000, "yzhan" as
                    // latitude and "xzhan" as longitude: 3990000 becomes 39.9.
                    StationPoint p{floatValue(member(station, "yzhan")) / 100000.0f,
                                   floatValue(member(station, "xzhan")) / 100000.0f};
                    result.distances.push_back(measureDistanceFrom(center, Coordinate{p.x, p.y}));
                    result.stations.push_back({stringValue(member(station, "zhan")), p});
                }
            },
            nullptr);
    }
    // Both branches end here, so the result is ordered nearest first either way.
    sortStationsByDistance(result);
    return result;
}

std::optional<std::vector<StationLineTuple>> CityData::getStationAndLinesWithStationId(int stationId) const {
    auto net = GlobalData::current();
    // Ids outside 1 to stationsCount - 1 give nullopt: 0 and stationsCount itself are both
    // rejected.
    if (stationId < 1 || stationId >= net->stationsCount) return std::nullopt;
    if (!net->stationsAndLines.has(stationId)) {
        Log::info("crash globalData->stationsAndLines[stationId]:%d", stationId);
        return std::nullopt;
    }
    std::vector<StationLineTuple> tuples;
    for (const stationDetail& r : net->stationsAndLines.records(stationId)) {
        // The three pm values come from this station's record on the line; they stay 0 when the
        // line does not list the station.
        StationLineTuple t{stationId, r.line, 0, 0, 0};
        for (const stationDetail& stop : net->linesAndStations.records(r.line)) {
            if (stop.station == stationId) {
                t[2] = stop.pm1;
                t[3] = stop.pm2;
                t[4] = stop.pm3;
                // Only the first stop of the line at this station is used.
                break;
            }
        }
        tuples.push_back(t);
    }
    return tuples;
}

std::optional<std::vector<StationLineTuple>> CityData::getLineAndStationsWithLineId(int lineId) const {
    auto net = GlobalData::current();
    // Same range rule as for stations: 1 to linesCount - 1.
    if (lineId < 1 || lineId >= net->linesCount) return std::nullopt;
    if (!net->linesAndStations.has(lineId)) {
        Log::info("empty data globalData->linesAndStations[lineId]:%d", lineId);
        return std::nullopt;
    }
    std::vector<StationLineTuple> tuples;
    for (const stationDetail& r : net->linesAndStations.records(lineId))
        tuples.push_back({r.station, lineId, r.pm1, r.pm2, r.pm3});
    return tuples;
}

std::optional<Value> CityData::getLineByLineName(const std::string& lineName) const {
    const CityState state = cityState();
    SQLiteControl sqlite;
    // Without a bound database for the pinyin there is no answer; an absent pinyin is passed as
    // the empty string.
    if (!CurrentCityDatabase::bind(sqlite, state.eCity.value_or(""))) return std::nullopt;
    auto rows = sqlite.selectWithSql(
        "SELECT `lineid` as `id`, `time` as `linetime`, `companyid` as `company`, `lastupdate`, `note`, `fare` "
        "FROM linesothers where lineid = (select `id` from `lines` where `name` = ? limit 1) limit 1",
        {Value(lineName)});
    // No line of that name, or no linesothers row for it, gives nullopt.
    if (!rows || rows->empty()) return std::nullopt;
    Value row = rows->front();
    // The database's line id is replaced by its entry in cityLinesNewId of the same snapshot the
    // state was read with.
    row["id"] = state.network->cityLinesNewId.find(longLongValue(member(row, "id")));
    Log::infoLine(dumpJson(row));
    return row;
}

void CityData::searchLineWithString(const std::string& text, std::set<Value>& set) const {
    // An empty text adds nothing, in either mode.
    if (text.empty()) return;
    const CityState state = cityState();
    if (state.localDB) {
        const auto& net = state.network;
        // Offline, each line id that has stations and whose name contains the text adds {"name":
        // name}; the set keeps equal names once.
        for (int line = 1; line < net->linesCount; ++line) {
            if (!net->linesAndStations.has(line)) continue;
            const std::string& name = net->lineName(line);
            if (name.find(text) != std::string::npos) set.insert(Value{{"name", name}});
        }
        return;
    }
    // Copies are taken under the lock, so the online tables can change while they are searched.
    Value kinds = onlineLineKinds();
    Value data = onlineLineData();
    if (!kinds.is_array()) return;
    for (const Value& kind : kinds) {
        std::string key = stringValue(kind);
        Log::info("key:%s", key.c_str());
        const Value& lines = member(data, key);
        // A kind with no array under its key in the line data is skipped.
        if (!lines.is_array()) continue;
        for (const Value& line : lines) {
            if (stringValue(member(line, "busw")).find(text) != std::string::npos) set.insert(line);
        }
    }
}

void CityData::baseDataSet(const std::string& cityPinyin) {
    // The base data is set up only when the version check for that pinyin passes.
    if (Adapter::checkDatabaseVersionWithCityPinyin(cityPinyin)) Adapter::baseDataSettingWithCityPinyin(cityPinyin);
}

std::string CityData::getTransferResultWithStartStationName(const std::string& start,
                                                            const std::string& endStation) const {
    Log::info("begin getTransferResultWithStartStationName");
    // No transfer result becomes an empty string for the caller.
    std::string result = TransferControl::getTransferResult(start, endStation, 0).value_or("");
    Log::info("end getTransferResultWithStartStationName");
    return result;
}

}  // namespace kest
