#pragma once
// Route plans as the plan list and the plan detail share them: each plan
// (TransferPlan) is a dictionary Value.
//
// Offline plans are rebuilt here from the route search's JSON text:
//   "maxstationcount"  text, the group's total stop count
//   "times"            text, the number of transfers ("0" direct)
//   "stations"         PlanStop list: {"stationname": id text, "anothername": id text or "0"}
//   "lines"            PlanLeg list, one fewer than the stops: "" for a walk,
//                      else the alternatives [{"linename": line id text, "stationcount": text}]
// Online plans are the bus service's plans ("pm", "zhan", "line") as sent.
// The list adds "TransferTitle" and "TransferInfo" (rich-text markup).
//
// Pure functions of their arguments; any thread, except rowHeight, which
// measures with a rich-text label (main thread, or one label per thread).

#include "platform/foundation/value.h"

#include <functional>
#include <string>

namespace kest {

class RichTextLabel;

using TransferPlan = Value;
// Station id -> name (the application object's stationNameWithId).
using StationNamer = std::function<std::string(int)>;

class TransferPlans {
public:
    static constexpr const char* kTitleKey = "TransferTitle";
    static constexpr const char* kInfoKey = "TransferInfo";
    static constexpr double kTop = 15;
    static constexpr double kGap = 7;
    static constexpr double kBottom = 20;
    static constexpr double kLabelExtra = 5;

    // The plans of a route JSON text between the two station ids (an array;
    // empty for a text that does not parse). Groups are read up to the
    // smaller of "allCount" and the length of "result"; a group whose
    // "line" or "count" has no entry for one of its ride legs is left out.
    static Value rebuildOffline(const std::string& routeJson, int startStationId, int endStationId);

    // Writes "TransferTitle" and "TransferInfo" into the plan: the stops
    // joined by " → " and "直达   约" / "换乘%d次   约", the stop count, "站".
    static void computeRowTexts(TransferPlan& plan, bool offline, const StationNamer& nameOf);
    // The transfer prefix of a stop-and-ride count K (times + 2 offline).
    static std::string transferPrefix(int k);

    // 15 + title height + 7 + info height + 20, each label height the whole
    // points of its optimum height at `width` plus 5. `measurer` is reused.
    static double rowHeight(const TransferPlan& plan, double width, RichTextLabel& measurer);
    // The height of one markup text at `width` as the row lays it out.
    static double labelHeight(const std::string& markup, double width, RichTextLabel& measurer);
};

}  // namespace kest
