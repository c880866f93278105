#pragma once
// The query history: one entry per station or place, line, or start-and-end
// pair the user asked for, and, through the class operations, the store that
// keeps them per city in one keyed archive under Caches/interface_caches.
//
// The archive's root ("SomeKeyValue") is a dictionary from the entry type
// (0 pair, 1 line, 2 station or place, 3 unused) to a list of entries, newest
// first, at most 100 per type. Every change (add, the three deletes, the
// legacy import) runs under one lock and rewrites the file atomically, so no
// change is lost and readers always see a whole file.
//
// The archive follows the store-file rule of platform/foundation/paths.h
// (Files::writeAtomicMirrored): each write stores the same archive as
// "<name>.bak" first, and an archive that is damaged is read from that copy
// and moved aside ("<name>.bad-<time>") before the next write, so a damaged
// file loses nothing stored. Damaged means that it cannot be decoded, or
// that it decodes but holds what this store never writes: a root that is no
// dictionary of the types 0 to 3, an entry of another class or of another
// type than its list, or a field of another kind (a number for a text, a
// list for a text). Without a good copy it reads as no archive. The
// legacy import removes "history2.sql" only after the new archive has been
// written and read back; a legacy file SQLite does not find whole is kept.

#include "platform/foundation/clock.h"
#include "platform/foundation/keyed_archive.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kest {

class History;
// Entry type -> entries of that type, newest first.
using HistoryDictionary = std::map<int, std::vector<History>>;

class History {
public:
    // Entry types.
    static constexpr int kTypeStartEnd = 0;
    static constexpr int kTypeLine = 1;
    static constexpr int kTypeStation = 2;
    static constexpr int kTypeOther = 3;
    // Longest list kept per type.
    static constexpr size_t kMaxEntriesPerType = 100;

    // Absent texts, zero numbers and points.
    History() = default;
    // As above with `type` set and the city taken from the application
    // object's currentCity and eCity.
    static History initHistoryWithType(int type);

    int type = 0;
    std::optional<std::string> cityName;    // Chinese city name (queries filter on it)
    std::optional<std::string> cityPinyin;  // adding and deleting by city match on it
    std::optional<std::string> startStation;
    int startPositionId = 0;
    std::optional<std::string> startPlaceName;
    ArchivePoint startCoordinate;
    std::optional<std::string> endStation;
    int endPositionId = 0;
    std::optional<std::string> endPlaceName;
    ArchivePoint endCoordinate;
    std::optional<std::string> station;
    int positionId = 0;
    std::optional<std::string> placeName;
    ArchivePoint coordinate;
    int lineId = 0;
    std::optional<std::string> lineName;
    int lastUpdate = 0;  // whole seconds since 1970 of the last add
    int onLine = 0;      // 1: made offline (from the city database), 0: made online
    int appType = 0;
    // Codes from online queries: kept in memory only, never archived.
    std::optional<std::string> startCode;
    std::optional<std::string> endCode;
    std::optional<std::string> code;

    // The archived form: an object of the 20 archived fields.
    ArchiveValue encodeWithCoder() const;
    // Reads an archived entry; fields that are missing keep their defaults.
    static History initWithCoder(const ArchiveValue& coder);

    // --- the store ---

    // Moves an equal entry of the same city to the front, or puts the entry
    // first and drops the oldest beyond 100. Sets lastUpdate to now.
    static void addNewHistoryWithHistory(History history);
    // The same for several entries, in order, with one write of the store.
    static void addNewHistoriesWithHistories(std::vector<History> histories);
    // Entries of the type whose cityName is the current city, newest first;
    // nullopt when there is no archive.
    static std::optional<std::vector<History>> getCurrentCityHistoriesWithType(int type);
    // As above, keeping the entries whose onLine equals `status`.
    static std::optional<std::vector<History>> getCurrentCityHistoriesWithType(int type, int status);
    // Entries of every city and every other type, latest lastUpdate first.
    static std::optional<std::vector<History>> getAllHistoriesExceptType(int type);
    // Removes the newest equal entry of the same city; true when the archive
    // was rewritten, false when there is none.
    static bool deleteHistoryWithHistory(const History& history);
    // Removes every entry of the city (by pinyin); every type keeps a list.
    static bool deleteHistoryWithCityPinyin(const std::string& cityPinyin);
    // Removes the archive file and its kept copy; true when the file was removed.
    static bool deleteAllHistories();
    // Imports the legacy "history2.sql" at the top of Caches once, then
    // removes it (only once the imported archive is saved and read back).
    static void convertAllOldHistories();

    // The archive's dictionary (from the kept copy when the file is damaged),
    // or nullopt when there is no readable archive.
    static std::optional<HistoryDictionary> readCacheHistories();
    static bool writeCacheHistoriesWithList(const HistoryDictionary& list);

    // Caches/interface_caches, md5 of "HistoryAppType", and the two joined.
    static std::filesystem::path cacheDirPath();
    static std::string cacheFileName();
    static std::filesystem::path filePath();
    // 32 lower-case hex digits of the MD5 of the text's GB18030 bytes.
    static std::string md5(const std::string& text);

    // The clock that dates new entries (wall time); the real clock by default.
    static void setClock(std::shared_ptr<const Clock> clock);
};

}  // namespace kest
