#pragma once
// The services the app reaches on its own (the bus, update, passport and
// avatar hosts) point, in every test program, at a port of 127.0.0.1 on which
// nothing listens: no test looks a name up in the machine's resolver or
// reaches beyond the machine, and a request that no fake of the test answers
// is refused at once, the same way on a quiet machine as on a busy one.
//
// A test points a service at its fake with KEST_INFO_<key> (setenv) and
// gives it back with restoreServiceHost(key), never with unsetenv.

#include <string>

namespace kest::testing {

// The address every service host has while no test points it elsewhere.
inline constexpr const char* kUnansweredServiceHost = "http://127.0.0.1:9";

// The Info keys of the services the app reaches on its own.
inline constexpr const char* kServiceHostKeys[] = {"BusServiceHost", "UpdateServiceHost", "PassportHost", "AvatarHost"};

// Sets KEST_INFO_<key> of each service host to kUnansweredServiceHost
// where the environment does not name a host already (test_main calls it).
void pointServiceHostsAtLoopback();

// Puts KEST_INFO_<key> back as pointServiceHostsAtLoopback() left it: the
// unanswered loopback address for a service host, unset for any other key.
void restoreServiceHost(const std::string& key);

}  // namespace kest::testing
