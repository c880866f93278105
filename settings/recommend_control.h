#pragma once
// The maker's list of recommended applications: GET
// <mobile web host>/api/showApp/<category>/0? (ConnectionControl). The reply
// is a JSON array of objects with "name", "summary", "pic" (icon address) and
// "downurl" (download address). Stateless; blocks the calling thread.

#include <optional>
#include <vector>

#include "platform/foundation/value.h"

namespace kest {

class RecommendControl {
public:
    static constexpr int kCategory = 5;

    // The parsed reply, or nothing when no data came or it was not JSON.
    static std::optional<Value> getRecommendInfoWithCategoryId(int categoryId);
    // The reply's objects, in order: an array of objects (other items
    // dropped); anything else gives an empty list.
    static std::vector<Value> appsOf(const std::optional<Value>& reply);
};

}  // namespace kest
