/*
 * Holds the process's latest reachability status in atomics and passes each report from the shared
 * Reachability monitor on to a settable block. Construction sets the status to 0, then
 * setReachabilityStatus resets it to -1, registers the callback and starts watching the update
 * URL's host.
 */
#include "online/connection.h"

#include "online/service_hosts.h"
#include "platform/foundation/log.h"
#include "platform/foundation/reachability.h"

namespace kest {

Connection& Connection::sharedConnection() {
    // Function-local static: created once, safe from any thread.
    static Connection* connection = new Connection();
    return *connection;
}

Connection::Connection() {
    setDefaultReachabilityStatus();
    setReachabilityStatus();
}

bool Connection::isReachability() const {
    int status = status_.load();
    // Both -1 and 0 count as offline.
    return status == 1 || status == 2;
}

void Connection::setStatusChangeBlock(StatusChangeBlock block) {
    std::lock_guard<std::mutex> lock(mutex_);
    block_ = std::move(block);
}

Connection::StatusChangeBlock Connection::statusChangeBlock() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return block_;
}

std::string Connection::networkHttpClient() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return watchedUrl_;
}

void Connection::setNetworkHttpClient(std::string url) {
    std::lock_guard<std::mutex> lock(mutex_);
    watchedUrl_ = std::move(url);
}

void Connection::setReachabilityStatus() {
    status_.store(-1);
    initialCheck_.store(true);
    std::string url = ServiceHosts::updateCheckUrl();
    setNetworkHttpClient(url);
    Reachability& monitor = Reachability::shared();
    monitor.setStatusChangeCallback([this](int status) { reachabilityStatusChanged(status); });
    // When no host and port can be taken from the URL, monitoring never starts and the status
    // stays -1.
    if (auto target = ServiceHosts::hostPort(url)) monitor.startMonitoring(target->host, target->port);
}

void Connection::reachabilityStatusChanged(int status) {
    status_.store(status);
    Log::info("_networkReachabilityStatus:%d", status);
    initialCheck_.store(false);
    // The block is copied under the lock and called outside it, so it may call
    // setStatusChangeBlock without deadlocking.
    if (StatusChangeBlock block = statusChangeBlock()) block(status);
}

}  // namespace kest
