// The virtual X server of the window tests never outlives its test: a test
// program killed while it holds a display takes the server along, and a
// server that does not end on SIGTERM is killed when its display goes.
// Skipped where Xvfb is absent.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>

#include "tests/support/virtual_display.h"
#include "tests/support/wait_until.h"

namespace kest {
namespace virtual_display_test {
namespace {

// Reaps `pid`, a child of this process, once it has ended: its wait status,
// or nothing when it still runs after kHangGuardSeconds (which only tells a
// hang).
std::optional<int> reapEnded(pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kHangGuardSeconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) return status;
        if (ended < 0 && errno != EINTR) return std::nullopt;
        ::poll(nullptr, 0, 10);
    }
    return std::nullopt;
}

// Reads one process id from `fd`; -1 when none came before the end of the
// pipe (or kHangGuardSeconds).
pid_t readPid(int fd) {
    pid_t pid = -1;
    char* into = reinterpret_cast<char*>(&pid);
    std::size_t got = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kHangGuardSeconds);
    while (got < sizeof pid && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::read(fd, into + got, sizeof pid - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        got += std::size_t(n);
    }
    return got == sizeof pid ? pid : -1;
}

TEST(VirtualDisplayTest, TheServerDiesWithATestProgramThatIsKilled) {
    if (!VirtualDisplay::available()) GTEST_SKIP() << "no Xvfb here (scripts/setup installs it)";
    // Orphans below this process come back to it, so that it sees how the
    // server of the killed program ended (and no zombie waits for init).
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    struct ReaperReset {
        ~ReaperReset() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    } reaperReset;
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        // The test program: it starts a display, says its server's process
        // id and waits to be killed.
        ::close(report[0]);
        VirtualDisplay display(64, 64);
        const pid_t server = display.ok() ? display.pid() : -1;
        if (::write(report[1], &server, sizeof server) != sizeof server) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(report[1]);
    const pid_t server = readPid(report[0]);
    ::close(report[0]);
    if (server <= 0) {
        ::kill(program, SIGKILL);
        ::waitpid(program, nullptr, 0);
        FAIL() << "the program started no server";
    }
    ASSERT_EQ(::kill(server, 0), 0) << "the server runs";

    ASSERT_EQ(::kill(program, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::optional<int> ended = reapEnded(server);
    if (!ended) {
        ::kill(server, SIGKILL);
        ::waitpid(server, nullptr, 0);
        FAIL() << "the server outlived the killed program";
    }
    EXPECT_TRUE(WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGKILL) << "wait status " << *ended;
}

// A server that takes no notice of SIGTERM (here: stopped) is killed once
// the bound has passed, and the display's end returns.
TEST(VirtualDisplayTest, AServerThatDoesNotEndOnSigtermIsKilled) {
    if (!VirtualDisplay::available()) GTEST_SKIP() << "no Xvfb here (scripts/setup installs it)";
    pid_t server = -1;
    {
        VirtualDisplay display(64, 64);
        ASSERT_TRUE(display.ok()) << display.error();
        server = display.pid();
        ASSERT_EQ(::kill(server, SIGSTOP), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(server, &status, WUNTRACED), server);
        ASSERT_TRUE(WIFSTOPPED(status));
    }
    errno = 0;
    EXPECT_EQ(::kill(server, 0), -1) << "the server is still there";
    EXPECT_EQ(errno, ESRCH);
}

}  // namespace
}  // namespace virtual_display_test
}  // namespace kest
