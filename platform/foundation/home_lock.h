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
// Only a kest holding the lock refuses the home. The lock file is readable
// by anyone (mode 0644; it holds nothing), so a lock a start as root made is
// still taken by the home's owner, for reading, which flock needs no more
// than. Something at the lock's path that is no regular file (a folder, a
// symbolic link, a pipe), and a lock file this user cannot open at all
// (mode 000, a root-only file of an older kest), is moved aside
// ("<path>.bad-<UTC time>") and a fresh lock made, when the home's folder
// lets this user do so. A lock file that cannot be opened is moved aside
// only once the kernel's table of held locks (/proc/locks) shows nobody
// holding it: a kest keeps its lock whatever is done to the file's mode
// meanwhile, so one the table names is Held, and one whose holders cannot be
// told (the table cannot be read) is left in place as Unusable. Starts that take the lock hold the home folder
// itself (flock) meanwhile, so two of them never both move the path aside,
// and a lock is held only once the locked file is still the one at the path
// (device and inode), so never both hold one. What still cannot be locked
// (the home cannot be made, the file cannot be opened nor moved aside)
// fails as Unusable, with the file and the system's reason.
//
//   std::string error;
//   HomeLock::Failure failure;
//   auto lock = HomeLock::acquire(Paths::home(), error, &failure);
//   if (!lock) { std::fprintf(stderr, "kest: %s\n", error.c_str()); return failure == Held ? 3 : 4; }

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kest {

class HomeLock {
public:
    // The lock file's name in the home.
    static constexpr const char* kFileName = ".kest-lock";
    // The kernel's table of held locks.
    static constexpr const char* kLockTable = "/proc/locks";

    // Why the lock was not taken.
    enum class Failure {
        None,
        Held,      // another process holds it (or is taking it)
        Unusable,  // the home or the lock file cannot be made, opened or locked
    };

    // Takes the lock without waiting; null, with `error` set to one line
    // and `failure` (optional) to why, when another process holds it or it
    // cannot be taken. `lockTable` is where the held locks are listed.
    static std::unique_ptr<HomeLock> acquire(const std::filesystem::path& home, std::string& error,
                                             Failure* failure = nullptr,
                                             const std::filesystem::path& lockTable = kLockTable);

    // One lock of the table, as a line lists it:
    //   "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF"
    // (the file's device as hexadecimal major and minor, its inode in
    // decimal); a process waiting for it is listed after the holder as
    // "1: -> FLOCK ...".
    struct TableEntry {
        std::uint32_t major = 0;
        std::uint32_t minor = 0;
        std::uint64_t inode = 0;
        bool waiting = false;  // a "->" line: a process blocked on the lock

        // True when the lock is on the file of this device and inode, as
        // stat gives them. A file system whose files stat with an anonymous
        // device of their own (major 0: btrfs subvolumes) may list another
        // anonymous device in the table; there the inode decides.
        bool names(std::uint32_t deviceMajor, std::uint32_t deviceMinor, std::uint64_t fileInode) const;
    };

    // The lock one line of the table lists; nullopt for a line of another
    // shape (a lock on no inode, a line cut short or too long).
    static std::optional<TableEntry> parseTableLine(std::string_view line);

    ~HomeLock();
    HomeLock(const HomeLock&) = delete;
    HomeLock& operator=(const HomeLock&) = delete;

private:
    explicit HomeLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace kest
