#pragma once
// The maker's list of recommended applications: GET
// <mobile web host>/api/showApp/<category>/0? (ConnectionControl). The reply
// is a JSON array of objects with "name", "summary", "pic" (icon address) and
// "downurl" (download address). Stateless; blocks the calling thread.
//
// The list is cut to its first kListLimit entries before anything looks at
// it: each entry kept may ask for one icon.

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/foundation/value.h"

namespace kest {

class RecommendControl {
public:
    static constexpr int kCategory = 5;
    // The most applications listed.
    static constexpr std::size_t kListLimit = 50;

    // The parsed reply, or nothing when no data came or it was not JSON.
    static std::optional<Value> getRecommendInfoWithCategoryId(int categoryId);
    // The reply's objects, in order: of an array's first kListLimit
    // entries, those that are objects; anything else gives an empty list.
    static std::vector<Value> appsOf(const std::optional<Value>& reply);
};

}  // namespace kest
