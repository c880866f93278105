/*
 * Keeps history entries (station, line, start-end and other kinds) per city in one archive file,
 * as a dictionary from entry type to a newest-first list capped at History::kMaxEntriesPerType.
 * Each add or delete of entries takes the store mutex, reads the whole archive, edits the
 * dictionary in memory and writes it back mirrored with a kept copy. Reads go through decode,
 * which accepts only a root of the exact shape encodeDictionary writes, so one bad entry makes the
 * whole file unusable. Timestamps come from a clock that tests can replace. A one-off import moves
 * the rows of an old SQLite history file into the archive and deletes that file only after the new
 * archive reads back equal to what was written.
 */
#include "core/history.h"

#include "core/city_data.h"
#include "core/sqlite_control.h"
#include "platform/foundation/digest.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <system_error>
#include <utility>

namespace kest {

namespace {

// Written as the class of each archived entry object; isEntry rejects objects that carry any other
// class name.
constexpr const char* kClassName = "History";
constexpr const char* kFolder = "interface_caches";
// Used both as the path checked under the caches folder and as the name handed to SQLiteControl
// when the old file is opened.
constexpr const char* kLegacyFile = "history2.sql";

// Serialises every change of the archive (read, modify, write).
std::mutex& storeMutex() {
    static std::mutex mutex;
    return mutex;
}

// Guards only the clock slot, and is held just long enough to copy the pointer.
std::mutex& clockMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const Clock>& clockSlot() {
    // Heap-allocated and never freed, so the slot has no destructor to run at exit and stays
    // readable by late callers.
    static std::shared_ptr<const Clock>* clock = new std::shared_ptr<const Clock>;
    return *clock;
}

// Copies the clock under its mutex and calls it outside the lock, so a concurrent setClock cannot
// free the clock during the call; with no clock set, the real clock is used.
int nowSeconds() {
    std::shared_ptr<const Clock> clock;
    {
        std::lock_guard<std::mutex> lock(clockMutex());
        clock = clockSlot();
    }
    const double wall = clock ? clock->wallTime() : RealClock::shared()->wallTime();
    // Truncates toward zero, so a wall time of 12.9 gives 12.
    return static_cast<int>(std::trunc(wall));
}

// Texts match only when both are present and equal.
bool same(const std::optional<std::string>& a, const std::optional<std::string>& b) { return a && b && *a == *b; }

// The per-type fields that make two entries of one city equal. A type-3
// entry equals any entry.
bool sameFields(const History& x, const History& e) {
    // The type of e chooses which fields are compared; callers pass only entries from e's own type
    // list, and an unknown type matches nothing.
    switch (e.type) {
        // Both station names must be present, so an entry without a station name never matches.
        case History::kTypeStation: return same(x.station, e.station) && x.positionId == e.positionId;
        case History::kTypeLine: return x.lineId == e.lineId && same(x.lineName, e.lineName);
        case History::kTypeStartEnd:
            return same(x.startStation, e.startStation) && x.startPositionId == e.startPositionId &&
                   same(x.endStation, e.endStation) && x.endPositionId == e.endPositionId;
        // For a delete, this makes the first type-3 entry of the same city the one removed.
        case History::kTypeOther: return true;
        default: return false;
    }
}

// The entry an add replaces: the same city (by pinyin) and the per-type
// fields; a station also compares the mode it was made in. A type-3 add
// stops at the first entry of the same city without a match. Index or -1.
int findForAdd(const std::vector<History>& list, const History& e) {
    for (size_t i = 0; i < list.size(); ++i) {
        const History& x = list[i];
        // Entries of other cities, and entries with no pinyin on either side, are passed over.
        if (!same(x.cityPinyin, e.cityPinyin)) continue;
        // So a type-3 add never replaces anything: it always becomes a new entry at the front.
        if (e.type == History::kTypeOther) return -1;
        // A station stored in one onLine mode is not replaced by an add in the other mode, so both
        // are kept.
        if (sameFields(x, e) && (e.type != History::kTypeStation || x.onLine == e.onLine)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The entry a delete removes: the same city by name and pinyin and the
// per-type fields (a station in either mode). Index or -1.
int findForDelete(const std::vector<History>& list, const History& e) {
    for (size_t i = 0; i < list.size(); ++i) {
        const History& x = list[i];
        // An entry needs both a city name and a pinyin to be deleted this way; onLine is not
        // compared, so the first match in either mode goes.
        if (same(x.cityName, e.cityName) && same(x.cityPinyin, e.cityPinyin) && sameFields(x, e)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int intField(const ArchiveValue& coder, const char* key) {
    return static_cast<int>(coder[std::string(key)].intValue());
}

std::optional<std::string> textField(const ArchiveValue& coder, const char* key) {
    return coder[std::string(key)].textValue();
}

ArchivePoint pointField(const ArchiveValue& coder, const char* key) { return coder[std::string(key)].pointValue(); }

ArchiveValue point(const ArchivePoint& p) { return ArchiveValue::point(p.x, p.y); }

// The archived fields of an entry by the kind they are written as. Texts
// may be nil (an absent text); the others are always written.
enum class FieldKind { Integer, Text, Point };

// Holds the same keys that encodeWithCoder writes and initWithCoder reads; when a field is added,
// all three places must change together.
constexpr std::pair<const char*, FieldKind> kFields[] = {
    {"type", FieldKind::Integer},
    {"cityName", FieldKind::Text},
    {"cityPinyin", FieldKind::Text},
    {"startStation", FieldKind::Text},
    {"startPositionId", FieldKind::Integer},
    {"startPlaceName", FieldKind::Text},
    {"startCoordinate", FieldKind::Point},
    {"endStation", FieldKind::Text},
    {"endPositionId", FieldKind::Integer},
    {"endPlaceName", FieldKind::Text},
    {"endCoordinate", FieldKind::Point},
    {"station", FieldKind::Text},
    {"positionId", FieldKind::Integer},
    {"placeName", FieldKind::Text},
    {"coordinate", FieldKind::Point},
    {"lineId", FieldKind::Integer},
    {"lineName", FieldKind::Text},
    {"lastUpdate", FieldKind::Integer},
    {"onLine", FieldKind::Integer},
    {"appType", FieldKind::Integer},
};

bool hasKind(const ArchiveValue& value, FieldKind kind) {
    switch (kind) {
        case FieldKind::Integer: return value.kind() == ArchiveValue::Kind::Integer;
        // A text field written from an absent text is nil, so nil passes as a text.
        case FieldKind::Text: return value.kind() == ArchiveValue::Kind::Text || value.isNil();
        case FieldKind::Point: return value.kind() == ArchiveValue::Kind::Point;
    }
    return false;
}

// An entry this store writes: an object of the class History whose fields
// that are there have the kinds above, of the type of the list it is in.
// A missing field keeps its default.
bool isEntry(const ArchiveValue& item, long long type) {
    if (item.kind() != ArchiveValue::Kind::Object || item.className() != kClassName) return false;
    // Only the listed keys are checked; other keys pass here and are ignored by initWithCoder.
    for (const auto& [key, kind] : kFields) {
        const ArchiveValue* field = item.find(std::string(key));
        if (field && !hasKind(*field, kind)) return false;
    }
    // The type key is required and must equal the key of the list that holds the entry; an entry
    // filed under another type's list rejects the whole archive.
    const ArchiveValue* entryType = item.find(std::string("type"));
    return entryType && entryType->intValue() == type;
}

// The dictionary of an archive's root, or nullopt when the root is not one
// this store writes: a dictionary from a type (0 to 3) to a list of entries
// of that type. Each list is cut to the longest the store keeps.
std::optional<HistoryDictionary> decode(const ArchiveValue& root) {
    if (root.kind() != ArchiveValue::Kind::Dictionary) return std::nullopt;
    HistoryDictionary dictionary;
    for (const auto& [key, value] : root.entries()) {
        // A key that is not an integer from kTypeStartEnd to kTypeOther, or a value that is not a
        // list, rejects the root.
        const long long* type = std::get_if<long long>(&key);
        if (!type || *type < History::kTypeStartEnd || *type > History::kTypeOther ||
            value.kind() != ArchiveValue::Kind::List)
            return std::nullopt;
        std::vector<History>& list = dictionary[static_cast<int>(*type)];
        for (const ArchiveValue& item : value.items()) {
            // One bad item rejects the whole root, not just that item.
            if (!isEntry(item, *type)) return std::nullopt;
            // Items past the limit are still checked but dropped, so the first ones, which are the
            // newest, are kept.
            if (list.size() < History::kMaxEntriesPerType) list.push_back(History::initWithCoder(item));
        }
    }
    return dictionary;
}

void logRemoveFailure(const std::error_code& error) {
    Log::errorLine("Unable to delete file: " + error.message());
    Log::errorLine("Unable to delete file reason: " + error.category().message(error.value()));
}

// Removes a file; logs the two failure lines when it is there but cannot go.
bool removeFile(const std::filesystem::path& path) {
    std::error_code error;
    // remove reports no error for a missing file, so a missing file returns false without a log
    // line.
    const bool removed = std::filesystem::remove(path, error);
    if (error) logRemoveFailure(error);
    return removed && !error;
}

std::optional<std::vector<History>> currentCityEntries(int type, std::optional<int> status) {
    // Gives nullopt when the archive cannot be read, and an empty list when the archive holds no
    // list of this type.
    std::optional<HistoryDictionary> dictionary = History::readCacheHistories();
    if (!dictionary) return std::nullopt;
    const CityData* app = CityData::shared();
    // With no CityData the city is absent, and because same() never matches an absent text,
    // nothing is returned.
    const std::optional<std::string> city = app ? app->currentCity() : std::nullopt;
    std::vector<History> result;
    auto it = dictionary->find(type);
    if (it == dictionary->end()) return result;
    for (const History& entry : it->second) {
        if (!same(entry.cityName, city)) continue;
        // A status keeps only entries with that onLine value; without one, both modes are
        // returned.
        if (status && entry.onLine != *status) continue;
        result.push_back(entry);
    }
    return result;
}

// The add rule on a dictionary in memory.
void addTo(HistoryDictionary& dictionary, History history, int now) {
    // The time of the add replaces any time the entry already carried.
    history.lastUpdate = now;
    const int type = history.type;
    // Works on a copy of the list, created empty for a new type, and stores it back at the end.
    std::vector<History> list = dictionary[type];
    const int match = findForAdd(list, history);
    // The old match is removed first, so the re-added entry moves to the front and the list keeps
    // its length. For example, a full list with no match grows by one on insert, and its last
    // (oldest) entry is then dropped.
    if (match >= 0) list.erase(list.begin() + match);
    list.insert(list.begin(), std::move(history));
    // Only a new entry can make the list longer than the limit.
    while (list.size() > History::kMaxEntriesPerType) list.pop_back();
    dictionary[type] = std::move(list);
}

// Adds the entries in order; the store is read and written once.
void addLocked(std::vector<History> histories) {
    // An unreadable archive counts as empty, so the write replaces it with just these entries.
    HistoryDictionary dictionary = History::readCacheHistories().value_or(HistoryDictionary());
    // Each add takes its own time and goes to the front, so the last entry of the batch ends up
    // first.
    for (History& history : histories) addTo(dictionary, std::move(history), nowSeconds());
    History::writeCacheHistoriesWithList(dictionary);
}

ArchiveValue encodeDictionary(const HistoryDictionary& list) {
    ArchiveValue::Entries entries;
    for (const auto& [type, histories] : list) {
        ArchiveValue::List items;
        items.reserve(histories.size());
        for (const History& entry : histories) items.push_back(entry.encodeWithCoder());
        // Types are written as integer keys, and each list keeps its stored order; decode reads
        // exactly this shape back.
        entries.emplace_back(static_cast<long long>(type), ArchiveValue::list(std::move(items)));
    }
    return ArchiveValue::dictionary(std::move(entries));
}

// The validator handed to the archive read and write; a root whose lists are too long still
// passes, since decode only cuts them.
bool isHistoryRoot(const ArchiveValue& root) { return decode(root).has_value(); }

// A legacy file that SQLite finds whole: "PRAGMA quick_check" answers "ok".
// A truncated or garbage file answers nothing or a list of faults.
bool legacyFileIsWhole(SQLiteControl& database) {
    const std::optional<SqlRows> rows = database.selectWithSql("PRAGMA quick_check");
    return rows && rows->size() == 1 && stringValue(member(rows->front(), "quick_check")) == "ok";
}

History legacyEntry(const Value& row, int kind) {
    // Starts from the current city, then overwrites the city name and pinyin with the row's
    // values.
    History entry = History::initHistoryWithType(kind);
    switch (kind) {
        case History::kTypeLine:
            entry.lineName = stringValue(member(row, "lineName"));
            // Old rows hold only the line name. A lineId of 0 makes two imports of the same name
            // match each other in findForAdd.
            entry.lineId = 0;
            break;
        case History::kTypeStation:
            entry.station = stringValue(member(row, "station"));
            entry.positionId = intValue(member(row, "positionId"));
            break;
        // Only start-end rows reach this branch, because convertAllOldHistories skips every other
        // kind.
        default:
            entry.startStation = stringValue(member(row, "startStation"));
            entry.endStation = stringValue(member(row, "endStation"));
            entry.startPositionId = intValue(member(row, "startPositionId"));
            entry.endPositionId = intValue(member(row, "endPositionId"));
            break;
    }
    entry.cityName = stringValue(member(row, "cityName"));
    entry.cityPinyin = stringValue(member(row, "cityPinyin"));
    return entry;
}

}  // namespace

History History::initHistoryWithType(int type) {
    History history;
    history.type = type;
    // With no CityData the city fields stay absent, and such an entry matches no city in the
    // lookups.
    if (const CityData* app = CityData::shared()) {
        history.cityName = app->currentCity();
        history.cityPinyin = app->eCity();
    }
    return history;
}

ArchiveValue History::encodeWithCoder() const {
    // Every field is written, with absent texts as nil; on reading, isEntry checks each key
    // against this layout.
    return ArchiveValue::object(kClassName, {
                                                {"type", ArchiveValue::integer(type)},
                                                {"cityName", ArchiveValue::optionalText(cityName)},
                                                {"cityPinyin", ArchiveValue::optionalText(cityPinyin)},
                                                {"startStation", ArchiveValue::optionalText(startStation)},
                                                {"startPositionId", ArchiveValue::integer(startPositionId)},
                                                {"startPlaceName", ArchiveValue::optionalText(startPlaceName)},
                                                {"startCoordinate", point(startCoordinate)},
                                                {"endStation", ArchiveValue::optionalText(endStation)},
                                                {"endPositionId", ArchiveValue::integer(endPositionId)},
                                                {"endPlaceName", ArchiveValue::optionalText(endPlaceName)},
                                                {"endCoordinate", point(endCoordinate)},
                                                {"station", ArchiveValue::optionalText(station)},
                                                {"positionId", ArchiveValue::integer(positionId)},
                                                {"placeName", ArchiveValue::optionalText(placeName)},
                                                {"coordinate", point(coordinate)},
                                                {"lineId", ArchiveValue::integer(lineId)},
                                                {"lineName", ArchiveValue::optionalText(lineName)},
                                                {"lastUpdate", ArchiveValue::integer(lastUpdate)},
                                                {"onLine", ArchiveValue::integer(onLine)},
                                                {"appType", ArchiveValue::integer(appType)},
                                            });
}

History History::initWithCoder(const ArchiveValue& coder) {
    History h;
    // When called from decode, isEntry has already checked the kinds of these fields.
    h.type = intField(coder, "type");
    h.cityName = textField(coder, "cityName");
    h.cityPinyin = textField(coder, "cityPinyin");
    h.startStation = textField(coder, "startStation");
    h.startPositionId = intField(coder, "startPositionId");
    h.startPlaceName = textField(coder, "startPlaceName");
    h.startCoordinate = pointField(coder, "startCoordinate");
    h.endStation = textField(coder, "endStation");
    h.endPositionId = intField(coder, "endPositionId");
    h.endPlaceName = textField(coder, "endPlaceName");
    h.endCoordinate = pointField(coder, "endCoordinate");
    h.station = textField(coder, "station");
    h.positionId = intField(coder, "positionId");
    h.placeName = textField(coder, "placeName");
    h.coordinate = pointField(coder, "coordinate");
    h.lineId = intField(coder, "lineId");
    h.lineName = textField(coder, "lineName");
    h.lastUpdate = intField(coder, "lastUpdate");
    h.onLine = intField(coder, "onLine");
    h.appType = intField(coder, "appType");
    return h;
}

void History::addNewHistoryWithHistory(History history) {
    std::vector<History> one;
    one.push_back(std::move(history));
    addNewHistoriesWithHistories(std::move(one));
}

void History::addNewHistoriesWithHistories(std::vector<History> histories) {
    // An empty batch neither reads nor writes the archive.
    if (histories.empty()) return;
    // The lock spans the read, the change and the write, so two concurrent adds cannot both start
    // from the same old archive and lose one another's entry.
    std::lock_guard<std::mutex> lock(storeMutex());
    addLocked(std::move(histories));
}

std::optional<std::vector<History>> History::getCurrentCityHistoriesWithType(int type) {
    return currentCityEntries(type, std::nullopt);
}

std::optional<std::vector<History>> History::getCurrentCityHistoriesWithType(int type, int status) {
    return currentCityEntries(type, status);
}

std::optional<std::vector<History>> History::getAllHistoriesExceptType(int type) {
    std::optional<HistoryDictionary> dictionary = readCacheHistories();
    if (!dictionary) return std::nullopt;
    std::vector<History> all;
    // Lists of every city are joined in this order. stable_sort keeps that order for equal
    // lastUpdate, so a station entry from the same second comes before a line entry.
    for (int t : {kTypeStation, kTypeLine, kTypeStartEnd, kTypeOther}) {
        if (t == type) continue;
        auto it = dictionary->find(t);
        if (it != dictionary->end()) all.insert(all.end(), it->second.begin(), it->second.end());
    }
    std::stable_sort(all.begin(), all.end(),
                     [](const History& a, const History& b) { return a.lastUpdate > b.lastUpdate; });
    return all;
}

bool History::deleteHistoryWithHistory(const History& history) {
    std::lock_guard<std::mutex> lock(storeMutex());
    std::optional<HistoryDictionary> dictionary = readCacheHistories();
    // Gives false when the archive cannot be read; nothing is written then.
    if (!dictionary) return false;
    auto it = dictionary->find(history.type);
    if (it != dictionary->end()) {
        const int match = findForDelete(it->second, history);
        if (match >= 0) it->second.erase(it->second.begin() + match);
    }
    // The archive is written even when nothing matched, and the result is that of the write.
    return writeCacheHistoriesWithList(*dictionary);
}

bool History::deleteHistoryWithCityPinyin(const std::string& cityPinyin) {
    std::lock_guard<std::mutex> lock(storeMutex());
    std::optional<HistoryDictionary> dictionary = readCacheHistories();
    if (!dictionary) return false;
    // Wrapped as an optional so that same() can compare it; entries without a pinyin are always
    // kept.
    const std::optional<std::string> pinyin = cityPinyin;
    for (int t : {kTypeStation, kTypeLine, kTypeStartEnd, kTypeOther}) {
        // operator[] adds an empty list for any missing type, and decode accepts empty lists.
        std::vector<History>& list = (*dictionary)[t];
        std::erase_if(list, [&](const History& entry) { return same(entry.cityPinyin, pinyin); });
    }
    return writeCacheHistoriesWithList(*dictionary);
}

bool History::deleteAllHistories() {
    std::lock_guard<std::mutex> lock(storeMutex());
    const std::filesystem::path path = filePath();
    std::error_code error;
    // Gives false when the archive is not there or its presence cannot be checked; nothing is
    // removed then.
    if (!std::filesystem::exists(path, error)) return false;
    const bool removed = Files::removeWithPrevious(path, &error);
    if (error) logRemoveFailure(error);
    return removed;
}

void History::convertAllOldHistories() {
    std::lock_guard<std::mutex> lock(storeMutex());
    const std::filesystem::path legacy = Paths::caches() / kLegacyFile;
    std::error_code error;
    // Returns when there is no old file, and also when the check itself fails.
    if (!std::filesystem::is_regular_file(legacy, error)) return;

    SQLiteControl database;
    database.initDatabaseWithName(kLegacyFile);
    // Rows are read only when quick_check passes, in ascending id order.
    const std::optional<SqlRows> rows =
        legacyFileIsWhole(database) ? database.selectWithTable("history", std::nullopt, std::string("id") + " asc")
                                    : std::nullopt;
    if (!rows) {
        // The old file stays, so a later call tries the import again.
        Log::error("History: %s cannot be read whole; it is kept for a later launch", legacy.c_str());
        return;
    }

    // Every row is added in memory, then the archive is written once and
    // read back; the old file goes only when the new archive holds it all.
    HistoryDictionary dictionary = readCacheHistories().value_or(HistoryDictionary());
    // One time serves all rows. Since each insert goes to the front, the row with the highest id
    // ends first, and repeated rows collapse into one entry.
    const int now = nowSeconds();
    bool added = false;
    for (const Value& row : *rows) {
        const int kind = intValue(member(row, "kind"));
        // Rows of other kinds are dropped; if none is usable, the old file is still deleted below.
        if (kind != kTypeStartEnd && kind != kTypeLine && kind != kTypeStation) continue;
        addTo(dictionary, legacyEntry(row, kind), now);
        added = true;
    }
    if (added) {
        const ArchiveValue written = encodeDictionary(dictionary);
        const bool saved = writeCacheHistoriesWithList(dictionary);
        // The file is read back and compared with the encoded value, so a write that stored
        // something else keeps the old file.
        const std::optional<ArchiveValue> readBack = unarchiveObjectWithFile(filePath());
        if (!saved || !readBack || !(*readBack == written)) {
            Log::error("History: the imported history could not be saved; %s is kept", legacy.c_str());
            return;
        }
    }
    // Also reached when no row was added. A failed delete is only logged; the next call then
    // imports the rows again, and they replace their earlier copies.
    removeFile(legacy);
}

std::optional<HistoryDictionary> History::readCacheHistories() {
    Files::createDirectory(cacheDirPath());
    // Falls back to the kept copy when the archive fails isHistoryRoot.
    std::optional<ArchiveValue> root = unarchiveObjectWithFileOrPrevious(filePath(), "SomeKeyValue", isHistoryRoot);
    if (!root) return std::nullopt;
    // Decoded again, because the validator only answered yes or no.
    return decode(*root);
}

bool History::writeCacheHistoriesWithList(const HistoryDictionary& list) {
    Files::createDirectory(cacheDirPath());
    // The kept copy is written with every change: a damaged archive then
    // reads the history as last stored, the newest entry included.
    return archiveRootObjectMirrored(encodeDictionary(list), filePath(), "SomeKeyValue", isHistoryRoot);
}

std::filesystem::path History::cacheDirPath() { return Paths::caches() / kFolder; }

// A fixed text, so the file name is the same on every run.
std::string History::cacheFileName() { return md5("HistoryAppType"); }

std::filesystem::path History::filePath() { return cacheDirPath() / cacheFileName(); }

std::string History::md5(const std::string& text) { return kest::md5(text); }

// A null clock returns nowSeconds to the real clock, starting with its next call.
void History::setClock(std::shared_ptr<const Clock> clock) {
    std::lock_guard<std::mutex> lock(clockMutex());
    clockSlot() = std::move(clock);
}

}  // namespace kest
