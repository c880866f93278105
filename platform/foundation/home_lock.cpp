#include "platform/foundation/home_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace kest {

std::unique_ptr<HomeLock> HomeLock::acquire(const std::filesystem::path& home, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(home, ec);
    if (ec) {
        error = "cannot make the home " + home.string() + ": " + ec.message();
        return nullptr;
    }
    const std::filesystem::path file = home / kFileName;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot open the lock " + file.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int reason = errno;
        ::close(fd);
        error = reason == EWOULDBLOCK ? "another kest is already running on the home " + home.string()
                                      : "cannot lock the home " + home.string() + ": " + std::strerror(reason);
        return nullptr;
    }
    return std::unique_ptr<HomeLock>(new HomeLock(fd));
}

HomeLock::~HomeLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace kest
