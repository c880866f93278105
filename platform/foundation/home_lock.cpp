#include "platform/foundation/home_lock.h"

#include "platform/foundation/paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace kest {

namespace {

namespace fs = std::filesystem;

// The lock file's mode: anyone may read it, so that a start by another
// user (root) leaves a lock the owner of the home can still take.
constexpr mode_t kLockMode = 0644;
// How often the lock is tried when its path keeps changing under us.
constexpr int kAttempts = 8;
// How long a start waits for another start that is taking the lock, in
// polls of 1 ms (a start holds the folder for microseconds).
constexpr int kFolderPolls = 2000;

// True when nothing or a regular file is at `file` (a link is not followed).
bool isFileOrMissing(const fs::path& file) {
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(file, ec).type();
    return type == fs::file_type::not_found || type == fs::file_type::regular;
}

// The home folder locked (flock) while a start takes the home's lock, so
// that two starts never move the lock's path aside at once: the one that
// waited then finds the other's fresh lock and sees it held.
class FolderGuard {
public:
    enum class State { Held, Busy, Unavailable };

    explicit FolderGuard(const fs::path& home) {
        fd_ = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;  // not readable: nothing is moved aside then
        for (int poll = 0; poll < kFolderPolls; ++poll) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                state_ = State::Held;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            const timespec pause{0, 1'000'000};
            ::nanosleep(&pause, nullptr);
        }
        state_ = State::Busy;
    }
    ~FolderGuard() {
        if (fd_ >= 0) ::close(fd_);  // releases the folder's lock
    }
    FolderGuard(const FolderGuard&) = delete;
    FolderGuard& operator=(const FolderGuard&) = delete;

    State state() const { return state_; }
    bool held() const { return state_ == State::Held; }

private:
    int fd_ = -1;
    State state_ = State::Unavailable;
};

// Opens the lock file, made when missing; read-only when it cannot be
// written (flock needs no write access). -1 with `reason` set on failure.
int openLock(const fs::path& file, int& reason) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kLockMode);
    if (fd >= 0) return fd;
    reason = errno;
    if (reason != EACCES && reason != EPERM && reason != EROFS) return -1;
    fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != ENOENT) reason = errno;
    return -1;
}

// True when the locked descriptor is still the regular file at `file`: one
// moved aside (or replaced) after it was opened locks nothing.
bool stillAtPath(int fd, const fs::path& file) {
    struct stat held {};
    struct stat there {};
    if (::fstat(fd, &held) != 0 || ::lstat(file.c_str(), &there) != 0) return false;
    return S_ISREG(held.st_mode) && held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

// Makes the held lock readable by anyone, whatever the umask or an older
// start made of it; only its owner (or root) can, and it is harmless not to.
void shareForReading(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 07777) != kLockMode) (void)::fchmod(fd, kLockMode);
}

}  // namespace

std::unique_ptr<HomeLock> HomeLock::acquire(const fs::path& home, std::string& error, Failure* failure) {
    auto fail = [&](Failure why, std::string text) -> std::unique_ptr<HomeLock> {
        error = std::move(text);
        if (failure) *failure = why;
        return nullptr;
    };
    auto held = [&] { return fail(Failure::Held, "another kest is already running on the home " + home.string()); };
    if (failure) *failure = Failure::None;
    std::error_code ec;
    fs::create_directories(home, ec);
    if (ec) return fail(Failure::Unusable, "cannot make the home " + home.string() + ": " + ec.message());
    const fs::path file = home / kFileName;
    const FolderGuard guard(home);
    if (guard.state() == FolderGuard::State::Busy) return held();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // A kest holding the lock holds a regular file there: anything else
        // (a folder, a link, a pipe) is no lock and goes aside for a fresh one.
        if (!isFileOrMissing(file) && !(guard.held() && Files::moveAside(file)) && !isFileOrMissing(file))
            return fail(Failure::Unusable, "cannot move aside " + file.string() + ", which is no lock file");
        int reason = 0;
        int fd = openLock(file, reason);
        // A lock file this user cannot open at all (mode 000, a start as root
        // of an older kest) keeps nobody out once it is moved aside; a held
        // lock is always readable (shareForReading), so it is never one.
        if (fd < 0 && (reason == EACCES || reason == EPERM) && guard.held() && Files::moveAside(file))
            fd = openLock(file, reason);
        if (fd < 0 && reason == ELOOP) continue;  // a link appeared: moved aside on the next round
        if (fd < 0)
            return fail(Failure::Unusable, "cannot open the lock " + file.string() + ": " + std::strerror(reason));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int flockError = errno;
            ::close(fd);
            if (flockError == EWOULDBLOCK) return held();
            return fail(Failure::Unusable, "cannot lock " + file.string() + ": " + std::strerror(flockError));
        }
        if (stillAtPath(fd, file)) {
            shareForReading(fd);
            return std::unique_ptr<HomeLock>(new HomeLock(fd));
        }
        ::close(fd);  // locked a file no longer at the path: try the one there now
    }
    return fail(Failure::Unusable, "cannot lock " + file.string() + ": it keeps being replaced");
}

HomeLock::~HomeLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace kest
