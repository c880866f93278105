/*
 * Answers route queries between two station names by running a TransferSearch on a city network,
 * either the one GlobalData currently publishes or one the caller gives. Also holds the helpers
 * that compare the position columns of two line records to count the stops ridden. Each thread
 * keeps its own search object across queries, so searches on different threads share no working
 * memory.
 */
#include "core/transfer_control.h"

#include "core/global_data.h"
#include "core/transfer_search.h"

namespace kest {

namespace {

// Working memory of the search, kept per thread between queries.
TransferSearch& threadSearch() {
    // Made on a thread's first query and reused by that thread's later queries.
    thread_local TransferSearch search;
    return search;
}

}  // namespace

bool comparePm(int alighting, int boarding, int column, stationsCount& result) {
    // Example: boarding 3 and alighting 7 give count 4 in that column. Boarding 0, or alighting 3,
    // returns false and leaves `result` unchanged.
    if (boarding < 1 || alighting <= boarding) return false;
    result.count = alighting - boarding;
    result.direction = column;
    return true;
}

void comparePm(const stationDetail& alighting, const stationDetail& boarding, stationsCount& result) {
    // Reset first, so that count and direction stay 0 when no column fits.
    result = {};
    if (comparePm(alighting.pm1, boarding.pm1, 1, result)) return;
    if (comparePm(alighting.pm2, boarding.pm2, 2, result)) return;
    comparePm(alighting.pm3, boarding.pm3, 3, result);
}

int getStationId(const CityNetwork& network, std::string_view name) { return network.stationId(name); }

std::optional<std::string> TransferControl::getTransferResult(const std::string& start, const std::string& end,
                                                              kTransferResultSortType sortType) {
    // Holding the shared_ptr keeps this snapshot alive for the whole search, even if another
    // network is published meanwhile.
    const std::shared_ptr<const CityNetwork> network = GlobalData::current();
    if (!network) return std::nullopt;
    return getTransferResult(*network, start, end, sortType);
}

std::optional<std::string> TransferControl::getTransferResult(const CityNetwork& network, const std::string& start,
                                                              const std::string& end,
                                                              kTransferResultSortType sortType) {
    return threadSearch().run(network, start, end, sortType);
}

}  // namespace kest
