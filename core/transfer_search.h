#pragma once
// The offline route search over one network snapshot, built for speed.
//
// A TransferSearch keeps its working memory between queries (flat arrays
// indexed by line and station id, hash tables keyed by integers), so a query
// allocates little once the tables have grown to the city's size. Routes are
// not stored one by one: a first pass over the pairs of ways finds the
// smallest total of each group that can be among the 7 written (passing over
// pairs that cannot be), a second pass collects the members of those groups
// only. The expansion from the start side meets nearly every line of a big
// city from a busy stop; it counts every way (their order decides ties) but
// keeps only those of the lines that can be matched. One object serves one
// thread at a time.
//
// Every query has a budget of work and memory (TransferSearchBudget), far
// above what a real city needs. A crafted network (hundreds of lines through
// one station) reaches it: the search then stops cleanly, writes a log line
// and answers with the routes found so far.

#include "core/global_data.h"
#include "core/transfer_json.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kest {

// What a query found, for statistics.
enum class TransferAnswerKind {
    NoStation,     // a name is not a station: no text
    WalkOnly,      // the end station is a walking neighbour of the start
    Direct,        // routes on one line
    OneTransfer,   // routes with one transfer
    TwoTransfers,  // routes with two transfers
    NoRoute,       // nothing within two transfers: the empty answer
};

// Bounds of one query.
struct TransferSearchBudget {
    // Ways built plus pairs of ways compared. Matching the ways of an
    // expansion always keeps at least half of what is left, and collecting
    // the members of the groups written has the same amount again.
    // The generated metropolis needs under 100000 for any pair.
    long long work = 20'000'000;
    // Working memory in use, in bytes.
    std::size_t memoryBytes = std::size_t{256} << 20;

    // The Info settings "RouteSearchWorkBudget" and "RouteSearchMemoryBudget"
    // (numbers; the defaults above where absent).
    static TransferSearchBudget fromInfo();
};

class TransferSearch {
public:
    TransferSearch();
    ~TransferSearch();
    TransferSearch(const TransferSearch&) = delete;
    TransferSearch& operator=(const TransferSearch&) = delete;

    // The route JSON text between two station names of `net`, or nothing when
    // either name is not a station's. `sortType` is accepted for callers; the
    // only order there is is by stops.
    std::optional<std::string> run(const CityNetwork& net, std::string_view start, std::string_view end, int sortType);

    // The kind of the last answer, and the number of routes it wrote.
    TransferAnswerKind lastKind() const;
    std::size_t lastRouteCount() const;
    // Bytes of working memory held between queries.
    std::size_t scratchBytes() const;

    // Whether progress lines go to standard output (on by default).
    void setProgressOutput(bool on);

    // The budget of every later query (from Info until set).
    void setBudget(const TransferSearchBudget& budget);
    const TransferSearchBudget& budget() const;
    // Whether the last query stopped at its budget (its answer may then miss
    // routes), and the work it did.
    bool lastStoppedAtBudget() const;
    long long lastWork() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kest
