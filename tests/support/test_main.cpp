// Entry point of every test program: the thread running the tests is the
// main thread, so MainQueue::sync runs inline there and the main run loop is
// served by the tests themselves. The services the app reaches on its own
// answer from nowhere but the test's own fakes (service_hosts_env.h).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/run_loop.h"
#include "tests/support/service_hosts_env.h"

int main(int argc, char** argv) {
    kest::RunLoop::setMainThread();
    kest::testing::pointServiceHostsAtLoopback();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
