/*
 * Ignores the search text and always returns nullopt, never a list.
 */
#include "core/metro_search_control.h"

namespace kest {

std::optional<std::vector<std::string>> MetroSearchControl::searchMetroStationsWithText(const std::string&) {
    return std::nullopt;
}

}  // namespace kest
