/*
 * Accumulates the rows of a test city database in a CityDbContent through chained calls, and
 * write() hands the whole content to writeCityDatabase. Automatic stop ids come from the rows
 * already present. lastStopId_ holds the id of the latest stop added by stop or stopWithId.
 * position() uses both to find or create a stop row for a station before it adds that station's
 * coordinate row, and CityTestHome::install writes the result to the city path of its temporary
 * home.
 */
#include "tests/support/city_db_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <system_error>

namespace kest {

CityDbBuilder& CityDbBuilder::station(long long id, std::string name, std::string pinyin) {
    content_.stations.push_back({id, std::move(name), std::move(pinyin)});
    return *this;
}

CityDbBuilder& CityDbBuilder::category(long long id, std::string name, int ismetro) {
    content_.categories.push_back({id, std::move(name), ismetro});
    return *this;
}

CityDbBuilder& CityDbBuilder::line(long long id, std::string name, long long categoryId, int isshow) {
    CityDbContent::Line l;
    l.id = id;
    l.name = std::move(name);
    l.categoryId = categoryId;
    l.isshow = isshow;
    content_.lines.push_back(std::move(l));
    return *this;
}

// The next id is one more than the largest stop id so far, or 1 when there are none: after
// stopWithId(10, ...), the next stop() gets 11 rather than 2, so automatic ids never collide with
// explicit ones.
CityDbBuilder& CityDbBuilder::stop(long long stationId, long long lineId, int pm1, int pm2, int pm3) {
    long long id = 1;
    for (const auto& s : content_.stops) id = std::max(id, s.id + 1);
    return stopWithId(id, stationId, lineId, pm1, pm2, pm3);
}

CityDbBuilder& CityDbBuilder::stopWithId(long long stopId, long long stationId, long long lineId, int pm1, int pm2,
                                         int pm3) {
    content_.stops.push_back({stopId, stationId, lineId, pm1, pm2, pm3});
    // Recorded so that callers, and position(), can read the id just added through lastStopId().
    lastStopId_ = stopId;
    return *this;
}

CityDbBuilder& CityDbBuilder::walk(long long from, long long to) {
    content_.walks.push_back({from, to});
    return *this;
}

CityDbBuilder& CityDbBuilder::walkBoth(long long a, long long b) { return walk(a, b).walk(b, a); }

CityDbBuilder& CityDbBuilder::coordinateRow(long long stopId, double lon1, double lat1, double lon2, double lat2,
                                            double lon3, double lat3) {
    content_.positions.push_back({stopId, {lon1, lat1, lon2, lat2, lon3, lat3}});
    return *this;
}

CityDbBuilder& CityDbBuilder::position(long long stationId, double latitude, double longitude, long long lineId) {
    // Zero means the station has no stop row yet. The loop takes the first stop row added for the
    // station, so a station on several lines gets its position on its earliest row.
    long long stopId = 0;
    for (const auto& s : content_.stops)
        if (s.stationId == stationId) {
            stopId = s.id;
            break;
        }
    // A station without a stop row gets one on the given line, or on the first line added when
    // lineId is 0 and lines exist. lastStopId_ is saved and restored, so this hidden stop does not
    // change what lastStopId() reports to the caller.
    if (stopId == 0) {
        if (lineId == 0 && !content_.lines.empty()) lineId = content_.lines.front().id;
        long long keep = lastStopId_;
        stop(stationId, lineId, 0);
        stopId = lastStopId_;
        lastStopId_ = keep;
    }
    // Degrees become whole 1e-5 degree units, longitude first: latitude 31.23040 becomes 3123040
    // and longitude 121.47370 becomes 12147370, while the second and third pairs stay 0.
    return coordinateRow(stopId, std::round(longitude * 100000.0), std::round(latitude * 100000.0));
}

CityDbBuilder& CityDbBuilder::lineOthers(long long lineId, std::string time, long long companyId,
                                         std::string lastupdate, std::string note, std::string fare) {
    content_.linesOthers.push_back(
        {lineId, std::move(time), companyId, std::move(lastupdate), std::move(note), std::move(fare)});
    return *this;
}

CityDbBuilder& CityDbBuilder::company(long long id, std::string name) {
    content_.companies.push_back({id, std::move(name)});
    return *this;
}

CityDbBuilder& CityDbBuilder::astation(long long id, std::string text) {
    content_.astations.push_back({id, std::move(text)});
    return *this;
}

CityDbBuilder& CityDbBuilder::lastdate(std::string version) {
    content_.lastdate = std::move(version);
    return *this;
}

CityDbBuilder& CityDbBuilder::withoutWalkTable() {
    content_.withWalkTable = false;
    return *this;
}

CityDbBuilder& CityDbBuilder::withoutCoordinateTable() {
    content_.withCoordinateTable = false;
    return *this;
}

// Missing parent folders are created first, and their error code is not checked; only the write's
// result is. A failed write marks the test failed without stopping it, and the path is returned
// either way.
std::filesystem::path CityDbBuilder::write(const std::filesystem::path& file) const {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    std::string error;
    bool ok = writeCityDatabase(content_, file.string(), &error);
    EXPECT_TRUE(ok) << "cannot write city database " << file << ": " << error;
    return file;
}

// Writes the builder to Caches/DBFiles/<pinyin> under the current test home and returns that path.
std::filesystem::path CityTestHome::install(const CityDbBuilder& city, const std::string& pinyin) const {
    return city.write(cityDbPath(pinyin));
}

}  // namespace kest
