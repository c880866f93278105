#pragma once
// A deliberately plain route search, kept to check the fast one against:
// ordered maps of record vectors keyed by line id, leg nodes linked by
// pointers, text group keys, nothing reused between queries.
//
// It is the library kest_reference, linked by the route command (kest-route
// --reference / --compare), the tests and the benchmarks; no product target
// uses it. Every call runs on the caller's thread and keeps no state; the
// network passed in must stay alive during the call.

#include "core/global_data.h"

#include <memory>
#include <optional>
#include <string>

namespace kest {

class TransferReference {
public:
    // The route JSON text, written with at most `maxGroups` groups (a large
    // value writes every group, for comparisons).
    static std::optional<std::string> getTransferResult(const CityNetwork& net, const std::string& start,
                                                        const std::string& end, int sortType, int maxGroups = 7);

    // Loads a city database file into a new network (nullptr when the file
    // cannot be opened).
    static std::shared_ptr<const CityNetwork> loadCity(const std::string& path);

    // The database of a generated preset city ("demo", "metropolis",
    // "sparse" or "dense", see kest-citygen) made by the build; when the
    // build has not made it, it is generated into `scratchDir` with the
    // generator tool.
    // Empty when neither works.
    static std::string presetCityPath(const std::string& preset, const std::string& scratchDir);

    // Compares an answer with the reference answer that lists every group.
    // They agree when they carry the same groups (stations, walks, members
    // with their lines, stops and columns) in an order by smallest member
    // total; groups of equal totals and members of equal sort keys may come
    // in any order, and tied groups may take the last of the 7 places in any
    // choice. Returns an empty text when they agree, else what differs.
    static std::string compareAnswers(const std::optional<std::string>& answer,
                                      const std::optional<std::string>& referenceAll);
};

}  // namespace kest
