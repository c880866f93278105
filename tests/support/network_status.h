#pragma once
// How a test sets the network status the app reads. The first use of the
// connection starts the reachability monitor, whose probe reports on the main
// queue whenever it ends: a status forced beside a running monitor is
// overwritten by that late report (a download tap then finds no network). So
// each call here first makes the connection, then stops the monitor (a
// stopped monitor drops the report of a probe still in flight and probes no
// more in this process), and only then sets the status.
//
//   launch();
//   reportReachability(2);      // as the monitor reports it: the app's handlers run
//   forceConnectionStatus(0);   // only what the connection answers, nothing runs

#include "online/connection.h"
#include "platform/foundation/reachability.h"

namespace kest::testing {

// Makes the connection (its monitor starts with it) and stops the monitor.
inline void stopReachabilityMonitor() {
    Connection::sharedConnection();
    Reachability::shared().stopMonitoring();
}

// Reports `status` as the monitor would: stored, then the connection's
// change handler and the block the app gave it run (inline on the main thread).
inline void reportReachability(int status) {
    stopReachabilityMonitor();
    Reachability::shared().setStatusForTesting(status);
}

// Sets only the status the connection answers; no handler runs.
inline void forceConnectionStatus(int status) {
    stopReachabilityMonitor();
    Connection::sharedConnection().setNetworkReachabilityStatus(status);
}

}  // namespace kest::testing
