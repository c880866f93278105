/*
 * Turns one route plan into its detail page: markup rows, a walk flag per row, alarm candidates
 * and two share texts. buildOffline reads the id-keyed "stations" and "lines" and names them
 * through OfflineNames, while buildOnline reads the named "zhan" and "line". build picks one of
 * the two and returns a PlanPage that store then writes into the plan in one step, dropping cached
 * heights. isBuilt and samePlan let the caller check, when a build finishes, that the plan is
 * still unbuilt and still has the same stops and legs. addHyperlinkWithType writes link markup
 * whose address parseLink takes apart again by its "/" parts.
 */
#include "results/plan_page_builder.h"

#include "core/global_data.h"
#include "platform/foundation/text_util.h"
#include "platform/ui/rich_text_label.h"

#include <algorithm>
#include <set>

namespace kest {

namespace {

// The host written into every link; parseLink accepts it in any case, so addresses made here
// always parse back.
constexpr const char* kHost = "Quenaris";
constexpr const char* kWalkTo = "<font size=17>步行至</font>";
constexpr const char* kRideOpen = "<font size=17>乘</font> ";
constexpr const char* kOtherLine = "/ ";

// A missing or non-array member counts as empty, so the loops below run zero times on a plan
// without stops or legs.
std::size_t arraySize(const Value& v) { return v.is_array() ? v.size() : 0; }

std::string escaped(const std::string& text) { return RichTextLabel::escaped(text); }
// Every byte but the unreserved ones is percent-encoded, so a '/' or a quote in a name can neither
// split the address into extra parts nor end the href attribute.
std::string pathPart(const std::string& text) { return escapeAllButUnreserved(text); }

std::string linkText(const std::string& name) {
    return PlanPageBuilder::kLinkColour + escaped(name) + PlanPageBuilder::kLinkClose;
}

// For name "12" and code "A1" the address ends in /Line/12/A1; parseLink reads the name and code
// back from parts 4 and 5.
std::string lineLink(const std::string& name, const std::string& code) {
    return "<a href='http://" + std::string(kHost) + "/Line/" + pathPart(name) + "/" + pathPart(code) + "'>" +
           linkText(name) + "</a>";
}

// A name beginning with '(' gets bold text and no address, so tapping it opens nothing.
std::string stationLink(const std::string& name, const std::string& code) {
    if (startsWith(name, "(")) return "<b>" + linkText(name) + "</b>";
    return "<a href='http://" + std::string(kHost) + "/Station/" + pathPart(name) + "/" + pathPart(code) + "'><b>" +
           linkText(name) + "</b></a>";
}

// A row of plain size around a markup.
std::string plainRow(const std::string& markup) { return "<font size=17>" + markup + "</font>"; }

// The plan number is pageIndex + 1, so index 0 reads as plan 1; times and stops fill the two
// counts after it, as the callers read them from the plan.
std::string summaryLine(const PlanPageContext& c, int times, int stops) {
    return formatObjc("%@公交 【%@】到【%@】方案%d:换乘%d次，共%d站；", c.cityName, c.startStation, c.endStation,
                      c.pageIndex + 1, times, stops);
}

// The route text starts with the city and both ends; each step then appends its own share text,
// and routeTextEnd closes it with the store link.
std::string routeTextStart(const PlanPageContext& c) {
    return formatObjc("%@ [%@]到[%@] 从 %@", c.cityName, c.startStation, c.endStation, c.startStation);
}

std::string routeTextEnd(const PlanPageContext& c) {
    return formatObjc("；\n%@公交数据由Kest提供，免费下载\n%@", c.cityName, c.storeLink);
}

// The offline names and coordinates of one network (none: empty and 0).
class OfflineNames {
public:
    // Without a network every name is empty and every point is 0, 0.
    explicit OfflineNames(const CityNetwork* network) : net_(network) {}
    std::string station(int id) const { return net_ ? net_->stationName(id) : std::string(); }
    std::string line(int id) const { return net_ ? net_->lineName(id) : std::string(); }
    // Latitude and longitude in degrees; 0 and 0 without a position.
    std::pair<double, double> point(int id) const {
        // A stop with no stored coordinate gets 0, 0, which the alarm picker later puts in its
        // no-position list.
        if (!net_ || !net_->cityStationsCoordinate) return {0, 0};
        const coordinate* c = net_->cityStationsCoordinate->find(id);
        return c ? std::pair<double, double>{c->latitude, c->longitude} : std::pair<double, double>{0, 0};
    }

private:
    const CityNetwork* net_;
};

// Offline stops carry ids: "stationname" is the station and "anothername" a second id compared
// with the neighbouring stops to tell walks. Leg i − 1 runs from stop i − 1 to stop i, and a leg
// that is an array is a ride whose elements are alternative lines.
PlanPage buildOffline(const TransferPlan& plan, const PlanPageContext& c) {
    PlanPage page;
    const OfflineNames names(c.network.get());
    const Value& stops = member(plan, "stations");
    const Value& legs = member(plan, "lines");
    const std::size_t n = arraySize(stops);
    const std::size_t legCount = arraySize(legs);
    // s, a and name run parallel to the stops, so every later step indexes them by stop.
    std::vector<int> s(n), a(n);
    std::vector<std::string> name(n);
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = intValue(member(stops[i], "stationname"));
        a[i] = intValue(member(stops[i], "anothername"));
        name[i] = names.station(s[i]);
    }
    const std::string summary =
        summaryLine(c, intValue(member(plan, "times")), intValue(member(plan, "maxstationcount")));
    std::string route = routeTextStart(c);
    // Offline links carry the name in both the name part and the code part.
    auto station = [&](std::size_t i) { return stationLink(name[i], name[i]); };
    // row and flag append to content and walk separately; the end-station branches may add a row
    // without a flag, which is why the last row can lack one.
    auto row = [&page](std::string markup) { page.content.push_back(std::move(markup)); };
    auto flag = [&page](bool walk) { page.walk.push_back(walk); };

    for (std::size_t i = 0; i < n; ++i) {
        // A stop repeating the one before it (the end station listed twice) is one station to be woken at.
        if (i == 0 || s[i] != s[i - 1]) {
            // Stops 5, 7, 7 give two candidates, for 5 and 7; the candidate is added before any
            // leg check, so a stop beyond the legs still gets one.
            const auto [lat, lng] = names.point(s[i]);
            page.candidates.push_back(
                Value{{PlanPageBuilder::kCheckedKey, true}, {"lat", lat}, {"lng", lng}, {"stationName", name[i]}});
        }
        const bool last = i + 1 == n;
        // The start row is never a walk.
        if (i == 0) {
            row(plainRow(station(0)));
            flag(false);
            // The route text's opening already names the start.
            route += (name[0] == c.startStation ? std::string() : name[0]) + " ";
            continue;
        }
        // A stop with no leg before it gets no row.
        if (i - 1 >= legCount) continue;
        const Value& leg = legs[i - 1];
        if (!leg.is_array()) {
            // A walk when this stop has a second id, or at the end when the second id differs from
            // the previous stop's; e.g. a = 4, 0 at the last stop: 0 is below 1, but 4 differs
            // from 0, so it is a walk.
            const bool walkingStep = a[i] >= 1 || (last && a[i - 1] != a[i]);
            if (walkingStep) {
                if (!last) {
                    // Just before the end the next row names the station.
                    row(n >= 2 && i == n - 2 ? std::string(kWalkTo) : std::string(kWalkTo) + " " + station(i));
                    flag(true);
                } else {
                    // bare: the previous stop's second id is this station, so a name-less walk row
                    // is flagged, then the station row follows with no flag of its own, leaving
                    // content one longer than walk.
                    const bool bare = a[i - 1] == s[i];
                    if (bare) {
                        row(kWalkTo);
                        flag(true);
                    }
                    row(plainRow(station(i)));
                    if (!bare) flag(false);
                }
                // The route text names the walk's target whichever rows were made.
                route += "步行至 " + name[i];
            } else if (last) {
                row(plainRow(station(i)));
                // The ride before an end listed twice has named it already.
                if (name[i] != name[i - 1]) route += name[i] + " ";
            }
            continue;
        }
        // A ride: its alternatives, one line shown once.
        std::string markup, share;
        // A line id already met in this leg is skipped, so one line never appears twice in a row;
        // the opener keys on j == 0, which is never a skipped entry.
        std::set<int> taken;
        for (std::size_t j = 0; j < leg.size(); ++j) {
            const Value& alternative = leg[j];
            const int line = intValue(member(alternative, "linename"));
            if (!taken.insert(line).second) continue;
            const std::string count = stringValue(member(alternative, "stationcount"));
            // addHyperlinkWithType always returns a value for kLinkLine, so the dereference holds.
            markup +=
                (j == 0 ? std::string(kRideOpen) : std::string(kOtherLine)) +
                *PlanPageBuilder::addHyperlinkWithType(PlanPageBuilder::kLinkLine, alternative, true, c.network.get()) +
                "(<font size=17>" + escaped(count) + "站</font>)";
            share += (j == 0 ? std::string("乘") : std::string(kOtherLine)) + names.line(line) + "(" + count + "站)";
        }
        // On the ride into the second-to-last stop, when the end repeats that stop or is not that
        // stop's second id, the row ends open and the end row after it names the station; e.g. n =
        // 4, i = 2 with s[2] == s[3].
        const bool nextNamesIt = n >= 2 && i == n - 2 && (s[i] == s[i + 1] || a[i] != s[i + 1]);
        markup += nextNamesIt ? std::string("<font size=17> 到 ") : "<font size=17>到" + station(i);
        // The share text names the stop in every case, whether or not the row does.
        share += "到" + name[i];
        route += share;
        row(std::move(markup));
        flag(false);
    }
    route += routeTextEnd(c);
    // Both share texts go out as a two-element array, the summary first.
    page.shareList = Value::array({summary, route});
    return page;
}

// Online stops are objects with "zhan" as the name, "code" and coordinates; legs in "line" are
// arrays of alternatives with "busw", "code" and "zhans". The start and end rows come from the
// context's names, not from the stops.
PlanPage buildOnline(const TransferPlan& plan, const PlanPageContext& c) {
    PlanPage page;
    const Value& stops = member(plan, "zhan");
    const Value& legs = member(plan, "line");
    for (std::size_t i = 0; i < arraySize(stops); ++i) {
        // Each stop is copied whole into the candidates with isChecked set; a non-object stop is
        // kept unchanged, without the flag.
        Value candidate = stops[i];
        if (candidate.is_object()) candidate[PlanPageBuilder::kCheckedKey] = true;
        page.candidates.push_back(std::move(candidate));
    }
    const std::string summary = summaryLine(c, intValue(member(plan, "hc")), intValue(member(plan, "pm")));
    std::string route = routeTextStart(c);
    auto station = [](const Value& stop) {
        return stationLink(stringValue(member(stop, "zhan")), stringValue(member(stop, "code")));
    };
    auto end = [&](const std::string& name) {
        // The end rows link with an empty code, so their address ends in "/".
        page.content.push_back(plainRow(station(Value{{"zhan", name}, {"code", ""}})));
        page.walk.push_back(false);
    };

    end(c.startStation);
    // Leg j runs from stop j to stop j + 1: only legs whose end stop exists are read.
    const std::size_t count = std::min(arraySize(legs), arraySize(stops) > 0 ? arraySize(stops) - 1 : 0);
    // Example: 4 stops and 5 legs give count 3; no stops give 0.
    for (std::size_t j = 0; j < count; ++j) {
        const Value& leg = legs[j];
        const Value& stop = stops[j + 1];
        // The last leg's row ends open because the end row built from endStation follows and names
        // the station.
        const bool last = j + 1 == count;
        const std::string stopName = stringValue(member(stop, "zhan"));
        // A non-empty array is a ride; an empty array or any other value is a walk.
        if (leg.is_array() && !leg.empty()) {
            std::string markup, share;
            for (const Value& alternative : leg) {
                const std::string zhans = stringValue(member(alternative, "zhans"));
                // first follows the markup rather than the index, so the opener goes to whichever
                // alternative is written first.
                const bool first = markup.empty();
                markup +=
                    (first ? std::string(kRideOpen) : std::string(kOtherLine)) +
                    *PlanPageBuilder::addHyperlinkWithType(PlanPageBuilder::kLinkLine, alternative, false, nullptr) +
                    "(<font size=17>" + escaped(zhans) + "站</font>)";
                share += (first ? std::string("乘") : std::string(kOtherLine)) +
                         stringValue(member(alternative, "busw")) + "(" + zhans + "站)";
            }
            markup += last ? std::string(" <font size=17>到</font>") : " <font size=17>到</font> " + station(stop);
            share += " 到 " + stopName;
            route += share;
            page.content.push_back(std::move(markup));
            page.walk.push_back(false);
        } else {
            page.content.push_back(last ? std::string(kWalkTo) : std::string(kWalkTo) + " " + station(stop));
            page.walk.push_back(true);
            route += "步行至 " + stopName;
        }
    }
    end(c.endStation);
    route += routeTextEnd(c);
    page.shareList = Value::array({summary, route});
    return page;
}

}  // namespace

PlanPage PlanPageBuilder::build(const TransferPlan& plan, const PlanPageContext& context) {
    // offline in the context picks the reader: ids resolved through the network, or names carried
    // in the plan.
    return context.offline ? buildOffline(plan, context) : buildOnline(plan, context);
}

void PlanPageBuilder::store(TransferPlan& plan, PlanPage page, bool offline) {
    // A plan that is not an object is replaced by an empty object first, so the writes below
    // always have a map.
    if (!plan.is_object()) plan = Value::object();
    plan[kContentKey] = std::move(page.content);
    plan[kWalkKey] = std::move(page.walk);
    plan[kShareListKey] = std::move(page.shareList);
    // Offline candidates go under their own key; online ones replace the plan's "zhan" stops.
    plan[offline ? kStationRingKey : kStopsOnlineKey] = std::move(page.candidates);
    // Heights cached under the rows before this content would not match it, so the map goes and
    // rows are measured again.
    plan.erase(kHeightsKey);
}

bool PlanPageBuilder::isBuilt(const TransferPlan& plan) { return !member(plan, kContentKey).is_null(); }

bool PlanPageBuilder::samePlan(const TransferPlan& plan, const TransferPlan& copy, bool offline) {
    const char* stops = offline ? "stations" : "zhan";
    const char* legs = offline ? "lines" : "line";
    // Only the members a build reads are compared; other members may change meanwhile without
    // making the plans differ.
    return member(plan, stops) == member(copy, stops) && member(plan, legs) == member(copy, legs);
}

std::optional<std::string> PlanPageBuilder::addHyperlinkWithType(int type, const Value& value, bool offline,
                                                                 const CityNetwork* network) {
    if (type == kLinkLine) {
        if (offline) {
            // The id in "linename" is named through the network and that name serves as the code
            // too; without a network both address parts are empty.
            const std::string name = OfflineNames(network).line(intValue(member(value, "linename")));
            return lineLink(name, name);
        }
        return lineLink(stringValue(member(value, "busw")), stringValue(member(value, "code")));
    }
    if (type == kLinkStation) {
        if (offline) {
            // An offline station value is the bare name string.
            const std::string name = stringValue(value);
            return stationLink(name, name);
        }
        return stationLink(stringValue(member(value, "zhan")), stringValue(member(value, "code")));
    }
    return std::nullopt;
}

std::optional<PlanPageBuilder::Link> PlanPageBuilder::parseLink(const std::string& href) {
    // Quotes are stripped and the address split on "/": an address ending /Line/12/A1 gives
    // "http:", "", host, "Line", "12", "A1", so the host is part 2, the kind 3, the name 4 and the
    // code 5.
    const std::vector<std::string> parts = split(replaceAll(href, "'", ""), "/");
    // A part past the end reads as empty, so a short address still parses when its host matches.
    auto part = [&parts](std::size_t i) { return i < parts.size() ? parts[i] : std::string(); };
    if (toLower(part(2)) != "quenaris") return std::nullopt;
    Link link;
    link.isStation = toLower(part(3)) != "line";
    link.name = unescape(part(4));
    link.code = unescape(part(5));
    return link;
}

}  // namespace kest
