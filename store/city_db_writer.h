#pragma once
// Writes a city database file in the format the loader reads: the tables
// station, lines, stations, category, walk, coordinate (exactly seven
// columns), linesothers, company, astation and info. Rows are written in the
// order given, which is the tables' own order when read back.

#include <optional>
#include <string>
#include <vector>

namespace kest {

struct CityDbContent {
    struct Station {
        long long id = 0;
        std::string name;
        std::string pinyin;  // upper-case letters
    };
    struct Line {
        long long id = 0;
        std::string name;
        long long categoryId = 0;
        int isshow = 0;  // 1: hidden line
        // Colours and short label (read by the metro screens).
        int red = 0, green = 0, blue = 0, alpha = 255;
        std::string shortname;
        int namered = 255, namegreen = 255, nameblue = 255, namealpha = 255;
    };
    struct Stop {
        long long id = 0;  // stop row id (coordinate.stationsid refers to it)
        long long stationId = 0;
        long long lineId = 0;
        int pm1 = 0, pm2 = 0, pm3 = 0;
    };
    struct Category {
        long long id = 0;
        std::string name;
        int ismetro = 0;
    };
    struct Walk {
        long long stationId = 0;
        long long anotherId = 0;
    };
    // Three candidate positions of a stop row: (longitude, latitude) pairs in 1e-5 degree.
    struct Position {
        long long stopId = 0;
        double values[6] = {0, 0, 0, 0, 0, 0};
    };
    struct LineOthers {
        long long lineId = 0;
        std::string time;
        long long companyId = 0;
        std::string lastupdate;
        std::string note;
        std::string fare;
    };
    struct Company {
        long long id = 0;
        std::string name;
    };
    struct AStation {
        long long id = 0;
        std::string astation;
    };

    std::vector<Station> stations;
    std::vector<Line> lines;
    std::vector<Stop> stops;
    std::vector<Category> categories;
    std::vector<Walk> walks;
    std::vector<Position> positions;
    std::vector<LineOthers> linesOthers;
    std::vector<Company> companies;
    std::vector<AStation> astations;
    std::optional<std::string> lastdate;  // info.lastdate

    // Leave out whole tables (databases of an older format, cities without positions).
    bool withWalkTable = true;
    bool withCoordinateTable = true;
};

// Writes `content` to a new file at `path` (an existing file is replaced).
// Returns false and sets `error` when the file cannot be written.
bool writeCityDatabase(const CityDbContent& content, const std::string& path, std::string* error = nullptr);

}  // namespace kest
