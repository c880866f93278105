#pragma once
// Metro station search: there is no metro station index, so every text
// answers no list at all (not an empty one).

#include <optional>
#include <string>
#include <vector>

namespace kest {

class MetroSearchControl {
public:
    static std::optional<std::vector<std::string>> searchMetroStationsWithText(const std::string& text);
};

}  // namespace kest
