/*
 * Keeps the arrival alarms of every city as one keyed-archive list in the caches folder. Each
 * public operation takes one process-wide mutex, reads the whole file into a vector, changes it
 * and writes the whole list back. Records are encoded as "BusRing" objects of seven fields and
 * decoded strictly; isAlarmList is handed to the archive helpers as the test that decides whether
 * a stored archive is usable. Writes refuse any list holding an alarm that would fail that test,
 * so a stored list always decodes. Alarms are matched by sameAlarm, that is station name plus
 * city.
 */
#include "geo/bus_ring.h"

#include "core/city_data.h"
#include "platform/foundation/digest.h"
#include "platform/foundation/keyed_archive.h"
#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

namespace kest {

namespace {

// Written into every record and checked on decode; a record under any other class name counts as
// damage.
constexpr const char* kClassName = "BusRing";
constexpr const char* kFolder = "interface_caches";
constexpr const char* kRootKey = "SomeKeyValue";

// Serialises every read-modify-write of the archive.
std::mutex& storeMutex() {
    static std::mutex mutex;
    return mutex;
}

// Empty when there is no shared CityData or it has no eCity; callers treat the empty string as "no
// city".
std::string currentPinyin() {
    CityData* data = CityData::shared();
    return data ? data->eCity().value_or("") : std::string();
}

ArchiveValue encode(const BusRing& ring) {
    return ArchiveValue::object(kClassName, {
                                                {"cityPinyin", ArchiveValue::text(ring.cityPinyin())},
                                                {"stationName", ArchiveValue::text(ring.stationName())},
                                                {"longitude", ArchiveValue::real32(ring.longitude())},
                                                {"latitude", ArchiveValue::real32(ring.latitude())},
                                                {"isOn", ArchiveValue::boolean(ring.isOn())},
                                                {"soundType", ArchiveValue::integer(ring.soundType())},
                                                {"distance", ArchiveValue::integer(ring.distance())},
                                            });
}

// Coordinates accept any numeric kind because they are read through floatValue, while soundType
// and distance must be stored as Integer.
bool isNumber(const ArchiveValue& v) {
    const ArchiveValue::Kind kind = v.kind();
    return kind == ArchiveValue::Kind::Float || kind == ArchiveValue::Kind::Double ||
           kind == ArchiveValue::Kind::Integer;
}

// A field that is there holds the kind the record writes; a missing one
// reads as no text, 0 or false.
bool fieldIs(const ArchiveValue& record, const char* key, bool (*kindOk)(const ArchiveValue&)) {
    // A missing field passes, so such a record still decodes and the accessor's default stands in
    // for the field.
    const ArchiveValue* field = record.find(std::string(key));
    return !field || kindOk(*field);
}

// NaN and infinity fail isfinite. With a limit of 90, for example, 91 fails and -90 passes.
bool inRange(float value, float limit) { return std::isfinite(value) && value >= -limit && value <= limit; }

// What makes an alarm: a station name and a point on the globe. A record
// without them would arm a blank alarm that can never ring.
bool isWholeAlarm(const BusRing& ring) {
    // Applied both to decoded records and before every write, so what is written always passes the
    // read check.
    return !ring.stationName().empty() && inRange(ring.latitude(), 90.0f) && inRange(ring.longitude(), 180.0f);
}

// The alarm a stored record holds, or nullopt when the record is not one
// this store writes (another class, a field of another kind, no station
// name, a point off the globe): the whole archive is then damaged.
std::optional<BusRing> decode(const ArchiveValue& v) {
    if (v.kind() != ArchiveValue::Kind::Object || v.className() != kClassName) return std::nullopt;
    const auto isText = [](const ArchiveValue& f) { return f.kind() == ArchiveValue::Kind::Text; };
    const auto isBool = [](const ArchiveValue& f) { return f.kind() == ArchiveValue::Kind::Bool; };
    const auto isInteger = [](const ArchiveValue& f) { return f.kind() == ArchiveValue::Kind::Integer; };
    // stationName is the only field that must be present; its absence alone rejects the record.
    const ArchiveValue* station = v.find(std::string("stationName"));
    if (!station || !isText(*station) || !fieldIs(v, "cityPinyin", isText) || !fieldIs(v, "longitude", isNumber) ||
        !fieldIs(v, "latitude", isNumber) || !fieldIs(v, "isOn", isBool) || !fieldIs(v, "soundType", isInteger) ||
        !fieldIs(v, "distance", isInteger))
        return std::nullopt;
    BusRing ring;
    // A missing cityPinyin reads as an empty city, which getAllCurrentCityBusRings never matches.
    ring.setCityPinyin(v["cityPinyin"].textValue().value_or(""));
    ring.setStationName(*station->textValue());
    ring.setLongitude(v["longitude"].floatValue());
    ring.setLatitude(v["latitude"].floatValue());
    ring.setIsOn(v["isOn"].boolValue());
    ring.setSoundType(static_cast<int>(v["soundType"].intValue()));
    ring.setDistance(static_cast<int>(v["distance"].intValue()));
    // The range check runs on the values as read, so a numeric field holding NaN or 200 degrees
    // rejects the record.
    if (!isWholeAlarm(ring)) return std::nullopt;
    return ring;
}

// The alarms of an archive's root, or nullopt when any record is damaged.
std::optional<std::vector<BusRing>> decodeList(const ArchiveValue& root) {
    // An empty list decodes to an empty vector, not to damage.
    if (root.kind() != ArchiveValue::Kind::List) return std::nullopt;
    std::vector<BusRing> list;
    list.reserve(root.items().size());
    for (const ArchiveValue& item : root.items()) {
        std::optional<BusRing> ring = decode(item);
        // One bad record fails the whole list instead of being skipped, so the validator rejects
        // the file as a whole.
        if (!ring) return std::nullopt;
        list.push_back(std::move(*ring));
    }
    return list;
}

bool isAlarmList(const ArchiveValue& root) { return decodeList(root).has_value(); }

std::vector<BusRing> readLocked() {
    std::vector<BusRing> list;
    // The folder is made before reading so a first run finds a path even when there is no file
    // yet.
    Files::createDirectory(BusRing::cacheDirPath());
    const std::optional<ArchiveValue> root =
        unarchiveObjectWithFileOrPrevious(BusRing::filePath(), kRootKey, isAlarmList);
    // No usable archive or kept copy reads as an empty list.
    if (!root) return list;
    // The validator has already accepted this root; value_or still yields the empty list should
    // decoding fail.
    return decodeList(*root).value_or(std::move(list));
}

bool writeLocked(const std::vector<BusRing>& list) {
    // A record that would read back as damage is never stored.
    for (const BusRing& ring : list) {
        // Checked before anything is encoded, so a rejected list leaves the file untouched.
        if (!isWholeAlarm(ring)) {
            Log::error("BusRing: an alarm without a station or a valid point is not stored");
            return false;
        }
    }
    ArchiveValue root = ArchiveValue::list();
    for (const BusRing& ring : list) root.append(encode(ring));
    Files::createDirectory(BusRing::cacheDirPath());
    // The kept copy is written with every change: a damaged archive then
    // reads the alarms as last stored, and an alarm that rang or was deleted
    // since never comes back armed.
    return archiveRootObjectMirrored(root, BusRing::filePath(), kRootKey, isAlarmList);
}

}  // namespace

BusRing::BusRing() : cityPinyin_(currentPinyin()) {}

BusRing::BusRing(std::string stationName, float longitude, float latitude, bool isOn, int soundType, int distance)
    : cityPinyin_(currentPinyin()),
      stationName_(std::move(stationName)),
      longitude_(longitude),
      latitude_(latitude),
      isOn_(isOn),
      soundType_(soundType),
      distance_(distance) {}

std::filesystem::path BusRing::cacheDirPath() { return Paths::caches() / kFolder; }

// A fixed digest, the same on every call, so every operation works on the same file.
std::string BusRing::cacheFileName() { return md5("BusRingAppType"); }

std::filesystem::path BusRing::filePath() { return cacheDirPath() / cacheFileName(); }

std::string BusRing::md5(const std::string& text) { return kest::md5(text); }

std::vector<BusRing> BusRing::readCacheBusRing() {
    std::lock_guard<std::mutex> lock(storeMutex());
    return readLocked();
}

bool BusRing::writeCacheHistoriesWithList(const std::vector<BusRing>& list) {
    std::lock_guard<std::mutex> lock(storeMutex());
    return writeLocked(list);
}

bool BusRing::addRezEziRingWithBusRing(const BusRing& ring) {
    std::lock_guard<std::mutex> lock(storeMutex());
    std::vector<BusRing> list = readLocked();
    // Only the first match is erased before the new alarm goes to the front. For example, adding
    // B' to [A, B] stores [B', A].
    const auto later = std::find_if(list.begin(), list.end(), [&](const BusRing& r) { return r.sameAlarm(ring); });
    if (later != list.end()) list.erase(later);
    list.insert(list.begin(), ring);
    return writeLocked(list);
}

bool BusRing::updateBusRingWithBusRing(const BusRing& ring) {
    std::lock_guard<std::mutex> lock(storeMutex());
    std::vector<BusRing> list = readLocked();
    const auto found = std::find_if(list.begin(), list.end(), [&](const BusRing& r) { return r.sameAlarm(ring); });
    // No match means nothing is written.
    if (found == list.end()) return false;
    *found = ring;
    writeLocked(list);
    return true;
}

bool BusRing::deleteBusRingWithBusRing(const BusRing& ring) {
    std::lock_guard<std::mutex> lock(storeMutex());
    std::vector<BusRing> list = readLocked();
    const auto found = std::find_if(list.begin(), list.end(), [&](const BusRing& r) { return r.sameAlarm(ring); });
    if (found == list.end()) return false;
    list.erase(found);
    return writeLocked(list);
}

bool BusRing::replaceBusRingWithBusRing(const BusRing& edited, const BusRing& ring) {
    std::lock_guard<std::mutex> lock(storeMutex());
    std::vector<BusRing> list = readLocked();
    // The first match of edited goes, then every alarm matching ring's station and city. For
    // example, editing B into C' in [A, B, C] stores [C', A], so the target station never ends up
    // with two alarms.
    const auto old = std::find_if(list.begin(), list.end(), [&](const BusRing& r) { return r.sameAlarm(edited); });
    if (old != list.end()) list.erase(old);
    std::erase_if(list, [&](const BusRing& r) { return r.sameAlarm(ring); });
    list.insert(list.begin(), ring);
    return writeLocked(list);
}

std::vector<BusRing> BusRing::getAllCurrentCityBusRings() {
    const std::string city = currentPinyin();
    if (city.empty()) return {};
    // readCacheBusRing takes the lock itself, so the city is read before it and the filter runs
    // after it is released.
    std::vector<BusRing> list = readCacheBusRing();
    std::erase_if(list, [&](const BusRing& r) { return r.cityPinyin() != city; });
    return list;
}

bool BusRing::deleteCurrentCityAllBusRings() {
    const std::string city = currentPinyin();
    // The city is looked up before the lock is taken.
    std::lock_guard<std::mutex> lock(storeMutex());
    std::vector<BusRing> list = readLocked();
    // Without a city nothing is removed, but the unchanged list is still written.
    if (!city.empty()) std::erase_if(list, [&](const BusRing& r) { return r.cityPinyin() == city; });
    return writeLocked(list);
}

// An empty list passes every check and stores an empty archive.
bool BusRing::deleteAllBusRings() { return writeCacheHistoriesWithList({}); }

std::vector<RingSound> BusRing::getAllRingSound() {
    // Ring types 1 to 6 in display order; the default soundType of 0 matches none of them.
    return {{"闹铃声", 1}, {"打击乐", 2}, {"电子钟", 3}, {"山", 4}, {"未来", 5}, {"银色天空", 6}};
}

}  // namespace kest
