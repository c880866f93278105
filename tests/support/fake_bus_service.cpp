/*
 * Serves a loopback fake of a bus-query API on POST /bus_api_new.php, built from a city's SQLite
 * database. The constructor loads stations, their positions, categories, lines with ordered stops
 * per direction and line details into memory, registers the handler, then starts the server. Each
 * request first meets the mode: Hang waits on the gate and then goes on as Normal, while Fail,
 * Garbage, ErrorMessage and Fixed answer canned bodies. Otherwise answer() checks the app key and
 * city, dispatch() picks the action named by "k", and Mode::Bare strips the optional fields. Route
 * plans come from the offline transfer search over the same database; mutex_ guards the mode,
 * messages, places and plan copies set from the test thread.
 */
#include "tests/support/fake_bus_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/global_data.h"
#include "core/sqlite_control.h"
#include "core/transfer_control.h"
#include "platform/foundation/digest.h"
#include "platform/foundation/text_util.h"
#include "platform/map/distance.h"

namespace kest {

namespace {

// Gives the parameter's value, or an empty string when the request lacks it, so callers can treat
// "absent" and "empty" alike.
std::string param(const std::multimap<std::string, std::string>& params, const std::string& name) {
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

// Reads a positive count or falls back: "5" gives 5, while a missing parameter, "0" or "-3" gives
// `fallback`.
std::size_t countParam(const std::multimap<std::string, std::string>& params, const char* name, std::size_t fallback) {
    std::string text = param(params, name);
    int value = text.empty() ? 0 : intValue(std::string_view(text));
    return value > 0 ? static_cast<std::size_t>(value) : fallback;
}

// Success is the string "0" in "error_message"; bare() relies on that exact value to tell
// successes from refusals, whose "data" is null.
Value reply(Value data) { return Value{{"error_message", "0"}, {"data", std::move(data)}}; }
Value refusal(const std::string& message) { return Value{{"error_message", message}, {"data", Value()}}; }

// Splits a comma list held in a JSON value, e.g. "3,8" gives {"3", "8"}.
std::vector<std::string> parts(const Value& text) { return split(stringValue(text), ","); }

// Copies only the listed keys; a key the record lacks stays absent rather than becoming null.
Value only(const Value& record, std::initializer_list<const char*> keys) {
    Value kept = Value::object();
    for (const char* key : keys)
        if (record.contains(key)) kept[key] = record[key];
    return kept;
}

void withoutCode(Value& records) {
    for (Value& record : records) record.erase("code");
}

// An answer of `action` without the fields the service may leave out.
Value bare(const std::string& action, Value answer) {
    // Refusals pass through untouched; only successful data is trimmed.
    if (answer["error_message"] != "0") return answer;
    Value& data = answer["data"];
    if (action == "find_zhans") {
        // Station search keeps the name and both coordinates, dropping "code", "tp" and "ezhan".
        for (Value& station : data) station = only(station, {"zhan", "xzhan", "yzhan"});
    } else if (action == "the_zhan") {
        // The station record loses its own code and each line's code; an empty "lines" array is
        // dropped entirely.
        data.erase("code");
        withoutCode(data["lines"]);
        if (data["lines"].empty()) data.erase("lines");
    } else if (action == "the_line") {
        // Each direction's stop list under "zhans" loses its stop codes.
        for (auto& [direction, stops] : data["zhans"].items()) withoutCode(stops);
    } else if (action == "p2p") {
        // Plan stops keep id, type, position and name, losing "code" and "hc".
        for (Value& plan : data)
            for (Value& stop : plan["zhan"]) stop = only(stop, {"id", "tp", "x", "y", "zhan"});
    }
    return answer;
}

}  // namespace

// Characters 8 to 15 of md5(name): a stable code per name, which "the_zhan" and "the_line" accept
// back as "q".
std::string FakeBusService::codeOf(const std::string& name) { return md5(name).substr(8, 8); }

FakeBusService::FakeBusService(const std::filesystem::path& database, std::string city, std::string appKey)
    : LoopbackServer(false), city_(std::move(city)), appKey_(std::move(appKey)) {
    // Loading happens before the handler is registered and the server started, so no request sees
    // a half-filled network.
    load(database);
    server().Post("/bus_api_new.php", [this](const httplib::Request& request, httplib::Response& response) {
        // The mode is read once; Hang is turned into Normal locally, so a released request gets
        // the real answer while answer() still reads the current mode for Bare.
        Mode mode = this->mode();
        if (mode == Mode::Hang) {
            gate_.pass();
            mode = Mode::Normal;
        }
        switch (mode) {
            case Mode::Fail:
                response.status = 500;
                response.set_content("<html><body>Internal Server Error</body></html>", "text/html");
                return;
            case Mode::Garbage: response.set_content("<html>not json {", "text/html"); return;
            case Mode::ErrorMessage: {
                // The lock guards errorMessage_, which a test may change while a request is being
                // answered.
                std::lock_guard<std::mutex> lock(mutex_);
                response.set_content(refusal(errorMessage_).dump(), "application/json");
                return;
            }
            case Mode::Fixed: {
                std::lock_guard<std::mutex> lock(mutex_);
                response.set_content(fixedReply_, "application/json");
                return;
            }
            // Normal, Bare and a passed Hang reach the real answer below.
            default: break;
        }
        std::multimap<std::string, std::string> params(request.params.begin(), request.params.end());
        response.set_content(answer(params).dump(), "application/json; charset=utf-8");
    });
    start();
}

FakeBusService::~FakeBusService() {
    // Releasing every held request first keeps no handler blocked on the gate while the server
    // stops.
    gate_.releaseAll();
    stop();
}

void FakeBusService::setMode(Mode mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    mode_ = mode;
}

FakeBusService::Mode FakeBusService::mode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mode_;
}

void FakeBusService::setErrorMessage(std::string message) {
    std::lock_guard<std::mutex> lock(mutex_);
    errorMessage_ = std::move(message);
}

void FakeBusService::setFixedReply(std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    fixedReply_ = std::move(text);
}

void FakeBusService::load(const std::filesystem::path& database) {
    SQLiteControl db;
    db.initDatabaseWithFullPath(database);
    // A failed query yields no rows instead of an error, so a table missing from the database just
    // leaves that part empty.
    auto rows = [&](const std::string& sql) { return db.selectValueWithSql(sql).value_or(SqlRows()); };

    std::map<long long, std::size_t> stationIndex;
    for (const Value& row : rows("SELECT id, name, pinyin FROM station ORDER BY id")) {
        Station station;
        station.id = longLongValue(row["id"]);
        station.name = stringValue(row["name"]);
        station.pinyin = stringValue(row["pinyin"]);
        // stationIndex maps a database id to the station's position in stations_, used by the
        // position and line passes below.
        stationIndex[station.id] = stations_.size();
        stations_.push_back(std::move(station));
    }
    // A station's position: the first usable pair of the first positioned stop row.
    for (const Value& row : rows("SELECT c.*, s.stationid AS sid FROM coordinate c "
                                 "JOIN stations s ON s.id = c.stationsid ORDER BY s.id")) {
        auto it = stationIndex.find(longLongValue(row["sid"]));
        // Rows for unknown stations and for stations already positioned (x > 0) are skipped, so
        // the first positioned stop row wins.
        if (it == stationIndex.end() || stations_[it->second].x > 0) continue;
        std::vector<double> values;
        for (const auto& [key, value] : row.items())
            if (key != "sid" && key != "stationsid") values.push_back(doubleValue(value));
        // Every column except the two ids, in the order row.items() gives, is read as (x, y)
        // pairs; e.g. values {0, 0, 11640000.4, 3990000.6} give x 11640000 and y 3990000.
        for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
            if (values[i] > 0 && values[i + 1] > 0) {
                stations_[it->second].x = std::llround(values[i]);
                stations_[it->second].y = std::llround(values[i + 1]);
                break;
            }
        }
    }
    for (const Value& row : rows("SELECT id, name FROM category ORDER BY id"))
        categories_.emplace_back(longLongValue(row["id"]), stringValue(row["name"]));

    std::map<long long, std::size_t> lineIndex;
    for (const Value& row : rows("SELECT id, name, categoryid FROM lines ORDER BY id")) {
        Line line;
        line.id = longLongValue(row["id"]);
        line.name = stringValue(row["name"]);
        line.category = longLongValue(row["categoryid"]);
        lineIndex[line.id] = lines_.size();
        lines_.push_back(std::move(line));
    }
    // For each line, up to three directions map a stop's order number to its station; std::map
    // keeps them sorted by order number.
    std::map<long long, std::vector<std::map<int, long long>>> stops;  // line -> direction -> pm -> station
    for (const Value& row : rows("SELECT stationid, lineid, pm1, pm2, pm3 FROM stations ORDER BY id")) {
        auto& directions = stops[longLongValue(row["lineid"])];
        directions.resize(3);
        const char* columns[] = {"pm1", "pm2", "pm3"};
        for (int d = 0; d < 3; ++d) {
            int pm = intValue(row[columns[d]]);
            // An order number below 1 means the stop is not in that direction; a repeated number
            // is overwritten by the later row.
            if (pm >= 1) directions[d][pm] = longLongValue(row["stationid"]);
        }
    }
    for (auto& [lineId, directions] : stops) {
        auto it = lineIndex.find(lineId);
        if (it == lineIndex.end()) continue;
        for (auto& direction : directions) {
            std::vector<long long> ordered;
            for (auto& [pm, station] : direction) ordered.push_back(station);
            // Empty directions are dropped, so if only pm2 is used its stops become directions[0]
            // and lineRecord() answers them as "hx".
            if (!ordered.empty()) lines_[it->second].directions.push_back(std::move(ordered));
        }
    }
    std::map<long long, std::string> companies;
    for (const Value& row : rows("SELECT id, name FROM company"))
        companies[longLongValue(row["id"])] = stringValue(row["name"]);
    // A line with several detail rows keeps the last one; an unknown company id gives an empty
    // company name.
    for (const Value& row : rows("SELECT lineid, time, companyid, lastupdate, note, fare FROM linesothers")) {
        auto it = lineIndex.find(longLongValue(row["lineid"]));
        if (it == lineIndex.end()) continue;
        Line& line = lines_[it->second];
        line.time = stringValue(row["time"]);
        line.note = stringValue(row["note"]);
        line.fare = stringValue(row["fare"]);
        line.lastupdate = stringValue(row["lastupdate"]);
        line.company = companies[longLongValue(row["companyid"])];
    }
    // plans() reads station and line names through GlobalData::current(), and this call hands
    // GlobalData the same database path.
    GlobalData::sharedInstance()->baseDataSettingWithCityPinyin(database.string());
}

void FakeBusService::addPlace(Place place) {
    std::lock_guard<std::mutex> lock(mutex_);
    places_.push_back(std::move(place));
}

void FakeBusService::setPlanCopies(std::size_t copies) {
    std::lock_guard<std::mutex> lock(mutex_);
    // At least one copy: 0 is treated as 1, so p2p never empties its list through copying.
    planCopies_ = std::max<std::size_t>(copies, 1);
}

// Linear search; with duplicate names the first loaded (lowest id) station wins.
const FakeBusService::Station* FakeBusService::stationNamed(const std::string& name) const {
    for (const Station& station : stations_)
        if (station.name == name) return &station;
    return nullptr;
}

const FakeBusService::Line* FakeBusService::lineNamed(const std::string& name) const {
    for (const Line& line : lines_)
        if (line.name == name) return &line;
    return nullptr;
}

const FakeBusService::Station* FakeBusService::stationById(long long id) const {
    for (const Station& station : stations_)
        if (station.id == id) return &station;
    return nullptr;
}

Value FakeBusService::answer(const std::multimap<std::string, std::string>& params) const {
    // The app key is checked before the city, so a request wrong in both gets the app key refusal.
    if (param(params, "appkey") != appKey_) return refusal("appkey错误");
    if (param(params, "ecity") != city_) return refusal("不支持的城市");
    const std::string action = param(params, "k");
    Value answered = dispatch(action, params);
    // Bare trimming applies to every action's answer, refusals excepted.
    return mode() == Mode::Bare ? bare(action, std::move(answered)) : answered;
}

Value FakeBusService::stopRecord(const Station& station) const {
    return Value{{"zhan", station.name}, {"code", codeOf(station.name)}, {"xzhan", station.x}, {"yzhan", station.y}};
}

Value FakeBusService::stationRecord(const Station& station) const {
    Value lines = Value::array();
    for (const Line& line : lines_) {
        // A line serves the station if any of its directions lists the station's id; lines appear
        // in load order (by id).
        bool serves = std::any_of(line.directions.begin(), line.directions.end(), [&](const auto& stops) {
            return std::find(stops.begin(), stops.end(), station.id) != stops.end();
        });
        if (serves) lines.push_back(Value{{"busw", line.name}, {"code", codeOf(line.name)}, {"shijian", line.time}});
    }
    return Value{{"code", codeOf(station.name)}, {"xzhan", station.x}, {"yzhan", station.y}, {"lines", lines}};
}

Value FakeBusService::lineRecord(const Line& line) const {
    auto stopsOf = [&](const std::vector<long long>& ids) {
        Value list = Value::array();
        // Stop ids without a loaded station are skipped.
        for (long long id : ids)
            if (const Station* station = stationById(id)) list.push_back(stopRecord(*station));
        return list;
    };
    Value zhans = Value::object();
    // One direction is answered under "hx", two or more under "qc" and "hc"; a third direction is
    // left out, and a line without stops gets an empty object.
    if (line.directions.size() == 1) {
        zhans["hx"] = stopsOf(line.directions[0]);
    } else if (line.directions.size() >= 2) {
        zhans["qc"] = stopsOf(line.directions[0]);
        zhans["hc"] = stopsOf(line.directions[1]);
    }
    return Value{{"shijian", line.time}, {"note", line.note},         {"gjgs", line.company},
                 {"piao", line.fare},    {"zxdate", line.lastupdate}, {"zhans", zhans}};
}

Value FakeBusService::nearStations(double lng, double lat, int distance, std::size_t num) const {
    std::vector<std::pair<double, const Station*>> found;
    for (const Station& station : stations_) {
        // Unpositioned stations are never found; x and y hold longitude and latitude times 1e5, so
        // x 11640000 is 116.4 degrees.
        if (station.x <= 0 || station.y <= 0) continue;
        double metres = measureDistance(Coordinate{lat, lng}, Coordinate{station.y / 1e5, station.x / 1e5});
        // `distance` is a radius in metres and its boundary is included.
        if (metres <= distance) found.emplace_back(metres, &station);
    }
    // stable_sort keeps load order among equal distances before the list is cut to `num`.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    Value list = Value::array();
    for (std::size_t i = 0; i < found.size() && i < num; ++i)
        list.push_back(
            Value{{"zhan", found[i].second->name}, {"xzhan", found[i].second->x}, {"yzhan", found[i].second->y}});
    return list;
}

const FakeBusService::Station* FakeBusService::nearestStation(double lng, double lat) const {
    const Station* best = nullptr;
    double bestMetres = 0;
    for (const Station& station : stations_) {
        if (station.x <= 0 || station.y <= 0) continue;
        double metres = measureDistance(Coordinate{lat, lng}, Coordinate{station.y / 1e5, station.x / 1e5});
        // The strict comparison keeps the first loaded station on ties; with no positioned station
        // the result is nullptr.
        if (!best || metres < bestMetres) {
            best = &station;
            bestMetres = metres;
        }
    }
    return best;
}

// Route plans from the offline route search: one plan per route group, with
// a stop per boarding, walking and alighting point ("hc" 1 at a stop walked
// from; "code" as in the station records) and per stretch the lines serving
// it (empty for a walk).
Value FakeBusService::plans(const std::string& from, const std::string& to, std::size_t num) const {
    Value result = Value::array();
    // The search runs with 0 as its third argument; no result, unparsable text or a missing
    // "result" key gives an empty list.
    std::optional<std::string> text = TransferControl::getTransferResult(from, to, 0);
    std::optional<Value> parsed = text ? parseJson(*text) : std::nullopt;
    if (!parsed || !parsed->contains("result")) return result;
    auto network = GlobalData::current();
    auto stopFor = [&](int newId, int hc) {
        const std::string name = network->stationName(newId);
        const Station* station = stationNamed(name);
        return Value{{"id", station ? station->id : 0},
                     {"tp", 0},
                     {"x", station ? station->x : 0},
                     {"y", station ? station->y : 0},
                     {"zhan", name},
                     {"code", codeOf(name)},
                     {"hc", hc}};
    };
    for (const Value& group : (*parsed)["result"]) {
        // The plan count is capped at `num` before each group is read.
        if (result.size() >= num) break;
        const Value& stations = group["station"];
        const Value& another = group["another"];
        const Value& lines = group["line"];
        const Value& counts = group["count"];
        int times = intValue(group["times"]);
        Value zhan = Value::array();
        Value legs = Value::array();
        // Pairs the comma-separated line ids at `position` with the ridden stop counts at the same
        // position; lines "3,8" with counts "5,4" give two items with "zhans" 5 and 4, and a
        // missing count gives 0.
        auto lineItems = [&](std::size_t position) {
            Value items = Value::array();
            const std::vector<std::string> ridden = parts(element(counts, position));
            std::size_t k = 0;
            for (const std::string& id : parts(lines[position])) {
                const std::string& name = network->lineName(intValue(std::string_view(id)));
                // "zhans": the stops ridden on this line.
                items.push_back(Value{{"busw", name},
                                      {"code", codeOf(name)},
                                      {"zhans", k < ridden.size() ? intValue(std::string_view(ridden[k])) : 0}});
                ++k;
            }
            return items;
        };
        // Every other group carries numeric station ids; this walk-only shape gives two
        // unpositioned stops joined by one empty leg.
        if (stations.size() == 2 && intValue(stations[0]) == 0) {  // walk-only answer carries names
            for (std::size_t i = 0; i < 2; ++i)
                zhan.push_back(Value{{"id", 0},
                                     {"tp", 0},
                                     {"x", 0},
                                     {"y", 0},
                                     {"zhan", stringValue(stations[i])},
                                     {"code", ""},
                                     {"hc", i == 0 ? 1 : 0}});
            legs.push_back(Value::array());
        } else {
            // Each boarding stop gets a leg; a stop walked from goes before it with an empty leg,
            // so "line" always has one entry fewer than "zhan".
            std::size_t last = stations.size() - 1;
            for (std::size_t i = 0; i < last; ++i) {
                int walkedFrom = intValue(another[i]);
                if (walkedFrom != 0) {
                    zhan.push_back(stopFor(walkedFrom, 1));
                    legs.push_back(Value::array());
                }
                zhan.push_back(stopFor(intValue(stations[i]), 0));
                legs.push_back(lineItems(i));
            }
            int endStation = intValue(stations[last]);
            int partner = intValue(another[last]);
            // A nonzero partner at the end adds a walk: an alighting stop with an empty leg, then
            // the end stop.
            if (partner != 0) {
                // Direct routes name the alighting stop first, transfers the end.
                int alight = times == 0 ? endStation : partner;
                int end = times == 0 ? partner : endStation;
                zhan.push_back(stopFor(alight, 1));
                legs.push_back(Value::array());
                zhan.push_back(stopFor(end, 0));
            } else {
                zhan.push_back(stopFor(endStation, 0));
            }
        }
        // "hc" carries the group's "times" and "pm" its "allCount".
        result.push_back(Value{{"hc", times}, {"pm", intValue(group["allCount"])}, {"zhan", zhan}, {"line", legs}});
    }
    return result;
}

// Lines in load order whose category id matches; each gets its code so the_line can find it.
Value FakeBusService::linesOfCategory(long long category) const {
    Value list = Value::array();
    for (const Line& line : lines_)
        if (line.category == category) list.push_back(Value{{"busw", line.name}, {"code", codeOf(line.name)}});
    return list;
}

Value FakeBusService::dispatch(const std::string& action, const std::multimap<std::string, std::string>& params) const {
    const std::string q = param(params, "q");
    if (action == "all_lines2") {
        Value kinds = Value::object();
        // Categories without lines are left out; two categories sharing a name end up under one
        // key, the later one's lines.
        for (const auto& [id, name] : categories_) {
            Value list = linesOfCategory(id);
            if (!list.empty()) kinds[name] = list;
        }
        return reply(kinds);
    }
    if (action == "lines_by_kind") {
        // The category is chosen by name, not by id.
        for (const auto& [id, name] : categories_)
            if (name == q) return reply(linesOfCategory(id));
        return refusal("没有该类线路");
    }
    if (action == "pp") {
        Value list = Value::array();
        // A substring search of line names; an empty query lists nothing. "id" is the line's code,
        // not its database id.
        for (const Line& line : lines_)
            if (!q.empty() && contains(line.name, q))
                list.push_back(Value{{"busw", line.name}, {"linename", line.name}, {"id", codeOf(line.name)}});
        return reply(list);
    }
    if (action == "find_zhans" || action == "find_pois") {
        std::size_t num = countParam(params, "num", 20);
        Value list = Value::array();
        // Places come first and share the `num` cap with the stations after them, so enough
        // matching places leave no room for stations.
        if (action == "find_pois" && !q.empty()) {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const Place& place : places_)
                if (list.size() < num && contains(place.name, q))
                    list.push_back(Value{{"map", place.name},
                                         {"address", place.address},
                                         {"mid", place.id},
                                         {"tp", 1},
                                         {"bjd", place.x},
                                         {"bwd", place.y}});
        }
        for (const Station& station : stations_) {
            if (list.size() >= num) break;
            // A station matches when its name contains q or its pinyin starts with q in upper
            // case, e.g. "abc" is tried as "ABC".
            if (q.empty() || !(contains(station.name, q) || startsWith(station.pinyin, toUpper(q)))) continue;
            if (action == "find_zhans")
                list.push_back(Value{{"zhan", station.name},
                                     {"code", codeOf(station.name)},
                                     {"tp", 0},
                                     {"xzhan", station.x},
                                     {"yzhan", station.y},
                                     {"ezhan", station.pinyin}});
            else
                list.push_back(Value{{"map", station.name + "(公交站)"},
                                     {"address", station.name + "附近"},
                                     {"mid", station.id},
                                     {"tp", 1},
                                     {"bjd", station.x},
                                     {"bwd", station.y}});
        }
        return reply(list);
    }
    if (action == "the_zhan") {
        for (const Station& station : stations_)
            if (codeOf(station.name) == q || station.name == q) return reply(stationRecord(station));
        return refusal("没有找到该站点");
    }
    if (action == "the_line") {
        for (const Line& line : lines_)
            if (codeOf(line.name) == q) return reply(lineRecord(line));
        return refusal("没有找到该线路");
    }
    if (action == "find_zhans_by_jwd") {
        return reply(nearStations(doubleValue(std::string_view(param(params, "lng"))),
                                  doubleValue(std::string_view(param(params, "lat"))),
                                  intValue(std::string_view(param(params, "jl"))), countParam(params, "num", 20)));
    }
    if (action == "p2p") {
        std::size_t num = countParam(params, "num", 8);
        // An end is named, in this order of precedence, by coordinates (the nearest positioned
        // station), by a station id when its type is "1", or by the station name as given.
        auto end = [&](const char* name, const char* type, const char* lng, const char* lat) -> std::string {
            if (params.count(lng)) {
                const Station* near = nearestStation(doubleValue(std::string_view(param(params, lng))),
                                                     doubleValue(std::string_view(param(params, lat))));
                return near ? near->name : std::string();
            }
            if (param(params, type) == "1") {
                const Station* place = stationById(longLongValue(std::string_view(param(params, name))));
                return place ? place->name : std::string();
            }
            return param(params, name);
        };
        std::string from = end("q", "q_tp", "lng_q", "lat_q");
        std::string to = end("q1", "q1_tp", "lng_q1", "lat_q1");
        // Both ends must resolve to loaded station names, else the request is refused before any
        // search runs.
        if (!stationNamed(from) || !stationNamed(to)) return refusal("没有找到换乘方案");
        Value list = plans(from, to, num);
        std::size_t copies = 1;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            copies = planCopies_;
        }
        // Each plan is repeated back to back, capped at `num` overall; three plans A, B, C with 2
        // copies and num 5 give A, A, B, B, C.
        if (copies > 1) {
            Value repeated = Value::array();
            for (const Value& plan : list)
                for (std::size_t i = 0; i < copies && repeated.size() < num; ++i) repeated.push_back(plan);
            list = std::move(repeated);
        }
        return reply(list);
    }
    // Any other value of "k", including none, gets this refusal.
    return refusal("未知的请求");
}

}  // namespace kest
