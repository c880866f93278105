/*
 * Builds the route answer as JSON text by hand. write() puts out the group count and transfers,
 * then cuts `rows` into groups at the cumulative ends in `groupEnds` and hands each slice to
 * appendGroup. appendGroup takes the station columns from the group's first member only, and lists
 * line, count and direction across every member. Numbers go through appendNumber, and names
 * through appendEscaped.
 */
#include "core/transfer_json.h"

#include "platform/foundation/text_util.h"

#include <charconv>

namespace kest {

namespace {

void appendNumber(std::string& out, long long value) {
    // Twenty-four chars hold any long long in decimal, sign included, so to_chars cannot run short
    // and res.ptr marks the end of the digits.
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

// Writes "key":["v,v","v,v"] where each text lists one field of every member
// at a position.
using PositionField = int (TransferRouteRow::*)[TransferRouteRow::kMaxPositions];

// Example with three positions and two members whose lines are {5,9,0} and {8,9,0}:
// "line":["5,8","9,9","0,0"].
void appendMemberArray(std::string& out, const char* key, std::span<const TransferRouteRow> members, int positions,
                       PositionField field) {
    out += '"';
    out += key;
    out += "\":[";
    for (int p = 0; p < positions; ++p) {
        if (p) out += ',';
        out += '"';
        bool first = true;
        for (const TransferRouteRow& m : members) {
            if (!first) out += ',';
            first = false;
            appendNumber(out, (m.*field)[p]);
        }
        out += '"';
    }
    out += ']';
}

void appendGroup(std::string& out, std::span<const TransferRouteRow> members) {
    // Expects a non-empty span; only the first member's times, total and stations are written.
    const TransferRouteRow& head = members.front();
    const int positions = head.positions();
    int station[TransferRouteRow::kMaxPositions];
    int another[TransferRouteRow::kMaxPositions];
    for (int p = 0; p < positions; ++p) {
        int s = head.station[p];
        int a = head.another[p];
        int x = s;
        int y = a;
        // Trace at the end: station 12 with walk partner 30 gives 30 then 12; station 12 with
        // partner 12 gives 12 then 0.
        if (p == positions - 1) {
            // At the end the walk partner comes first: the end station, then
            // the stop walked from.
            if (s == a) a = 0;
            x = a;
            y = s;
        }
        // An empty station slot takes the other value, so "station" is never 0 while "another"
        // still holds an id.
        if (x == 0) {
            x = y;
            y = 0;
        }
        station[p] = x;
        another[p] = y;
    }
    out += "{\"allCount\":";
    appendNumber(out, head.allCount);
    out += ",\"times\":";
    appendNumber(out, head.times);
    // Both arrays hold one quoted number per position, shared by the whole group.
    const struct {
        const char* key;
        const int* values;
    } shared[] = {{"station", station}, {"another", another}};
    for (const auto& s : shared) {
        out += ",\"";
        out += s.key;
        out += "\":[";
        for (int p = 0; p < positions; ++p) {
            if (p) out += ',';
            out += '"';
            appendNumber(out, s.values[p]);
            out += '"';
        }
        out += ']';
    }
    const struct {
        const char* key;
        PositionField field;
    } perMember[] = {{"line", &TransferRouteRow::line},
                     {"count", &TransferRouteRow::count},
                     {"direction", &TransferRouteRow::direction}};
    for (const auto& m : perMember) {
        out += ',';
        appendMemberArray(out, m.key, members, positions, m.field);
    }
    out += '}';
}

}  // namespace

std::string TransferJson::emptyAnswer() { return "{\"allCount\":0,\"times\":0,\"result\":[]}"; }

void TransferJson::appendEscaped(std::string& out, std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    // Names come from city databases as stored: invalid sequences become
    // U+FFFD so that the answer stays valid UTF-8.
    for (char c : validUtf8(text)) {
        // Read as unsigned so bytes of 0x80 and above are not taken as negative, and they pass
        // through unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
}

std::string TransferJson::walkOnlyAnswer(std::string_view start, std::string_view end) {
    // The top-level count is 0: the group names stations instead of giving ids.
    std::string out = "{\"allCount\":0,\"times\":0,\"result\":[{\"allCount\":1,\"times\":0,\"station\":[\"";
    appendEscaped(out, start);
    out += "\",\"";
    appendEscaped(out, end);
    out += "\"],\"another\":[\"0\"],\"line\":[\"0\"],\"count\":[\"0\"],\"direction\":[\"0\"]}]}";
    return out;
}

void TransferJson::write(std::string& out, int transfers, std::span<const TransferRouteRow> rows,
                         std::span<const int> groupEnds) {
    out.clear();
    out += "{\"allCount\":";
    // The top-level count is the number of groups, not of routes.
    appendNumber(out, static_cast<long long>(groupEnds.size()));
    out += ",\"times\":";
    appendNumber(out, transfers);
    out += ",\"result\":[";
    // `groupEnds` holds running ends, so {2,5} gives rows [0,2) and [2,5).
    int begin = 0;
    for (std::size_t g = 0; g < groupEnds.size(); ++g) {
        if (g) out += ',';
        appendGroup(out, rows.subspan(static_cast<std::size_t>(begin), static_cast<std::size_t>(groupEnds[g] - begin)));
        begin = groupEnds[g];
    }
    out += "]}";
}

}  // namespace kest
