#include "core/transfer_search.h"
#include "core/transfer_control.h"

#include "platform/foundation/info.h"
#include "platform/foundation/log.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace kest {

namespace {

// Working memory above this is released after the query that grew it.
constexpr std::size_t kKeptScratchBytes = 64u << 20;

// One way of boarding a line near the start (start side) or of leaving a line
// near the end (end side). Ways made by an expansion step also carry the leg
// ridden before them (`leg*`): the way it was reached from, with the stops
// ridden and the position column used.
struct Way {
    int station = 0;
    int another = 0;  // the other station of a walk, else 0
    int line = 0;
    int pm1 = 0, pm2 = 0, pm3 = 0;  // positions on `line` of the stop boarded or left
    int legStation = 0;
    int legAnother = 0;
    int legLine = 0;
    int legCount = 0;
    int legDirection = 0;
};

struct Ride {
    int count = 0;      // stops ridden, 0 when the stops do not run forward
    int direction = 0;  // the position column used, 1..3
};

// Stops ridden from a boarding to an alighting position: the first column in
// which the boarding stop is served and the alighting stop lies further on.
inline Ride comparePm(int a1, int a2, int a3, int b1, int b2, int b3) {
    if (b1 >= 1 && a1 > b1) return {a1 - b1, 1};
    if (b2 >= 1 && a2 > b2) return {a2 - b2, 2};
    if (b3 >= 1 && a3 > b3) return {a3 - b3, 3};
    return {};
}

template <class A, class B>
inline Ride comparePm(const A& alight, const B& board) {
    return comparePm(alight.pm1, alight.pm2, alight.pm3, board.pm1, board.pm2, board.pm3);
}

// Ways grouped by line: filled in any order, then read line by line in
// ascending line id. Within a line the ways come in the order a bucket
// permutation in place gives (the order of the answers' ties depends on it).
// A map may be told which lines will be read: the ways of other lines are
// then counted and take their places, but are not kept.
class LineMap {
public:
    // Marks a line id whose ways are kept, in the lists given to addMet().
    static constexpr int kKeptLine = int(0x80000000u);
    static constexpr int kLineBits = 0x7fffffff;

    // Empties the map. With `wanted` (per line id, kept alive by the caller
    // until the map is reset again), only the ways of wanted lines are kept.
    void reset(int linesCount, const std::vector<char>* wanted = nullptr) {
        for (int l : lines_) count_[static_cast<std::size_t>(l)] = 0;
        lines_.clear();
        kept_.clear();
        size_ = 0;
        wanted_ = wanted;
        if (count_.size() < static_cast<std::size_t>(linesCount)) {
            count_.resize(static_cast<std::size_t>(linesCount), 0);
            begin_.resize(static_cast<std::size_t>(linesCount), 0);
            keptBegin_.resize(static_cast<std::size_t>(linesCount), 0);
            cursor_.resize(static_cast<std::size_t>(linesCount));
        }
    }
    // Whether `line` is a line id the map can hold.
    bool holds(int line) const { return line > 0 && static_cast<std::size_t>(line) < count_.size(); }
    // Whether the ways of `line` are kept (else they are only counted).
    bool keeps(int line) const {
        return !wanted_ ||
               (static_cast<std::size_t>(line) < wanted_->size() && (*wanted_)[static_cast<std::size_t>(line)]);
    }
    void add(const Way& w) {
        if (!holds(w.line)) return;
        reserve(1);
        if (keeps(w.line)) {
            keep(w.line, w);
        } else {
            tally(w.line);
        }
    }
    // The ways met at one transfer point, in order: one per entry of
    // `lines[first, last)` but those of line `skip`. An entry is a line id
    // the map holds, with kKeptLine when the map keeps its ways; way(k)
    // builds the way of entry k. The lines the map does not keep are only
    // counted, so a busy point costs little.
    // Returns the number of ways added.
    template <class MakeWay>
    int addMet(const int* lines, int first, int last, int skip, MakeWay way) {
        reserve(last - first);
        const int before = size_;
        for (int k = first; k < last; ++k) {
            const int v = lines[k];
            const int line = v & kLineBits;
            if (line == skip) continue;
            if (v & kKeptLine) {
                keep(line, way(k));
            } else {
                tally(line);
            }
        }
        return size_ - before;
    }
    // Groups the ways by line, in the order the classic bucket permutation
    // in place would give: lines are taken in ascending id; at each place of
    // a line's range the way found there is sent to the next free place of
    // its own line's range, and the way that stood there is looked at next,
    // until one of the line itself stays. Every way is read once where it
    // was added and written once where it ends up, so this runs the same
    // steps without moving anything: it reads the entries in place (each
    // line's free place only moves forward, and the entry standing there is
    // read ahead), writes the kept ways only, and stops after the last kept
    // line. The kept ways are stored line after line in `ways_`, without
    // gaps for the others.
    void finish() {
        std::sort(lines_.begin(), lines_.end());
        int offset = 0;
        int keptOffset = 0;
        int lastKept = 0;
        reserve(1);
        entries_[static_cast<std::size_t>(size_)] = 0;  // read ahead past the last range
        for (int l : lines_) {
            const auto li = static_cast<std::size_t>(l);
            begin_[li] = offset;
            cursor_[li] = {offset, entries_[static_cast<std::size_t>(offset)]};
            offset += count_[li];
            if (keeps(l)) {
                lastKept = l;
                keptBegin_[li] = keptOffset;
                keptOffset += count_[li];
            }
        }
        if (ways_.size() < static_cast<std::size_t>(keptOffset)) ways_.resize(static_cast<std::size_t>(keptOffset));
        auto place = [&](int from, int line, int to) {
            const auto li = static_cast<std::size_t>(line);
            ways_[static_cast<std::size_t>(keptBegin_[li] + to - begin_[li])] =
                kept_[static_cast<std::size_t>(keptAt_[static_cast<std::size_t>(from)])];
        };
        const int* entries = entries_.data();
        for (int l : lines_) {
            if (l > lastKept) break;
            const auto li = static_cast<std::size_t>(l);
            const int end = begin_[li] + count_[li];
            for (Cursor& root = cursor_[li]; root.at < end;) {
                const int at = root.at;
                int from = at;
                int e = root.next;
                root.next = entries[++root.at];
                while ((e & kLineBits) != l) {
                    Cursor& c = cursor_[static_cast<std::size_t>(e & kLineBits)];
                    const int to = c.at;
                    if (e & kKeptLine) place(from, e & kLineBits, to);
                    from = to;
                    e = c.next;
                    c.next = entries[++c.at];
                    __builtin_prefetch(entries + to + 16);
                }
                if (e & kKeptLine) place(from, l, at);
            }
        }
    }
    bool has(int line) const { return holds(line) && count_[static_cast<std::size_t>(line)] > 0; }
    // [first, last) indices of a kept line's ways; empty when the line has
    // none or is not kept.
    std::pair<int, int> range(int line) const {
        if (!has(line) || !keeps(line)) return {0, 0};
        const int b = keptBegin_[static_cast<std::size_t>(line)];
        return {b, b + count_[static_cast<std::size_t>(line)]};
    }
    // A way of a kept line.
    const Way& at(int i) const { return ways_[static_cast<std::size_t>(i)]; }
    // Reorders the ways [first, last) of one kept line.
    template <class Less>
    void sortRange(int first, int last, Less less) {
        std::sort(ways_.begin() + first, ways_.begin() + last, less);
    }
    // Ways counted, kept or not.
    int size() const { return size_; }
    bool empty() const { return lines_.empty(); }
    // Lines with ways, ascending (after finish()).
    const std::vector<int>& lines() const { return lines_; }
    std::size_t bytes() const {
        return (ways_.capacity() + kept_.capacity()) * sizeof(Way) +
               (entries_.capacity() + keptAt_.capacity() + count_.capacity() + begin_.capacity() +
                keptBegin_.capacity() + lines_.capacity()) *
                   sizeof(int) +
               cursor_.capacity() * sizeof(Cursor);
    }

private:
    // A line's next free place while grouping, and the entry standing there.
    struct Cursor {
        int at = 0;
        int next = 0;
    };

    // Room for `n` more entries (and one to read ahead), without clearing.
    void reserve(int n) {
        const auto need = static_cast<std::size_t>(size_) + static_cast<std::size_t>(n) + 1;
        if (entries_.size() >= need) return;
        const std::size_t grown = std::max(need, entries_.size() * 2);
        entries_.resize(grown);
        keptAt_.resize(grown);
    }
    void count(int line) {
        if (count_[static_cast<std::size_t>(line)]++ == 0) lines_.push_back(line);
    }
    // A way counted but not kept.
    void tally(int line) {
        count(line);
        entries_[static_cast<std::size_t>(size_++)] = line;
    }
    void keep(int line, const Way& w) {
        count(line);
        keptAt_[static_cast<std::size_t>(size_)] = static_cast<int>(kept_.size());
        entries_[static_cast<std::size_t>(size_++)] = line | kKeptLine;
        kept_.push_back(w);
    }

    std::vector<Way> kept_;       // kept ways in the order added
    std::vector<Way> ways_;       // kept ways grouped by line
    std::vector<int> entries_;    // per way counted, in the order added: its line, with kKeptLine when kept
    std::vector<int> keptAt_;     // per way counted that is kept: its index in kept_ (else not set)
    int size_ = 0;                // ways counted
    std::vector<int> count_;      // per line id; 0 for lines without ways
    std::vector<int> begin_;      // per line id, valid where count_ > 0: where its ways would stand among all
    std::vector<int> keptBegin_;  // per kept line id: where its ways stand in ways_
    std::vector<Cursor> cursor_;  // per line id, while grouping
    std::vector<int> lines_;
    const std::vector<char>* wanted_ = nullptr;
};

inline std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

struct KeyHash {
    std::uint64_t operator()(std::uint64_t k) const { return mix(k); }
    std::uint64_t operator()(const std::array<int, 4>& k) const {
        std::uint64_t a =
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k[0])) << 32) | static_cast<std::uint32_t>(k[1]);
        std::uint64_t b =
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(k[2])) << 32) | static_cast<std::uint32_t>(k[3]);
        return mix(a ^ mix(b));
    }
};

// Gives each distinct key a dense index 0, 1, 2 ... in order of arrival.
// Open addressing; emptied in constant time by bumping the epoch.
template <class Key>
class DenseIndex {
public:
    void clear() {
        size_ = 0;
        if (++epoch_ == 0) {
            std::fill(stamp_.begin(), stamp_.end(), 0u);
            epoch_ = 1;
        }
    }
    // The index of `key`; a new key gets index size() and sets `added`.
    int findOrAdd(const Key& key, bool& added) {
        if (static_cast<std::size_t>(size_ + 1) * 2 > stamp_.size()) grow();
        const std::size_t mask = stamp_.size() - 1;
        std::size_t h = KeyHash{}(key)&mask;
        while (stamp_[h] == epoch_) {
            if (keys_[h] == key) {
                added = false;
                return values_[h];
            }
            h = (h + 1) & mask;
        }
        stamp_[h] = epoch_;
        keys_[h] = key;
        values_[h] = size_;
        added = true;
        return size_++;
    }
    // The index of `key`, or -1.
    int find(const Key& key) const {
        if (stamp_.empty()) return -1;
        const std::size_t mask = stamp_.size() - 1;
        std::size_t h = KeyHash{}(key)&mask;
        while (stamp_[h] == epoch_) {
            if (keys_[h] == key) return values_[h];
            h = (h + 1) & mask;
        }
        return -1;
    }
    int size() const { return size_; }
    std::size_t bytes() const { return stamp_.capacity() * (sizeof(std::uint32_t) + sizeof(Key) + sizeof(int)); }

private:
    void grow() {
        const std::size_t capacity = std::max<std::size_t>(256, stamp_.size() * 2);
        std::vector<std::uint32_t> stamp(capacity, 0u);
        std::vector<Key> keys(capacity);
        std::vector<int> values(capacity);
        const std::size_t mask = capacity - 1;
        for (std::size_t i = 0; i < stamp_.size(); ++i) {
            if (stamp_[i] != epoch_) continue;
            std::size_t h = KeyHash{}(keys_[i]) & mask;
            while (stamp[h] == epoch_) h = (h + 1) & mask;
            stamp[h] = epoch_;
            keys[h] = keys_[i];
            values[h] = values_[i];
        }
        stamp_.swap(stamp);
        keys_.swap(keys);
        values_.swap(values);
    }

    std::vector<std::uint32_t> stamp_;
    std::vector<Key> keys_;
    std::vector<int> values_;
    std::uint32_t epoch_ = 1;
    int size_ = 0;
};

// The order of the ways of a line before the match: fewest stops ridden
// before it first.
inline bool byLegCount(const Way& a, const Way& b) { return a.legCount < b.legCount; }

// The end position of a route from the way it leaves its last line by: the
// stop walked from comes second when there is a walk.
inline std::pair<int, int> endPosition(int station, int another) {
    if (another > 0) return {another, station};
    return {station, another};
}

}  // namespace

struct TransferSearch::Impl {
    struct Group {
        long long minTotal = 0;  // smallest total of the members
        int startKey = 0;
        int endKey = 0;
        int rank = -1;     // place among the groups kept, -1 when not kept
        int startWay = 0;  // the pair of ways that gave minTotal
        int endWay = 0;
    };
    struct SharedLine {
        long long bound = 0;  // fewest stops of any route on it
        int line = 0;
    };

    const CityNetwork* net = nullptr;
    bool progress = true;
    TransferAnswerKind kind = TransferAnswerKind::NoStation;

    // Budget of one query. Work is counted in ways built and pairs of ways
    // compared; a phase may spend up to `limit`. An expansion step may take
    // half of what is left, so that matching its ways always has budget too.
    TransferSearchBudget budget = TransferSearchBudget::fromInfo();
    long long spent = 0;
    long long limit = 0;
    bool stopped = false;  // the running phase went past its limit
    bool cut = false;      // some phase of the query did

    // Counts `n` units of work; false (and the phase stops) past the
    // phase's limit or the memory budget.
    bool spend(long long n = 1) {
        spent += n;
        if (spent <= limit && ((spent & 1023) != 0 || usedBytes() <= budget.memoryBytes / 2)) return true;
        stopped = true;
        if (!cut) {
            cut = true;
            Log::info("route search: stopped at its budget (%lld units of work, %zu bytes in use); answering with "
                      "the routes found so far",
                      spent, usedBytes());
        }
        return false;
    }
    // Whether `n` units can be counted at once with the outcome of counting
    // them one by one: none of them passes the phase's limit or falls on the
    // memory check of spend().
    bool fits(long long n) const { return spent + n <= limit && (spent >> 10) == ((spent + n) >> 10); }
    // Bytes of working memory in use by this query (the containers may hold
    // up to twice as much).
    std::size_t usedBytes() const {
        return static_cast<std::size_t>(startBase.size() + endBase.size() + startExpanded.size() + endExpanded.size()) *
                   sizeof(Way) +
               (startKey.size() + endKey.size()) * sizeof(int) +
               static_cast<std::size_t>(stations.size()) * (sizeof(std::array<int, 4>) + 16) +
               groups.size() * (sizeof(Group) + sizeof(std::uint64_t) + 16) +
               found.size() * (sizeof(TransferRouteRow) + sizeof(int));
    }
    void startPhase(long long share) {
        limit = spent + std::max(share, 0LL);
        stopped = false;
    }

    LineMap startBase, endBase, startExpanded, endExpanded;
    // The lines met at each station during one expansion step, looked up
    // once per station: the entries of metLines / metRecords from `begin`
    // to `end` (a line id with LineMap::kKeptLine when the map built keeps
    // its ways, and its record at the station).
    struct MetSpan {
        std::uint32_t stamp = 0;  // == metEpoch when filled in this step
        int begin = 0;
        int end = 0;
        bool served = false;  // the station has records at all
    };
    std::vector<MetSpan> metSpans;  // per station
    std::uint32_t metEpoch = 0;
    std::vector<int> metLines;
    std::vector<const stationDetail*> metRecords;
    std::vector<char> endReach;           // per line: may be matched after the start side's expansion
    std::vector<std::uint32_t> stopMark;  // per station: == stopEpoch when marked (a stop of the line expanded)
    std::vector<int> stopFirst;           // per marked station: its first place among the line's stops
    std::uint32_t stopEpoch = 0;

    // Routes of the last step matched.
    int step = 0;  // transfers of its routes
    LineMap* matchedStart = nullptr;
    LineMap* matchedEnd = nullptr;
    std::vector<SharedLine> shared;     // lines of both maps, by bound
    std::vector<int> startKey, endKey;  // per way: index of its stations in `stations`, -1 before use
    DenseIndex<std::array<int, 4>> stations;
    DenseIndex<std::uint64_t> groupIndex;
    std::vector<Group> groups;
    std::vector<int> kept;       // the (at most 7) groups with the smallest totals so far
    long long threshold = 0;     // with 7 groups kept, the largest total among them
    std::size_t routeCount = 0;  // routes written

    // Output.
    std::vector<char> keptStart, keptEnd;  // per stations index: part of a kept group
    std::vector<TransferRouteRow> found;
    std::vector<int> foundRank;
    std::vector<int> groupEnds;
    std::vector<int> cursor;
    std::vector<TransferRouteRow> rows;

    void print(std::string_view line) const {
        if (progress) Log::stdoutLine(line);
    }

    // Base ways of a station and its walking neighbours.
    void setBaseList(LineMap& map, int searched, bool isStart) {
        auto visit = [&](int s) {
            auto block = net->stationsAndLines.records(s);
            if (block.empty()) return false;
            for (const stationDetail& r : block) {
                if (net->isHiddenLine(r.line)) continue;
                Way w;
                if (isStart) {
                    w.station = s;
                    w.another = s == searched ? 0 : searched;
                } else {
                    w.station = searched;
                    w.another = s == searched ? 0 : s;
                }
                w.line = r.line;
                w.pm1 = r.pm1;
                w.pm2 = r.pm2;
                w.pm3 = r.pm3;
                map.add(w);
                if (!spend()) return false;
            }
            return true;
        };
        if (!visit(searched)) return;
        bool hasPrevious = false;
        int previous = 0;
        for (int n : net->cityWalkStationsId.values(searched)) {
            if (n < 1) continue;
            if (hasPrevious && n == previous) continue;
            if (hasPrevious && n < previous) break;
            hasPrevious = true;
            previous = n;
            if (!visit(n)) return;
        }
    }

    // Unmarks every station of `stopMark`.
    void nextStopEpoch() {
        if (stopMark.size() < static_cast<std::size_t>(net->stationsCount)) {
            stopMark.resize(static_cast<std::size_t>(net->stationsCount), 0u);
            stopFirst.resize(static_cast<std::size_t>(net->stationsCount), 0);
        }
        if (++stopEpoch == 0) {
            std::fill(stopMark.begin(), stopMark.end(), 0u);
            stopEpoch = 1;
        }
    }

    // Forgets the lines met looked up by the last expansion step.
    void nextMetEpoch() {
        if (metSpans.size() < static_cast<std::size_t>(net->stationsCount)) {
            metSpans.resize(static_cast<std::size_t>(net->stationsCount));
        }
        if (++metEpoch == 0) {
            for (MetSpan& m : metSpans) m.stamp = 0;
            metEpoch = 1;
        }
        metLines.clear();
        metRecords.clear();
    }

    // The lines met at `station` that `to` can hold (and `only` has, when
    // given), in the order of the station's records.
    const MetSpan& metAt(int station, const LineMap& to, const LineMap* only) {
        static const MetSpan kNone;
        if (station <= 0 || static_cast<std::size_t>(station) >= metSpans.size()) return kNone;
        MetSpan& m = metSpans[static_cast<std::size_t>(station)];
        if (m.stamp == metEpoch) return m;
        const auto lines = net->stationsAndLines.lineIds(station);
        m.stamp = metEpoch;
        m.served = !lines.empty();
        m.begin = static_cast<int>(metLines.size());
        if (m.served) {
            const stationDetail* records = net->stationsAndLines[station] + 1;  // the header comes first
            for (std::size_t k = 0; k < lines.size(); ++k) {
                const int line = lines[k];
                if (!to.holds(line)) continue;
                if (only && !only->has(line)) continue;
                metLines.push_back(to.keeps(line) ? (line | LineMap::kKeptLine) : line);
                metRecords.push_back(records + k);
            }
        }
        m.end = static_cast<int>(metLines.size());
        return m;
    }

    // One more transfer: the ways of the lines met from the lines of `from`.
    // With `only`, ways on lines that map lacks are left out (nothing could
    // use them). With `wanted`, only the ways of the lines it marks are kept.
    void setTransferList(const LineMap& from, bool isStart, LineMap& to, const LineMap* only,
                         const std::vector<char>* wanted = nullptr) {
        to.reset(net->linesCount, wanted);
        nextMetEpoch();
        startPhase((budget.work - spent) / 2);
        for (int line : from.lines()) {
            if (stopped) break;
            if (net->isHiddenLine(line)) continue;
            const auto [first, last] = from.range(line);
            const auto stops = net->linesAndStations.records(line);
            nextStopEpoch();
            for (std::size_t k = 0; k < stops.size(); ++k) {
                const int s = stops[k].station;
                if (s > 0 && static_cast<std::size_t>(s) < stopMark.size() &&
                    stopMark[static_cast<std::size_t>(s)] != stopEpoch) {
                    stopMark[static_cast<std::size_t>(s)] = stopEpoch;
                    stopFirst[static_cast<std::size_t>(s)] = static_cast<int>(k);
                }
            }
            auto isStop = [&](int s) {
                return s > 0 && static_cast<std::size_t>(s) < stopMark.size() &&
                       stopMark[static_cast<std::size_t>(s)] == stopEpoch;
            };
            // A transfer point: the traveller meets the new lines at `meet`
            // and is on `line` at `at` (the same stop, or the two ends of a walk).
            auto point = [&](int meet, int at, bool walk) {
                const MetSpan& m = metAt(meet, to, only);
                if (!m.served) return;
                // The line's record at `at`, one of its own stops: the first
                // of its stops there, which is the station's first record of
                // the line too (both blocks keep the table's order).
                if (!isStop(at)) return;
                const stationDetail* onLine = &stops[static_cast<std::size_t>(stopFirst[static_cast<std::size_t>(at)])];
                for (int i = first; i < last; ++i) {
                    if (!spend()) return;
                    const Way& b = from.at(i);
                    const Ride leg = isStart ? comparePm(*onLine, b) : comparePm(b, *onLine);
                    if (leg.count <= 0) continue;
                    auto way = [&](int k) {
                        const stationDetail& q = *metRecords[static_cast<std::size_t>(k)];
                        Way w;
                        if (!walk) {
                            w.station = meet;
                            w.another = q.count;
                        } else if (isStart) {
                            w.station = meet;
                            w.another = at;
                        } else {
                            w.station = at;
                            w.another = meet;
                        }
                        w.line = q.line;
                        w.pm1 = q.pm1;
                        w.pm2 = q.pm2;
                        w.pm3 = q.pm3;
                        w.legStation = b.station;
                        w.legAnother = b.another;
                        w.legLine = line;
                        w.legCount = leg.count;
                        w.legDirection = leg.direction;
                        return w;
                    };
                    // At most one way per line met here (fewer when `line` is among them).
                    if (fits(m.end - m.begin)) {
                        spent += to.addMet(metLines.data(), m.begin, m.end, line, way);
                        continue;
                    }
                    // Near the end of the budget or at a memory check: one way at a time.
                    for (int k = m.begin; k < m.end; ++k) {
                        if (to.addMet(metLines.data(), k, k + 1, line, way) > 0 && !spend()) return;
                    }
                }
            };
            for (const stationDetail& t : stops) {
                if (stopped) break;
                point(t.station, t.station, false);
            }
            for (const stationDetail& t : stops) {
                for (int n : net->cityWalkStationsId.values(t.station)) {
                    if (stopped) break;
                    if (n < 1) break;
                    if (isStop(n)) continue;
                    point(n, t.station, true);
                }
            }
        }
        to.finish();
    }

    int stationsKey(const std::array<int, 4>& key) {
        bool added = false;
        return stations.findOrAdd(key, added);
    }
    // The stations a start way gives the route (positions 0 and, after an
    // expansion, 1).
    int startKeyOf(int i) {
        int& k = startKey[static_cast<std::size_t>(i)];
        if (k < 0) {
            const Way& s = matchedStart->at(i);
            k = step == 0 ? stationsKey({s.station, s.another, 0, 0})
                          : stationsKey({s.legStation, s.legAnother, s.station, s.another});
        }
        return k;
    }
    // The stations an end way gives the route (the positions after the start's).
    int endKeyOf(int i) {
        int& k = endKey[static_cast<std::size_t>(i)];
        if (k < 0) {
            const Way& e = matchedEnd->at(i);
            if (step == 0) {
                k = stationsKey({e.station, e.another, 0, 0});
            } else if (step == 1) {
                const auto [s, a] = endPosition(e.station, e.another);
                k = stationsKey({s, a, 0, 0});
            } else {
                const auto [s, a] = endPosition(e.legStation, e.legAnother);
                k = stationsKey({e.station, e.another, s, a});
            }
        }
        return k;
    }

    // Stops ridden before the shared line (start side) and after it (end side).
    long long startLead(const Way& s) const { return step >= 1 ? s.legCount : 0; }
    long long endLead(const Way& e) const { return step == 2 ? e.legCount : 0; }

    std::uint64_t groupKey(int startWay, int endWay) {
        return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(startKeyOf(startWay))) << 32) |
               static_cast<std::uint32_t>(endKeyOf(endWay));
    }

    // A group's smallest total went down (or the group is new): keep the 7
    // groups with the smallest totals, and the largest of their totals.
    void consider(int g) {
        Group& group = groups[static_cast<std::size_t>(g)];
        if (group.rank < 0) {
            if (static_cast<int>(kept.size()) < TransferJson::kMaxGroups) {
                group.rank = static_cast<int>(kept.size());
                kept.push_back(g);
            } else {
                int worst = 0;
                for (int k = 1; k < static_cast<int>(kept.size()); ++k) {
                    if (groups[static_cast<std::size_t>(kept[static_cast<std::size_t>(k)])].minTotal >
                        groups[static_cast<std::size_t>(kept[static_cast<std::size_t>(worst)])].minTotal) {
                        worst = k;
                    }
                }
                Group& out = groups[static_cast<std::size_t>(kept[static_cast<std::size_t>(worst)])];
                if (group.minTotal >= out.minTotal) return;
                out.rank = -1;
                kept[static_cast<std::size_t>(worst)] = g;
                group.rank = worst;
            }
        }
        if (static_cast<int>(kept.size()) == TransferJson::kMaxGroups) {
            threshold = 0;
            for (int k : kept) threshold = std::max(threshold, groups[static_cast<std::size_t>(k)].minTotal);
        }
    }

    // Every pair of ways on a shared line whose stops run forward is a route;
    // routes with equal stations form a group. This pass finds the smallest
    // total of the groups that can be among the first 7: once 7 groups are
    // kept, pairs that cannot go below the largest of their totals are passed
    // over (a group left out that way ties at best, and ties are free), so
    // every route shorter than the final threshold is counted. Returns
    // whether any route exists.
    bool match(LineMap& start, LineMap& end, int transfers) {
        step = transfers;
        matchedStart = &start;
        matchedEnd = &end;
        startKey.assign(static_cast<std::size_t>(start.size()), -1);
        endKey.assign(static_cast<std::size_t>(end.size()), -1);
        groups.clear();
        kept.clear();
        groupIndex.clear();
        threshold = std::numeric_limits<long long>::max();
        shared.clear();
        for (int line : start.lines()) {
            const auto [eFirst, eLast] = end.range(line);
            if (eFirst == eLast) continue;
            const auto [sFirst, sLast] = start.range(line);
            if (step >= 1) start.sortRange(sFirst, sLast, byLegCount);
            if (step == 2) end.sortRange(eFirst, eLast, byLegCount);
            shared.push_back({startLead(start.at(sFirst)) + endLead(end.at(eFirst)) + 1, line});
        }
        std::sort(shared.begin(), shared.end(),
                  [](const SharedLine& a, const SharedLine& b) { return a.bound < b.bound; });
        startPhase(budget.work - spent);
        for (const SharedLine& sl : shared) {
            if (stopped) break;
            if (sl.bound >= threshold) break;
            const auto [sFirst, sLast] = start.range(sl.line);
            const auto [eFirst, eLast] = end.range(sl.line);
            const long long fewestAfter = endLead(end.at(eFirst)) + 1;
            for (int i = sFirst; i < sLast; ++i) {
                const Way& s = start.at(i);
                const long long before = startLead(s);
                if (before + fewestAfter >= threshold) break;
                if (stopped) break;
                for (int j = eFirst; j < eLast; ++j) {
                    if (!spend()) break;
                    const Way& e = end.at(j);
                    const long long after = endLead(e);
                    if (before + after + 1 >= threshold) break;
                    const Ride r = comparePm(e, s);
                    if (r.count <= 0) continue;
                    const long long total = before + r.count + after;
                    if (total >= threshold) continue;
                    bool added = false;
                    const int g = groupIndex.findOrAdd(groupKey(i, j), added);
                    if (added) {
                        groups.push_back({total, startKeyOf(i), endKeyOf(j), -1, i, j});
                    } else if (total < groups[static_cast<std::size_t>(g)].minTotal) {
                        Group& group = groups[static_cast<std::size_t>(g)];
                        group.minTotal = total;
                        group.startWay = i;
                        group.endWay = j;
                    } else {
                        continue;
                    }
                    consider(g);
                }
            }
        }
        return !groups.empty();
    }

    void makeRow(int startWay, int endWay, Ride r, long long total, TransferRouteRow& row) const {
        const Way& s = matchedStart->at(startWay);
        const Way& e = matchedEnd->at(endWay);
        row = TransferRouteRow{};
        row.times = step;
        row.allCount = total;
        int p = 0;
        // Fills the next position; the last one (the end) keeps count and
        // direction 0.
        auto put = [&](int station, int another, int line, int count = 0, int direction = 0) {
            row.station[p] = station;
            row.another[p] = another;
            row.line[p] = line;
            row.count[p] = count;
            row.direction[p] = direction;
            ++p;
        };
        if (step >= 1) put(s.legStation, s.legAnother, s.legLine, s.legCount, s.legDirection);
        put(s.station, s.another, s.line, r.count, r.direction);
        if (step == 0) {
            put(e.station, e.another, e.line);
            return;
        }
        // After a transfer the end comes from the way the last line is left
        // by: `e` itself after one, the leg `e` was reached from after two.
        const bool twoLegs = step == 2;
        if (twoLegs) put(e.station, e.another, e.legLine, e.legCount, e.legDirection);
        const auto [st, an] = twoLegs ? endPosition(e.legStation, e.legAnother) : endPosition(e.station, e.another);
        put(st, an, twoLegs ? e.legLine : e.line);
    }

    // Every route of the kept groups, in groups ordered by their smallest
    // total, members in sort order; then the text.
    std::string sortResultList() {
        std::sort(kept.begin(), kept.end(), [&](int a, int b) {
            return groups[static_cast<std::size_t>(a)].minTotal < groups[static_cast<std::size_t>(b)].minTotal;
        });
        const int written = static_cast<int>(kept.size());
        keptStart.assign(static_cast<std::size_t>(stations.size()), 0);
        keptEnd.assign(static_cast<std::size_t>(stations.size()), 0);
        for (int k = 0; k < written; ++k) {
            Group& g = groups[static_cast<std::size_t>(kept[static_cast<std::size_t>(k)])];
            g.rank = k;
            keptStart[static_cast<std::size_t>(g.startKey)] = 1;
            keptEnd[static_cast<std::size_t>(g.endKey)] = 1;
        }
        auto isKept = [](const std::vector<char>& flags, int key) {
            return static_cast<std::size_t>(key) < flags.size() && flags[static_cast<std::size_t>(key)];
        };
        found.clear();
        foundRank.clear();
        if (written > 0) {
            // The members get a budget of their own; when it runs out, a group
            // still without members is written with the route that gave its total.
            startPhase(budget.work);
            for (const SharedLine& sl : shared) {
                if (stopped) break;
                const auto [sFirst, sLast] = matchedStart->range(sl.line);
                const auto [eFirst, eLast] = matchedEnd->range(sl.line);
                for (int i = sFirst; i < sLast && !stopped; ++i) {
                    if (!isKept(keptStart, startKeyOf(i))) continue;
                    const Way& s = matchedStart->at(i);
                    for (int j = eFirst; j < eLast; ++j) {
                        if (!spend()) break;
                        if (!isKept(keptEnd, endKeyOf(j))) continue;
                        const Way& e = matchedEnd->at(j);
                        const Ride r = comparePm(e, s);
                        if (r.count <= 0) continue;
                        const int g = groupIndex.find(groupKey(i, j));
                        if (g < 0 || groups[static_cast<std::size_t>(g)].rank < 0) continue;
                        found.emplace_back();
                        makeRow(i, j, r, startLead(s) + r.count + endLead(e), found.back());
                        foundRank.push_back(groups[static_cast<std::size_t>(g)].rank);
                    }
                }
            }
            if (stopped) {
                std::vector<char> hasMember(static_cast<std::size_t>(written), 0);
                for (int rank : foundRank) hasMember[static_cast<std::size_t>(rank)] = 1;
                for (int k = 0; k < written; ++k) {
                    if (hasMember[static_cast<std::size_t>(k)]) continue;
                    const Group& g = groups[static_cast<std::size_t>(kept[static_cast<std::size_t>(k)])];
                    const Way& s = matchedStart->at(g.startWay);
                    const Way& e = matchedEnd->at(g.endWay);
                    found.emplace_back();
                    makeRow(g.startWay, g.endWay, comparePm(e, s), g.minTotal, found.back());
                    foundRank.push_back(k);
                }
            }
        }
        routeCount = found.size();
        // Members grouped by rank, then sorted within their group.
        groupEnds.assign(static_cast<std::size_t>(written), 0);
        for (int rank : foundRank) ++groupEnds[static_cast<std::size_t>(rank)];
        cursor.assign(static_cast<std::size_t>(written), 0);
        for (int k = 1; k < written; ++k) {
            cursor[static_cast<std::size_t>(k)] =
                cursor[static_cast<std::size_t>(k - 1)] + groupEnds[static_cast<std::size_t>(k - 1)];
        }
        for (int k = 0; k < written; ++k) {
            groupEnds[static_cast<std::size_t>(k)] += cursor[static_cast<std::size_t>(k)];
        }
        rows.resize(found.size());
        for (std::size_t f = 0; f < found.size(); ++f) {
            rows[static_cast<std::size_t>(cursor[static_cast<std::size_t>(foundRank[f])]++)] = found[f];
        }
        int begin = 0;
        for (int k = 0; k < written; ++k) {
            auto first = rows.begin() + begin;
            auto last = rows.begin() + groupEnds[static_cast<std::size_t>(k)];
            if (step == 0) {
                std::sort(first, last,
                          [](const TransferRouteRow& a, const TransferRouteRow& b) { return a.line[0] < b.line[0]; });
            } else {
                std::sort(first, last,
                          [](const TransferRouteRow& a, const TransferRouteRow& b) { return a.allCount < b.allCount; });
            }
            begin = groupEnds[static_cast<std::size_t>(k)];
        }
        std::string text;
        text.reserve(256 + rows.size() * 24);
        TransferJson::write(text, written > 0 ? step : 0, rows, groupEnds);
        if (progress) {
            for (int g : kept)
                print("allStationsCount:" + std::to_string(groups[static_cast<std::size_t>(g)].minTotal));
        }
        return text;
    }

    // Fills both base maps and answers whether a line serves both sides.
    bool isDirectLine(int start, int end) {
        startBase.reset(net->linesCount);
        endBase.reset(net->linesCount);
        setBaseList(startBase, start, true);
        setBaseList(endBase, end, false);
        startBase.finish();
        endBase.finish();
        if (startBase.empty() || endBase.empty()) return false;
        for (int line : startBase.lines()) {
            if (endBase.has(line)) return true;
        }
        return false;
    }

    // Marks in `endReach` the lines of the end map and every line stopping
    // at a stop of one of them or at a walking neighbour of such a stop.
    void markEndReach() {
        endReach.assign(static_cast<std::size_t>(net->linesCount), 0);
        nextStopEpoch();
        auto mark = [&](int station) {
            if (station <= 0 || static_cast<std::size_t>(station) >= stopMark.size()) return;
            if (stopMark[static_cast<std::size_t>(station)] == stopEpoch) return;
            stopMark[static_cast<std::size_t>(station)] = stopEpoch;
            for (const stationDetail& r : net->stationsAndLines.records(station)) {
                if (r.line > 0 && r.line < net->linesCount) endReach[static_cast<std::size_t>(r.line)] = 1;
            }
        };
        for (int line : endBase.lines()) {
            endReach[static_cast<std::size_t>(line)] = 1;
            for (const stationDetail& t : net->linesAndStations.records(line)) {
                mark(t.station);
                for (int n : net->cityWalkStationsId.values(t.station)) mark(n);
            }
        }
    }

    // Rides on one line from a start-side way to an end-side way.
    bool directLine() {
        print("directLine");
        return match(startBase, endBase, 0);
    }

    // One transfer from the start side, else a second from the end side.
    bool transferLine() {
        print("transferLine");
        if (startBase.empty() || endBase.empty()) return false;
        // The start side's expansion meets nearly every line of a big city
        // from a busy stop; only the ways of the lines that can be matched
        // are kept: first those of the end side's lines.
        endReach.assign(static_cast<std::size_t>(net->linesCount), 0);
        for (int line : endBase.lines()) endReach[static_cast<std::size_t>(line)] = 1;
        const long long spentBefore = spent;
        const std::size_t startKeysBefore = startKey.size(), endKeysBefore = endKey.size();
        setTransferList(startBase, true, startExpanded, nullptr, &endReach);
        if (match(startExpanded, endBase, 1)) return true;
        if (startExpanded.empty()) return false;
        // No route with one transfer: the same expansion again, keeping the
        // lines the end side's expansion can reach, with the work counted
        // once and the ways of the end side's lines in the order the match
        // above left them.
        const long long spentAfter = spent;
        const bool stoppedAfter = stopped;
        const std::size_t startKeysAfter = startKey.size(), endKeysAfter = endKey.size();
        spent = spentBefore;
        startKey.resize(startKeysBefore);
        endKey.resize(endKeysBefore);
        markEndReach();
        setTransferList(startBase, true, startExpanded, nullptr, &endReach);
        spent = spentAfter;
        stopped = stoppedAfter;
        startKey.resize(startKeysAfter);
        endKey.resize(endKeysAfter);
        for (int line : startExpanded.lines()) {
            if (!endBase.has(line)) continue;
            const auto [first, last] = startExpanded.range(line);
            startExpanded.sortRange(first, last, byLegCount);
        }
        setTransferList(endBase, false, endExpanded, &startExpanded);
        return match(startExpanded, endExpanded, 2);
    }

    std::optional<std::string> run(const CityNetwork& network, std::string_view startName, std::string_view endName) {
        net = &network;
        kind = TransferAnswerKind::NoStation;
        spent = 0;
        cut = false;
        const int start = getStationId(network, startName);
        const int end = getStationId(network, endName);
        if (start == 0 || end == 0) return std::nullopt;

        for (int n : network.cityWalkStationsId.values(start)) {
            if (n == end) {
                kind = TransferAnswerKind::WalkOnly;
                return TransferJson::walkOnlyAnswer(startName, network.stationName(end));
            }
        }

        stations.clear();
        groups.clear();
        kept.clear();
        shared.clear();
        startExpanded.reset(network.linesCount);
        endExpanded.reset(network.linesCount);
        startKey.clear();
        endKey.clear();
        found.clear();
        step = 0;
        routeCount = 0;
        startPhase(budget.work);

        const bool direct = isDirectLine(start, end);
        bool found = false;
        if (direct) found = directLine();
        if (!found) found = transferLine();
        if (!found) {
            groups.clear();
            kept.clear();
            shared.clear();
            kind = TransferAnswerKind::NoRoute;
            step = 0;
        } else {
            kind = step == 0   ? TransferAnswerKind::Direct
                   : step == 1 ? TransferAnswerKind::OneTransfer
                               : TransferAnswerKind::TwoTransfers;
        }
        return sortResultList();
    }

    std::size_t bytes() const {
        return startBase.bytes() + endBase.bytes() + startExpanded.bytes() + endExpanded.bytes() +
               stopMark.capacity() * sizeof(std::uint32_t) +
               (startKey.capacity() + endKey.capacity() + groupEnds.capacity() + cursor.capacity()) * sizeof(int) +
               (kept.capacity() + foundRank.capacity()) * sizeof(int) + keptStart.capacity() + keptEnd.capacity() +
               shared.capacity() * sizeof(SharedLine) + stations.bytes() + groupIndex.bytes() +
               groups.capacity() * sizeof(Group) + (found.capacity() + rows.capacity()) * sizeof(TransferRouteRow);
    }
};

TransferSearchBudget TransferSearchBudget::fromInfo() {
    TransferSearchBudget b;
    const long long work = longLongValue(Info::value("RouteSearchWorkBudget"));
    const long long bytes = longLongValue(Info::value("RouteSearchMemoryBudget"));
    if (work > 0) b.work = work;
    if (bytes > 0) b.memoryBytes = static_cast<std::size_t>(bytes);
    return b;
}

TransferSearch::TransferSearch() : impl_(std::make_unique<Impl>()) {}
TransferSearch::~TransferSearch() = default;

std::optional<std::string> TransferSearch::run(const CityNetwork& net, std::string_view start, std::string_view end,
                                               int sortType) {
    (void)sortType;  // the only order is by stops
    std::optional<std::string> text = impl_->run(net, start, end);
    if (impl_->bytes() > kKeptScratchBytes) {
        // A huge query: give its memory back instead of keeping it for the next.
        auto fresh = std::make_unique<Impl>();
        fresh->progress = impl_->progress;
        fresh->budget = impl_->budget;
        fresh->kind = impl_->kind;
        fresh->routeCount = impl_->routeCount;
        fresh->spent = impl_->spent;
        fresh->cut = impl_->cut;
        impl_ = std::move(fresh);
    }
    return text;
}

void TransferSearch::setBudget(const TransferSearchBudget& budget) { impl_->budget = budget; }
const TransferSearchBudget& TransferSearch::budget() const { return impl_->budget; }
bool TransferSearch::lastStoppedAtBudget() const { return impl_->cut; }
long long TransferSearch::lastWork() const { return impl_->spent; }

TransferAnswerKind TransferSearch::lastKind() const { return impl_->kind; }
std::size_t TransferSearch::lastRouteCount() const { return impl_->routeCount; }
std::size_t TransferSearch::scratchBytes() const { return impl_->bytes(); }
void TransferSearch::setProgressOutput(bool on) { impl_->progress = on; }

}  // namespace kest
