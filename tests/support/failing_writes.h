#pragma once
// A process file-size limit for one scope: every write that would make a
// file larger than `limit` bytes fails (SIGXFSZ is ignored meanwhile), while
// reads and smaller writes go on. Shows what a store does when its disk
// write fails half-way through a change.
//
//     {
//         FailingWrites failing(16);   // no archive fits in 16 bytes
//         EXPECT_FALSE(BusRing::addRezEziRingWithBusRing(ring));
//     }

#include <sys/resource.h>

#include <csignal>
#include <cstddef>

namespace kest::testing {

class FailingWrites {
public:
    explicit FailingWrites(std::size_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        small.rlim_cur = rlim_t(limit);
        ::setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FailingWrites() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

}  // namespace kest::testing
