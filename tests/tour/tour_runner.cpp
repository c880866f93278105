/*
 * Launches the kest executable as a child process for each journey and lets tests coordinate with
 * it while it runs. Journey makes a fresh temporary work folder for the home and wipes its shots
 * folder under the artefacts root. run writes the script into the shots folder, starts kest
 * headless through runProgram with its output in a log, and then writes an "ended" marker holding
 * the exit status. waitForFile lets a test thread block until a named shot or that marker appears.
 * defaults and logTail read the home's preferences and the latest log back after a run.
 */
#include "tests/tour/tour_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <random>
#include <sstream>

// The parent's environment, copied entry by entry into the child's so the child sees the test's
// own settings.
extern char** environ;

namespace tour_runner {

std::filesystem::path kestExecutable() { return std::filesystem::path(KEST_BUILD_DIR) / "app" / "kest"; }

std::filesystem::path artefactsRoot() {
    const char* out = std::getenv("KEST_TEST_OUTPUT");
    const std::filesystem::path base =
        out && *out ? std::filesystem::path(out) : std::filesystem::path(KEST_BUILD_DIR) / "test-artifacts";
    return base / "tour";
}

bool waitForFile(const std::filesystem::path& dir, const std::string& name, const std::string& stopName,
                 double maxSeconds) {
    const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0) return false;
    const bool watching = inotify_add_watch(fd, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) >= 0;
    // Checked after the watch is in place, so an early file is not missed.
    bool found = std::filesystem::exists(dir / name);
    bool stopped = std::filesystem::exists(dir / stopName);
    // poll's limit only ends a journey that went wrong; the file comes from
    // the script, not from time passing.
    int budgetMs = static_cast<int>(maxSeconds * 1000);
    while (watching && !found && !stopped && budgetMs > 0) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, budgetMs);
        // A timeout or a poll error ends the wait with whatever was found so far.
        if (ready <= 0) break;
        alignas(inotify_event) char buffer[4096];
        // The events are drained and their contents ignored; only whether the two files now exist
        // decides the outcome.
        while (read(fd, buffer, sizeof buffer) > 0) {}
        found = std::filesystem::exists(dir / name);
        stopped = std::filesystem::exists(dir / stopName);
        budgetMs -= 1;
    }
    close(fd);
    return found;
}

int runProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra,
               const std::filesystem::path& log) {
    if (argv.empty()) return -1;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        // Entries whose name is also in `extra` are dropped, so the child gets one value per key
        // and `extra` wins; for example, an inherited KEST_INFO_UpdateServiceHost is replaced by
        // the fake server's address.
        if (eq != std::string::npos && extra.count(entry.substr(0, eq))) continue;
        env.push_back(entry);
    }
    for (const auto& [key, value] : extra) env.push_back(key + "=" + value);
    std::vector<char*> envp;
    // These pointers point into `env` and `args`, which stay alive until the spawn has returned.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& a : args) argp.push_back(a.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The dup2 is listed after the open, so stderr shares the freshly truncated log with stdout.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = 0;
    // argp[0] is used as a path with no PATH search, so the caller passes a full path such as
    // kestExecutable().
    const int rc = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Journey::Journey(std::string name) : name_(std::move(name)) {
    std::random_device random;
    // The random suffix keeps journeys with the same name, run repeatedly or concurrently, from
    // sharing a home folder.
    work_ = std::filesystem::temp_directory_path() / ("kest-tour-" + name_ + "-" + std::to_string(random()));
    std::filesystem::create_directories(work_);
    home_ = work_ / "home";
    shots_ = artefactsRoot() / name_;
    // Wiping the shots folder stops an old screenshot or "ended" marker from satisfying a check or
    // a waitForFile in this run.
    std::filesystem::remove_all(shots_);
    std::filesystem::create_directories(shots_);
}

Journey::~Journey() {
    std::error_code ignored;
    // Only the temporary work folder is removed; the shots and logs stay as artefacts.
    std::filesystem::remove_all(work_, ignored);
}

int Journey::run(const std::string& script, const std::string& logName) {
    // Stored so that a later logTail reads the log of the most recent run.
    logName_ = logName;
    const auto scriptFile = shots_ / "script.txt";
    {
        std::ofstream out(scriptFile, std::ios::binary | std::ios::trunc);
        out << script;
        if (!out) return -1;
    }
    std::vector<std::string> argv = {
        kestExecutable().string(), "--headless", "--home",       home_.string(), "--script",
        scriptFile.string(),       "--shots",    shots_.string()};
    if (seedDemoCity) argv.push_back("--demo-city");
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // Removed before the child starts and rewritten after it exits, so a waiter stops only at the
    // end of this run.
    std::filesystem::remove(shots_ / "ended");
    const int status = runProgram(argv, environment, shots_ / logName_);
    std::ofstream(shots_ / "ended") << status << "\n";
    return status;
}

std::string journeyScript(const std::string& name) {
    std::ifstream in(std::filesystem::path(KEST_SOURCE_DIR) / "tests" / "tour" / "journeys" / (name + ".txt"),
                     std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int Journey::run() {
    const std::string text = script();
    // A missing or empty script returns -1 without starting kest.
    return text.empty() ? -1 : run(text);
}

kest::Value Journey::defaults() const {
    std::ifstream in(home_ / "Preferences" / "defaults.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return kest::Value::parse(text.str(), nullptr, false);
}

std::string Journey::logTail(std::size_t lines) const {
    std::ifstream in(shots_ / logName_);
    std::deque<std::string> tail;
    for (std::string line; std::getline(in, line);) {
        tail.push_back(line);
        if (tail.size() > lines) tail.pop_front();
    }
    std::ostringstream out;
    out << "log of " << name_ << " (" << (shots_ / logName_).string() << "):\n";
    for (const auto& line : tail) out << "  " << line << "\n";
    return out.str();
}

}  // namespace tour_runner
