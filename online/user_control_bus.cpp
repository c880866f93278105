// The bus queries of UserControl: one form request per operation to the bus
// service's "bus_api_new.php", answered by the success block with the reply's
// "data" or by the failure block with its "error_message".
#include <utility>

#include "online/service_hosts.h"
#include "online/user_control.h"
#include "platform/foundation/text_util.h"

namespace kest {

namespace {

constexpr int kNotCached = 1;
constexpr int kOneDay = 3;
constexpr int kThreeDays = 4;
// Stations asked for around a coordinate.
constexpr std::size_t kNearStationsAsked = 20;

// "error_message" "0" means success. A numeric 0 is taken the same way, and a
// numeric message is passed on as its decimal text.
bool isSuccess(const Value& reply) {
    auto it = reply.find("error_message");
    if (it == reply.end()) return false;
    if (it->is_string()) return it->get<std::string>() == "0";
    if (it->is_number()) return doubleValue(*it) == 0;
    return false;
}

std::optional<std::string> errorMessage(const Value& reply) {
    auto it = reply.find("error_message");
    if (it == reply.end() || it->is_null()) return std::nullopt;
    return stringValue(*it);
}

// Turns the parsed reply into one of the two callbacks.
std::function<void(std::optional<Value>)> answer(UserControl::SuccessBlock success, UserControl::FailureBlock failure,
                                                 std::function<Value(const Value&)> adapt = {}) {
    return [success = std::move(success), failure = std::move(failure),
            adapt = std::move(adapt)](std::optional<Value> reply) {
        if (reply && reply->is_object() && isSuccess(*reply)) {
            if (!success) return;
            Value data = reply->contains("data") ? (*reply)["data"] : Value();
            success(adapt ? adapt(data) : data);
            return;
        }
        if (!failure) return;
        failure(reply && reply->is_object() ? errorMessage(*reply) : std::nullopt);
    };
}

std::string degrees(double value) { return format("%f", value); }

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

void UserControl::sendBusRequest(bool synchronous, int cache, const std::string& action, const std::string& city,
                                 const Value& fields, std::function<void(std::optional<Value>)> handle) {
    Value params = Value::object();
    params["appkey"] = ServiceHosts::busAppKey();
    params["k"] = action;
    params["ecity"] = city;
    for (const auto& [name, value] : fields.items()) params[name] = value;
    ReplyBlock block = [handle = std::move(handle)](std::optional<std::string> text) {
        handle(text ? parseJson(*text) : std::nullopt);
    };
    const std::size_t asked = fields.contains("num") ? static_cast<std::size_t>(longLongValue(fields["num"])) : 0;
    ReplyCheck usable = [action, asked](const std::string& text) { return busReplyUsable(action, asked, text); };
    const std::string url = ServiceHosts::busApiUrl();
    if (synchronous)
        sendSynRequestWithURL(url, cache, params, {}, "POST", std::move(block), std::move(usable));
    else
        sendAsynRequestWithURL(url, cache, params, {}, "POST", std::move(block), std::move(usable));
}

bool UserControl::busReplyUsable(const std::string& action, std::size_t asked, const std::string& text) {
    std::optional<Value> reply = parseJson(text);
    if (!reply || !reply->is_object() || !isSuccess(*reply)) return false;
    auto data = reply->find("data");
    if (data == reply->end()) return false;
    // One station, one line and the catalogue are records; every other answer is a list.
    const bool record = action == "all_lines2" || action == "the_zhan" || action == "the_line";
    if (record) return data->is_object();
    return data->is_array() && (asked == 0 || data->size() <= asked);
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
    sendBusRequest(false, kThreeDays, "all_lines2", city, Value::object(),
                   answer(std::move(success), std::move(failure)));
}

void UserControl::getLinesWithKindName(const std::string& kind, const std::string& city, SuccessBlock success,
                                       FailureBlock failure) {
    sendBusRequest(true, kThreeDays, "lines_by_kind", city, Value{{"q", kind}},
                   answer(std::move(success), std::move(failure)));
}

void UserControl::queryLinesWithKeyword(const std::string& keyword, const std::string& city, SuccessBlock success,
                                        FailureBlock failure) {
    sendBusRequest(false, kOneDay, "pp", city, Value{{"q", keyword}}, answer(std::move(success), std::move(failure)));
}

void UserControl::queryStationsWithKeyword(const std::string& keyword, const std::string& city, SuccessBlock success,
                                           FailureBlock failure) {
    sendBusRequest(false, kOneDay, "find_zhans", city, Value{{"q", keyword}, {"num", "20"}},
                   answer(std::move(success), std::move(failure)));
}

void UserControl::queryPositonsWithKeyword(const std::string& keyword, const std::string& city, SuccessBlock success,
                                           FailureBlock failure) {
    sendBusRequest(false, kNotCached, "find_pois", city, Value{{"q", keyword}, {"num", "20"}},
                   answer(std::move(success), std::move(failure)));
}

void UserControl::getStationInfo(const std::string& station, const std::string& city, SuccessBlock success,
                                 FailureBlock failure) {
    sendBusRequest(true, kThreeDays, "the_zhan", city, Value{{"q", busQueryText(station)}},
                   answer(std::move(success), std::move(failure)));
}

void UserControl::getLineInfo(const std::string& line, const std::string& city, SuccessBlock success,
                              FailureBlock failure) {
    sendBusRequest(true, kThreeDays, "the_line", city, Value{{"q", busQueryText(line)}},
                   answer(std::move(success), std::move(failure)));
}

void UserControl::getNearStationsWithCoordinate(Coordinate coordinate, int distance, const std::string& city,
                                                SuccessBlock success, FailureBlock failure) {
    Value fields = Value::object();
    fields["lng"] = degrees(coordinate.longitude);
    fields["lat"] = degrees(coordinate.latitude);
    fields["jl"] = format("%d", distance);
    fields["num"] = std::to_string(kNearStationsAsked);
    // A reply holding more stations than were asked for is cut to that many:
    // whoever sorts and lists them never sees the rest.
    sendBusRequest(true, kNotCached, "find_zhans_by_jwd", city, fields,
                   answer(std::move(success), std::move(failure), [](const Value& data) {
                       if (!data.is_array() || data.size() <= kNearStationsAsked) return data;
                       Value cut = Value::array();
                       for (std::size_t i = 0; i < kNearStationsAsked; ++i) cut.push_back(data[i]);
                       return cut;
                   }));
}

void UserControl::queryTransferFrom(const Value& from, const Value& to, const std::string& fromName,
                                    const std::string& toName, const std::string& city, SuccessBlock success,
                                    FailureBlock failure) {
    Value fields = Value::object();
    addEnd(fields, "q", "q_tp", from);
    addEnd(fields, "q1", "q1_tp", to);
    fields["num"] = "8";
    sendBusRequest(true, kOneDay, "p2p", city, fields,
                   answer(std::move(success), std::move(failure), [fromName, toName](const Value& data) {
                       return completeTransferPlans(data, fromName, toName);
                   }));
}

void UserControl::queryTransferFromCoord(Coordinate from, Coordinate to, const std::string& fromName,
                                         const std::string& toName, const std::string& city, SuccessBlock success,
                                         FailureBlock failure) {
    Value fields = Value::object();
    fields["lng_q"] = degrees(from.longitude);
    fields["lat_q"] = degrees(from.latitude);
    fields["lng_q1"] = degrees(to.longitude);
    fields["lat_q1"] = degrees(to.latitude);
    fields["num"] = "8";
    sendBusRequest(true, kNotCached, "p2p", city, fields,
                   answer(std::move(success), std::move(failure), [fromName, toName](const Value& data) {
                       return completeTransferPlans(data, fromName, toName);
                   }));
}

}  // namespace kest
