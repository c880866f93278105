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
    {"人民", "RENMIN"},   {"中山", "ZHONGSHAN"}, {"解放", "JIEFANG"},   {"建设", "JIANSHE"},   {"和平", "HEPING"},
    {"东风", "DONGFENG"}, {"新华", "XINHUA"},    {"胜利", "SHENGLI"},   {"长江", "CHANGJIANG"}, {"黄河", "HUANGHE"},
    {"文化", "WENHUA"},   {"光明", "GUANGMING"}, {"朝阳", "CHAOYANG"},  {"青年", "QINGNIAN"},  {"花园", "HUAYUAN"},
    {"科技", "KEJI"},     {"体育", "TIYU"},      {"南湖", "NANHU"},     {"北湖", "BEIHU"},     {"西山", "XISHAN"},
    {"东山", "DONGSHAN"}, {"滨江", "BINJIANG"},  {"金桥", "JINQIAO"},   {"银河", "YINHE"},     {"复兴", "FUXING"},
    {"民主", "MINZHU"},   {"团结", "TUANJIE"},   {"幸福", "XINGFU"},    {"友谊", "YOUYI"},     {"振兴", "ZHENXING"},
    {"红旗", "HONGQI"},   {"春晖", "CHUNHUI"},   {"秀水", "XIUSHUI"},   {"翠屏", "CUIPING"},   {"凤凰", "FENGHUANG"},
    {"龙门", "LONGMEN"},  {"白鹭", "BAILU"},     {"桃园", "TAOYUAN"},   {"柳岸", "LIUAN"},     {"梅林", "MEILIN"},
    {"松柏", "SONGBAI"},  {"竹园", "ZHUYUAN"},   {"荷塘", "HETANG"},    {"枫林", "FENGLIN"},   {"锦绣", "JINXIU"},
    {"天宁", "TIANNING"}, {"安定", "ANDING"},    {"永丰", "YONGFENG"},
};

const Part kMiddles[] = {
    {"路", "LU"},     {"大街", "DAJIE"}, {"大道", "DADAO"}, {"街", "JIE"},   {"巷", "XIANG"},
    {"桥", "QIAO"},   {"湾", "WAN"},     {"港", "GANG"},    {"园", "YUAN"},  {"苑", "YUAN"},
    {"坊", "FANG"},   {"里", "LI"},      {"村", "CUN"},     {"镇", "ZHEN"},  {"门", "MEN"},
};

const Part kSuffixes[] = {
    {"", ""},            {"东", "DONG"},       {"西", "XI"},         {"南", "NAN"},        {"北", "BEI"},
    {"口", "KOU"},       {"站", "ZHAN"},       {"广场", "GUANGCHANG"}, {"公园", "GONGYUAN"}, {"医院", "YIYUAN"},
    {"中学", "ZHONGXUE"}, {"小学", "XIAOXUE"},  {"市场", "SHICHANG"}, {"小区", "XIAOQU"},   {"新村", "XINCUN"},
    {"北口", "BEIKOU"},  {"南口", "NANKOU"},   {"东站", "DONGZHAN"}, {"西站", "XIZHAN"},   {"总站", "ZONGZHAN"},
};

constexpr std::size_t kPrefixCount = std::size(kPrefixes);
constexpr std::size_t kMiddleCount = std::size(kMiddles);
constexpr std::size_t kSuffixCount = std::size(kSuffixes);

struct Params {
    std::string city;
    double lat0 = 0, lon0 = 0;
    int gridW = 0, gridH = 0;
    double spacing = 0, jitter = 0;  // metres
    int twins = 0;
    double twinMin = 0, twinMax = 0;  // metres from the grid station
    int busLines = 0, busMin = 0, busMax = 0;
    int metroLines = 0, metroStep = 1;
    double walkRadius = 200;
    long long stationIdBase = 1, stationIdStep = 1;
    bool demo = false;
};

constexpr double kMetresPerDegree = 111195.0;  // along a meridian, mean earth radius

struct Place {
    double lat, lon;
};

// Distinct names: every (prefix, middle, suffix) combination, shuffled.
void stationNames(Random& rnd, std::size_t count, std::vector<std::string>& pinyins,
                  std::vector<std::string>& names) {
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

CityDbContent build(const Params& P, std::uint64_t seed) {
    Random rnd(seed * 0x100000001B3ull + (P.demo ? 7 : 13));
    CityDbContent c;
    const double cosLat = std::cos(P.lat0 * 3.14159265358979323846 / 180.0);
    auto place = [&](double xMetres, double yMetres) {
        return Place{P.lat0 + yMetres / kMetresPerDegree, P.lon0 + xMetres / (kMetresPerDegree * cosLat)};
    };

    // Stations: a jittered grid, then "twins" a short walk from a grid station.
    const int gridCount = P.gridW * P.gridH;
    const int total = gridCount + P.twins;
    std::vector<std::string> names, pinyins;
    stationNames(rnd, static_cast<std::size_t>(total), pinyins, names);
    std::vector<Place> places;
    std::vector<double> xs, ys;
    for (int j = 0; j < P.gridH; ++j)
        for (int i = 0; i < P.gridW; ++i) {
            double x = i * P.spacing + (rnd.unit() * 2 - 1) * P.jitter;
            double y = j * P.spacing + (rnd.unit() * 2 - 1) * P.jitter;
            xs.push_back(x);
            ys.push_back(y);
        }
    std::vector<int> twinOf(static_cast<std::size_t>(gridCount), -1);
    for (int t = 0; t < P.twins; ++t) {
        int base;
        do base = rnd.range(0, gridCount - 1);
        while (twinOf[static_cast<std::size_t>(base)] >= 0);
        twinOf[static_cast<std::size_t>(base)] = gridCount + t;
        double d = P.twinMin + rnd.unit() * (P.twinMax - P.twinMin);
        double a = rnd.unit() * 6.283185307179586;
        xs.push_back(xs[static_cast<std::size_t>(base)] + d * std::cos(a));
        ys.push_back(ys[static_cast<std::size_t>(base)] + d * std::sin(a));
    }
    for (int k = 0; k < total; ++k) {
        places.push_back(place(xs[static_cast<std::size_t>(k)], ys[static_cast<std::size_t>(k)]));
        c.stations.push_back({P.stationIdBase + k * P.stationIdStep, names[static_cast<std::size_t>(k)],
                              pinyins[static_cast<std::size_t>(k)]});
    }
    auto stationId = [&](int k) { return P.stationIdBase + k * P.stationIdStep; };

    // Walking links both ways between stations closer than the walk radius.
    {
        std::map<std::pair<int, int>, std::vector<int>> cells;
        auto cell = [&](int k) {
            return std::make_pair(static_cast<int>(std::floor(xs[static_cast<std::size_t>(k)] / P.walkRadius)),
                                  static_cast<int>(std::floor(ys[static_cast<std::size_t>(k)] / P.walkRadius)));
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
                        const Place& a = places[static_cast<std::size_t>(k)];
                        const Place& b = places[static_cast<std::size_t>(other)];
                        if (measureDistance({a.lat, a.lon}, {b.lat, b.lon}) <= P.walkRadius)
                            c.walks.push_back({stationId(k), stationId(other)});
                    }
                }
        }
    }

    // Categories and companies.
    c.categories = {{1, "公交线路", 0}, {2, "地铁线路", 1}, {3, "夜班线路", 0}, {4, "旅游专线", 0}};
    c.companies = {{1, P.city + "公交集团"}, {2, P.city + "轨道交通运营公司"}, {3, P.city + "旅游客运公司"}};
    c.astations = {{1, "东门"}, {2, "西门"}, {3, "南门"}, {4, "北门"}, {5, "地铁站"}, {6, "公交站"}};
    c.lastdate = P.demo ? "20240501" : "20240601";

    long long nextStop = 1;
    auto addLine = [&](long long id, const std::string& name, long long category, int isshow,
                       const std::vector<int>& route, bool thirdDirection, int skipInSecond) {
        CityDbContent::Line l;
        l.id = id;
        l.name = name;
        l.categoryId = category;
        l.isshow = isshow;
        if (category == 2) {
            static const int palette[][3] = {{228, 0, 43}, {0, 150, 64}, {0, 101, 179}, {247, 168, 0},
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
        const int n = static_cast<int>(route.size());
        const int secondCount = n - (skipInSecond >= 0 ? 1 : 0);
        int second = secondCount;
        for (int k = 0; k < n; ++k) {
            CityDbContent::Stop s;
            s.id = nextStop++;
            s.stationId = stationId(route[static_cast<std::size_t>(k)]);
            s.lineId = id;
            s.pm1 = k + 1;
            s.pm2 = (k == skipInSecond) ? 0 : second--;
            s.pm3 = thirdDirection && k < n / 2 ? k + 1 : 0;
            c.stops.push_back(s);
            const Place& p = places[static_cast<std::size_t>(route[static_cast<std::size_t>(k)])];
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
    };

    // Bus lines: random walks over neighbouring grid stations; a station
    // with a twin is sometimes served at the twin instead.
    auto gridIndex = [&](int i, int j) { return j * P.gridW + i; };
    long long lineId = 1;
    // One random walk of at most `length` stops; it ends early where it is
    // boxed in by stations it already served.
    auto randomRoute = [&](int length) {
        std::vector<int> route;
        std::set<int> used;
        int i = rnd.range(0, P.gridW - 1), j = rnd.range(0, P.gridH - 1);
        while (static_cast<int>(route.size()) < length) {
            int g = gridIndex(i, j);
            used.insert(g);
            int t = twinOf[static_cast<std::size_t>(g)];
            route.push_back(t >= 0 && rnd.range(0, 2) == 0 ? t : g);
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
    };
    for (int b = 0; b < P.busLines; ++b) {
        int length = rnd.range(P.busMin, P.busMax);
        std::vector<int> route = randomRoute(length);
        // A walk boxed in before the preset's shortest length starts again
        // elsewhere (a few times at most; the longest walk is kept).
        for (int attempt = 0; attempt < 16 && static_cast<int>(route.size()) < P.busMin; ++attempt) {
            std::vector<int> again = randomRoute(length);
            if (again.size() > route.size()) route = std::move(again);
        }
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

    // Metro lines: straight lines across the grid, every metroStep stations.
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
    return c;
}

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
    } else if (preset == "metropolis") {
        p.city = "巨城";
        p.lat0 = 31.00;
        p.lon0 = 121.00;
        p.gridW = 100;
        p.gridH = 100;
        p.spacing = 400;
        p.jitter = 80;
        p.twins = 2000;
        p.twinMin = 60;
        p.twinMax = 190;
        p.busLines = 1200;
        p.busMin = 20;
        p.busMax = 40;
        p.metroLines = 20;
        p.metroStep = 3;
        p.stationIdBase = 1;
        p.stationIdStep = 2;
    } else {
        return std::nullopt;
    }
    return build(p, seed);
}

}  // namespace kest
