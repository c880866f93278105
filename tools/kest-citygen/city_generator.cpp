#include "tools/kest-citygen/city_generator.h"

#include "platform/map/distance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace kest {

namespace {

// splitmix64: the same numbers on every platform and compiler.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform integer in [lo, hi].
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }
    // Uniform real in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

private:
    std::uint64_t state_;
};

struct Part {
    const char* text;
    const char* pinyin;
};

const Part kPrefixes[] = {
    {"人民", "RENMIN"},   {"中山", "ZHONGSHAN"}, {"解放", "JIEFANG"},  {"建设", "JIANSHE"},    {"和平", "HEPING"},
    {"东风", "DONGFENG"}, {"新华", "XINHUA"},    {"胜利", "SHENGLI"},  {"长江", "CHANGJIANG"}, {"黄河", "HUANGHE"},
    {"文化", "WENHUA"},   {"光明", "GUANGMING"}, {"朝阳", "CHAOYANG"}, {"青年", "QINGNIAN"},   {"花园", "HUAYUAN"},
    {"科技", "KEJI"},     {"体育", "TIYU"},      {"南湖", "NANHU"},    {"北湖", "BEIHU"},      {"西山", "XISHAN"},
    {"东山", "DONGSHAN"}, {"滨江", "BINJIANG"},  {"金桥", "JINQIAO"},  {"银河", "YINHE"},      {"复兴", "FUXING"},
    {"民主", "MINZHU"},   {"团结", "TUANJIE"},   {"幸福", "XINGFU"},   {"友谊", "YOUYI"},      {"振兴", "ZHENXING"},
    {"红旗", "HONGQI"},   {"春晖", "CHUNHUI"},   {"秀水", "XIUSHUI"},  {"翠屏", "CUIPING"},    {"凤凰", "FENGHUANG"},
    {"龙门", "LONGMEN"},  {"白鹭", "BAILU"},     {"桃园", "TAOYUAN"},  {"柳岸", "LIUAN"},      {"梅林", "MEILIN"},
    {"松柏", "SONGBAI"},  {"竹园", "ZHUYUAN"},   {"荷塘", "HETANG"},   {"枫林", "FENGLIN"},    {"锦绣", "JINXIU"},
    {"天宁", "TIANNING"}, {"安定", "ANDING"},    {"永丰", "YONGFENG"},
};

const Part kMiddles[] = {
    {"路", "LU"},   {"大街", "DAJIE"}, {"大道", "DADAO"}, {"街", "JIE"},  {"巷", "XIANG"},
    {"桥", "QIAO"}, {"湾", "WAN"},     {"港", "GANG"},    {"园", "YUAN"}, {"苑", "YUAN"},
    {"坊", "FANG"}, {"里", "LI"},      {"村", "CUN"},     {"镇", "ZHEN"}, {"门", "MEN"},
};

const Part kSuffixes[] = {
    {"", ""},
    {"东", "DONG"},
    {"西", "XI"},
    {"南", "NAN"},
    {"北", "BEI"},
    {"口", "KOU"},
    {"站", "ZHAN"},
    {"广场", "GUANGCHANG"},
    {"公园", "GONGYUAN"},
    {"医院", "YIYUAN"},
    {"中学", "ZHONGXUE"},
    {"小学", "XIAOXUE"},
    {"市场", "SHICHANG"},
    {"小区", "XIAOQU"},
    {"新村", "XINCUN"},
    {"北口", "BEIKOU"},
    {"南口", "NANKOU"},
    {"东站", "DONGZHAN"},
    {"西站", "XIZHAN"},
    {"总站", "ZONGZHAN"},
};

constexpr std::size_t kPrefixCount = std::size(kPrefixes);
constexpr std::size_t kMiddleCount = std::size(kMiddles);
constexpr std::size_t kSuffixCount = std::size(kSuffixes);

// How the bus lines of a city are laid out.
enum class Layout {
    // Random walks over neighbouring grid stations: lines wander locally and
    // meet by chance, so many pairs of stations have no route.
    RandomWalks,
    // Streets: every `arterialEvery`-th row and column of the grid is an
    // arterial road, and every `hubEvery`-th arterial crossing a hub with a
    // twin. Trunk lines cross the centre along arterials through a hub near
    // it, crossing lines run between arterial crossings through a hub,
    // feeders bring side streets to the nearest hub and on to the next one,
    // a few local lines wander from a hub; walking links join near stops.
    // Only stations where a line stops are kept, as in a real city.
    Streets,
};

struct Params {
    std::string city;
    double lat0 = 0, lon0 = 0;
    int gridW = 0, gridH = 0;
    double spacing = 0, jitter = 0;  // metres
    int twins = 0;
    double twinMin = 0, twinMax = 0;  // metres from the grid station
    Layout layout = Layout::RandomWalks;
    // RandomWalks: the number of bus lines and their stops.
    int busLines = 0, busMin = 0, busMax = 0;
    // Streets: arterial spacing (grid steps), the numbers of each kind of
    // line, the trunk lines' ends (grid steps from the centre) and the stops
    // of local lines. Crossing lines span busMin to busMax steps; no line
    // but a trunk line has more than busMax stops.
    int arterialEvery = 4, hubEvery = 3;  // hubs: every hubEvery-th arterial crossing
    int trunkLines = 0, crossingLines = 0, feederLines = 0, localLines = 0;
    int trunkReachMin = 0, trunkReachMax = 0, trunkMax = 0;  // trunk lines: at most trunkMax stops
    int localMin = 0, localMax = 0;
    int metroLines = 0, metroStep = 1;
    double walkRadius = 200;
    long long stationIdBase = 1, stationIdStep = 1;
    bool demo = false;
};

constexpr double kMetresPerDegree = 111195.0;  // along a meridian, mean earth radius
constexpr double kPi = 3.14159265358979323846;

struct Place {
    double lat, lon;
};

// A grid position (column i, row j).
struct Cell {
    int i = 0, j = 0;
    bool operator==(const Cell&) const = default;
};

// Distinct names: every (prefix, middle, suffix) combination, shuffled.
void stationNames(Random& rnd, std::size_t count, std::vector<std::string>& pinyins, std::vector<std::string>& names) {
    std::vector<std::size_t> order(kPrefixCount * kMiddleCount * kSuffixCount);
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rnd.next() % i]);
    names.clear();
    pinyins.clear();
    for (std::size_t k = 0; k < count && k < order.size(); ++k) {
        std::size_t v = order[k];
        const Part& s = kSuffixes[v % kSuffixCount];
        v /= kSuffixCount;
        const Part& m = kMiddles[v % kMiddleCount];
        const Part& p = kPrefixes[v / kMiddleCount];
        names.push_back(std::string(p.text) + m.text + s.text);
        pinyins.push_back(std::string(p.pinyin) + m.pinyin + s.pinyin);
    }
}

// Builds one city. Stations are indexed from 0: the grid row by row, then
// the twins; the database ids are stationIdBase + index * stationIdStep.
// The random numbers are drawn in a fixed order, so a preset and a seed
// always give the same city.
class Generator {
public:
    Generator(const Params& p, std::uint64_t seed) : P(p), rnd(seed * 0x100000001B3ull + (p.demo ? 7 : 13)) {}

    CityDbContent run() {
        if (P.layout == Layout::Streets) placeHubs();
        placeStations();
        linkWalks();
        describeCity();
        if (P.layout == Layout::Streets) {
            streetLines();
        } else {
            randomWalkLines();
        }
        metroLines();
        if (P.layout == Layout::Streets) dropUnservedStations();
        return std::move(c);
    }

private:
    std::size_t at(int k) const { return static_cast<std::size_t>(k); }
    long long stationId(int k) const { return P.stationIdBase + k * P.stationIdStep; }
    int gridIndex(int i, int j) const { return j * P.gridW + i; }
    int gridIndex(Cell cell) const { return gridIndex(cell.i, cell.j); }

    // Stations: a jittered grid, then "twins" a short walk from a grid station.
    void placeStations() {
        const double cosLat = std::cos(P.lat0 * kPi / 180.0);
        const int gridCount = P.gridW * P.gridH;
        const int total = gridCount + P.twins;
        std::vector<std::string> names, pinyins;
        stationNames(rnd, at(total), pinyins, names);
        for (int j = 0; j < P.gridH; ++j)
            for (int i = 0; i < P.gridW; ++i) {
                double x = i * P.spacing + (rnd.unit() * 2 - 1) * P.jitter;
                double y = j * P.spacing + (rnd.unit() * 2 - 1) * P.jitter;
                xs.push_back(x);
                ys.push_back(y);
            }
        twinOf.assign(at(gridCount), -1);
        for (int t = 0; t < P.twins; ++t) {
            int base;
            // Along streets every hub has a twin; the other twins stand at
            // random arterial cells.
            if (at(t) < hubs.size()) {
                base = gridIndex(hubs[at(t)]);
            } else {
                do base = rnd.range(0, gridCount - 1);
                while (twinOf[at(base)] >= 0 || !mayHaveTwin(base));
            }
            twinOf[at(base)] = gridCount + t;
            double d = P.twinMin + rnd.unit() * (P.twinMax - P.twinMin);
            double a = rnd.unit() * 2 * kPi;
            xs.push_back(xs[at(base)] + d * std::cos(a));
            ys.push_back(ys[at(base)] + d * std::sin(a));
        }
        served.assign(at(total), 0);
        for (int k = 0; k < total; ++k) {
            places.push_back(
                Place{P.lat0 + ys[at(k)] / kMetresPerDegree, P.lon0 + xs[at(k)] / (kMetresPerDegree * cosLat)});
            c.stations.push_back({stationId(k), names[at(k)], pinyins[at(k)]});
        }
    }

    // Walking links both ways between stations closer than the walk radius.
    void linkWalks() {
        const int total = static_cast<int>(places.size());
        std::map<std::pair<int, int>, std::vector<int>> cells;
        auto cell = [&](int k) {
            return std::make_pair(static_cast<int>(std::floor(xs[at(k)] / P.walkRadius)),
                                  static_cast<int>(std::floor(ys[at(k)] / P.walkRadius)));
        };
        for (int k = 0; k < total; ++k) cells[cell(k)].push_back(k);
        for (int k = 0; k < total; ++k) {
            auto [cx, cy] = cell(k);
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    auto it = cells.find({cx + dx, cy + dy});
                    if (it == cells.end()) continue;
                    for (int other : it->second) {
                        if (other == k) continue;
                        const Place& a = places[at(k)];
                        const Place& b = places[at(other)];
                        if (measureDistance({a.lat, a.lon}, {b.lat, b.lon}) <= P.walkRadius)
                            c.walks.push_back({stationId(k), stationId(other)});
                    }
                }
        }
    }

    // Categories, companies, qualifiers and the version.
    void describeCity() {
        c.categories = {{1, "公交线路", 0}, {2, "地铁线路", 1}, {3, "夜班线路", 0}, {4, "旅游专线", 0}};
        c.companies = {{1, P.city + "公交集团"}, {2, P.city + "轨道交通运营公司"}, {3, P.city + "旅游客运公司"}};
        c.astations = {{1, "东门"}, {2, "西门"}, {3, "南门"}, {4, "北门"}, {5, "地铁站"}, {6, "公交站"}};
        c.lastdate = P.demo ? "20240501" : "20240601";
    }

    // Adds a line with its stop rows, positions and details. The first
    // direction runs along `route`, the second back (without the stop
    // `skipInSecond` when that is not -1), the third, when asked for, over
    // the first half.
    void addLine(long long id, const std::string& name, long long category, int isshow, const std::vector<int>& route,
                 bool thirdDirection, int skipInSecond) {
        CityDbContent::Line l;
        l.id = id;
        l.name = name;
        l.categoryId = category;
        l.isshow = isshow;
        if (category == 2) {
            static const int palette[][3] = {{228, 0, 43},   {0, 150, 64},  {0, 101, 179},  {247, 168, 0},
                                             {130, 40, 140}, {0, 174, 199}, {232, 106, 16}, {120, 120, 120}};
            const int* col = palette[static_cast<std::size_t>(id) % std::size(palette)];
            l.red = col[0];
            l.green = col[1];
            l.blue = col[2];
            l.shortname = std::to_string(id) + "号线";
        } else {
            l.red = 60;
            l.green = 60;
            l.blue = 60;
            l.shortname = name;
        }
        c.lines.push_back(l);
        for (int k : route) ++served[at(k)];
        const int n = static_cast<int>(route.size());
        const int secondCount = n - (skipInSecond >= 0 ? 1 : 0);
        int second = secondCount;
        for (int k = 0; k < n; ++k) {
            CityDbContent::Stop s;
            s.id = nextStop++;
            s.stationId = stationId(route[at(k)]);
            s.lineId = id;
            s.pm1 = k + 1;
            s.pm2 = (k == skipInSecond) ? 0 : second--;
            s.pm3 = thirdDirection && k < n / 2 ? k + 1 : 0;
            c.stops.push_back(s);
            const Place& p = places[at(route[at(k)])];
            CityDbContent::Position pos;
            pos.stopId = s.id;
            double lon = std::round(p.lon * 100000.0), lat = std::round(p.lat * 100000.0);
            if (rnd.range(0, 9) == 0) {  // some rows carry their position in the second pair
                pos.values[2] = lon;
                pos.values[3] = lat;
            } else {
                pos.values[0] = lon;
                pos.values[1] = lat;
            }
            c.positions.push_back(pos);
        }
        CityDbContent::LineOthers o;
        o.lineId = id;
        o.time = category == 2 ? "06:00-23:00" : category == 3 ? "22:00-05:00" : "06:00-22:30";
        o.companyId = category == 2 ? 2 : category == 4 ? 3 : 1;
        o.lastupdate = "2024-05-01";
        o.note = category == 2 ? "首末班时间以车站公告为准<br/>高峰期间隔3分钟"
                               : "首末班时间以实际为准<br/>节假日加开区间车<br />刷卡九折";
        o.fare = category == 2 ? "2-6元" : (id % 3 == 0 ? "空调2元" : "1元");
        c.linesOthers.push_back(o);
    }

    // Adds the b-th bus line (counted from 0): every tenth is a night line,
    // every hundredth from the 50th a hidden tourist line; a few serve a
    // third direction or leave a stop out of the second.
    void addBusLine(int b, const std::vector<int>& route) {
        long long category = 1;
        std::string name = std::to_string(lineId) + "路";
        int isshow = 0;
        if (b % 10 == 9) {
            category = 3;
            name = "夜" + std::to_string(lineId) + "路";
        }
        if (P.demo ? b == 4 : b % 100 == 50) {
            category = 4;
            name = "旅游" + std::to_string(lineId) + "线";
            isshow = 1;
        }
        bool third = P.demo ? b == 2 : b % 50 == 7;
        int skip = (P.demo ? b == 3 : b % 40 == 11) && route.size() > 3 ? 2 : -1;
        addLine(lineId++, name, category, isshow, route, third, skip);
    }

    // Along streets twins stand at arterial cells only, where many lines pass.
    bool mayHaveTwin(int g) const {
        return P.layout != Layout::Streets || arterialColumn(g % P.gridW) || arterialRow(g / P.gridW);
    }

    // The station a line stops at for a grid cell: a station with a twin is
    // sometimes served at the twin instead. Along streets a line serves the
    // one of the two that fewer lines serve.
    int servedAt(int g) {
        int t = twinOf[at(g)];
        if (t >= 0 && P.layout == Layout::Streets && served[at(g)] != served[at(t)])
            return served[at(g)] > served[at(t)] ? t : g;
        return t >= 0 && rnd.range(0, 2) == 0 ? t : g;
    }

    // One random walk of at most `length` stops from a random grid station;
    // it ends early where it is boxed in by stations it already served.
    std::vector<int> randomRoute(int length) {
        const int i = rnd.range(0, P.gridW - 1), j = rnd.range(0, P.gridH - 1);
        return randomRoute(length, Cell{i, j});
    }
    // The same from a given grid station.
    std::vector<int> randomRoute(int length, Cell start) {
        std::vector<int> route;
        std::set<int> used;
        int i = start.i, j = start.j;
        while (static_cast<int>(route.size()) < length) {
            int g = gridIndex(i, j);
            used.insert(g);
            route.push_back(servedAt(g));
            std::vector<std::pair<int, int>> moves;
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    int ni = i + dx, nj = j + dy;
                    if ((dx || dy) && ni >= 0 && nj >= 0 && ni < P.gridW && nj < P.gridH &&
                        !used.count(gridIndex(ni, nj)))
                        moves.push_back({ni, nj});
                }
            if (moves.empty()) break;
            auto m = moves[static_cast<std::size_t>(rnd.range(0, static_cast<int>(moves.size()) - 1))];
            i = m.first;
            j = m.second;
        }
        return route;
    }

    // A route made by `make` of at least `shortest` stops: a shorter one is
    // made again (a few times at most; the longest is kept).
    template <class Make>
    static std::vector<int> atLeast(int shortest, Make make) {
        std::vector<int> route = make();
        for (int attempt = 0; attempt < 16 && static_cast<int>(route.size()) < shortest; ++attempt) {
            std::vector<int> again = make();
            if (again.size() > route.size()) route = std::move(again);
        }
        return route;
    }

    // A random walk of `length` stops; one boxed in before `shortest` stops
    // starts again elsewhere.
    std::vector<int> randomRoute(int length, int shortest) {
        return atLeast(shortest, [&] { return randomRoute(length); });
    }

    void randomWalkLines() {
        for (int b = 0; b < P.busLines; ++b) addBusLine(b, randomRoute(rnd.range(P.busMin, P.busMax), P.busMin));
    }

    // --- Streets ---

    int centreI() const { return P.gridW / 2; }
    int centreJ() const { return P.gridH / 2; }
    bool arterialColumn(int i) const { return (i - centreI()) % P.arterialEvery == 0; }
    bool arterialRow(int j) const { return (j - centreJ()) % P.arterialEvery == 0; }

    // The arterial nearest to `v` among those from `centre` every
    // arterialEvery steps that lie in [0, size).
    int snap(double v, int centre, int size) const {
        const int a = P.arterialEvery;
        int s = centre + static_cast<int>(std::lround((v - centre) / a)) * a;
        while (s > size - 1) s -= a;
        while (s < 0) s += a;
        return s;
    }
    // The arterial crossing nearest to a point in grid steps.
    Cell crossing(double i, double j) const { return {snap(i, centreI(), P.gridW), snap(j, centreJ(), P.gridH)}; }

    // Appends the cells after `from` up to `to`: along the row first, then
    // the column, or the other way round.
    static void appendLeg(std::vector<Cell>& cells, Cell from, Cell to, bool rowFirst) {
        Cell now = from;
        auto stepI = [&] {
            while (now.i != to.i) {
                now.i += now.i < to.i ? 1 : -1;
                cells.push_back(now);
            }
        };
        auto stepJ = [&] {
            while (now.j != to.j) {
                now.j += now.j < to.j ? 1 : -1;
                cells.push_back(now);
            }
        };
        if (rowFirst) {
            stepI();
            stepJ();
        } else {
            stepJ();
            stepI();
        }
    }

    // The hubs: the arterial crossings every hubEvery arterials from the
    // centre, where many lines meet.
    void placeHubs() {
        const int step = P.arterialEvery * P.hubEvery;
        for (int j = centreJ() % step; j < P.gridH; j += step)
            for (int i = centreI() % step; i < P.gridW; i += step) hubs.push_back({i, j});
    }
    static int blocks(Cell a, Cell b) { return std::abs(a.i - b.i) + std::abs(a.j - b.j); }
    Cell nearestHub(Cell cell) const {
        Cell best = hubs.front();
        for (const Cell& h : hubs)
            if (blocks(h, cell) < blocks(best, cell)) best = h;
        return best;
    }

    // The stations of the cells of a route: a cell passed a second time is
    // passed without stopping; a route longer than `maxStops` keeps its middle.
    std::vector<int> stationsOf(const std::vector<Cell>& cells, int maxStops) {
        std::vector<int> grid;
        std::set<int> seen;
        for (const Cell& cell : cells)
            if (seen.insert(gridIndex(cell)).second) grid.push_back(gridIndex(cell));
        if (static_cast<int>(grid.size()) > maxStops) {
            const auto cut = static_cast<std::ptrdiff_t>((grid.size() - static_cast<std::size_t>(maxStops)) / 2);
            grid = std::vector<int>(grid.begin() + cut, grid.begin() + cut + maxStops);
        }
        std::vector<int> route;
        for (int g : grid) route.push_back(servedAt(g));
        return route;
    }

    // A street route through `waypoints` (arterial crossings). Between two
    // of them it runs along a row, turns into a random arterial column
    // between them and turns back into the row of the next waypoint, or the
    // other way round.
    std::vector<int> streetRoute(const std::vector<Cell>& waypoints, int maxStops) {
        std::vector<Cell> cells = {waypoints.front()};
        for (std::size_t w = 1; w < waypoints.size(); ++w) {
            const Cell from = waypoints[w - 1], to = waypoints[w];
            const double share = rnd.unit();
            if (rnd.range(0, 1) == 0) {
                const Cell turn = crossing(from.i + (to.i - from.i) * share, from.j);
                appendLeg(cells, from, turn, true);
                appendLeg(cells, turn, {turn.i, to.j}, false);
            } else {
                const Cell turn = crossing(from.i, from.j + (to.j - from.j) * share);
                appendLeg(cells, from, turn, false);
                appendLeg(cells, turn, {to.i, turn.j}, true);
            }
            appendLeg(cells, cells.back(), to, rnd.range(0, 1) == 0);
        }
        return stationsOf(cells, maxStops);
    }

    // A trunk line: from an arterial crossing on one side of the city
    // through a hub near the centre to a crossing on the far side.
    std::vector<int> trunkRoute() {
        const double ci = centreI(), cj = centreJ();
        const double angle = rnd.unit() * 2 * kPi;
        const double r1 = rnd.range(P.trunkReachMin, P.trunkReachMax);
        const double r2 = rnd.range(P.trunkReachMin, P.trunkReachMax);
        const double back = angle + kPi + (rnd.unit() - 0.5) * 0.9;
        const Cell from = crossing(ci + r1 * std::cos(angle), cj + r1 * std::sin(angle));
        const Cell to = crossing(ci + r2 * std::cos(back), cj + r2 * std::sin(back));
        const int step = P.arterialEvery * P.hubEvery;
        const Cell via =
            nearestHub({centreI() + rnd.range(-2 * step, 2 * step), centreJ() + rnd.range(-2 * step, 2 * step)});
        return streetRoute({from, via, to}, P.trunkMax);
    }

    // A crossing line: from an arterial crossing through its nearest hub to
    // a crossing about busMin to busMax steps away.
    std::vector<int> crossingRoute() {
        const int length = rnd.range(P.busMin, P.busMax);
        const Cell from = crossing(rnd.range(0, P.gridW - 1), rnd.range(0, P.gridH - 1));
        const Cell hub = nearestHub(from);
        const int di = rnd.range(-length, length);
        const int dj = (length - std::abs(di)) * (rnd.range(0, 1) ? 1 : -1);
        const Cell to = crossing(std::clamp(hub.i + di, 0, P.gridW - 1), std::clamp(hub.j + dj, 0, P.gridH - 1));
        return streetRoute({from, hub, to}, P.busMax);
    }

    // A feeder: from a grid station along its street to the nearest hub,
    // and on along arterials to the next hub towards the centre.
    std::vector<int> feederRoute(Cell from) {
        const Cell hub = nearestHub(from);
        const int step = P.arterialEvery * P.hubEvery;
        const int si = hub.i == centreI() ? 0 : (hub.i < centreI() ? step : -step);
        const int sj = hub.j == centreJ() ? 0 : (hub.j < centreJ() ? step : -step);
        Cell next = rnd.range(0, 1) == 0 && si != 0 ? Cell{hub.i + si, hub.j} : Cell{hub.i, hub.j + sj};
        if (next == hub) next = Cell{hub.i + step <= P.gridW - 1 ? hub.i + step : hub.i - step, hub.j};
        // Leave along the side street (the row when it is not an arterial).
        const bool rowFirst = !arterialRow(from.j) || arterialColumn(from.i);
        std::vector<Cell> cells = {from};
        appendLeg(cells, from, hub, rowFirst);
        appendLeg(cells, hub, next, rnd.range(0, 1) == 0);
        return stationsOf(cells, P.busMax);
    }

    void streetLines() {
        int b = 0;
        auto randomCell = [&] { return Cell{rnd.range(0, P.gridW - 1), rnd.range(0, P.gridH - 1)}; };
        for (int n = 0; n < P.trunkLines; ++n) addBusLine(b++, atLeast(P.busMin, [&] { return trunkRoute(); }));
        for (int n = 0; n < P.crossingLines; ++n)
            addBusLine(b++, atLeast(P.busMin / 2, [&] { return crossingRoute(); }));
        for (int n = 0; n < P.feederLines; ++n)
            addBusLine(b++, atLeast(P.localMin / 2, [&] { return feederRoute(randomCell()); }));
        // Local lines wander from a hub through the streets around it.
        for (int n = 0; n < P.localLines; ++n) {
            const int length = rnd.range(P.localMin, P.localMax);
            addBusLine(b++, atLeast(P.localMin, [&] { return randomRoute(length, nearestHub(randomCell())); }));
        }
    }

    // Leaves out the stations where no line stops (with their walking links):
    // along streets a stop stands only where a line serves it.
    void dropUnservedStations() {
        std::set<long long> kept;
        for (int k = 0; k < static_cast<int>(served.size()); ++k)
            if (served[at(k)] > 0) kept.insert(stationId(k));
        std::erase_if(c.stations, [&](const CityDbContent::Station& st) { return !kept.count(st.id); });
        std::erase_if(c.walks, [&](const CityDbContent::Walk& w) {
            return !kept.count(w.stationId) || !kept.count(w.anotherId);
        });
    }

    // Metro lines: straight lines across the grid, every metroStep stations.
    void metroLines() {
        for (int m = 0; m < P.metroLines; ++m) {
            std::vector<int> route;
            int kind = m % 3;
            int offset = (m / 3) * 2 + 1;
            if (kind == 0) {  // east-west
                int j = (offset * P.gridH / (P.metroLines + 2) + m) % P.gridH;
                for (int i = 0; i < P.gridW; i += P.metroStep) route.push_back(gridIndex(i, j));
            } else if (kind == 1) {  // north-south
                int i = (offset * P.gridW / (P.metroLines + 2) + m) % P.gridW;
                for (int j = 0; j < P.gridH; j += P.metroStep) route.push_back(gridIndex(i, j));
            } else {  // diagonal
                int start = (m * 2) % std::max(1, P.gridW / 2);
                for (int s = 0; start + s < P.gridW && s < P.gridH; s += P.metroStep)
                    route.push_back(gridIndex(start + s, s));
            }
            addLine(lineId, "地铁" + std::to_string(m + 1) + "号线", 2, 0, route, false, -1);
            ++lineId;
        }
    }

    const Params& P;
    Random rnd;
    CityDbContent c;
    std::vector<Place> places;
    std::vector<double> xs, ys;  // metres east and north of the first grid station
    std::vector<int> twinOf;     // per grid station: its twin's index, or -1
    std::vector<int> served;     // per station: the lines that stop there
    std::vector<Cell> hubs;
    long long nextStop = 1;
    long long lineId = 1;
};

}  // namespace

std::optional<CityDbContent> generateCity(const std::string& preset, unsigned long long seed) {
    Params p;
    if (preset == "demo") {
        p.city = "演示市";
        p.lat0 = 30.52;
        p.lon0 = 117.05;
        p.gridW = 9;
        p.gridH = 8;
        p.spacing = 520;
        p.jitter = 60;
        p.twins = 8;
        p.twinMin = 70;
        p.twinMax = 180;
        p.busLines = 12;
        p.busMin = 6;
        p.busMax = 12;
        p.metroLines = 3;
        p.metroStep = 1;
        p.stationIdBase = 101;
        p.stationIdStep = 3;
        p.demo = true;
    } else if (preset == "sparse" || preset == "metropolis" || preset == "dense") {
        // The big city 巨城: stations 400 m apart, about a fifth with a twin.
        // The dense city 繁城 is built the same way.
        p.city = preset == "dense" ? "繁城" : "巨城";
        p.lat0 = 31.00;
        p.lon0 = 121.00;
        p.spacing = 400;
        p.jitter = 80;
        p.twinMin = 60;
        p.twinMax = 190;
        p.metroStep = 3;
        p.stationIdBase = 1;
        p.stationIdStep = 2;
        if (preset == "sparse") {
            p.gridW = p.gridH = 100;
            p.twins = 2000;
            p.busLines = 1200;
            p.busMin = 20;
            p.busMax = 40;
            p.metroLines = 20;
        } else {
            p.layout = Layout::Streets;
            p.arterialEvery = 4;
            p.trunkReachMin = 10;
            p.metroLines = 12;
        }
        if (preset == "metropolis") {
            p.gridW = p.gridH = 70;
            p.twins = 1100;
            p.trunkLines = 70;
            p.crossingLines = 90;
            p.feederLines = 110;
            p.localLines = 25;
            p.busMin = 25;
            p.busMax = 55;
            p.trunkReachMax = 32;
            p.trunkMax = 70;
            p.localMin = 12;
            p.localMax = 24;
        } else if (preset == "dense") {
            // As dense as a real metropolitan bus network: four times the
            // metropolis's lines on about the same streets, tens of them
            // along each trunk road, where the ways between two stations
            // multiply; twins at more crossings.
            p.gridW = p.gridH = 72;
            p.twins = 1700;
            p.trunkLines = 430;
            p.crossingLines = 470;
            p.feederLines = 320;
            p.localLines = 70;
            p.busMin = 20;
            p.busMax = 60;
            p.trunkReachMax = 30;
            p.trunkMax = 60;
            p.localMin = 20;
            p.localMax = 40;
        }
    } else {
        return std::nullopt;
    }
    return Generator(p, seed).run();
}

}  // namespace kest
