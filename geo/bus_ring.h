#pragma once
// One arrival alarm and the alarm archive: every alarm of every city in one
// keyed-archive list, newest first, under Caches/interface_caches. The class
// operations read the whole file, change the list and write it back; nothing
// is cached between calls. Every operation holds one process-wide lock for
// its whole read-modify-write, so calls from several threads never lose a
// change. Each write is atomic and writes the same list to "<file>.bak"
// first; an archive that is damaged (or a link) is read from that copy, so it
// loses nothing stored, and moved aside at the next write. An archive that
// decodes but holds what this store never writes is damaged as well: a root
// that is no list, a record of another class, a field of another kind, a
// record without a station name, or a latitude or longitude that is not a
// finite number on the globe. Such a record is never written either: a
// write of a list holding one fails and stores nothing.

#include <filesystem>
#include <string>
#include <vector>

namespace kest {

struct RingSound {
    std::string ringName;
    int ringType = 0;
};

class BusRing {
public:
    // After the station names of alarms that were stored, or that could not
    // be (the archive could not be written).
    static constexpr const char* kAddSucceeded = "添加成功";
    static constexpr const char* kAddFailed = "添加失败";

    // The current city's pinyin, no station, point 0, switched on, ring
    // type 0, distance 0.
    BusRing();
    BusRing(std::string stationName, float longitude, float latitude, bool isOn, int soundType, int distance);

    static BusRing initWithBusRingWithStationName(std::string stationName, float longitude, float latitude, bool isOn,
                                                  int soundType, int distance) {
        return BusRing(std::move(stationName), longitude, latitude, isOn, soundType, distance);
    }

    const std::string& cityPinyin() const { return cityPinyin_; }
    void setCityPinyin(std::string v) { cityPinyin_ = std::move(v); }
    const std::string& stationName() const { return stationName_; }
    void setStationName(std::string v) { stationName_ = std::move(v); }
    float longitude() const { return longitude_; }
    void setLongitude(float v) { longitude_ = v; }
    float latitude() const { return latitude_; }
    void setLatitude(float v) { latitude_ = v; }
    bool isOn() const { return isOn_; }
    void setIsOn(bool v) { isOn_ = v; }
    int soundType() const { return soundType_; }
    void setSoundType(int v) { soundType_ = v; }
    int distance() const { return distance_; }
    void setDistance(int v) { distance_ = v; }

    // Same station name and city: the identity of an alarm in the list.
    bool sameAlarm(const BusRing& other) const {
        return stationName_ == other.stationName_ && cityPinyin_ == other.cityPinyin_;
    }
    bool operator==(const BusRing&) const = default;

    // --- the archive ---
    static std::filesystem::path cacheDirPath();
    static std::string cacheFileName();
    static std::filesystem::path filePath();
    static std::string md5(const std::string& text);

    // The stored list; empty when there is none or it cannot be read.
    static std::vector<BusRing> readCacheBusRing();
    static bool writeCacheHistoriesWithList(const std::vector<BusRing>& list);
    // Puts the alarm first; a stored alarm of the same station and city
    // goes, so the stored alarm takes every field of the new one.
    static bool addRezEziRingWithBusRing(const BusRing& ring);
    // Replaces the stored alarm of the same station and city; false when
    // none was found.
    static bool updateBusRingWithBusRing(const BusRing& ring);
    // Removes the first stored alarm of the same station and city; false
    // when none matched.
    static bool deleteBusRingWithBusRing(const BusRing& ring);
    // An edit in one write: drops the first stored alarm of `edited`'s
    // station and city and every alarm of `ring`'s, then puts `ring` first.
    // The result of the write; a failed write leaves the list as it was.
    static bool replaceBusRingWithBusRing(const BusRing& edited, const BusRing& ring);
    // The alarms of the current city in stored order; none without a city.
    static std::vector<BusRing> getAllCurrentCityBusRings();
    // Removes the current city's alarms (none without a city) and writes
    // the rest; the result of the write.
    static bool deleteCurrentCityAllBusRings();
    static bool deleteAllBusRings();
    // The six alarm sounds, in order.
    static std::vector<RingSound> getAllRingSound();

private:
    std::string cityPinyin_;
    std::string stationName_;
    float longitude_ = 0;
    float latitude_ = 0;
    bool isOn_ = true;
    int soundType_ = 0;
    int distance_ = 0;
};

}  // namespace kest
