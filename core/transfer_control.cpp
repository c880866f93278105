#include "core/transfer_control.h"

namespace kest {

std::optional<std::string> TransferControl::getTransferResult(const std::string& start,
                                                              const std::string& end,
                                                              kTransferResultSortType sortType) {
    (void)start;
    (void)end;
    (void)sortType;
    return std::nullopt;
}

}  // namespace kest
