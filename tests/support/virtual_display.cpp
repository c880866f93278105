#include "tests/support/virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto itself clears close-on-exec, so the descriptor may already be kDisplayFd.
    posix_spawn_file_actions_adddup2(&actions, fds[1], kDisplayFd);
    const std::string logFile = log.empty() ? std::string("/dev/null") : log.string();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int rc = ::posix_spawn(&pid_, kXvfb, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        pid_ = -1;
        ::close(fds[0]);
        error_ = std::string("cannot start Xvfb: ") + std::strerror(rc);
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
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
}

}  // namespace kest
