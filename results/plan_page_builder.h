#pragma once
// The page of one route plan (TransferPlan) on the plan detail screen: the
// rows as rich-text markup (PlanRow), a walk flag per row, the stops offered
// to the alarm picker (AlarmCandidate) and the two share texts.
//
// Rows use <font size=17> for plain text, <b>, and links (PlanLink) whose
// text is <font color='#0066CC' size=17>name</font> and whose address is
//   http://Quenaris/Line/<name>/<code>      a line
//   http://Quenaris/Station/<name>/<code>   a station (one whose name begins
//                                           with "(" is bold and not linked)
// Names are written into the text as entities where markup would read them
// (& < > ' "), and into the address percent-encoded per path part, so a
// name holding "/", "'" or "<" comes back whole from parseLink. Two ride-row
// endings leave a <font> tag open at the end of the row; the label closes it.
//
// Offline plans name stations and lines by id: names and coordinates come
// from the network snapshot in the context (names "" and coordinates 0 when
// it has none). Online plans carry names, codes and coordinates themselves.
//
// build() is a pure function of its arguments and runs on any thread; the
// caller stores the result in the plan on the main thread with store().

#include "platform/foundation/value.h"
#include "results/transfer_plan.h"

#include <memory>
#include <optional>
#include <string>

namespace kest {

class CityNetwork;

// What a build needs besides the plan, fixed when it starts.
struct PlanPageContext {
    bool offline = false;      // the city's database is loaded and the query was not online
    int pageIndex = 0;         // the plan's index in the list; the summary says plan pageIndex + 1
    std::string cityName;      // the current city's Chinese name
    std::string startStation;  // the query's ends as the user named them
    std::string endStation;
    std::string storeLink;                       // the application's store page, ending the route text
    std::shared_ptr<const CityNetwork> network;  // offline names and coordinates
};

// The results of one build, stored in the plan together.
struct PlanPage {
    Value content = Value::array();     // PlanRow markup, top to bottom
    Value walk = Value::array();        // walk flag of row r at r; the last row may lack one
    Value shareList = Value::array();   // [summary line, route text]
    Value candidates = Value::array();  // offline "stationring", online the new "zhan"
};

class PlanPageBuilder {
public:
    static constexpr int kLinkLine = 2;
    static constexpr int kLinkStation = 4;
    static constexpr const char* kContentKey = "content";
    static constexpr const char* kWalkKey = "walk";
    static constexpr const char* kShareListKey = "shareList";
    static constexpr const char* kStationRingKey = "stationring";
    static constexpr const char* kStopsOnlineKey = "zhan";
    static constexpr const char* kHeightsKey = "heightForCell";
    static constexpr const char* kCheckedKey = "isChecked";
    static constexpr const char* kLinkColour = "<font color='#0066CC' size=17>";
    static constexpr const char* kLinkClose = "</font>";

    // The page of `plan` (offline or online as the context says).
    static PlanPage build(const TransferPlan& plan, const PlanPageContext& context);

    // Writes the page into the plan in one step: "content", "walk",
    // "shareList" and the candidates ("stationring" offline, "zhan" online).
    // Row heights cached before (the unbuilt page's) are dropped.
    static void store(TransferPlan& plan, PlanPage page, bool offline);
    // Whether the plan has its page ("content").
    static bool isBuilt(const TransferPlan& plan);
    // Whether `plan` is still the plan `copy` was taken from: the same stops
    // and legs (what a build reads).
    static bool samePlan(const TransferPlan& plan, const TransferPlan& copy, bool offline);

    // The PlanLink markup of a name; nullopt for a kind other than 2 and 4.
    // A line's value is one alternative of a ride leg ({"linename": id text}
    // offline, {"busw", "code"} online); a station's value is its name
    // offline and a stop ({"zhan", "code"}) online. `network` names offline
    // lines (no network: the empty name).
    static std::optional<std::string> addHyperlinkWithType(int type, const Value& value, bool offline,
                                                           const CityNetwork* network);

    // A link address taken apart: its host must be "quenaris" (any case);
    // "line" (any case) as the kind is a line, anything else a station; the
    // name and code parts are percent-decoded, a missing part reads as "".
    struct Link {
        bool isStation = true;
        std::string name;
        std::string code;
    };
    static std::optional<Link> parseLink(const std::string& href);
};

}  // namespace kest
