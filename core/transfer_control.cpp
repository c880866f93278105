#include "core/transfer_control.h"

#include "core/global_data.h"
#include "core/transfer_search.h"

namespace kest {

namespace {

// Working memory of the search, kept per thread between queries.
TransferSearch& threadSearch() {
    thread_local TransferSearch search;
    return search;
}

}  // namespace

std::optional<std::string> TransferControl::getTransferResult(const std::string& start, const std::string& end,
                                                              kTransferResultSortType sortType) {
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
