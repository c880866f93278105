#include "core/global_data.h"

#include "core/city_data.h"
#include "citydata/update_control.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

namespace kest {

GlobalData* GlobalData::mInstance = nullptr;

namespace {

std::atomic<bool> gProgress{true};

void progress(std::string_view line) {
    if (gProgress.load(std::memory_order_relaxed)) Log::stdoutLine(line);
}

// A prepared statement; a statement that cannot be prepared yields no rows.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt_);
            stmt_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    bool step() { return stmt_ && sqlite3_step(stmt_) == SQLITE_ROW; }
    long long int64(int col) const { return sqlite3_column_int64(stmt_, col); }
    int int32(int col) const { return sqlite3_column_int(stmt_, col); }
    double real(int col) const { return sqlite3_column_double(stmt_, col); }
    bool isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    std::string text(int col) const {
        const unsigned char* t = sqlite3_column_text(stmt_, col);
        if (!t) return {};
        return std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

class Database {
public:
    explicit Database(const std::string& path) {
        // Read-only: a missing file is a failed open, never a new empty file.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        }
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    bool ok() const { return db_ != nullptr; }
    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

int countRows(sqlite3* db, const char* sql) {
    Statement st(db, sql);
    return st.step() ? st.int32(0) : 0;
}

// Stop row id -> new station id, for placing coordinate rows.
struct StopIndex {
    std::vector<std::pair<long long, int>> rows;  // sorted by stop row id
    int find(long long stopId) const {
        auto it = std::lower_bound(rows.begin(), rows.end(), std::make_pair(stopId, 0),
                                   [](const auto& a, const auto& b) { return a.first < b.first; });
        return it != rows.end() && it->first == stopId ? it->second : 0;
    }
    void sort() {
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
};

struct StopRow {
    int station;
    int line;
    int pm1, pm2, pm3;
};

}  // namespace

// Builds the structures of a network; friend of the containers.
class CityNetworkBuilder {
public:
    static void renumber(sqlite3* db, const char* sql, int count, IdRenumbering& out) {
        out = IdRenumbering();
        Statement st(db, sql);
        while (st.step()) {
            if (st.isNull(0)) continue;
            if (static_cast<int>(out.dbIds_.size()) >= count - 1) break;  // guard against a changing table
            out.dbIds_.push_back(st.int64(0));
        }
        if (out.dbIds_.empty()) return;
        long long lo = out.dbIds_.front(), hi = out.dbIds_.back();
        if (lo >= 0 && hi <= static_cast<long long>(out.dbIds_.size()) * 4 + 1024) {
            out.direct_.assign(static_cast<std::size_t>(hi) + 1, 0);
            // Later rows with a repeated id do not replace the first one.
            for (std::size_t k = out.dbIds_.size(); k-- > 0;)
                out.direct_[static_cast<std::size_t>(out.dbIds_[k])] = static_cast<int>(k) + 1;
        }
    }

    static void texts(IdTexts& t, int size, int first) {
        t.texts_.assign(static_cast<std::size_t>(std::max(size, first)), std::string());
        t.first_ = first;
    }
    static std::string& textAt(IdTexts& t, int i) { return t.texts_[static_cast<std::size_t>(i)]; }

    // Lays out per-id blocks from rows: `key` picks the row's id.
    template <typename Key>
    static void blocks(DetailBlocks& out, int size, const std::vector<StopRow>& rows, Key key,
                       const std::function<void(int)>& onMissing) {
        out = DetailBlocks();
        if (size <= 0) return;
        std::vector<int> counts(static_cast<std::size_t>(size), 0);
        for (const auto& r : rows) ++counts[static_cast<std::size_t>(key(r))];
        out.start_.assign(static_cast<std::size_t>(size), -1);
        std::size_t total = 1;
        for (int i = 1; i < size; ++i)
            if (counts[i] > 0) total += static_cast<std::size_t>(counts[i]) + 1;
        out.pool_.assign(total, stationDetail{});
        out.pool_[0].count = size;
        out.start_[0] = 0;
        std::vector<int> fill(static_cast<std::size_t>(size), 0);
        int at = 1;
        for (int i = 1; i < size; ++i) {
            if (counts[i] == 0) {
                if (onMissing) onMissing(i);
                continue;
            }
            out.start_[i] = at;
            out.pool_[static_cast<std::size_t>(at)].count = counts[i] + 1;
            fill[i] = at + 1;
            at += counts[i] + 1;
        }
        for (const auto& r : rows) {
            stationDetail& d = out.pool_[static_cast<std::size_t>(fill[static_cast<std::size_t>(key(r))]++)];
            d.station = r.station;
            d.line = r.line;
            d.pm1 = r.pm1;
            d.pm2 = r.pm2;
            d.pm3 = r.pm3;
        }
    }

    static void walks(IdArrays& out, int size, const std::vector<std::pair<int, int>>& pairs) {
        out = IdArrays();
        out.start_.assign(static_cast<std::size_t>(std::max(size, 0)), -1);
        out.pool_.reserve(pairs.size() + pairs.size() / 2 + 1);
        std::size_t k = 0;
        while (k < pairs.size()) {
            int from = pairs[k].first;
            std::size_t end = k;
            while (end < pairs.size() && pairs[end].first == from) ++end;
            if (from > 0 && from < size) {
                out.start_[static_cast<std::size_t>(from)] = static_cast<int>(out.pool_.size());
                out.pool_.push_back(static_cast<int>(end - k) + 1);
                for (std::size_t j = k; j < end; ++j) out.pool_.push_back(pairs[j].second);
                out.ids_.push_back(from);
            }
            k = end;
        }
    }

    static void coordinates(CoordinateMap& map, std::vector<coordinate> records, int size) {
        map.index_.assign(static_cast<std::size_t>(std::max(size, 0)), -1);
        std::vector<coordinate> kept;
        kept.reserve(records.size());
        for (const auto& r : records) {
            if (r.station <= 0 || r.station >= size) continue;
            int& slot = map.index_[static_cast<std::size_t>(r.station)];
            if (slot >= 0) {
                kept[static_cast<std::size_t>(slot)] = r;  // a later row replaces the earlier one
            } else {
                slot = static_cast<int>(kept.size());
                kept.push_back(r);
            }
        }
        for (int i = 0; i < size; ++i)
            if (map.index_[static_cast<std::size_t>(i)] >= 0) map.ids_.push_back(i);
        map.records_ = std::make_shared<const std::vector<coordinate>>(std::move(kept));
    }

    static CoordinateMap subset(const CoordinateMap& main, const std::vector<int>& stations) {
        CoordinateMap m;
        m.records_ = main.records_;
        m.index_.assign(main.index_.size(), -1);
        for (int s : stations) {
            if (s <= 0 || s >= static_cast<int>(main.index_.size())) continue;
            int idx = main.index_[static_cast<std::size_t>(s)];
            if (idx >= 0 && m.index_[static_cast<std::size_t>(s)] < 0) {
                m.index_[static_cast<std::size_t>(s)] = idx;
                m.ids_.push_back(s);
            }
        }
        std::sort(m.ids_.begin(), m.ids_.end());
        return m;
    }

    static bool network(const std::string& path, CityNetwork& net, StopIndex* stopIndex);
    static bool extra(const std::string& path, CityNetwork& net, const StopIndex* stopIndex);
};

bool CityNetworkBuilder::network(const std::string& path, CityNetwork& net, StopIndex* stopIndex) {
    progress("begin");
    progress("dbPath:" + path);
    Database db(path);
    if (!db.ok()) {
        progress("Can't access database");
        progress("end");
        return false;
    }
    sqlite3* h = db.get();

    // Counts (one more than the rows: new ids start at 1).
    int stations = countRows(h, "select count(id) from station");
    int lines = countRows(h, "select count(id) from lines");
    progress("staitonsCount:" + std::to_string(stations) + " linesCount:" + std::to_string(lines));
    net.stationsCount = stations + 1;
    net.linesCount = lines + 1;

    renumber(h, "SELECT `id` FROM `station` ORDER BY `id` asc", net.stationsCount, net.cityStationsNewId);
    progress("cityStationsNewId");
    renumber(h, "SELECT `id` FROM `lines` ORDER BY `id` asc", net.linesCount, net.cityLinesNewId);
    progress("cityLinesNewId");

    // Station names and pinyin; the first row of a repeated name wins.
    texts(net.cityStationsIdToName, net.stationsCount, 0);
    texts(net.cityStationsIdToPinyin, net.stationsCount, 1);
    net.cityStationsNameToId.clear();
    net.cityStationsNameToId.emplace(std::string(), 0);
    {
        std::vector<char> named(static_cast<std::size_t>(net.stationsCount), 0);
        Statement st(h, "SELECT `id`, `name`, `pinyin` FROM `station` ");
        while (st.step()) {
            int id = net.cityStationsNewId.find(st.int64(0));
            if (id <= 0 || id >= net.stationsCount) continue;
            if (!named[static_cast<std::size_t>(id)]) {
                named[static_cast<std::size_t>(id)] = 1;
                textAt(net.cityStationsIdToName, id) = st.text(1);
                textAt(net.cityStationsIdToPinyin, id) = st.text(2);
            }
            net.cityStationsNameToId.emplace(st.text(1), id);
        }
    }
    progress("cityStationsIdToName, cityStationsNameToId, cityStationsIdToPinyin");

    // Categories: every category, with the new ids of its lines ascending.
    net.cityLineCategoryListData.clear();
    {
        Statement cat(h, "SELECT `category`.`id` FROM `category` order by `id` ");
        while (cat.step()) net.cityLineCategoryListData.emplace(cat.int32(0), std::vector<int>());
        Statement st(h, "SELECT `lines`.`id`, `categoryid` FROM `lines` order by `lines`.`id`");
        while (st.step()) {
            auto it = net.cityLineCategoryListData.find(st.int32(1));
            if (it == net.cityLineCategoryListData.end() || st.isNull(1)) continue;
            if (it->second.empty()) it->second.push_back(1);
            it->second.push_back(net.cityLinesNewId.find(st.int64(0)));
            it->second[0] = static_cast<int>(it->second.size());
        }
    }
    progress("cityLineCategoryListData");

    texts(net.cityLinesIdToName, net.linesCount, 0);
    {
        Statement st(h, "SELECT `id`, `name` FROM `lines` order by `id` ");
        while (st.step()) {
            int id = net.cityLinesNewId.find(st.int64(0));
            if (id > 0 && id < net.linesCount) textAt(net.cityLinesIdToName, id) = st.text(1);
        }
    }
    progress("cityLinesIdToName");

    // Stop rows in the table's order; rows naming a missing station or line are skipped.
    std::vector<StopRow> rows;
    {
        rows.reserve(static_cast<std::size_t>(countRows(h, "select count(*) from stations")));
        Statement st(h, "SELECT `id`, `pm1`, `pm2`, `pm3`, `stationid`, `lineid` FROM `stations` ");
        while (st.step()) {
            int line = net.cityLinesNewId.find(st.int64(5));
            int station = net.cityStationsNewId.find(st.int64(4));
            if (stopIndex && station > 0) stopIndex->rows.emplace_back(st.int64(0), station);
            if (line == 0 || station == 0) continue;
            rows.push_back({station, line, st.int32(1), st.int32(2), st.int32(3)});
        }
        if (stopIndex) stopIndex->sort();
    }
    progress("tempLinesAndStations, tempStationsAndLines");

    // Walking links, both ends existing stations, ordered by station then neighbour.
    {
        std::vector<std::pair<int, int>> pairs;
        Statement st(h, "SELECT `stationid`, `anotherid` FROM `walk`");
        while (st.step()) {
            long long a = st.int64(0), b = st.int64(1);
            if (a <= 0 || b <= 0) continue;
            int from = net.cityStationsNewId.find(a), to = net.cityStationsNewId.find(b);
            if (from == 0 || to == 0) continue;
            pairs.emplace_back(from, to);
        }
        std::stable_sort(pairs.begin(), pairs.end());
        progress("tempWalk");
        walks(net.cityWalkStationsId, net.stationsCount, pairs);
    }
    progress("cityWalkStationsId");

    blocks(net.linesAndStations, net.linesCount, rows, [](const StopRow& r) { return r.line; }, nullptr);
    progress("linesAndStations");
    blocks(net.stationsAndLines, net.stationsCount, rows, [](const StopRow& r) { return r.station; },
           [](int) { progress("tempStationsAndLines:"); });
    progress("stationsAndLines");

    // Line flags: isshow as stored, and membership of a metro category.
    net.cityLinesFlags[0].assign(static_cast<std::size_t>(net.linesCount), 0);
    net.cityLinesFlags[1].assign(static_cast<std::size_t>(net.linesCount), 0);
    {
        Statement st(h, "SELECT `lines`.`id`, `lines`.`isshow` FROM `lines` order by id ");
        while (st.step()) {
            int id = net.cityLinesNewId.find(st.int64(0));
            if (id > 0 && id < net.linesCount) net.cityLinesFlags[0][static_cast<std::size_t>(id)] = st.int32(1);
        }
        Statement metro(h,
                        "SELECT `lines`.`id` FROM `lines` WHERE `categoryid` IN "
                        "(SELECT `category`.`id` FROM `category` WHERE `ismetro` = 1)");
        while (metro.step()) {
            int id = net.cityLinesNewId.find(metro.int64(0));
            if (id > 0 && id < net.linesCount) net.cityLinesFlags[1][static_cast<std::size_t>(id)] = 1;
        }
    }
    progress("end");
    return true;
}

bool CityNetworkBuilder::extra(const std::string& path, CityNetwork& net, const StopIndex* given) {
    progress("dbPath:" + path);
    Database db(path);
    if (!db.ok()) {
        progress("Can't access database");
        progress("Extra end");
        return false;
    }
    sqlite3* h = db.get();
    net.cityStationsCoordinate.reset();

    StopIndex own;
    const StopIndex* stops = given;
    if (!stops) {
        Statement st(h, "SELECT `id`, `stationid` FROM `stations`");
        while (st.step()) {
            int station = net.cityStationsNewId.find(st.int64(1));
            if (station > 0) own.rows.emplace_back(st.int64(0), station);
        }
        own.sort();
        stops = &own;
    }

    // One position per station, from a positioned stop row of the station:
    // the first (longitude, latitude) pair with both values above zero, else
    // the second such pair, else the third pair as it is.
    {
        Statement st(h, "SELECT * FROM `coordinate`");
        if (st.ok()) {
            std::vector<coordinate> records;
            std::vector<char> seen(static_cast<std::size_t>(std::max(net.stationsCount, 0)), 0);
            while (st.step()) {
                int station = stops->find(st.int64(0));
                if (station <= 0 || station >= net.stationsCount || seen[static_cast<std::size_t>(station)])
                    continue;
                seen[static_cast<std::size_t>(station)] = 1;
                float v[6];
                for (int k = 0; k < 6; ++k) v[k] = static_cast<float>(st.real(1 + k));
                int pair = (v[0] > 0 && v[1] > 0) ? 0 : (v[2] > 0 && v[3] > 0) ? 1 : 2;
                records.push_back({station, v[2 * pair] / 100000.0f, v[2 * pair + 1] / 100000.0f});
            }
            CoordinateMap map;
            coordinates(map, std::move(records), net.stationsCount);
            net.cityStationsCoordinate = std::move(map);
        }
    }

    // Metro stations: positioned stations served by a line of the first
    // category whose name contains "地铁线路".
    {
        std::vector<int> metro;
        Statement st(h,
                     "select distinct `stationid` from `stations` where `lineid` in (select `id` from `lines` "
                     "where `categoryid` = (select `id` from `category` where `name` like '%地铁线路%')) "
                     "order by `stationid` asc");
        while (st.step()) {
            int id = net.cityStationsNewId.find(st.int64(0));
            if (id > 0) metro.push_back(id);
        }
        if (net.cityStationsCoordinate)
            net.cityMetroStationsCoordinate = subset(*net.cityStationsCoordinate, metro);
        else
            net.cityMetroStationsCoordinate = CoordinateMap();
    }
    progress("Extra end");
    return true;
}

const std::string& IdTexts::text(int i) const {
    static const std::string empty;
    const std::string* t = find(i);
    return t ? *t : empty;
}

std::size_t IdTexts::memoryBytes() const {
    std::size_t n = texts_.capacity() * sizeof(std::string);
    for (const auto& t : texts_)
        if (t.capacity() > 15) n += t.capacity() + 1;
    return n;
}

int IdRenumbering::find(long long dbId) const {
    if (dbId >= 0 && dbId < static_cast<long long>(direct_.size())) return direct_[static_cast<std::size_t>(dbId)];
    if (!direct_.empty()) return 0;
    auto it = std::lower_bound(dbIds_.begin(), dbIds_.end(), dbId);
    return it != dbIds_.end() && *it == dbId ? static_cast<int>(it - dbIds_.begin()) + 1 : 0;
}

std::size_t CoordinateMap::memoryBytes() const {
    return (index_.capacity() + ids_.capacity()) * sizeof(int);
}

std::size_t CityNetwork::memoryBytes() const {
    std::size_t n = sizeof(CityNetwork);
    n += stationsAndLines.memoryBytes() + linesAndStations.memoryBytes();
    n += (cityLinesFlags[0].capacity() + cityLinesFlags[1].capacity()) * sizeof(int);
    n += cityStationsNewId.memoryBytes() + cityLinesNewId.memoryBytes();
    n += cityStationsIdToName.memoryBytes() + cityLinesIdToName.memoryBytes() + cityStationsIdToPinyin.memoryBytes();
    // A map node: three pointers, a colour word, the key and the value.
    for (const auto& [name, id] : cityStationsNameToId)
        n += 4 * sizeof(void*) + sizeof(std::string) + sizeof(int) + (name.capacity() > 15 ? name.capacity() + 1 : 0);
    for (const auto& [id, lines] : cityLineCategoryListData)
        n += 4 * sizeof(void*) + sizeof(int) + sizeof(std::vector<int>) + lines.capacity() * sizeof(int);
    n += cityWalkStationsId.memoryBytes();
    if (cityStationsCoordinate) n += cityStationsCoordinate->memoryBytes() + cityStationsCoordinate->recordBytes();
    if (cityMetroStationsCoordinate) n += cityMetroStationsCoordinate->memoryBytes();  // shares the records
    return n;
}

GlobalData* GlobalData::sharedInstance() {
    static GlobalData* instance = [] {
        mInstance = new GlobalData();
        return mInstance;
    }();
    return instance;
}

GlobalData::GlobalData() : network_(std::make_shared<const CityNetwork>()) {}

GlobalData::~GlobalData() = default;

std::shared_ptr<const CityNetwork> GlobalData::network() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return network_;
}

void GlobalData::publish(std::shared_ptr<const CityNetwork> network) {
    if (!network) network = std::make_shared<const CityNetwork>();
    std::shared_ptr<const CityNetwork> old;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        old = std::move(network_);
        network_ = std::move(network);
    }
    // `old` is released here, outside the lock; readers holding it keep it alive.
}

void GlobalData::setProgressEnabled(bool enabled) { gProgress.store(enabled); }

bool GlobalData::loadNetwork(const std::string& path, CityNetwork& net) {
    CityNetwork fresh;
    if (!CityNetworkBuilder::network(path, fresh, nullptr)) return false;
    fresh.cityStationsCoordinate = std::move(net.cityStationsCoordinate);
    fresh.cityMetroStationsCoordinate = std::move(net.cityMetroStationsCoordinate);
    net = std::move(fresh);
    return true;
}

bool GlobalData::loadExtra(const std::string& path, CityNetwork& net) {
    return CityNetworkBuilder::extra(path, net, nullptr);
}

void GlobalData::baseDataSettingWithCityPinyin(const std::string& path) {
    std::lock_guard<std::mutex> load(loadMutex_);
    auto previous = network();
    auto next = std::make_shared<CityNetwork>();
    StopIndex stops;
    if (CityNetworkBuilder::network(path, *next, &stops)) {
        next->cityStationsCoordinate = previous->cityStationsCoordinate;
        next->cityMetroStationsCoordinate = previous->cityMetroStationsCoordinate;
        CityNetworkBuilder::extra(path, *next, &stops);
    } else {
        // The file cannot be read: the counts read 0, the rest stays as it was.
        *next = *previous;
        next->stationsCount = 0;
        next->linesCount = 0;
        CityNetworkBuilder::extra(path, *next, nullptr);
    }
    publish(std::move(next));
}

void GlobalData::setDataFromDBWithPath(const std::string& path) {
    std::lock_guard<std::mutex> load(loadMutex_);
    auto next = std::make_shared<CityNetwork>(*network());
    if (!loadNetwork(path, *next)) {
        next->stationsCount = 0;
        next->linesCount = 0;
    }
    publish(std::move(next));
}

void GlobalData::setExtraDataFromDB(const std::string& path) {
    std::lock_guard<std::mutex> load(loadMutex_);
    auto next = std::make_shared<CityNetwork>(*network());
    if (loadExtra(path, *next)) publish(std::move(next));
}

namespace {

// The pinyin given, else the current city's.
std::string cityPinyinOrCurrent(const std::optional<std::string>& pinyin) {
    if (pinyin) return *pinyin;
    CityData* app = CityData::shared();
    return app ? app->eCity().value_or("") : std::string();
}

}  // namespace

std::string Adapter::dbPathWithCityPinyin(const std::optional<std::string>& pinyin) {
    return (Paths::caches() / "DBFiles").string() + "/" + cityPinyinOrCurrent(pinyin);
}

int Adapter::checkDatabaseVersionWithCityPinyin(const std::optional<std::string>& pinyin) {
    return UpdateControl::checkNewVersionDatabase(cityPinyinOrCurrent(pinyin)) ? 1 : 0;
}

void Adapter::baseDataSettingWithCityPinyin(const std::optional<std::string>& pinyin) {
    GlobalData::sharedInstance()->baseDataSettingWithCityPinyin(dbPathWithCityPinyin(pinyin));
}

}  // namespace kest
