// The bus queries of UserControl: one form request per operation to the bus
// service's "bus_api_new.php", answered by the success block with the reply's
// "data", checked against the table below, or by the failure block with its
// "error_message".
#include <algorithm>
#include <utility>

#include "online/reply_check.h"
#include "online/service_hosts.h"
#include "online/user_control.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text_util.h"

namespace kest {

namespace {

constexpr int kNotCached = 1;
constexpr int kOneDay = 3;
constexpr int kThreeDays = 4;

// ---- What the screens read of each bus reply ---------------------------------
//
// action               "data"                   records kept (asked "num", or stated here)
// all_lines2           {kind: [line]}           kCatalogueLimit lines in all
// lines_by_kind        [line]                   kCatalogueLimit
// pp                   [line found]             kLineSearchLimit
// find_zhans           [station found]          "num" 20
// find_pois            [place]                  "num" 20
// find_zhans_by_jwd    [station near]           "num" 20
// the_zhan             station record           its lines: kStationLinesLimit
// the_line             line record              its stops per direction: kLineStopsLimit
// p2p                  [plan]                   "num" 8
//   its "zhan"         [stop]                   1 to kLineStopsLimit, else the plan is dropped
//   its "line"         [stretch]                kLineStopsLimit, else the plan is dropped
//     a stretch        [line]                   kStretchLinesLimit (the lines of one ride)
//
// A list is cut to its limit before anything else; a record of a list that
// misses a required field below, or holds any field of another type, is
// dropped (a field the screens read with a default may be left out); a reply
// whose "data" has another shape, or whose list had records and kept none,
// fails. The stops of a line and of a plan are all or nothing: a line or a
// plan with a stop left out would show a wrong way. The lines of a stretch
// are alternatives: a stretch is cut to its first kStretchLinesLimit; a
// stretch that is not a non-empty list is a walk, read as the empty list.

constexpr std::size_t kAskedNum = 20;
constexpr std::size_t kPlansAsked = 8;
constexpr std::size_t kCatalogueLimit = 3000;
constexpr std::size_t kLineSearchLimit = 100;
constexpr std::size_t kStationLinesLimit = 300;
constexpr std::size_t kLineStopsLimit = 300;
constexpr std::size_t kStretchLinesLimit = 30;

// A line of the catalogue and of the lines of a kind.
const FieldRules kCatalogueLine = {{"busw", FieldType::Text}, {"code", FieldType::Id}};
const FieldRules kFoundLine = {{"busw", FieldType::Text}, {"linename", FieldType::Text}, {"id", FieldType::Id}};
// A station found by name. The suggestion lists read it with defaults: kind
// and id 0 ("tp", "mid"; the service sends neither), the point from
// "bwd"/"bjd" or 0, the code empty, the second line "address" or empty.
const FieldRules kFoundStation = {{"zhan", FieldType::Text},
                                  optionalField("code", FieldType::Id),
                                  optionalField("tp", FieldType::Id),
                                  optionalField("mid", FieldType::Id),
                                  optionalField("xzhan", FieldType::Number),
                                  optionalField("yzhan", FieldType::Number),
                                  optionalField("bjd", FieldType::Number),
                                  optionalField("bwd", FieldType::Number),
                                  optionalField("ezhan", FieldType::Text),
                                  optionalField("address", FieldType::Text)};
// A place found by name: one without a kind (or kind 0) is read like a
// station, by "yzhan"/"xzhan"; a point left out is 0.
const FieldRules kPlace = {{"map", FieldType::Text},
                           {"address", FieldType::Text},
                           {"mid", FieldType::Id},
                           optionalField("tp", FieldType::Id),
                           optionalField("bjd", FieldType::Number),
                           optionalField("bwd", FieldType::Number),
                           optionalField("xzhan", FieldType::Number),
                           optionalField("yzhan", FieldType::Number),
                           optionalField("code", FieldType::Id)};
const FieldRules kNearStation = {{"zhan", FieldType::Text}, {"xzhan", FieldType::Number}, {"yzhan", FieldType::Number}};
// A station record: without "lines" it shows an empty table; without a code
// it is asked for again by its name.
const FieldRules kStation = {optionalField("code", FieldType::Id),
                             {"xzhan", FieldType::Number},
                             {"yzhan", FieldType::Number},
                             optionalField("lines", FieldType::List)};
// A line through a station: one without a code opens by its name.
const FieldRules kStationLine = {
    {"busw", FieldType::Text}, optionalField("code", FieldType::Id), optionalField("shijian", FieldType::Text)};
const FieldRules kLine = {optionalField("shijian", FieldType::Text), optionalField("note", FieldType::Text),
                          optionalField("gjgs", FieldType::Text),    optionalField("piao", FieldType::Text),
                          optionalField("zxdate", FieldType::Text),  {"zhans", FieldType::Record}};
// A stop of a line: one without a code opens by its name.
const FieldRules kLineStop = {{"zhan", FieldType::Text},
                              optionalField("code", FieldType::Id),
                              {"xzhan", FieldType::Number},
                              {"yzhan", FieldType::Number}};
const NestedList kLineStops{.limit = kLineStopsLimit, .fields = &kLineStop};
// The stops of a line: one direction ("hx"), or two, of which a missing one
// has no stops.
const FieldRules kOneWayStops = {{"hx", FieldType::List, &kLineStops}};
const FieldRules kTwoWayStops = {optionalField("qc", FieldType::List, &kLineStops),
                                 optionalField("hc", FieldType::List, &kLineStops)};
// A plan: every stop named; a stop's code (empty when left out), its
// transfer flag "hc" (none) and its point "x"/"y" (none: no alarm for it)
// are read with defaults, as the stops added at the named ends have none.
// A stretch that is not a non-empty list of lines is walked.
const FieldRules kPlanStop = {{"zhan", FieldType::Text},
                              optionalField("code", FieldType::Id),
                              optionalField("hc", FieldType::Flag),
                              optionalField("x", FieldType::Number),
                              optionalField("y", FieldType::Number)};
const FieldRules kPlanLine = {{"busw", FieldType::Text}, {"code", FieldType::Id}, {"zhans", FieldType::Number}};
const NestedList kPlanStops{.limit = kLineStopsLimit, .fields = &kPlanStop, .least = 1};
const NestedList kStretchLines{.limit = kStretchLinesLimit, .cutLonger = true, .fields = &kPlanLine};
const NestedList kPlanStretches{.limit = kLineStopsLimit, .lists = &kStretchLines, .othersEmpty = true};
const FieldRules kPlan = {{"hc", FieldType::Number},
                          {"pm", FieldType::Number},
                          {"zhan", FieldType::List, &kPlanStops},
                          {"line", FieldType::List, &kPlanStretches}};

// The result of a list: nothing when it had records and kept none.
std::optional<Value> keptOrFailed(CheckedList checked, bool* whole) {
    if (whole) *whole = checked.whole();
    if (checked.records.empty() && checked.received > 0) return std::nullopt;
    return std::move(checked.records);
}

std::optional<Value> checkStation(const Value& data, bool* whole) {
    if (!recordHas(data, kStation)) return std::nullopt;
    CheckedList lines = checkList(member(data, "lines"), kStationLinesLimit, kStationLine);
    if (lines.records.empty() && lines.received > 0) return std::nullopt;
    if (whole) *whole = lines.whole();
    Value station = data;
    station["lines"] = std::move(lines.records);
    return station;
}

std::optional<Value> checkLine(const Value& data, bool* whole) {
    if (!recordHas(data, kLine)) return std::nullopt;
    const Value& zhans = data["zhans"];
    if (!readRecord(zhans, zhans.contains("hx") ? kOneWayStops : kTwoWayStops)) return std::nullopt;
    if (whole) *whole = true;
    return data;
}

std::optional<Value> checkCatalogue(const Value& data, bool* whole) {
    if (!data.is_object()) return std::nullopt;
    Value kinds = Value::object();
    std::size_t room = kCatalogueLimit;
    bool complete = true;
    for (const auto& [kind, lines] : data.items()) {
        if (room == 0) {
            complete = false;
            break;
        }
        CheckedList checked = checkList(lines, room, kCatalogueLine);
        complete = complete && lines.is_array() && checked.whole();
        if (checked.records.empty()) continue;
        room -= checked.records.size() + checked.dropped;
        kinds[kind] = std::move(checked.records);
    }
    if (kinds.empty() && !data.empty()) return std::nullopt;
    if (whole) *whole = complete;
    return kinds;
}

// "error_message" "0" means success. A numeric 0 is taken the same way, and a
// numeric message is passed on as its decimal text.
bool isSuccess(const Value& reply) {
    auto it = reply.find("error_message");
    if (it == reply.end()) return false;
    if (it->is_string()) return it->get<std::string>() == "0";
    if (it->is_number()) return doubleValue(*it) == 0;
    return false;
}

Value errorMessage(const Value& reply) {
    auto it = reply.find("error_message");
    if (it == reply.end() || it->is_null() || it->is_structured()) return Value();
    return stringValue(*it);
}

std::string degrees(double value) { return format("%f", value); }

// A stop the user named, added at an end of a plan: no id, kind or point,
// and no code or transfer flag (read as empty and none).
Value stopNamed(const std::string& name) {
    Value stop = Value::object();
    stop["id"] = 0;
    stop["tp"] = 0;
    stop["x"] = 0;
    stop["y"] = 0;
    stop["zhan"] = name;
    return stop;
}

std::string stopName(const Value& stop) {
    if (!stop.is_object()) return {};
    auto it = stop.find("zhan");
    return it == stop.end() ? std::string() : stringValue(*it);
}

// A route end: a station name is sent as it is with type "0", a place id as
// its decimal text with type "1".
void addEnd(Value& fields, const char* name, const char* typeName, const Value& end) {
    if (end.is_string()) {
        fields[name] = end.get<std::string>();
        fields[typeName] = "0";
    } else {
        fields[name] = stringValue(end);
        fields[typeName] = "1";
    }
}

}  // namespace

std::size_t UserControl::busRecordLimit(const std::string& action) {
    if (action == "find_zhans" || action == "find_pois" || action == "find_zhans_by_jwd") return kAskedNum;
    if (action == "p2p") return kPlansAsked;
    if (action == "pp") return kLineSearchLimit;
    if (action == "the_zhan") return kStationLinesLimit;
    if (action == "the_line") return kLineStopsLimit;
    return kCatalogueLimit;
}

std::size_t UserControl::planStretchLinesLimit() { return kStretchLinesLimit; }

std::optional<Value> UserControl::checkBusData(const std::string& action, const Value& data, bool* whole) {
    if (whole) *whole = false;
    if (action == "all_lines2") return checkCatalogue(data, whole);
    if (action == "the_zhan") return checkStation(data, whole);
    if (action == "the_line") return checkLine(data, whole);
    const std::size_t limit = busRecordLimit(action);
    if (!data.is_array()) return std::nullopt;
    if (action == "p2p") return keptOrFailed(checkList(data, limit, kPlan), whole);
    const FieldRules& rules = action == "lines_by_kind" ? kCatalogueLine
                              : action == "pp"          ? kFoundLine
                              : action == "find_zhans"  ? kFoundStation
                              : action == "find_pois"   ? kPlace
                                                        : kNearStation;
    return keptOrFailed(checkList(data, limit, rules), whole);
}

void UserControl::sendBusRequest(bool synchronous, int cache, const std::string& action, const std::string& city,
                                 const Value& fields, SuccessBlock success, FailureBlock failure,
                                 std::function<Value(const Value&)> adapt) {
    Value params = Value::object();
    params["appkey"] = ServiceHosts::busAppKey();
    params["k"] = action;
    params["ecity"] = city;
    for (const auto& [name, value] : fields.items()) params[name] = value;
    // Runs where the reply arrived: the screens get only what passed.
    ReplyReader read = [action, adapt = std::move(adapt)](const Value& reply) {
        CheckedReply checked;
        if (!reply.is_object()) return checked;
        checked.usable = true;
        if (!isSuccess(reply)) {
            checked.value = Value{{"message", errorMessage(reply)}};
            return checked;
        }
        bool whole = false;
        std::optional<Value> data = checkBusData(action, member(reply, "data"), &whole);
        if (!data) {
            Log::errorLine("bus reply \"" + action + "\" refused: its data is not what the screens read");
            checked.usable = false;
            return checked;
        }
        if (!whole) Log::infoLine("bus reply \"" + action + "\" read in part: records cut or refused");
        checked.keep = whole;
        checked.value = Value{{"data", adapt ? adapt(*data) : std::move(*data)}};
        return checked;
    };
    auto done = [success = std::move(success), failure = std::move(failure)](CheckedReply checked) {
        if (checked.usable && checked.value.contains("data")) {
            if (success) success(checked.value["data"]);
            return;
        }
        if (!failure) return;
        const Value& message = member(checked.value, "message");
        failure(message.is_string() ? std::optional<std::string>(message.get<std::string>()) : std::nullopt);
    };
    sendCheckedRequest(synchronous, ServiceHosts::busApiUrl(), cache, params, std::move(read), std::move(done));
}

std::string UserControl::busQueryText(const std::string& value) {
    if (value.find(':') == std::string::npos) return value;
    std::string plain = replaceAll(value, ":", "");
    return md5(plain).substr(8, 8);
}

Value UserControl::completeTransferPlans(const Value& plans, const std::string& fromName, const std::string& toName) {
    if (!plans.is_array()) return plans;
    Value completed = Value::array();
    for (const Value& original : plans) {
        // A plan without stops cannot be given its named ends, and the
        // result list could not show it either: it is left out.
        if (!original.is_object()) continue;
        auto stops = original.find("zhan");
        if (stops == original.end() || !stops->is_array() || stops->empty()) continue;
        Value plan = original;
        // Make sure "line" exists before taking references: adding a key can
        // move the plan's other members.
        if (!plan.contains("line") || !plan["line"].is_array()) plan["line"] = Value::array();
        Value& zhan = plan["zhan"];
        Value& line = plan["line"];
        if (stopName(zhan.front()) != fromName) {
            zhan.insert(zhan.begin(), stopNamed(fromName));
            line.insert(line.begin(), Value::array());
        }
        if (stopName(zhan.back()) != toName) {
            zhan.push_back(stopNamed(toName));
            line.push_back(Value::array());
        }
        completed.push_back(std::move(plan));
    }
    return completed;
}

void UserControl::getLineKindsWithCityPinyin(const std::string& city, SuccessBlock success, FailureBlock failure) {
    sendBusRequest(false, kThreeDays, "all_lines2", city, Value::object(), std::move(success), std::move(failure));
}

void UserControl::getLinesWithKindName(const std::string& kind, const std::string& city, SuccessBlock success,
                                       FailureBlock failure) {
    sendBusRequest(true, kThreeDays, "lines_by_kind", city, Value{{"q", kind}}, std::move(success), std::move(failure));
}

void UserControl::queryLinesWithKeyword(const std::string& keyword, const std::string& city, SuccessBlock success,
                                        FailureBlock failure) {
    sendBusRequest(false, kOneDay, "pp", city, Value{{"q", keyword}}, std::move(success), std::move(failure));
}

void UserControl::queryStationsWithKeyword(const std::string& keyword, const std::string& city, SuccessBlock success,
                                           FailureBlock failure) {
    sendBusRequest(false, kOneDay, "find_zhans", city, Value{{"q", keyword}, {"num", std::to_string(kAskedNum)}},
                   std::move(success), std::move(failure));
}

void UserControl::queryPositonsWithKeyword(const std::string& keyword, const std::string& city, SuccessBlock success,
                                           FailureBlock failure) {
    sendBusRequest(false, kNotCached, "find_pois", city, Value{{"q", keyword}, {"num", std::to_string(kAskedNum)}},
                   std::move(success), std::move(failure));
}

void UserControl::getStationInfo(const std::string& station, const std::string& city, SuccessBlock success,
                                 FailureBlock failure) {
    sendBusRequest(true, kThreeDays, "the_zhan", city, Value{{"q", busQueryText(station)}}, std::move(success),
                   std::move(failure));
}

void UserControl::getLineInfo(const std::string& line, const std::string& city, SuccessBlock success,
                              FailureBlock failure) {
    sendBusRequest(true, kThreeDays, "the_line", city, Value{{"q", busQueryText(line)}}, std::move(success),
                   std::move(failure));
}

void UserControl::getNearStationsWithCoordinate(Coordinate coordinate, int distance, const std::string& city,
                                                SuccessBlock success, FailureBlock failure) {
    Value fields = Value::object();
    fields["lng"] = degrees(coordinate.longitude);
    fields["lat"] = degrees(coordinate.latitude);
    fields["jl"] = format("%d", distance);
    fields["num"] = std::to_string(kAskedNum);
    sendBusRequest(true, kNotCached, "find_zhans_by_jwd", city, fields, std::move(success), std::move(failure));
}

void UserControl::queryTransferFrom(const Value& from, const Value& to, const std::string& fromName,
                                    const std::string& toName, const std::string& city, SuccessBlock success,
                                    FailureBlock failure) {
    Value fields = Value::object();
    addEnd(fields, "q", "q_tp", from);
    addEnd(fields, "q1", "q1_tp", to);
    fields["num"] = std::to_string(kPlansAsked);
    sendBusRequest(true, kOneDay, "p2p", city, fields, std::move(success), std::move(failure),
                   [fromName, toName](const Value& data) { return completeTransferPlans(data, fromName, toName); });
}

void UserControl::queryTransferFromCoord(Coordinate from, Coordinate to, const std::string& fromName,
                                         const std::string& toName, const std::string& city, SuccessBlock success,
                                         FailureBlock failure) {
    Value fields = Value::object();
    fields["lng_q"] = degrees(from.longitude);
    fields["lat_q"] = degrees(from.latitude);
    fields["lng_q1"] = degrees(to.longitude);
    fields["lat_q1"] = degrees(to.latitude);
    fields["num"] = std::to_string(kPlansAsked);
    sendBusRequest(true, kNotCached, "p2p", city, fields, std::move(success), std::move(failure),
                   [fromName, toName](const Value& data) { return completeTransferPlans(data, fromName, toName); });
}

}  // namespace kest
