/*
 * Points each service host's KEST_INFO_ variable at the unanswered loopback address and restores
 * it there after a test.
 */
#include "tests/support/service_hosts_env.h"

#include <cstdlib>

namespace kest::testing {
namespace {

bool isServiceHost(const std::string& key) {
    for (const char* host : kServiceHostKeys)
        if (key == host) return true;
    return false;
}

}  // namespace

void pointServiceHostsAtLoopback() {
    // Overwrite flag 0: a host already named in the environment keeps its value.
    for (const char* key : kServiceHostKeys)
        ::setenv(("KEST_INFO_" + std::string(key)).c_str(), kUnansweredServiceHost, 0);
}

void restoreServiceHost(const std::string& key) {
    const std::string name = "KEST_INFO_" + key;
    if (isServiceHost(key))
        ::setenv(name.c_str(), kUnansweredServiceHost, 1);
    else
        ::unsetenv(name.c_str());
}

}  // namespace kest::testing
