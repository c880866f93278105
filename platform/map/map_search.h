#pragma once
// The map's search object: reverse geocoding of a coordinate and keyword
// searches for places in a city or around a point. The answers come from a
// provider the application installs (MapSearch::setProvider); without one
// every request is answered with an error.
//
// A request returns whether it was accepted; its answer reaches the
// delegate on a later turn of the main run loop (never inside the call),
// while the search object still exists. The page capacity is one setting
// shared by every search, as the map kit has it. Main thread only.

#include "platform/map/coordinate.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kest {

// Error codes of the answers.
namespace MapSearchError {
inline constexpr int kNone = 0;
inline constexpr int kNotFound = 100;    // nothing known at that point / for that keyword
inline constexpr int kNoProvider = 101;  // no provider installed
}  // namespace MapSearchError

// What reverse geocoding finds at a point.
struct AddressComponent {
    std::string city;
    std::string district;
    std::string streetName;
    std::string streetNumber;
};

// One place of a keyword search.
struct PoiInfo {
    std::string name;
    Coordinate pt;
};
using PoiPage = std::vector<PoiInfo>;

enum class PoiSearchType { InCity = 0, NearBy = 1 };

// Answers the search object's questions. Each operation is asked on the main
// thread and calls `done` once, at once or later, on any thread: an answer
// that needs the network is looked up on a worker, never while the main
// thread waits.
class MapSearchProvider {
public:
    using AddressDone = std::function<void(const AddressComponent& address, int error)>;
    using PlacesDone = std::function<void(const std::vector<PoiInfo>& places)>;

    virtual ~MapSearchProvider() = default;
    virtual void reverseGeocode(Coordinate point, AddressDone done) = 0;
    // Every place of the city matching the keyword, in the provider's order.
    virtual void placesInCity(const std::string& city, const std::string& keyword, PlacesDone done) = 0;
    // Every place within `radius` metres of `center` matching the keyword, nearest first.
    virtual void placesNear(const std::string& keyword, Coordinate center, int radius, PlacesDone done) = 0;
};

class MapSearch;

class MapSearchDelegate {
public:
    virtual ~MapSearchDelegate() = default;
    virtual void onGetAddrResult(MapSearch& /*search*/, const AddressComponent& /*address*/, int /*error*/) {}
    // `pages` holds the asked page (empty when there are no places).
    virtual void onGetPoiResult(MapSearch& /*search*/, const std::vector<PoiPage>& /*pages*/, PoiSearchType /*type*/,
                                int /*error*/) {}
};

class MapSearch {
public:
    static constexpr int kDefaultPageCapacity = 10;

    MapSearch();
    ~MapSearch();
    MapSearch(const MapSearch&) = delete;
    MapSearch& operator=(const MapSearch&) = delete;

    MapSearchDelegate* delegate() const { return delegate_; }
    void setDelegate(MapSearchDelegate* d) { delegate_ = d; }

    // Places per page, for every search of the process (at least 1).
    static int pageCapacity();
    static void setPageCapacity(int capacity);

    static void setProvider(std::shared_ptr<MapSearchProvider> provider);
    static std::shared_ptr<MapSearchProvider> provider();

    bool reverseGeocode(Coordinate point);
    bool poiSearchInCity(const std::string& city, const std::string& keyword, int pageIndex);
    bool poiSearchNearBy(const std::string& keyword, Coordinate center, int radius, int pageIndex);

    // Requests whose answer has not reached the delegate yet.
    int pendingRequests() const { return *pending_; }

private:
    // Counts a request and gives the provider's completion for it.
    MapSearchProvider::PlacesDone placesDone(PoiSearchType type, int pageIndex);

    MapSearchDelegate* delegate_ = nullptr;
    std::shared_ptr<int> pending_ = std::make_shared<int>(0);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kest
