/*
 * Swaps each start field of the question with its end field; the place names pass through a
 * temporary string because both optionals are read with a default.
 */
#include "results/transfer_query.h"

#include <utility>

namespace kest {

void TransferQuery::swapEnds() {
    std::swap(startStation, endStation);
    std::string start = endPlaceName.value_or("");
    endPlaceName = startPlaceName.value_or("");
    startPlaceName = std::move(start);
    std::swap(startPositionId, endPositionId);
    std::swap(startCoordinate, endCoordinate);
    std::swap(startCode, endCode);
}

}  // namespace kest
