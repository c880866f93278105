#pragma once
// Builds small city databases for tests, in the exact format the app reads.
//
//   CityDbBuilder b;
//   b.station(1, "人民广场", "RENMINGUANGCHANG").station(2, "南站", "NANZHAN");
//   b.category(1, "公交线路").line(1, "1路", 1);
//   b.stop(1, 1, 1).stop(2, 1, 2);          // station, line, pm1[, pm2, pm3]
//   b.walkBoth(1, 2).position(1, 31.23, 121.47);
//   b.write(dir / "shanghai");
//
// Stop rows get ids 1, 2, 3 ... in the order added unless given explicitly.

#include "store/city_db_writer.h"

#include <filesystem>
#include <string>

namespace kest {

class CityDbBuilder {
public:
    CityDbBuilder& station(long long id, std::string name, std::string pinyin = "");
    CityDbBuilder& category(long long id, std::string name, int ismetro = 0);
    CityDbBuilder& line(long long id, std::string name, long long categoryId = 1, int isshow = 0);
    // A stop row with the next automatic id; returns that id in lastStopId().
    CityDbBuilder& stop(long long stationId, long long lineId, int pm1, int pm2 = 0, int pm3 = 0);
    CityDbBuilder& stopWithId(long long stopId, long long stationId, long long lineId, int pm1, int pm2 = 0,
                              int pm3 = 0);
    long long lastStopId() const { return lastStopId_; }
    // A directed walking link, or links both ways.
    CityDbBuilder& walk(long long from, long long to);
    CityDbBuilder& walkBoth(long long a, long long b);
    // A coordinate row for a stop row: three (longitude, latitude) pairs in 1e-5 degree.
    CityDbBuilder& coordinateRow(long long stopId, double lon1, double lat1, double lon2 = 0, double lat2 = 0,
                                 double lon3 = 0, double lat3 = 0);
    // Places a station at a position in degrees: a coordinate row (first pair)
    // for the station's first stop row, adding a stop row on line `lineId`
    // (default: the first line) when the station has none yet.
    CityDbBuilder& position(long long stationId, double latitude, double longitude, long long lineId = 0);
    CityDbBuilder& lineOthers(long long lineId, std::string time, long long companyId, std::string lastupdate,
                              std::string note, std::string fare);
    CityDbBuilder& company(long long id, std::string name);
    CityDbBuilder& astation(long long id, std::string text);
    CityDbBuilder& lastdate(std::string version);
    CityDbBuilder& withoutWalkTable();
    CityDbBuilder& withoutCoordinateTable();

    CityDbContent& content() { return content_; }
    const CityDbContent& content() const { return content_; }

    // Writes the database (replacing a file there); the folder is created.
    // Fails the current test when the file cannot be written.
    std::filesystem::path write(const std::filesystem::path& file) const;

private:
    CityDbContent content_;
    long long lastStopId_ = 0;
};

// A fresh, empty folder for one test under the system's temporary folder;
// removed when the object goes away.
class CityTestDir {
public:
    CityTestDir();
    ~CityTestDir();
    CityTestDir(const CityTestDir&) = delete;
    CityTestDir& operator=(const CityTestDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A temporary app home for one test: Paths::setHome() points at a fresh
// folder, the user default "DBFiles" holds "DBFiles" and Caches/DBFiles
// exists. The previous home is restored at the end.
class CityTestHome {
public:
    CityTestHome();
    ~CityTestHome();
    CityTestHome(const CityTestHome&) = delete;
    CityTestHome& operator=(const CityTestHome&) = delete;
    const std::filesystem::path& home() const { return dir_.path(); }
    // Caches/DBFiles/<pinyin>, where the city databases are installed.
    std::filesystem::path cityDbPath(const std::string& pinyin) const;
    // Writes a city database as the installed database of `pinyin`.
    std::filesystem::path install(const CityDbBuilder& city, const std::string& pinyin) const;

private:
    CityTestDir dir_;
    std::filesystem::path previous_;
};

// The sample city of the tab, online and detail tests: six stations on three
// lines; stations 1 and 6 are 350 m apart and linked on foot.
inline void buildTabCity(CityDbBuilder& b) {
    b.station(1, "人民广场", "RENMINGUANGCHANG")
        .station(2, "南京东路", "NANJINGDONGLU")
        .station(3, "外滩", "WAITAN")
        .station(4, "陆家嘴", "LUJIAZUI")
        .station(5, "世纪大道", "SHIJIDADAO")
        .station(6, "西藏中路", "XIZANGZHONGLU");
    b.category(1, "公交线路").category(2, "地铁线路", 1);
    b.line(1, "1路", 1).line(2, "2路", 1).line(3, "地铁2号线", 2);
    b.stop(1, 1, 1, 3).stop(2, 1, 2, 2).stop(3, 1, 3, 1);
    b.stop(3, 2, 1).stop(4, 2, 2).stop(5, 2, 3);
    b.stop(6, 3, 1, 4).stop(2, 3, 2, 3).stop(4, 3, 3, 2).stop(5, 3, 4, 1);
    b.walkBoth(1, 6);
    b.position(1, 31.23040, 121.47370)
        .position(2, 31.23800, 121.48400)
        .position(3, 31.24000, 121.49000)
        .position(4, 31.23970, 121.49980)
        .position(5, 31.22860, 121.52500)
        .position(6, 31.23300, 121.47600);
}

}  // namespace kest
