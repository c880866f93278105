#pragma once
// The in-memory transit network of the current city.
//
// A load reads the whole city database into a CityNetwork built aside, then
// publishes it at once as an immutable snapshot. Readers take the snapshot
// with GlobalData::current() and keep it for their whole query: a reload
// running meanwhile never changes or frees what they hold.
//
// Stations and lines carry dense new ids 1..n (the distinct database ids in
// ascending order); 0 means no station or line. Database ids appear only in
// the two renumbering maps and as the keys of cityLineCategoryListData.
//
// City databases come from outside, and any column may hold any type. The
// loader accepts as an id a positive integer stored as an integer, as a whole
// real or as a text holding one ('12', '12.0'); rows whose id is anything
// else (NULL, negative, 0, other text) are skipped, and a repeated id counts
// once (its first row gives the name). Rows naming an id that is not there
// are skipped. Every accepted station is found again by its id and its name
// (unless an earlier row bears the same name).
//
// A load reads the file read-only and fails as a whole, publishing nothing,
// when the file cannot be read as a city: it cannot be opened, is no SQLite
// database or is damaged; one of the tables read (station, lines, stations,
// category, walk, coordinate) exists but is not a real table (a view); one of
// station, lines, stations is missing; a statement runs past the load's work
// budget (the Info setting "CityLoadWorkBudget", in thousands of SQLite
// steps per opening of the file); a table holds more than four million rows
// or a value more than 1 MiB. A missing walk, category or coordinate table,
// or a missing column, only leaves its structure empty.

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kest {

// One station on one line. In a block's header record every field is 0 but
// `count`, the number of records in the block, header included. The route
// search uses `count`, `reserved`, `chain` and `next` of its own copies; in the
// loaded network they are 0 / null (except the header's count).
struct stationDetail {
    int station = 0;  // new station id
    int count = 0;    // header: records in the block, header included
    int line = 0;     // new line id
    int pm1 = 0;      // stop number on the line's first direction (< 1: not served)
    int pm2 = 0;      // ... second direction
    int pm3 = 0;      // ... third direction
    int reserved = 0;
    stationDetail* chain = nullptr;
    stationDetail* next = nullptr;
};

// A station's position: degrees in single precision (database value / 100000).
// A record whose longitude or latitude is not above zero has no usable position.
struct coordinate {
    int station = 0;  // new station id
    float longitude = 0;
    float latitude = 0;
};

// Per-id blocks of stationDetail records (stationsAndLines, linesAndStations).
// All blocks live in one contiguous pool. Element 0 is a lone header whose
// `count` is the number of elements (stationsCount or linesCount); element i
// is the block of id i (header first), or absent.
class DetailBlocks {
public:
    // Number of elements (element 0 included); 0 before any load.
    int size() const { return static_cast<int>(start_.size()); }
    // Pointer to the header record of element i, or nullptr when i is out of
    // range or the element is absent. p[0].count is the block length, and
    // p[1] .. p[p[0].count - 1] are the records.
    const stationDetail* operator[](int i) const {
        if (i < 0 || i >= size() || start_[i] < 0) return nullptr;
        return pool_.data() + start_[i];
    }
    bool has(int i) const { return (*this)[i] != nullptr; }
    // The whole block (header first); empty when absent.
    std::span<const stationDetail> block(int i) const {
        const stationDetail* p = (*this)[i];
        return p ? std::span<const stationDetail>(p, static_cast<std::size_t>(p->count))
                 : std::span<const stationDetail>();
    }
    // The records after the header; empty when absent.
    std::span<const stationDetail> records(int i) const {
        auto b = block(i);
        return b.empty() ? b : b.subspan(1);
    }
    // The `line` of each record of element i (i >= 1), in record order: a
    // compact copy for scans that need no other field; empty when absent.
    std::span<const int> lineIds(int i) const {
        if (i < 1 || i >= size() || start_[i] < 0) return {};
        const int* p = lineIds_.data() + start_[i];
        return {p + 1, static_cast<std::size_t>(p[0] - 1)};
    }
    // Memory held by the pool and index, in bytes.
    std::size_t memoryBytes() const {
        return pool_.capacity() * sizeof(stationDetail) + (start_.capacity() + lineIds_.capacity()) * sizeof(int);
    }

private:
    friend class CityNetworkBuilder;
    std::vector<stationDetail> pool_;
    std::vector<int> start_;    // index into pool_ of element i's header, -1 when absent
    std::vector<int> lineIds_;  // beside pool_: the records' `line`, and at each header the block length
};

// Per-id int arrays (cityWalkStationsId): the array of id i is
// [n + 1, v1 .. vn]; ids without an entry have no array.
class IdArrays {
public:
    // The array of id i, element 0 being its length; nullptr when i has none.
    const int* operator[](int i) const {
        if (i < 0 || i >= static_cast<int>(start_.size()) || start_[i] < 0) return nullptr;
        return pool_.data() + start_[i];
    }
    bool has(int i) const { return (*this)[i] != nullptr; }
    // The whole array (length element first); empty when absent.
    std::span<const int> array(int i) const {
        const int* p = (*this)[i];
        return p ? std::span<const int>(p, static_cast<std::size_t>(p[0])) : std::span<const int>();
    }
    // The values after the length element; empty when absent.
    std::span<const int> values(int i) const {
        auto a = array(i);
        return a.empty() ? a : a.subspan(1);
    }
    // Ids that have an array, ascending.
    const std::vector<int>& ids() const { return ids_; }
    std::size_t entryCount() const { return ids_.size(); }
    std::size_t memoryBytes() const { return (pool_.capacity() + start_.capacity() + ids_.capacity()) * sizeof(int); }

private:
    friend class CityNetworkBuilder;
    std::vector<int> pool_;
    std::vector<int> start_;  // offset into pool_, -1 when absent
    std::vector<int> ids_;
};

// Database id -> new id (cityStationsNewId, cityLinesNewId). New id k belongs
// to dbIds()[k - 1]; iteration in ascending database id is ascending new id.
class IdRenumbering {
public:
    // New id of a database id; 0 when it is not in the table.
    int find(long long dbId) const;
    bool contains(long long dbId) const { return find(dbId) != 0; }
    std::size_t size() const { return dbIds_.size(); }
    bool empty() const { return dbIds_.empty(); }
    // Database ids in ascending order (index k - 1 holds new id k's database id).
    const std::vector<long long>& dbIds() const { return dbIds_; }
    std::size_t memoryBytes() const { return dbIds_.capacity() * sizeof(long long) + direct_.capacity() * sizeof(int); }

private:
    friend class CityNetworkBuilder;
    std::vector<long long> dbIds_;
    std::vector<int> direct_;  // dbId -> new id when database ids are small and dense
};

// New id -> text (cityStationsIdToName, cityLinesIdToName, cityStationsIdToPinyin).
class IdTexts {
public:
    // Text of id i, or nullptr when i has no entry.
    const std::string* find(int i) const {
        if (i < first_ || i >= static_cast<int>(texts_.size())) return nullptr;
        return &texts_[static_cast<std::size_t>(i)];
    }
    bool contains(int i) const { return find(i) != nullptr; }
    // Text of id i, or the empty text.
    const std::string& text(int i) const;
    // Lowest id with an entry (0 for the name maps, 1 for the pinyin map).
    int firstId() const { return first_; }
    // One past the highest id with an entry; iterate ids firstId() .. endId() - 1.
    int endId() const { return static_cast<int>(texts_.size()); }
    std::size_t entryCount() const {
        return texts_.size() > static_cast<std::size_t>(first_) ? texts_.size() - first_ : 0;
    }
    std::size_t memoryBytes() const;

private:
    friend class CityNetworkBuilder;
    std::vector<std::string> texts_;
    int first_ = 0;
};

// New station id -> position (cityStationsCoordinate, cityMetroStationsCoordinate).
// The metro map shares the records of the main map.
class CoordinateMap {
public:
    // The record of station i, or nullptr.
    const coordinate* find(int i) const {
        if (i < 0 || i >= static_cast<int>(index_.size()) || index_[i] < 0) return nullptr;
        return records_->data() + index_[i];
    }
    bool contains(int i) const { return find(i) != nullptr; }
    // Stations with a record, ascending.
    const std::vector<int>& ids() const { return ids_; }
    std::size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }
    // Bytes of the index (without the shared records) and of the records.
    std::size_t memoryBytes() const;
    std::size_t recordBytes() const { return records_->capacity() * sizeof(coordinate); }

private:
    friend class CityNetworkBuilder;
    std::shared_ptr<const std::vector<coordinate>> records_ = std::make_shared<const std::vector<coordinate>>();
    std::vector<int> index_;  // station id -> index into records_, -1 when absent
    std::vector<int> ids_;
};

// One loaded city: every structure of the network, immutable once published.
class CityNetwork {
public:
    // Rows of `station` plus 1 (new station ids run 1 .. stationsCount - 1).
    int stationsCount = 0;
    // Rows of `lines` plus 1.
    int linesCount = 0;
    // Per station: one record per stop row of the station (its lines), in table order.
    DetailBlocks stationsAndLines;
    // Per line: one record per stop row of the line, in table order.
    DetailBlocks linesAndStations;
    // [0]: the line's `isshow` as stored (1: hidden line); [1]: 1 when the line's
    // category has `ismetro` 1. linesCount entries each, indexed by new line id.
    std::array<std::vector<int>, 2> cityLinesFlags;
    IdRenumbering cityStationsNewId;
    IdRenumbering cityLinesNewId;
    // New station id -> name; 0 -> "".
    IdTexts cityStationsIdToName;
    // Name -> new station id; "" -> 0; the first row of a repeated name wins.
    std::map<std::string, int, std::less<>> cityStationsNameToId;
    // New line id -> name; 0 -> "".
    IdTexts cityLinesIdToName;
    // Database category id -> [n + 1, new ids of its n lines ascending]; a
    // category without lines maps to an empty vector (no array).
    std::map<int, std::vector<int>> cityLineCategoryListData;
    // New station id -> upper-case pinyin (no entry for 0).
    IdTexts cityStationsIdToPinyin;
    // New station id -> [n + 1, new ids of its walking neighbours].
    IdArrays cityWalkStationsId;
    // Positions; absent before the first position load and when it failed.
    std::optional<CoordinateMap> cityStationsCoordinate;
    // Positioned stations served by a line of the metro category.
    std::optional<CoordinateMap> cityMetroStationsCoordinate;

    // Conveniences over the maps above.
    const std::string& stationName(int id) const { return cityStationsIdToName.text(id); }
    const std::string& lineName(int id) const { return cityLinesIdToName.text(id); }
    int stationId(std::string_view name) const {
        auto it = cityStationsNameToId.find(name);
        return it == cityStationsNameToId.end() ? 0 : it->second;
    }
    bool isHiddenLine(int line) const {
        return line > 0 && line < static_cast<int>(cityLinesFlags[0].size()) && cityLinesFlags[0][line] == 1;
    }
    bool isMetroLine(int line) const {
        return line > 0 && line < static_cast<int>(cityLinesFlags[1].size()) && cityLinesFlags[1][line] == 1;
    }
    // Approximate bytes held by the network's structures.
    std::size_t memoryBytes() const;
};

class GlobalData {
public:
    // The one instance, created on first use (thread-safe); never deleted.
    static GlobalData* sharedInstance();
    // The snapshot published last (an empty network before any load).
    static std::shared_ptr<const CityNetwork> current() { return sharedInstance()->network(); }

    GlobalData();
    virtual ~GlobalData();
    GlobalData(const GlobalData&) = delete;
    GlobalData& operator=(const GlobalData&) = delete;

    std::shared_ptr<const CityNetwork> network() const;

    // Loads the whole city from the database file at `path` (a full path,
    // despite the name): the network and then the positions, published once.
    // False when the file cannot be read as a city (see above): then nothing
    // is published and the city loaded before stays whole.
    bool baseDataSettingWithCityPinyin(const std::string& path);
    // Loads counts, ids, names, categories, blocks, walking links and line
    // flags; the positions of the previous load are kept. False (nothing
    // published) when the file cannot be read as a city.
    bool setDataFromDBWithPath(const std::string& path);
    // Loads the positions and the metro subset into the current network.
    // False (nothing published) when the file cannot be read as a city.
    bool setExtraDataFromDB(const std::string& path);

    // Builds the whole city of a database file aside, without publishing it;
    // nullptr when the file cannot be read as a city. Any thread.
    static std::shared_ptr<const CityNetwork> loadCity(const std::string& path);
    // False when one of the tables the loader reads exists in the file but is
    // not a real table (nothing may count its rows then); true otherwise,
    // also for a file that cannot be read at all.
    static bool tablesAreReal(const std::string& path);
    // Sets the work budget of every later load, in units of a thousand
    // SQLite steps; 0 goes back to the Info setting "CityLoadWorkBudget".
    static void setLoadWorkBudget(long long units);

    // Publishes a network (tests, tools).
    void publish(std::shared_ptr<const CityNetwork> network);

    // The loader writes its progress lines to standard output (Log::stdoutLine);
    // false silences them (benchmarks).
    static void setProgressEnabled(bool enabled);

    // Builders used by the loads above; they never publish anything.
    // Reads the network part into `net`; false when the file cannot be read
    // as a city (then `net` is left unchanged).
    static bool loadNetwork(const std::string& path, CityNetwork& net);
    // Reads the positions and metro subset into `net`; false when the file
    // cannot be read as a city (then `net` is left unchanged).
    static bool loadExtra(const std::string& path, CityNetwork& net);

private:
    // Builds a copy of the current network with one part read again, and
    // publishes it; false (nothing published) when the part cannot be read.
    bool reloadPart(const std::string& path, bool (*load)(const std::string&, CityNetwork&));

    mutable std::mutex mutex_;  // guards network_
    std::mutex loadMutex_;      // one load at a time
    std::shared_ptr<const CityNetwork> network_;
    static GlobalData* mInstance;
};

// The city's database path and usable test, and the load entry.
class Adapter {
public:
    // Caches/DBFiles/<pinyin>; an absent pinyin means the current city's eCity.
    static std::string dbPathWithCityPinyin(const std::optional<std::string>& pinyin = std::nullopt);
    // 1 when the city's database holds the table `walk`, else 0 (also when
    // a table the loader reads is a view). Callers test that the file exists
    // first.
    static int checkDatabaseVersionWithCityPinyin(const std::optional<std::string>& pinyin = std::nullopt);
    // Loads the city's database into GlobalData (no test of its own); false
    // when it cannot be read as a city, the city loaded before staying.
    static bool baseDataSettingWithCityPinyin(const std::optional<std::string>& pinyin = std::nullopt);
    // Builds the city's network aside without publishing it; nullptr when
    // the database cannot be read as a city.
    static std::shared_ptr<const CityNetwork> loadCityWithCityPinyin(
        const std::optional<std::string>& pinyin = std::nullopt);
};

}  // namespace kest
