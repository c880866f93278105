#pragma once
// Sums of a page's lengths as litehtml holds them (ints, in CSS pixels),
// held within the page's limits (PageGrid::kLimit each way).

#include <algorithm>
#include <initializer_list>

#include "platform/ui/web/page_grid.h"

namespace kest::web {

// A sum of a page's lengths, as litehtml holds them, within the page's
// limits: the layout may hand over any int, and sums near the int limit
// would overflow.
inline int pageSum(std::initializer_list<long long> terms) {
    long long sum = 0;
    for (long long t : terms) sum += t;
    return int(std::clamp<long long>(sum, -PageGrid::kLimit, PageGrid::kLimit));
}

}  // namespace kest::web
