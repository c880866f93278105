#pragma once
// The route JSON text: the answer of the offline route search.
//
// One route is a TransferRouteRow: `times` transfers and times + 2 positions
// (one per leg and a last one for the end). Routes that pass the same
// stations with the same walks form a group; the text lists at most 7 groups.

#include <span>
#include <string>
#include <string_view>

namespace kest {

// One route: per position the boarding stop (`station`), the station walked
// from (`another`, 0 for none), the line, the stops ridden and the position
// column used (1..3). The last position holds the end with count and
// direction 0.
struct TransferRouteRow {
    static constexpr int kMaxPositions = 4;  // two transfers at the most
    int times = 0;
    long long allCount = 0;  // total stops of the route
    int station[kMaxPositions] = {};
    int another[kMaxPositions] = {};
    int line[kMaxPositions] = {};
    int count[kMaxPositions] = {};
    int direction[kMaxPositions] = {};
    int positions() const { return times + 2; }
};

class TransferJson {
public:
    static constexpr int kMaxGroups = 7;

    // No route: {"allCount":0,"times":0,"result":[]}.
    static std::string emptyAnswer();
    // The end station is a walking neighbour of the start station: one group
    // whose "station" array holds the two names.
    static std::string walkOnlyAnswer(std::string_view start, std::string_view end);

    // Writes the answer for ordered groups into `out` (replacing its
    // content). Group g holds rows[groupEnds[g - 1] .. groupEnds[g]), its
    // first member first; every group passed is written. `transfers` is the
    // top-level "times".
    static void write(std::string& out, int transfers, std::span<const TransferRouteRow> rows,
                      std::span<const int> groupEnds);

    // Appends `text` as the inside of a JSON string: invalid UTF-8 sequences
    // replaced by U+FFFD, quotes, backslashes and control characters escaped.
    static void appendEscaped(std::string& out, std::string_view text);
};

}  // namespace kest
