/*
 * Sends the search object's requests to one process-wide provider and brings every answer back to
 * the delegate on the main queue. Each request adds to a pending count shared with its completion.
 * The completion carries a shared liveness flag, which the destructor clears, so an answer
 * arriving after the search object is destroyed reaches no one. Keyword results are cut to the
 * asked page on the thread where the provider answers.
 */
#include "platform/map/map_search.h"

#include "platform/foundation/run_loop.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace kest {

namespace {

// Atomic because the capacity is read in placesDone and may be set from another thread.
std::atomic<int> g_pageCapacity{MapSearch::kDefaultPageCapacity};

std::mutex g_providerMutex;
std::shared_ptr<MapSearchProvider>& providerSlot() {
    static std::shared_ptr<MapSearchProvider> provider;
    return provider;
}

}  // namespace

MapSearch::MapSearch() = default;

// Completions still queued hold alive_ and pending_ by shared_ptr, so clearing the flag is enough
// to silence them.
MapSearch::~MapSearch() { *alive_ = false; }

int MapSearch::pageCapacity() { return g_pageCapacity.load(); }

// Zero or negative capacities become 1.
void MapSearch::setPageCapacity(int capacity) { g_pageCapacity.store(std::max(1, capacity)); }

void MapSearch::setProvider(std::shared_ptr<MapSearchProvider> provider) {
    std::lock_guard lock(g_providerMutex);
    providerSlot() = std::move(provider);
}

std::shared_ptr<MapSearchProvider> MapSearch::provider() {
    std::lock_guard lock(g_providerMutex);
    return providerSlot();
}

bool MapSearch::reverseGeocode(Coordinate point) {
    // Counted before the provider is asked, so pendingRequests() includes a request whose answer
    // arrives at once.
    ++*pending_;
    auto deliver = [this, alive = alive_, pending = pending_](const AddressComponent& address, int error) {
        // A later turn of the main loop, whatever the provider did.
        MainQueue::async([this, alive, pending, address, error] {
            --*pending;
            if (*alive && delegate_) delegate_->onGetAddrResult(*this, address, error);
        });
    };
    if (auto p = provider())
        p->reverseGeocode(point, deliver);
    else
        deliver(AddressComponent{}, MapSearchError::kNoProvider);
    return true;
}

MapSearchProvider::PlacesDone MapSearch::placesDone(PoiSearchType type, int pageIndex) {
    ++*pending_;
    // The capacity of the moment of the request is used, even if it changes before the answer.
    const int capacity = pageCapacity();
    // The provider may answer on any thread: the page is cut there, and the
    // answer reaches the delegate on the main thread while the search lives.
    return [this, alive = alive_, pending = pending_, type, pageIndex, capacity](const std::vector<PoiInfo>& places) {
        std::vector<PoiPage> pages;
        const std::size_t first = std::size_t(pageIndex) * std::size_t(capacity);
        if (first < places.size()) {
            // With capacity 10, page 2 of 25 places is places 20 to 24. Page 3 starts at 30, past
            // the end, so it gets no page and kNotFound.
            const std::size_t last = std::min(places.size(), first + std::size_t(capacity));
            pages.emplace_back(places.begin() + std::ptrdiff_t(first), places.begin() + std::ptrdiff_t(last));
        }
        const int error = pages.empty() ? MapSearchError::kNotFound : MapSearchError::kNone;
        MainQueue::async([this, alive, pending, pages = std::move(pages), type, error] {
            --*pending;
            if (*alive && delegate_) delegate_->onGetPoiResult(*this, pages, type, error);
        });
    };
}

bool MapSearch::poiSearchInCity(const std::string& city, const std::string& keyword, int pageIndex) {
    // Checked before placesDone, so a rejected request is never counted as pending.
    if (pageIndex < 0 || keyword.empty()) return false;
    auto done = placesDone(PoiSearchType::InCity, pageIndex);
    if (auto p = provider())
        p->placesInCity(city, keyword, done);
    else
        done({});
    return true;
}

bool MapSearch::poiSearchNearBy(const std::string& keyword, Coordinate center, int radius, int pageIndex) {
    if (pageIndex < 0 || keyword.empty() || radius <= 0) return false;
    auto done = placesDone(PoiSearchType::NearBy, pageIndex);
    if (auto p = provider())
        p->placesNear(keyword, center, radius, done);
    else
        done({});
    return true;
}

}  // namespace kest
