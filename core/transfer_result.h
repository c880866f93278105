#pragma once
// A route between two stations as the result screens may keep it.

#include "platform/foundation/value.h"

#include <string>

namespace kest {

class TransferResult {
public:
    std::string startStation;
    std::string endStation;
    int totalPm = 0;
    Value stations = Value::array();
};

}  // namespace kest
