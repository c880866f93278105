#include "core/global_data.h"

#include "core/city_data.h"
#include "core/current_city_database.h"
#include "store/city_database_rule.h"
#include "store/database_file_control.h"
#include "store/update_control.h"
#include "platform/foundation/info.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/sqlite_statement.h"
#include "platform/foundation/text_util.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <utility>

namespace kest {

GlobalData* GlobalData::mInstance = nullptr;

namespace {

std::atomic<bool> gProgress{true};

void progress(std::string_view line) {
    if (gProgress.load(std::memory_order_relaxed)) Log::stdoutLine(line);
}

// Bounds of one load. Real cities stay far below them; a crafted file (a
// huge table, a computed column) hits them and fails like an unreadable one.
constexpr int kProgressPeriod = 1000;  // SQLite steps per unit of the work budget
// The generated metropolis (12000 stations, 36000 stop rows) needs under 2000 units.
constexpr long long kDefaultLoadWorkBudget = 200'000;  // units, when Info.json names none
constexpr std::size_t kMaxRowsPerTable = 4'000'000;
constexpr int kMaxValueBytes = 1 << 20;  // one text or blob

std::atomic<long long> gLoadWorkBudget{0};  // 0: the setting of Info.json

long long loadWorkBudget() {
    if (long long set = gLoadWorkBudget.load()) return set;
    const long long configured = longLongValue(Info::value("CityLoadWorkBudget"));
    return configured > 0 ? configured : kDefaultLoadWorkBudget;
}

// A coordinate value as stored (1e-5 degree); anything that cannot be a
// position (not finite, far beyond the globe) reads 0, no usable position.
float coordinateValue(double v) {
    if (!std::isfinite(v) || std::fabs(v) > 1.0e9) return 0.0f;
    return static_cast<float>(v);
}

// One read-only connection of a load, with its work budget and its verdict.
class Database {
public:
    Database(const std::string& path, long long budget) : budget_(budget) {
        // Read-only: a missing file is a failed open, never a new empty file.
        db_ = openSqlite(path.c_str(), SQLITE_OPEN_READONLY);
        if (!db_) return;
        sqlite3_limit(db_.get(), SQLITE_LIMIT_LENGTH, kMaxValueBytes);
        sqlite3_progress_handler(db_.get(), kProgressPeriod, &Database::onProgress, this);
    }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    bool ok() const { return db_ != nullptr; }
    sqlite3* get() const { return db_.get(); }

    // The load cannot go on; the first reason is logged.
    void fail(const std::string& why) {
        if (failed_) return;
        failed_ = true;
        Log::errorLine("city load: " + why);
    }
    bool failed() const { return failed_; }
    // Why a statement stopped: the budget, else SQLite's message.
    std::string reason() const {
        if (spent_ > budget_) return "over its work budget of " + std::to_string(budget_) + " units";
        return sqlite3_errmsg(db_.get());
    }

private:
    static int onProgress(void* self) {
        auto* db = static_cast<Database*>(self);
        return ++db->spent_ > db->budget_ ? 1 : 0;
    }

    SqliteConnection db_;
    long long budget_ = 0;
    long long spent_ = 0;
    bool failed_ = false;
};

// A prepared statement. One that cannot be prepared because a table or
// column is missing yields no rows; any other failure (a damaged file, the
// work budget, a row over the limits) fails the load.
class Statement {
public:
    Statement(Database& db, const char* sql) : db_(db) {
        if (db.failed()) return;
        st_ = SqliteStatement(db.get(), sql);
        if (st_.prepareResult() != SQLITE_OK && st_.prepareResult() != SQLITE_ERROR) db.fail(db.reason());
    }

    bool ok() const { return st_.ok(); }
    int columns() const { return sqlite3_column_count(st_.get()); }
    bool step() {
        if (!st_.ok() || db_.failed()) return false;
        const int rc = st_.step();
        if (rc == SQLITE_ROW) {
            if (++rows_ <= kMaxRowsPerTable) return true;
            db_.fail("a table holds more than " + std::to_string(kMaxRowsPerTable) + " rows");
        } else if (rc != SQLITE_DONE) {
            db_.fail(db_.reason());
        }
        return false;
    }
    int int32(int col) const { return sqlite3_column_int(st_.get(), col); }
    double real(int col) const { return sqlite3_column_double(st_.get(), col); }
    bool isNull(int col) const { return sqlite3_column_type(st_.get(), col) == SQLITE_NULL; }
    std::string text(int col) const {
        const unsigned char* t = sqlite3_column_text(st_.get(), col);
        if (!t) return {};
        const auto bytes = static_cast<std::size_t>(sqlite3_column_bytes(st_.get(), col));
        return std::string(reinterpret_cast<const char*>(t), bytes);
    }
    // The column as a database id, 0 when it holds none: the one rule the
    // installation checks a new city database by.
    long long id(int col) const { return CityDatabaseRule::columnId(st_.get(), col); }
    // The column as a category id (not renumbered, kept as an int).
    int categoryId(int col) const {
        const long long v = id(col);
        return v <= std::numeric_limits<int>::max() ? static_cast<int>(v) : 0;
    }

private:
    Database& db_;
    SqliteStatement st_;
    std::size_t rows_ = 0;
};

// The names in the schema, lower case: real tables, and everything else.
using SchemaNames = CityDatabaseRule::Schema;

// nullopt when the schema cannot be read (not a database, damaged).
std::optional<SchemaNames> readSchema(Database& db) {
    SchemaNames names;
    {
        Statement st(db, "SELECT `type`, `name` FROM `sqlite_master`");
        if (!st.ok()) db.fail(db.reason());
        while (st.step()) (st.text(0) == "table" ? names.tables : names.others).insert(toLower(st.text(1)));
    }
    if (db.failed()) return std::nullopt;
    return names;
}

// Tests the schema before anything is read, by the rule of what makes a
// city database: the file must be a database, the tables read must be real
// tables, and the network tables must exist.
bool checkSchema(Database& db) {
    const std::optional<SchemaNames> schema = readSchema(db);
    if (!schema) return false;
    if (const std::optional<std::string> fault = CityDatabaseRule::loadFault(*schema)) {
        db.fail(*fault);
        return false;
    }
    return true;
}

struct StopRow {
    int station;
    int line;
    int pm1, pm2, pm3;
};

// What the position load needs of the rows the network load read.
struct CityRows {
    // Stop row id -> new station id, sorted by stop row id.
    std::vector<std::pair<long long, int>> stopStations;
    // Stop rows that name an existing station and line, in table order.
    std::vector<StopRow> stops;
    // New line id -> its category id (0: none).
    std::vector<int> lineCategory;

    int stationOfStop(long long stopId) const {
        auto it = std::lower_bound(stopStations.begin(), stopStations.end(), std::make_pair(stopId, 0),
                                   [](const auto& a, const auto& b) { return a.first < b.first; });
        return it != stopStations.end() && it->first == stopId ? it->second : 0;
    }
};

}  // namespace

// Builds the structures of a network; friend of the containers.
class CityNetworkBuilder {
public:
    // New ids 1..n for the distinct accepted ids, in ascending id order,
    // whatever order and form the rows come in.
    static void renumber(Database& db, const char* sql, const char* table, IdRenumbering& out) {
        out = IdRenumbering();
        Statement st(db, sql);
        std::size_t skipped = 0;
        while (st.step()) {
            const long long id = st.id(0);
            if (id > 0) {
                out.dbIds_.push_back(id);
            } else {
                ++skipped;
            }
        }
        if (skipped) Log::info("city load: %zu rows of `%s` without a usable id skipped", skipped, table);
        std::sort(out.dbIds_.begin(), out.dbIds_.end());
        out.dbIds_.erase(std::unique(out.dbIds_.begin(), out.dbIds_.end()), out.dbIds_.end());
        if (out.dbIds_.empty()) return;
        const long long hi = out.dbIds_.back();
        if (hi <= static_cast<long long>(out.dbIds_.size()) * 4 + 1024) {
            out.direct_.assign(static_cast<std::size_t>(hi) + 1, 0);
            for (std::size_t k = 0; k < out.dbIds_.size(); ++k)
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
        out.lineIds_.assign(total, 0);
        out.pool_[0].count = size;
        out.lineIds_[0] = size;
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
            out.lineIds_[static_cast<std::size_t>(at)] = counts[i] + 1;
            fill[i] = at + 1;
            at += counts[i] + 1;
        }
        for (const auto& r : rows) {
            const auto slot = static_cast<std::size_t>(fill[static_cast<std::size_t>(key(r))]++);
            stationDetail& d = out.pool_[slot];
            out.lineIds_[slot] = r.line;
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

    // The category of every line (the first row of a line wins).
    static void readLineCategories(Database& db, const CityNetwork& net, CityRows& rows) {
        rows.lineCategory.assign(static_cast<std::size_t>(std::max(net.linesCount, 0)), 0);
        std::vector<char> seen(rows.lineCategory.size(), 0);
        Statement st(db, "SELECT `id`, `categoryid` FROM `lines`");
        while (st.step()) {
            const int line = net.cityLinesNewId.find(st.id(0));
            if (line <= 0 || seen[static_cast<std::size_t>(line)]) continue;
            seen[static_cast<std::size_t>(line)] = 1;
            rows.lineCategory[static_cast<std::size_t>(line)] = st.categoryId(1);
        }
    }

    // Stop rows; rows naming a missing station or line are kept out of `stops`.
    static void readStops(Database& db, const CityNetwork& net, CityRows& rows) {
        Statement st(db, "SELECT `id`, `pm1`, `pm2`, `pm3`, `stationid`, `lineid` FROM `stations` ");
        while (st.step()) {
            const int station = net.cityStationsNewId.find(st.id(4));
            const int line = net.cityLinesNewId.find(st.id(5));
            if (station == 0) continue;
            if (const long long stopId = st.id(0)) rows.stopStations.emplace_back(stopId, station);
            if (line == 0) continue;
            rows.stops.push_back({station, line, st.int32(1), st.int32(2), st.int32(3)});
        }
        std::stable_sort(rows.stopStations.begin(), rows.stopStations.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    static bool network(const std::string& path, CityNetwork& net, CityRows& rows);
    static bool extra(const std::string& path, CityNetwork& net, const CityRows* rows);
};

bool CityNetworkBuilder::network(const std::string& path, CityNetwork& net, CityRows& rows) {
    progress("begin");
    progress("dbPath:" + path);
    Database db(path, loadWorkBudget());
    if (!db.ok()) {
        progress("Can't access database");
        progress("end");
        return false;
    }
    if (!checkSchema(db)) {
        progress("end");
        return false;
    }

    // New ids follow the database ids; the counts are one more than the ids
    // (new ids start at 1).
    renumber(db, "SELECT `id` FROM `station`", "station", net.cityStationsNewId);
    renumber(db, "SELECT `id` FROM `lines`", "lines", net.cityLinesNewId);
    const int stations = static_cast<int>(net.cityStationsNewId.size());
    const int lines = static_cast<int>(net.cityLinesNewId.size());
    progress("staitonsCount:" + std::to_string(stations) + " linesCount:" + std::to_string(lines));
    net.stationsCount = stations + 1;
    net.linesCount = lines + 1;
    progress("cityStationsNewId");
    progress("cityLinesNewId");

    // Station names and pinyin; the first row of an id or of a name wins.
    texts(net.cityStationsIdToName, net.stationsCount, 0);
    texts(net.cityStationsIdToPinyin, net.stationsCount, 1);
    net.cityStationsNameToId.clear();
    net.cityStationsNameToId.emplace(std::string(), 0);
    {
        std::vector<char> named(static_cast<std::size_t>(net.stationsCount), 0);
        Statement st(db, "SELECT `id`, `name`, `pinyin` FROM `station` ");
        while (st.step()) {
            const int id = net.cityStationsNewId.find(st.id(0));
            if (id <= 0) continue;
            std::string name = st.text(1);
            if (!named[static_cast<std::size_t>(id)]) {
                named[static_cast<std::size_t>(id)] = 1;
                textAt(net.cityStationsIdToName, id) = name;
                textAt(net.cityStationsIdToPinyin, id) = st.text(2);
            }
            net.cityStationsNameToId.emplace(std::move(name), id);
        }
    }
    progress("cityStationsIdToName, cityStationsNameToId, cityStationsIdToPinyin");

    // Categories: every category, with the new ids of its lines ascending.
    net.cityLineCategoryListData.clear();
    readLineCategories(db, net, rows);
    {
        Statement cat(db, "SELECT `id` FROM `category`");
        while (cat.step()) {
            if (const int id = cat.categoryId(0)) net.cityLineCategoryListData.emplace(id, std::vector<int>());
        }
        for (int line = 1; line < net.linesCount; ++line) {
            auto it = net.cityLineCategoryListData.find(rows.lineCategory[static_cast<std::size_t>(line)]);
            if (it == net.cityLineCategoryListData.end()) continue;
            if (it->second.empty()) it->second.push_back(1);
            it->second.push_back(line);
            it->second[0] = static_cast<int>(it->second.size());
        }
    }
    progress("cityLineCategoryListData");

    texts(net.cityLinesIdToName, net.linesCount, 0);
    {
        std::vector<char> named(static_cast<std::size_t>(net.linesCount), 0);
        Statement st(db, "SELECT `id`, `name` FROM `lines`");
        while (st.step()) {
            const int id = net.cityLinesNewId.find(st.id(0));
            if (id <= 0 || named[static_cast<std::size_t>(id)]) continue;
            named[static_cast<std::size_t>(id)] = 1;
            textAt(net.cityLinesIdToName, id) = st.text(1);
        }
    }
    progress("cityLinesIdToName");

    readStops(db, net, rows);
    progress("tempLinesAndStations, tempStationsAndLines");

    // Walking links, both ends existing stations, ordered by station then neighbour.
    {
        std::vector<std::pair<int, int>> pairs;
        Statement st(db, "SELECT `stationid`, `anotherid` FROM `walk`");
        while (st.step()) {
            const int from = net.cityStationsNewId.find(st.id(0));
            const int to = net.cityStationsNewId.find(st.id(1));
            if (from == 0 || to == 0) continue;
            pairs.emplace_back(from, to);
        }
        std::stable_sort(pairs.begin(), pairs.end());
        progress("tempWalk");
        walks(net.cityWalkStationsId, net.stationsCount, pairs);
    }
    progress("cityWalkStationsId");

    blocks(
        net.linesAndStations, net.linesCount, rows.stops, [](const StopRow& r) { return r.line; }, nullptr);
    progress("linesAndStations");
    blocks(
        net.stationsAndLines, net.stationsCount, rows.stops, [](const StopRow& r) { return r.station; },
        [](int) { progress("tempStationsAndLines:"); });
    progress("stationsAndLines");

    // Line flags: isshow as stored, and membership of a metro category.
    net.cityLinesFlags[0].assign(static_cast<std::size_t>(net.linesCount), 0);
    net.cityLinesFlags[1].assign(static_cast<std::size_t>(net.linesCount), 0);
    {
        std::vector<char> seen(static_cast<std::size_t>(net.linesCount), 0);
        Statement st(db, "SELECT `id`, `isshow` FROM `lines`");
        while (st.step()) {
            const int id = net.cityLinesNewId.find(st.id(0));
            if (id <= 0 || seen[static_cast<std::size_t>(id)]) continue;
            seen[static_cast<std::size_t>(id)] = 1;
            net.cityLinesFlags[0][static_cast<std::size_t>(id)] = st.int32(1);
        }
        std::set<int> metro;
        Statement cat(db, "SELECT `id`, `ismetro` FROM `category`");
        while (cat.step()) {
            if (cat.int32(1) == 1) metro.insert(cat.categoryId(0));
        }
        metro.erase(0);
        for (int line = 1; line < net.linesCount; ++line) {
            if (metro.count(rows.lineCategory[static_cast<std::size_t>(line)]))
                net.cityLinesFlags[1][static_cast<std::size_t>(line)] = 1;
        }
    }
    progress("end");
    return !db.failed();
}

bool CityNetworkBuilder::extra(const std::string& path, CityNetwork& net, const CityRows* given) {
    progress("dbPath:" + path);
    Database db(path, loadWorkBudget());
    if (!db.ok()) {
        progress("Can't access database");
        progress("Extra end");
        return false;
    }
    if (!checkSchema(db)) {
        progress("Extra end");
        return false;
    }

    CityRows own;
    const CityRows* rows = given;
    if (!rows) {
        readLineCategories(db, net, own);
        readStops(db, net, own);
        rows = &own;
    }

    // One position per station, from a positioned stop row of the station:
    // the first (longitude, latitude) pair with both values above zero, else
    // the second such pair, else the third pair as it is. The table is read
    // by position: its first seven columns.
    std::optional<CoordinateMap> positions;
    {
        Statement st(db, "SELECT * FROM `coordinate`");
        if (st.ok() && st.columns() < 7) {
            Log::info("city load: `coordinate` has %d columns instead of 7; no positions", st.columns());
        } else if (st.ok()) {
            std::vector<coordinate> records;
            std::vector<char> seen(static_cast<std::size_t>(std::max(net.stationsCount, 0)), 0);
            while (st.step()) {
                const int station = rows->stationOfStop(st.id(0));
                if (station <= 0 || station >= net.stationsCount || seen[static_cast<std::size_t>(station)]) continue;
                seen[static_cast<std::size_t>(station)] = 1;
                float v[6];
                for (int k = 0; k < 6; ++k) v[k] = coordinateValue(st.real(1 + k));
                const int pair = (v[0] > 0 && v[1] > 0) ? 0 : (v[2] > 0 && v[3] > 0) ? 1 : 2;
                records.push_back({station, v[2 * pair] / 100000.0f, v[2 * pair + 1] / 100000.0f});
            }
            positions.emplace();
            coordinates(*positions, std::move(records), net.stationsCount);
        }
    }

    // Metro stations: positioned stations served by a line of the first
    // category (in table order) whose name contains "地铁线路".
    int metroCategory = 0;
    {
        Statement st(db, "SELECT `id`, `name` FROM `category`");
        while (metroCategory == 0 && st.step()) {
            if (st.text(1).find("地铁线路") != std::string::npos) metroCategory = st.categoryId(0);
        }
    }
    if (db.failed()) {
        progress("Extra end");
        return false;
    }
    std::vector<int> metro;
    if (metroCategory != 0) {
        for (const StopRow& r : rows->stops) {
            const auto line = static_cast<std::size_t>(r.line);
            if (line < rows->lineCategory.size() && rows->lineCategory[line] == metroCategory)
                metro.push_back(r.station);
        }
        std::sort(metro.begin(), metro.end());
        metro.erase(std::unique(metro.begin(), metro.end()), metro.end());
    }
    net.cityStationsCoordinate = std::move(positions);
    if (net.cityStationsCoordinate)
        net.cityMetroStationsCoordinate = subset(*net.cityStationsCoordinate, metro);
    else
        net.cityMetroStationsCoordinate = CoordinateMap();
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

std::size_t CoordinateMap::memoryBytes() const { return (index_.capacity() + ids_.capacity()) * sizeof(int); }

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

void GlobalData::setLoadWorkBudget(long long units) { gLoadWorkBudget.store(std::max(units, 0LL)); }

namespace {

void cannotLoad(const std::string& path) {
    Log::errorLine("Cannot load the city database " + path + "; the city loaded before stays");
}

}  // namespace

std::shared_ptr<const CityNetwork> GlobalData::loadCity(const std::string& path) {
    auto net = std::make_shared<CityNetwork>();
    CityRows rows;
    if (!CityNetworkBuilder::network(path, *net, rows) || !CityNetworkBuilder::extra(path, *net, &rows)) {
        cannotLoad(path);
        return nullptr;
    }
    return net;
}

bool GlobalData::loadNetwork(const std::string& path, CityNetwork& net) {
    CityNetwork fresh;
    CityRows rows;
    if (!CityNetworkBuilder::network(path, fresh, rows)) return false;
    fresh.cityStationsCoordinate = std::move(net.cityStationsCoordinate);
    fresh.cityMetroStationsCoordinate = std::move(net.cityMetroStationsCoordinate);
    net = std::move(fresh);
    return true;
}

bool GlobalData::loadExtra(const std::string& path, CityNetwork& net) {
    CityNetwork fresh = net;
    if (!CityNetworkBuilder::extra(path, fresh, nullptr)) return false;
    net = std::move(fresh);
    return true;
}

bool GlobalData::baseDataSettingWithCityPinyin(const std::string& path) {
    std::lock_guard<std::mutex> load(loadMutex_);
    std::shared_ptr<const CityNetwork> next = loadCity(path);
    if (!next) return false;
    publish(std::move(next));
    return true;
}

bool GlobalData::reloadPart(const std::string& path, bool (*load)(const std::string&, CityNetwork&)) {
    std::lock_guard<std::mutex> lock(loadMutex_);
    auto next = std::make_shared<CityNetwork>(*network());
    if (!load(path, *next)) {
        cannotLoad(path);
        return false;
    }
    publish(std::move(next));
    return true;
}

bool GlobalData::setDataFromDBWithPath(const std::string& path) { return reloadPart(path, &loadNetwork); }

bool GlobalData::setExtraDataFromDB(const std::string& path) { return reloadPart(path, &loadExtra); }

bool GlobalData::tablesAreReal(const std::string& path) {
    Database db(path, loadWorkBudget());
    if (!db.ok()) return true;
    const std::optional<SchemaNames> schema = readSchema(db);
    if (!schema) return true;
    for (std::string_view name : CityDatabaseRule::kReadTables) {
        if (schema->others.count(std::string(name))) {
            Log::errorLine("city database " + path + ": `" + std::string(name) + "` is not a table");
            return false;
        }
    }
    return true;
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
    const std::string city = cityPinyinOrCurrent(pinyin);
    // The usable test counts the rows of `walk`: never let it count a view.
    const std::string file = DatabaseFileControl::fullPathWithPath(CurrentCityDatabase::folder(), city);
    if (!city.empty() && Files::exists(file) && !GlobalData::tablesAreReal(file)) return 0;
    return UpdateControl::checkNewVersionDatabase(city) ? 1 : 0;
}

bool Adapter::baseDataSettingWithCityPinyin(const std::optional<std::string>& pinyin) {
    return GlobalData::sharedInstance()->baseDataSettingWithCityPinyin(dbPathWithCityPinyin(pinyin));
}

std::shared_ptr<const CityNetwork> Adapter::loadCityWithCityPinyin(const std::optional<std::string>& pinyin) {
    return GlobalData::loadCity(dbPathWithCityPinyin(pinyin));
}

}  // namespace kest
