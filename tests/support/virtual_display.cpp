#include "tests/support/virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "tests/support/wait_until.h"

extern char** environ;

namespace kest {

namespace {

const char* const kXvfb = "/usr/bin/Xvfb";
// Where the server writes its display number: a descriptor of its own.
const int kDisplayFd = 3;
// Real seconds the server has to end on SIGTERM before it is killed.
const double kStopSeconds = 5;

}  // namespace

bool VirtualDisplay::available() { return ::access(kXvfb, X_OK) == 0; }

VirtualDisplay::VirtualDisplay(int width, int height, const std::filesystem::path& log) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    std::vector<std::string> args = {
        kXvfb,       "-displayfd", std::to_string(kDisplayFd),
        "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string logFile = log.empty() ? std::string("/dev/null") : log.string();
    // Only async-signal-safe calls between the fork and the exec: the test
    // program may run other threads.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
        // The server dies with the thread that started it, also when the
        // test program crashes or is killed; a parent already gone before
        // this took hold is seen by getppid().
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(127);
        if (fds[1] == kDisplayFd) {
            if (::fcntl(kDisplayFd, F_SETFD, 0) != 0) ::_exit(127);
        } else if (::dup2(fds[1], kDisplayFd) < 0) {
            ::_exit(127);
        }
        const int out = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || (out != STDOUT_FILENO && ::dup2(out, STDOUT_FILENO) < 0) ||
            (out != STDERR_FILENO && ::dup2(out, STDERR_FILENO) < 0))
            ::_exit(127);
        if (out > STDERR_FILENO) ::close(out);
        ::execve(kXvfb, argv.data(), environ);
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(fds[1]);
    if (pid_ < 0) {
        pid_ = -1;
        ::close(fds[0]);
        error_ = std::string("cannot start Xvfb: ") + std::strerror(forkError);
        return;
    }
    // The number comes as "N\n" once the server takes clients; the end of
    // the pipe without it means the server ended.
    std::string number;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kHangGuardSeconds);
    while (number.empty() || number.back() != '\n') {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            error_ = "Xvfb did not say its display number";
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        char c = 0;
        const ssize_t got = ready > 0 ? ::read(fds[0], &c, 1) : -1;
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            error_ = "Xvfb ended before it took clients";
            break;
        }
        number += c;
    }
    ::close(fds[0]);
    if (error_.empty() && number.size() > 1 && std::isdigit(static_cast<unsigned char>(number[0])))
        name_ = ":" + number.substr(0, number.size() - 1);
    else if (error_.empty())
        error_ = "Xvfb said \"" + number + "\" for its display number";
}

VirtualDisplay::~VirtualDisplay() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // A server that does not end on SIGTERM within the bound is killed; the
    // clock only tells a hang, the server normally ends at once.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStopSeconds);
    int status = 0;
    while (true) {
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_ || (ended < 0 && errno != EINTR)) return;
        if (std::chrono::steady_clock::now() >= until) break;
        ::poll(nullptr, 0, 10);
    }
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
}

}  // namespace kest
