#pragma once
// The headless driver as tests use it: its wait lets background work run
// for as long as any other wait of a test (kHangGuardSeconds), so only a hang
// fails it, never slow work on a busy machine.
//
//   TestDriver driver;
//   ASSERT_EQ(driver.run("wait 1"), HeadlessDriver::kOk) << driver.lastError();

#include <memory>
#include <utility>

#include "platform/ui/headless_driver.h"
#include "tests/support/wait_until.h"

namespace kest {

class TestDriver : public HeadlessDriver {
public:
    explicit TestDriver(std::shared_ptr<Window> window = nullptr) : HeadlessDriver(std::move(window)) {
        setSettleLimit(kHangGuardSeconds);
    }
};

}  // namespace kest
