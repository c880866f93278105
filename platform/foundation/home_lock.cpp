#include "platform/foundation/home_lock.h"

#include "platform/foundation/paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace kest {

namespace {

namespace fs = std::filesystem;

// True when nothing or a regular file is at `file` (a link is not followed).
bool isFileOrMissing(const fs::path& file) {
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(file, ec).type();
    return type == fs::file_type::not_found || type == fs::file_type::regular;
}

}  // namespace

std::unique_ptr<HomeLock> HomeLock::acquire(const fs::path& home, std::string& error, Failure* failure) {
    auto fail = [&](Failure why, std::string text) -> std::unique_ptr<HomeLock> {
        error = std::move(text);
        if (failure) *failure = why;
        return nullptr;
    };
    if (failure) *failure = Failure::None;
    std::error_code ec;
    fs::create_directories(home, ec);
    if (ec) return fail(Failure::Unusable, "cannot make the home " + home.string() + ": " + ec.message());
    const fs::path file = home / kFileName;
    // A kest holding the lock holds a regular file there: anything else (a
    // folder, a link, a pipe) is no lock and goes aside for a fresh one.
    if (!isFileOrMissing(file) && !Files::moveAside(file) && !isFileOrMissing(file))
        return fail(Failure::Unusable, "cannot move aside " + file.string() + ", which is no lock file");
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        // flock needs no write access: a lock file another user (root) made
        // still locks when it can be read.
        const int writeError = errno;
        fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) errno = writeError;
    }
    if (fd < 0) return fail(Failure::Unusable, "cannot open the lock " + file.string() + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        ::close(fd);
        if (reason == EWOULDBLOCK)
            return fail(Failure::Held, "another kest is already running on the home " + home.string());
        return fail(Failure::Unusable, "cannot lock " + file.string() + ": " + std::strerror(reason));
    }
    return std::unique_ptr<HomeLock>(new HomeLock(fd));
}

HomeLock::~HomeLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace kest
