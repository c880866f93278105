// Entry point of every test program: the thread running the tests is the
// main thread, so MainQueue::sync runs inline there and the main run loop is
// served by the tests themselves.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/foundation/run_loop.h"

int main(int argc, char** argv) {
    kest::RunLoop::setMainThread();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
