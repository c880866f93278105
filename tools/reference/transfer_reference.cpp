/*
 * Answers a route query between two named stations of a loaded city network as JSON, and checks
 * two such answers against each other. The query tries a walk between the stations, then lines
 * shared by both ends, then one transfer and then two; candidate legs live in LineMaps keyed by
 * line, which setBaseList fills and setTransferList rewrites one change further out, with linked
 * Detail nodes remembering the earlier leg. Routes are grouped by their stations, ordered by total
 * stops and written by toJson; compareAnswers reads two texts back through readGroups and accepts
 * any choice among groups tied at the cut.
 */
#include "tools/reference/transfer_reference.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace kest {

namespace {

// A station record on one line: pm1 to pm3 are its positions in up to three columns, and comparePm
// rides forward in the first column where both ends have one. In setBaseList entries count holds
// the station walked to or from (0 if none); in a first-leg node pm1 holds the ride length and
// reserved its column.
struct Detail {
    int station = 0;
    int count = 0;
    int line = 0;
    int pm1 = 0;
    int pm2 = 0;
    int pm3 = 0;
    int reserved = 0;
    std::shared_ptr<Detail> chain;  // first leg node
    std::shared_ptr<Detail> next;   // second leg node (in a first node: the same)
};

// Line id -> the ways on that line, in the order added.
using LineMap = std::map<int, std::vector<Detail>>;

// Stops ridden and the column (1 to 3) they were counted in, both 0 when no forward ride exists.
struct StationsCount {
    int count = 0;
    int direction = 0;
};

// One candidate journey as parallel arrays, one position per leg plus the final stop: times
// transfers give times + 2 positions, count holds stops ridden per leg (0 at the last position)
// and allCount their sum.
struct Route {
    int times = 0;
    long long allCount = 0;
    std::vector<int> station, another, line, count, direction;
};

// Example: boarding at 3 and alighting at 7 in column 2 gives count 4, direction 2; a boarding
// position below 1 means no place in that column, and alighting at or before it fails.
bool comparePm(int alight, int board, int column, StationsCount& result) {
    if (board >= 1 && alight > board) {
        result.count = alight - board;
        result.direction = column;
        return true;
    }
    return false;
}

// Columns are tried in order, so the first column with a forward ride wins even when a later one
// is shorter.
StationsCount comparePm(const Detail& alight, const Detail& board) {
    StationsCount result;
    if (comparePm(alight.pm1, board.pm1, 1, result)) return result;
    if (comparePm(alight.pm2, board.pm2, 2, result)) return result;
    if (comparePm(alight.pm3, board.pm3, 3, result)) return result;
    return result;
}

Detail fromNetwork(const stationDetail& d) {
    Detail r;
    r.station = d.station;
    r.count = d.count;
    r.line = d.line;
    r.pm1 = d.pm1;
    r.pm2 = d.pm2;
    r.pm3 = d.pm3;
    return r;
}

// All lines through a station; lineBlock below gives all stations of a line.
std::vector<Detail> stationBlock(const CityNetwork& net, int station) {
    std::vector<Detail> out;
    for (const stationDetail& d : net.stationsAndLines.records(station)) out.push_back(fromNetwork(d));
    return out;
}

std::vector<Detail> lineBlock(const CityNetwork& net, int line) {
    std::vector<Detail> out;
    for (const stationDetail& d : net.linesAndStations.records(line)) out.push_back(fromNetwork(d));
    return out;
}

std::vector<int> walkNeighbours(const CityNetwork& net, int station) {
    auto values = net.cityWalkStationsId.values(station);
    return std::vector<int>(values.begin(), values.end());
}

// A line is hidden when its flag in the first row of cityLinesFlags is 1; ids outside that row are
// never hidden.
bool hidden(const CityNetwork& net, int line) {
    return line >= 0 && line < static_cast<int>(net.cityLinesFlags[0].size()) && net.cityLinesFlags[0][line] == 1;
}

// Adds, per line, the records of the station and of stations walkable from it. Neighbours are
// taken only while they rise: values below 1 and a repeat of the last one are skipped and the
// first smaller one ends the list, so neighbours 5, 9, 9, 4, 12 give 5 and 9.
void setBaseList(const CityNetwork& net, LineMap& map, int stationId, bool isStart) {
    std::vector<int> visits = {stationId};
    int previous = -1;
    for (int n : walkNeighbours(net, stationId)) {
        if (n < 1) continue;
        if (previous != -1 && n == previous) continue;
        if (previous != -1 && n < previous) break;
        visits.push_back(n);
        previous = n;
    }
    // The first visited station with no records stops the rest, so a neighbour without lines hides
    // any after it.
    for (int s : visits) {
        std::vector<Detail> block = stationBlock(net, s);
        if (block.empty()) break;
        for (const Detail& r : block) {
            if (hidden(net, r.line)) continue;
            Detail d;
            // For the start the record sits at the walked-to station and count keeps the origin;
            // for the end it sits at the end and count keeps the station walked from. Example:
            // start 10 walking to 14 gives station 14, count 10.
            if (isStart) {
                d.station = s;
                d.count = s == stationId ? 0 : stationId;
            } else {
                d.station = stationId;
                d.count = s == stationId ? 0 : s;
            }
            d.line = r.line;
            d.pm1 = r.pm1;
            d.pm2 = r.pm2;
            d.pm3 = r.pm3;
            map[r.line].push_back(d);
        }
    }
}

// Both maps are filled even when no line is shared, and transferLine builds on them, so this call
// must come before it.
bool isDirectLine(const CityNetwork& net, LineMap& startMap, int startId, LineMap& endMap, int endId) {
    setBaseList(net, startMap, startId, true);
    setBaseList(net, endMap, endId, false);
    if (startMap.empty() || endMap.empty()) return false;
    for (const auto& entry : startMap) {
        if (endMap.count(entry.first)) return true;
    }
    return false;
}

// Calls `f(line, S, E, comparison)` for every line of the start map (ascending)
// that the end map also has, every start record S and inside every end record
// E of it (block order), when the stops run forward from S to E.
template <class F>
void forEachForwardPair(const LineMap& startMap, const LineMap& endMap, F f) {
    for (const auto& [line, startBlock] : startMap) {
        auto it = endMap.find(line);
        if (it == endMap.end()) continue;
        for (const Detail& s : startBlock) {
            for (const Detail& e : it->second) {
                StationsCount c = comparePm(e, s);
                if (c.count > 0) f(line, s, e, c);
            }
        }
    }
}

// Each forward pair becomes a two-position route: the ride at position 0 and the final stop, with
// count 0, at position 1.
std::vector<Route> directLine(const LineMap& startMap, const LineMap& endMap) {
    std::vector<Route> routes;
    forEachForwardPair(startMap, endMap, [&](int line, const Detail& s, const Detail& e, StationsCount c) {
        Route r;
        r.times = 0;
        r.allCount = c.count;
        r.station = {s.station, e.station};
        r.another = {s.count, e.count};
        r.line = {line, line};
        r.count = {c.count, 0};
        r.direction = {c.direction, 0};
        routes.push_back(r);
    });
    return routes;
}

// Replaces each leg in the map with legs one change further: for every line it finds where the
// line can be left, at its own stops or by walking from a stop to a station off the line, and for
// each such point and each other line there it stores a record on that other line whose chain node
// remembers the ride on the first line.
void setTransferList(const CityNetwork& net, LineMap& map, bool isStart) {
    LineMap newMap;
    for (const auto& [line, block] : map) {
        if (hidden(net, line)) continue;
        std::vector<Detail> stops = lineBlock(net, line);
        auto isStopOfLine = [&](int station) {
            for (const Detail& t : stops) {
                if (t.station == station) return true;
            }
            return false;
        };
        // Walking pairs, written as "s:n|s:n|" and read back.
        std::string pairText;
        for (const Detail& s : stops) {
            for (int n : walkNeighbours(net, s.station)) {
                // The first neighbour below 1 ends a stop's list, and neighbours on the line
                // itself are left out because riding reaches them.
                if (n < 1) break;
                if (isStopOfLine(n)) continue;
                pairText += std::to_string(s.station) + ":" + std::to_string(n) + "|";
            }
        }
        std::vector<std::pair<int, int>> pairs;
        std::istringstream items(pairText);
        std::string item;
        while (std::getline(items, item, '|')) {
            if (item.empty()) continue;
            const auto colon = item.find(':');
            pairs.emplace_back(std::stoi(item.substr(0, colon)), std::stoi(item.substr(colon + 1)));
        }
        // meet is where the next line is boarded and at the stop on this line where the ride ends;
        // they differ only after a walk.
        struct Point {
            int meet;
            int at;
            bool walk;
        };
        std::vector<Point> points;
        for (const Detail& t : stops) points.push_back({t.station, t.station, false});
        for (const auto& [s, n] : pairs) points.push_back({n, s, true});

        for (const Point& p : points) {
            std::vector<Detail> meetBlock = stationBlock(net, p.meet);
            if (meetBlock.empty()) continue;
            for (const Detail& b : block) {
                std::vector<Detail> atBlock = stationBlock(net, p.at);
                auto onLine =
                    std::find_if(atBlock.begin(), atBlock.end(), [&](const Detail& r) { return r.line == line; });
                if (onLine == atBlock.end()) continue;
                // On the start side the ride runs from the leg's record b to the change point, on
                // the end side from the change point to b, so end legs lead towards the
                // destination; a leg that cannot reach the point going forward is skipped.
                StationsCount c = isStart ? comparePm(*onLine, b) : comparePm(b, *onLine);
                if (c.count == 0) continue;
                for (const Detail& q : meetBlock) {
                    if (q.line == line) continue;
                    Detail d;
                    // A change at a stop keeps the network's own count; after a walk count holds
                    // the other station of the walk, with station the boarding side for the start
                    // and the stop on this line for the end.
                    if (!p.walk) {
                        d.station = p.meet;
                        d.count = q.count;
                    } else if (isStart) {
                        d.station = p.meet;
                        d.count = p.at;
                    } else {
                        d.station = p.at;
                        d.count = p.meet;
                    }
                    d.line = q.line;
                    d.pm1 = q.pm1;
                    d.pm2 = q.pm2;
                    d.pm3 = q.pm3;
                    // The first-leg node keeps the ride on this line, pm1 its stop count and
                    // reserved its column, and next points at a copy of the new record; d.chain
                    // and d.next let transferLine rebuild both legs from one entry.
                    auto first = std::make_shared<Detail>();
                    first->station = b.station;
                    first->count = b.count;
                    first->line = line;
                    first->pm1 = c.count;
                    first->reserved = c.direction;
                    auto second = std::make_shared<Detail>(d);
                    first->next = second;
                    d.chain = first;
                    d.next = second;
                    newMap[q.line].push_back(d);
                }
            }
        }
    }
    // The old legs are dropped, so a second call on the same map goes one more transfer out.
    map = newMap;
}

// Round 1 adds a transfer on the start side and matches it with the base end legs; only when that
// finds nothing does round 2 add one on the end side too, giving two transfers. times is left at
// the round that found routes, or 0, and both maps are cleared at the end.
std::vector<Route> transferLine(const CityNetwork& net, LineMap& startMap, LineMap& endMap, int& times) {
    std::vector<Route> routes;
    for (int r = 1; r <= 2 && routes.empty(); ++r) {
        if (r % 2 == 1) {
            setTransferList(net, startMap, true);
        } else {
            setTransferList(net, endMap, false);
        }
        forEachForwardPair(startMap, endMap, [&](int, const Detail& s, const Detail& e, StationsCount c) {
            times = r;
            Route route;
            route.times = r;
            // chain holds the ride on the first line and next the record where the second line is
            // boarded.
            const Detail& s1 = *s.chain;
            const Detail& s2 = *s.next;
            route.station = {s1.station, s2.station};
            route.another = {s1.count, s2.count};
            route.line = {s1.line, s2.line};
            route.count = {s1.pm1, c.count};
            route.direction = {s1.reserved, c.direction};
            const Detail* d = &e;
            // With two transfers the end leg carries a chain as well: e2 gives the second change
            // station and e1 the ride into the destination, and e1 then also gives the final
            // position.
            if (r == 2) {
                const Detail& e1 = *e.chain;
                const Detail& e2 = *e.next;
                route.station.push_back(e2.station);
                route.another.push_back(e2.count);
                route.line.push_back(e1.line);
                route.count.push_back(e1.pm1);
                route.direction.push_back(e1.reserved);
                d = &e1;
            }
            // A positive count marks an end reached on foot: the station walked from goes in
            // station and the destination in another.
            if (d->count > 0) {
                route.station.push_back(d->count);
                route.another.push_back(d->station);
            } else {
                route.station.push_back(d->station);
                route.another.push_back(d->count);
            }
            route.line.push_back(d->line);
            route.count.push_back(0);
            route.direction.push_back(0);
            route.allCount = 0;
            for (int v : route.count) route.allCount += v;
            routes.push_back(route);
        });
    }
    startMap.clear();
    endMap.clear();
    return routes;
}

struct Group {
    long long allCount = 0;
    std::vector<const Route*> members;
};

// Groups routes with the same station:another pairs, e.g. key "3:0|8:0|12:0", keeping members in
// route order and the smallest total as allCount, then orders groups by that total; std::sort
// leaves tied groups in unspecified order, which compareAnswers allows. Members point into routes,
// which must outlive the groups.
std::vector<Group> sortResultList(const std::vector<Route>& routes) {
    std::map<std::string, Group> byKey;
    for (const Route& r : routes) {
        std::string key;
        for (std::size_t p = 0; p < r.station.size(); ++p) {
            if (p) key += "|";
            key += std::to_string(r.station[p]) + ":" + std::to_string(r.another[p]);
        }
        long long total = 0;
        for (int c : r.count) total += c;
        auto it = byKey.find(key);
        if (it == byKey.end()) {
            byKey[key] = Group{total, {&r}};
        } else {
            it->second.members.push_back(&r);
            it->second.allCount = std::min(it->second.allCount, total);
        }
    }
    std::vector<Group> groups;
    for (auto& entry : byKey) groups.push_back(entry.second);
    std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.allCount < b.allCount; });
    return groups;
}

std::string quoteEscaped(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            static const char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[static_cast<unsigned char>(c) >> 4];
            out += hex[static_cast<unsigned char>(c) & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string toJson(const std::vector<Group>& groups, int transfers, int maxGroups) {
    const std::size_t n = std::min(groups.size(), static_cast<std::size_t>(maxGroups));
    std::ostringstream out;
    out << "{\"allCount\":" << n << ",\"times\":" << transfers << ",\"result\":[";
    for (std::size_t g = 0; g < n; ++g) {
        if (g) out << ",";
        const std::vector<const Route*>& members = groups[g].members;
        const Route& first = *members.front();
        const std::size_t positions = first.station.size();
        std::vector<std::string> stationTexts, anotherTexts;
        for (std::size_t p = 0; p < positions; ++p) {
            int s = first.station[p];
            int a = first.another[p];
            const bool last = p + 1 == positions;
            // The last position is written the other way round: station 12 with another 30 comes
            // out as "30" and "12"; where the leading value is 0 the pair shifts, so 0 and 7 gives
            // "7" and "0".
            if (last && s == a) a = 0;
            int x = last ? a : s;
            int y = last ? s : a;
            if (x == 0) {
                x = y;
                y = 0;
            }
            stationTexts.push_back("\"" + std::to_string(x) + "\"");
            anotherTexts.push_back("\"" + std::to_string(y) + "\"");
        }
        // Takes a pointer to a Route member so one lambda writes line, count and direction.
        auto perMember = [&](const std::vector<int> Route::*field) {
            std::string text;
            for (std::size_t p = 0; p < positions; ++p) {
                if (p) text += ",";
                text += "\"";
                for (std::size_t m = 0; m < members.size(); ++m) {
                    if (m) text += ",";
                    text += std::to_string((members[m]->*field)[p]);
                }
                text += "\"";
            }
            return text;
        };
        auto joined = [](const std::vector<std::string>& texts) {
            std::string text;
            for (std::size_t i = 0; i < texts.size(); ++i) text += (i ? "," : "") + texts[i];
            return text;
        };
        // A group's allCount is its first member's total, not the group's smallest.
        out << "{\"allCount\":" << first.allCount << ",\"times\":" << first.times << ",\"station\":["
            << joined(stationTexts) << "],\"another\":[" << joined(anotherTexts) << "],\"line\":["
            << perMember(&Route::line) << "],\"count\":[" << perMember(&Route::count) << "],\"direction\":["
            << perMember(&Route::direction) << "]}";
    }
    out << "]}";
    return out.str();
}

}  // namespace

std::optional<std::string> TransferReference::getTransferResult(const CityNetwork& net, const std::string& start,
                                                                const std::string& end, int sortType, int maxGroups) {
    (void)sortType;
    // Unknown names, and stations whose id is 0, give nullopt.
    auto startIt = net.cityStationsNameToId.find(start);
    auto endIt = net.cityStationsNameToId.find(end);
    const int startId = startIt == net.cityStationsNameToId.end() ? 0 : startIt->second;
    const int endId = endIt == net.cityStationsNameToId.end() ? 0 : endIt->second;
    if (startId == 0 || endId == 0) return std::nullopt;

    // Stations within walking reach get a fixed answer that carries station names instead of ids
    // and a single entry in the other arrays.
    for (int n : walkNeighbours(net, startId)) {
        if (n == endId) {
            return "{\"allCount\":0,\"times\":0,\"result\":[{\"allCount\":1,\"times\":0,\"station\":[" +
                   quoteEscaped(start) + "," + quoteEscaped(net.stationName(endId)) +
                   "],\"another\":[\"0\"],\"line\":[\"0\"],\"count\":[\"0\"],\"direction\":[\"0\"]}]}";
        }
    }

    LineMap startMap, endMap;
    std::vector<Route> routes;
    int times = 0;
    // isDirectLine fills both maps even when it returns false, and transferLine continues from
    // them.
    if (isDirectLine(net, startMap, startId, endMap, endId)) routes = directLine(startMap, endMap);
    if (routes.empty()) routes = transferLine(net, startMap, endMap, times);

    // Direct routes are ordered by first line and transfer routes by total stops; this becomes the
    // member order within each group, which readGroups checks.
    if (times == 0) {
        std::sort(routes.begin(), routes.end(), [](const Route& a, const Route& b) { return a.line[0] < b.line[0]; });
    } else {
        std::sort(routes.begin(), routes.end(), [](const Route& a, const Route& b) { return a.allCount < b.allCount; });
    }
    return toJson(sortResultList(routes), times, maxGroups);
}

// Fails only when the network does not load; the extra data is loaded on top and its result is not
// checked.
std::shared_ptr<const CityNetwork> TransferReference::loadCity(const std::string& path) {
    auto net = std::make_shared<CityNetwork>();
    if (!GlobalData::loadNetwork(path, *net)) return nullptr;
    GlobalData::loadExtra(path, *net);
    return net;
}

// Prefers a city already built in the build tree, with "demo" mapped to a fixed resource file;
// otherwise runs the city generator into scratchDir with its output discarded. An empty path means
// neither worked.
std::string TransferReference::presetCityPath(const std::string& preset, const std::string& scratchDir) {
    namespace fs = std::filesystem;
    const fs::path build = KEST_BUILD_DIR;
    const fs::path built =
        preset == "demo" ? build / "generated/resources/yanshi.sqlite" : build / "generated/cities" / preset;
    std::error_code ec;
    if (fs::is_regular_file(built, ec)) return built.string();
    const fs::path tool = build / "tools/kest-citygen/kest-citygen";
    const fs::path made = fs::path(scratchDir) / preset;
    if (!fs::is_regular_file(tool, ec)) return "";
    const std::string command = "'" + tool.string() + "' '" + preset + "' 1 '" + made.string() + "' > /dev/null";
    if (std::system(command.c_str()) != 0 || !fs::is_regular_file(made, ec)) return "";
    return made.string();
}

namespace {

// One group as read back from a text, in a form that ignores member order.
struct ReadGroup {
    long long writtenAllCount = 0;
    int times = 0;
    std::vector<std::string> station, another;
    // Per member: its lines, counts and columns at every position.
    std::vector<std::vector<long long>> members;
    // The smallest total over the members, which orders groups.
    long long minTotal = 0;

    // writtenAllCount and minTotal are left out, so groups match on content; members are sorted
    // beforehand, so their order does not matter.
    bool sameContent(const ReadGroup& o) const {
        return times == o.times && station == o.station && another == o.another && members == o.members;
    }
};

// "3,5" gives 3 and 5 and an empty text gives nothing; a non-number throws from std::stoll.
std::vector<long long> numbersOf(const std::string& text) {
    std::vector<long long> out;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::stoll(item));
    return out;
}

// Reads the groups of a text, checking the rules every answer keeps: members
// sorted by their key with the first member's total written as "allCount".
std::string readGroups(const nlohmann::json& doc, std::vector<ReadGroup>& groups) {
    for (const auto& g : doc.at("result")) {
        ReadGroup r;
        r.writtenAllCount = g.at("allCount").get<long long>();
        r.times = g.at("times").get<int>();
        r.station = g.at("station").get<std::vector<std::string>>();
        r.another = g.at("another").get<std::vector<std::string>>();
        const auto lines = g.at("line").get<std::vector<std::string>>();
        const auto counts = g.at("count").get<std::vector<std::string>>();
        const auto directions = g.at("direction").get<std::vector<std::string>>();
        // A group has times + 2 positions, so a two-transfer group needs four entries in each
        // array.
        const std::size_t positions = static_cast<std::size_t>(r.times) + 2;
        if (r.station.size() != positions || r.another.size() != positions || lines.size() != positions ||
            counts.size() != positions || directions.size() != positions) {
            return "a group has arrays of the wrong length";
        }
        std::vector<std::vector<long long>> perPosition[3];
        for (std::size_t p = 0; p < positions; ++p) {
            perPosition[0].push_back(numbersOf(lines[p]));
            perPosition[1].push_back(numbersOf(counts[p]));
            perPosition[2].push_back(numbersOf(directions[p]));
        }
        // Members are counted from the line field at the first position, and every field at every
        // position must agree with that count.
        const std::size_t memberCount = perPosition[0][0].size();
        std::vector<long long> sortKeys;
        for (std::size_t m = 0; m < memberCount; ++m) {
            std::vector<long long> member;
            long long total = 0;
            // A member flattens to all its lines, then all counts, then all columns: two positions
            // give six numbers.
            for (auto& field : perPosition) {
                for (std::size_t p = 0; p < positions; ++p) {
                    if (field[p].size() != memberCount) return "members differ in number between positions";
                    member.push_back(field[p][m]);
                }
            }
            for (std::size_t p = 0; p < positions; ++p) total += perPosition[1][p][m];
            // Members must come in the order the query sorts routes: by first line with no
            // transfers, else by total stops.
            sortKeys.push_back(r.times == 0 ? perPosition[0][0][m] : total);
            r.minTotal = m == 0 ? total : std::min(r.minTotal, total);
            if (m == 0 && total != r.writtenAllCount) return "a group's allCount is not its first member's total";
            r.members.push_back(member);
        }
        if (!std::is_sorted(sortKeys.begin(), sortKeys.end())) return "members are not in sort order";
        // Sorted only after the order check, so that sameContent ignores member order.
        std::sort(r.members.begin(), r.members.end());
        groups.push_back(r);
    }
    // Groups must not fall in smallest total; tied groups may come in any order.
    for (std::size_t i = 1; i < groups.size(); ++i) {
        if (groups[i - 1].minTotal > groups[i].minTotal) return "groups are not ordered by their smallest total";
    }
    return "";
}

}  // namespace

std::string TransferReference::compareAnswers(const std::optional<std::string>& answer,
                                              const std::optional<std::string>& referenceAll) {
    // Two missing answers agree, and one missing is a mismatch.
    if (!answer || !referenceAll) {
        return answer.has_value() == referenceAll.has_value() ? "" : "one answer has no text";
    }
    if (*answer == *referenceAll) return "";
    // Parsing without exceptions gives a discarded value on bad JSON instead of throwing.
    nlohmann::json a = nlohmann::json::parse(*answer, nullptr, false);
    nlohmann::json r = nlohmann::json::parse(*referenceAll, nullptr, false);
    if (a.is_discarded() || r.is_discarded()) return "a text is not JSON:\n" + *answer + "\n" + *referenceAll;
    std::vector<ReadGroup> mine, theirs;
    std::string problem = readGroups(a, mine);
    if (problem.empty()) problem = readGroups(r, theirs);
    if (!problem.empty()) return problem + ":\n" + *answer + "\n" + *referenceAll;
    // The answer is held to at most seven groups, so the reference's groups are cut to that many.
    const std::size_t written = std::min<std::size_t>(theirs.size(), 7);
    if (a.at("times") != r.at("times")) return "top-level times differ";
    if (a.at("allCount").get<std::size_t>() != written || mine.size() != written) {
        return "wrong number of groups: " + std::to_string(mine.size()) + " instead of " + std::to_string(written);
    }
    if (written == 0) return "";
    // Every reference group ahead of the last written total must be there;
    // at that total any of the tied groups may fill the remaining places.
    const long long cut = theirs[written - 1].minTotal;
    // Example: reference totals 2, 3, 4, 4, 5, 5, 5, 5, 6 give cut 5; the groups at 2, 3, 4 and 4
    // must appear and any three of the four at 5 may fill the rest.
    std::vector<bool> used(theirs.size(), false);
    for (const ReadGroup& g : mine) {
        bool found = false;
        for (std::size_t i = 0; i < theirs.size() && !found; ++i) {
            // Each reference group is used at most once, so two equal answer groups need two equal
            // reference groups.
            if (!used[i] && theirs[i].minTotal == g.minTotal && theirs[i].minTotal <= cut && theirs[i].sameContent(g)) {
                used[i] = true;
                found = true;
            }
        }
        if (!found) {
            return "a group is not among the reference's first groups (total " + std::to_string(g.minTotal) + "):\n" +
                   *answer + "\n" + *referenceAll;
        }
    }
    // Tied groups at the cut need not all appear, but every group below it must.
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        if (theirs[i].minTotal < cut && !used[i])
            return "a reference group is missing:\n" + *answer + "\n" + *referenceAll;
    }
    return "";
}

}  // namespace kest
