/*
 * Turns offline route JSON into plan objects, writes the title and info markup of a plan's row,
 * and measures that row's height. rebuildOffline parses the text and hands each result group to
 * rebuildGroup, which builds a stop list and one leg per neighbouring pair of stops.
 * computeRowTexts reads either the offline keys or the online ones and stores two markup strings
 * in the plan under kTitleKey and kInfoKey. rowHeight measures those two strings, so it needs
 * computeRowTexts to have run on the plan first. All measuring goes through one shared
 * RichTextLabel, whose text is overwritten on each call.
 */
#include "results/transfer_plan.h"

#include "platform/foundation/debug_log.h"
#include "platform/foundation/log.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/rich_text_label.h"

#include <algorithm>
#include <cmath>

namespace kest {

namespace {

// Station fields hold ids as text; an "anothername" of "0" means the stop has no partner station.
Value stop(const std::string& station, const std::string& another) {
    return Value{{"stationname", station}, {"anothername", another}};
}

// The i-th text of an array of texts ("" when missing or not text).
std::string textAt(const Value& list, std::size_t i) { return stringValue(element(list, i)); }

// Anything that is not an array counts as empty, so loops over missing entries do nothing.
std::size_t arraySize(const Value& v) { return v.is_array() ? v.size() : 0; }

// The alternatives of one ride leg: the parts of a line entry and a count
// entry paired in order.
Value rideLeg(const std::string& lines, const std::string& counts) {
    // The i-th line name is paired with the i-th count, and a missing count becomes "". For
    // example, lines "1,2" with counts "5" give {1,5} and {2,""}.
    Value leg = Value::array();
    const std::vector<std::string> l = split(lines, ",");
    const std::vector<std::string> c = split(counts, ",");
    for (std::size_t i = 0; i < l.size(); ++i)
        leg.push_back(Value{{"linename", l[i]}, {"stationcount", i < c.size() ? c[i] : std::string()}});
    return leg;
}

// One group of the route text as a plan, or null when its line or count
// entries run out before its ride legs do.
Value rebuildGroup(const Value& g, int startId, int endId) {
    const int times = intValue(member(g, "times"));
    Value plan = Value::object();
    plan["maxstationcount"] = stringValue(member(g, "allCount"));
    plan["times"] = stringValue(member(g, "times"));
    const Value& lines = member(g, "line");
    const Value& counts = member(g, "count");

    Value stops = Value::array();
    const std::string startText = format("%d", startId);
    const std::string endText = format("%d", endId);
    // A direct plan (times 0) starts at startId and ends at endId. From each middle position it
    // keeps only the first station, and only when that station's partner is above 0.
    if (times == 0) stops.push_back(stop(startText, "0"));
    const Value& stations = member(g, "station");
    const Value& another = member(g, "another");
    const std::size_t positions = std::min(arraySize(stations), arraySize(another));
    for (std::size_t j = 0; j < positions; ++j) {
        const std::vector<std::string> p = split(textAt(stations, j), ",");
        const std::vector<std::string> a = split(textAt(another, j), ",");
        if (debugLogging()) {
            debugLine("oldStationList:" + stations.dump());
            debugLine("oldAnotherList:" + another.dump());
            debugLine("newStationList:" + Value(p).dump());
            debugLine("newAnotherList:" + Value(a).dump());
        }
        if (times == 0) {
            if (intValue(a[0]) > 0) stops.push_back(stop(p[0], a[0]));
            continue;
        }
        // In a transfer plan each station of a position becomes one stop. A station with a partner
        // becomes two stops: the partner alone, then the station with that partner. For example, p
        // "12,30" and a "0,31" give 12/0, 31/0 and 30/31.
        for (std::size_t k = 0; k < p.size(); ++k) {
            const std::string partner = k < a.size() ? a[k] : std::string("0");
            if (partner == "0") {
                stops.push_back(stop(p[k], "0"));
            } else {
                stops.push_back(stop(partner, "0"));
                stops.push_back(stop(p[k], partner));
            }
        }
    }
    if (times == 0) stops.push_back(stop(endText, "0"));
    // If the last stop's station equals neither the station nor the partner of the stop before it,
    // endId is appended as a further stop.
    if (stops.size() >= 2) {
        const Value& last = stops[stops.size() - 1];
        const Value& before = stops[stops.size() - 2];
        const int e = intValue(last["stationname"]);
        if (e != intValue(before["stationname"]) && e != intValue(before["anothername"]))
            stops.push_back(stop(endText, "0"));
    }

    Value legs = Value::array();
    std::size_t ride = 0;
    // Neighbouring stops that are the same station, or partners of each other, get a "" leg. Every
    // other pair is a ride: direct plans reuse line entry 0, transfer plans take entries in order,
    // and running out of entries drops the whole group.
    for (std::size_t n = 1; n < stops.size(); ++n) {
        const int ps = intValue(stops[n - 1]["stationname"]), pa = intValue(stops[n - 1]["anothername"]);
        const int qs = intValue(stops[n]["stationname"]), qa = intValue(stops[n]["anothername"]);
        if (ps == qs || ps == qa || qs == pa) {
            legs.push_back("");
            continue;
        }
        const std::size_t k = times == 0 ? 0 : ride;
        if (k >= arraySize(lines) || k >= arraySize(counts)) return Value();
        legs.push_back(rideLeg(textAt(lines, k), textAt(counts, k)));
        if (times > 0) ++ride;
    }
    plan["lines"] = std::move(legs);
    plan["stations"] = std::move(stops);
    return plan;
}

}  // namespace

Value TransferPlans::rebuildOffline(const std::string& routeJson, int startStationId, int endStationId) {
    Value plans = Value::array();
    const std::optional<Value> root = parseJson(routeJson);
    // Text that does not parse yields no plans.
    if (!root) return plans;
    const Value& result = member(*root, "result");
    // The group count is min(allCount, result size), with a negative allCount read as 0. For
    // example, allCount 3 with two result entries gives 2 groups.
    const std::size_t groups =
        std::min<std::size_t>(std::size_t(std::max(0, intValue(member(*root, "allCount")))), arraySize(result));
    for (std::size_t i = 0; i < groups; ++i) {
        Value plan = rebuildGroup(result[i], startStationId, endStationId);
        if (plan.is_null()) {
            Log::info("route group %zu has fewer line entries than rides; left out", i);
            continue;
        }
        plans.push_back(std::move(plan));
    }
    return plans;
}

std::string TransferPlans::transferPrefix(int k) {
    // k is the number of transfers plus 2. Any k below 3 reads as a direct ride, and k 4 reads as
    // two transfers.
    return k < 3 ? std::string("直达   约") : format("换乘%d次   约", k - 2);
}

void TransferPlans::computeRowTexts(TransferPlan& plan, bool offline, const StationNamer& nameOf) {
    const int count = intValue(member(plan, offline ? "maxstationcount" : "pm"));
    const Value& stops = member(plan, offline ? "stations" : "zhan");
    const Value& legs = member(plan, offline ? "lines" : "line");
    const std::size_t n = arraySize(stops);

    // Online, lastRide is the index of the last stop whose hc is 0, or n when there is none.
    std::size_t lastRide = n;
    if (!offline)
        for (std::size_t i = 0; i < n; ++i)
            if (intValue(member(stops[i], "hc")) == 0) lastRide = i;

    std::string title;
    int k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Value& s = stops[i];
        if (i > 0) {
            const Value& here = member(s, "stationname");
            const Value& prev = member(stops[i - 1], "stationname");
            // A stop with the same station name as the one before it is left out of the title and
            // is not counted.
            if (!here.is_null() && !prev.is_null() && stringValue(here) == stringValue(prev)) continue;
        }
        // Offline, k is always times + 2. Online, a stop with hc 0 counts when its leg is a
        // non-empty array or when it is lastRide.
        if (offline) {
            k = intValue(member(plan, "times")) + 2;
        } else if (intValue(member(s, "hc")) == 0) {
            const Value& leg = element(legs, i);
            if (i == lastRide || (leg.is_array() && !leg.empty())) ++k;
        }
        if (!title.empty()) title += " → ";
        title += offline ? nameOf(intValue(member(s, "stationname"))) : stringValue(member(s, "zhan"));
    }
    plan[kTitleKey] = format("<font face='HelveticaNeue-Condensed' size=18 color='#333333'>%s</font>", title.c_str());
    plan[kInfoKey] = format("<font size=14 color='#999999'>%s</font><font size=14 color='#0066CC'>%d</font>"
                            "<font size=14 color='#999999'>%s</font>",
                            transferPrefix(k).c_str(), count, "站");
}

double TransferPlans::labelHeight(const std::string& markup, double width, RichTextLabel& measurer) {
    measurer.setText(markup);
    // The measured height is floored, and then kLabelExtra is added.
    return std::floor(measurer.optimumHeight(width)) + kLabelExtra;
}

double TransferPlans::rowHeight(const TransferPlan& plan, double width, RichTextLabel& measurer) {
    const double h1 = labelHeight(stringValue(member(plan, kTitleKey)), width, measurer);
    const double h2 = labelHeight(stringValue(member(plan, kInfoKey)), width, measurer);
    return kTop + h1 + kGap + h2 + kBottom;
}

}  // namespace kest
