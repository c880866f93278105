/*
 * Watches a host by running a TCP connect probe on a detached thread, then reporting the result
 * and arming the next probe from the main queue, so report(), scheduleNext() and the callback run
 * on the main thread. A generation counter, bumped by every startMonitoring() and
 * stopMonitoring(), tags each probe and timer, and isCurrent() drops work whose generation is
 * stale. Pending work holds only a weak reference to life_, so work that starts after the
 * destructor reset it returns at once. mutex_ guards the settings, callback and timer; status_ is
 * atomic and read without the lock.
 */
#include "platform/foundation/reachability.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"

namespace kest {

namespace {

// Upper bound for one probe; the probe timeout is min(interval, this), so a 30 s interval still
// probes for only 5 s.
constexpr double kMaxProbeTimeout = 5.0;

// Connects one address within `deadline`; true when the connection opened.
bool connectBefore(const addrinfo& address, std::chrono::steady_clock::time_point deadline) {
    // Non-blocking so the connect can be bounded by the deadline through poll().
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address.ai_protocol);
    if (fd < 0) return false;
    bool connected = false;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) {
        connected = true;
    } else if (errno == EINPROGRESS) {
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // Under a millisecond left rounds down to 0 and also ends the wait.
            if (left.count() <= 0) break;
            pollfd entry{fd, POLLOUT, 0};
            const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
            // A signal cut the wait short; loop and recompute the time left.
            if (ready < 0 && errno == EINTR) continue;
            if (ready > 0) {
                int error = 0;
                socklen_t length = sizeof error;
                // Writability alone does not mean success; SO_ERROR holds the connect result, and
                // 0 means the connection opened.
                connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
            }
            break;
        }
    }
    ::close(fd);
    return connected;
}

}  // namespace

Reachability& Reachability::shared() {
    // Never destroyed: background probes may report after static destruction began.
    static Reachability* monitor = new Reachability();
    return *monitor;
}

// life_ only carries the monitor's lifetime for weak references; its value is never read.
Reachability::Reachability() : life_(std::make_shared<char>(0)) {}

Reachability::~Reachability() {
    stopMonitoring();
    // Reset after stopMonitoring() so queued reports and timer callbacks see an expired weak
    // pointer.
    life_.reset();
}

void Reachability::setStatusChangeCallback(std::function<void(int)> callback) {
    // Wrapped outside the lock; report() copies this pointer and calls it unlocked, so the
    // callback may replace itself and the copy stays alive while it runs. An empty function is
    // stored as nullptr.
    auto shared = callback ? std::make_shared<std::function<void(int)>>(std::move(callback)) : nullptr;
    std::lock_guard lock(mutex_);
    callback_ = std::move(shared);
}

void Reachability::startMonitoring(std::string host, int port) {
    std::uint64_t generation;
    std::shared_ptr<Timer> oldTimer;
    {
        std::lock_guard lock(mutex_);
        host_ = std::move(host);
        port_ = port;
        monitoring_ = true;
        // Restarting makes every earlier probe stale: start (1), stop (2), start (3) leaves a late
        // result of generation 1 ignored.
        generation = ++generation_;
        oldTimer = std::move(timer_);
    }
    // Invalidated outside mutex_, so the monitor's lock is not held while the timer takes its own.
    if (oldTimer) oldTimer->invalidate();
    probeInBackground(generation);
}

void Reachability::stopMonitoring() {
    std::shared_ptr<Timer> oldTimer;
    {
        std::lock_guard lock(mutex_);
        monitoring_ = false;
        ++generation_;
        oldTimer = std::move(timer_);
    }
    if (oldTimer) oldTimer->invalidate();
}

bool Reachability::isMonitoring() const {
    std::lock_guard lock(mutex_);
    return monitoring_;
}

void Reachability::setProbeInterval(double seconds) {
    std::lock_guard lock(mutex_);
    // Values below a millisecond, zero and negatives included, become 0.001.
    interval_ = std::max(0.001, seconds);
}

double Reachability::probeInterval() const {
    std::lock_guard lock(mutex_);
    return interval_;
}

bool Reachability::isCurrent(std::uint64_t generation) const {
    std::lock_guard lock(mutex_);
    // Both are needed: stopMonitoring() bumps the generation too, but monitoring_ also turns
    // false.
    return monitoring_ && generation == generation_;
}

void Reachability::probeInBackground(std::uint64_t generation) {
    std::string host;
    int port;
    double timeout;
    {
        std::lock_guard lock(mutex_);
        host = host_;
        port = port_;
        timeout = std::min(interval_, kMaxProbeTimeout);
    }
    // The background thread captures this together with the weak reference; only the main-queue
    // step checks it.
    std::weak_ptr<char> life = life_;
    std::thread([this, life, generation, host = std::move(host), port, timeout,
                 work = BackgroundWork::begin("reachability probe")] {
        const bool reachable = probe(host, port, timeout);
        MainQueue::async([this, life, generation, reachable] {
            if (life.expired() || !isCurrent(generation)) return;
            // onlyIfChanged: the first result always differs from -1, later ones are reported only
            // on change.
            report(reachable ? kWifi : kNotReachable, true);
            scheduleNext(generation);
        });
    }).detach();
}

void Reachability::scheduleNext(std::uint64_t generation) {
    std::weak_ptr<char> life = life_;
    auto timer = RunLoop::main().addTimer(probeInterval(), false, [this, life, generation](Timer&) {
        if (life.expired() || !isCurrent(generation)) return;
        probeInBackground(generation);
    });
    std::shared_ptr<Timer> stale;
    {
        std::lock_guard lock(mutex_);
        // A stop or restart between arming and storing makes this timer stale, so it is
        // invalidated at once instead of replacing the current one.
        if (generation == generation_) {
            stale = std::move(timer_);
            timer_ = timer;
        } else {
            stale = timer;
        }
    }
    if (stale) stale->invalidate();
}

void Reachability::report(int status, bool onlyIfChanged) {
    // Stored before the callback runs, so status() inside the callback already returns the new
    // value.
    const int previous = status_.exchange(status);
    if (onlyIfChanged && previous == status) return;
    std::shared_ptr<std::function<void(int)>> callback;
    {
        std::lock_guard lock(mutex_);
        callback = callback_;
    }
    if (callback) (*callback)(status);
}

void Reachability::setStatusForTesting(int status) {
    if (RunLoop::isMainThread()) {
        report(status, false);
        return;
    }
    std::weak_ptr<char> life = life_;
    MainQueue::async([this, life, status] {
        if (!life.expired()) report(status, false);
    });
}

void Reachability::resetForTesting() {
    stopMonitoring();
    {
        std::lock_guard lock(mutex_);
        callback_.reset();
    }
    status_ = kUnknown;
}

bool Reachability::probe(const std::string& host, int port, double timeout) {
    if (host.empty() || port <= 0 || port > 65535) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    // AF_UNSPEC yields both IPv4 and IPv6 addresses; a lookup failure counts as unreachable.
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &addresses) != 0) return false;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(std::max(0.0, timeout)));
    bool reachable = false;
    for (const addrinfo* address = addresses; address && !reachable; address = address->ai_next) {
        reachable = connectBefore(*address, deadline);
    }
    ::freeaddrinfo(addresses);
    return reachable;
}

}  // namespace kest
