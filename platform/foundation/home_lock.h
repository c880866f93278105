#pragma once
// One app per home: an exclusive lock on the home folder for the life of
// the process. Two processes on one home would overwrite each other's
// history, alarms and settings, so the second start is refused.
//
// The lock is flock(2) on the file ".kest-lock" in the home (made when
// missing, never removed). The kernel releases it when the holder closes
// it or the process ends in any way, so a crash leaves no stale lock. The
// descriptor is not inherited by programs the app starts.
//
//   std::string error;
//   auto lock = HomeLock::acquire(Paths::home(), error);
//   if (!lock) { std::fprintf(stderr, "kest: %s\n", error.c_str()); return 3; }

#include <filesystem>
#include <memory>
#include <string>

namespace kest {

class HomeLock {
public:
    // The lock file's name in the home.
    static constexpr const char* kFileName = ".kest-lock";

    // Takes the lock without waiting; null, with `error` set to one line,
    // when another process holds it or the home cannot be made or opened.
    static std::unique_ptr<HomeLock> acquire(const std::filesystem::path& home, std::string& error);

    ~HomeLock();
    HomeLock(const HomeLock&) = delete;
    HomeLock& operator=(const HomeLock&) = delete;

private:
    explicit HomeLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace kest
