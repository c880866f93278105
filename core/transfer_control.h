#pragma once

#include <optional>
#include <string>

namespace kest {

// Sort orders for transfer plans.
using kTransferResultSortType = int;

// Finds bus/metro routes between two stations of the loaded city.
class TransferControl {
public:
    // Returns the plans as JSON text, or nothing when no plan exists.
    static std::optional<std::string> getTransferResult(const std::string& start,
                                                        const std::string& end,
                                                        kTransferResultSortType sortType);
};

}  // namespace kest
