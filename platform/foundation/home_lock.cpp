#include "platform/foundation/home_lock.h"

#include "platform/foundation/paths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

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

// The longest line of the lock table read; the kernel writes lines of under
// 100 bytes, so a longer one is none of its and is skipped.
constexpr std::size_t kMaxTableLine = 256;

// Parses all of `text` as a number in `base`; false for anything else.
template <typename Number>
bool parseNumber(std::string_view text, int base, Number& number) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number, base);
    return ec == std::errc{} && end == text.data() + text.size();
}

// Calls `line` with every line of the file `table` of at most
// kMaxTableLine bytes, until it answers true (found). False with `why` set
// when the file cannot be read through.
template <typename Line>
bool scanTable(const fs::path& table, Line line, std::string& why) {
    std::ifstream in(table);
    if (!in) {
        why = std::strerror(errno);
        return false;
    }
    for (std::string text; std::getline(in, text);)
        if (text.size() <= kMaxTableLine && line(std::string_view(text))) return true;
    if (in.bad()) {
        why = "a read failed";
        return false;
    }
    return true;
}

// Whether anything holds a lock on the file at `file` (or waits for one,
// which is listed only behind its holder).
enum class Holders {
    None,
    Some,
    Unknown,   // the table cannot be read: `why` says why
    NotAFile,  // no regular file is at the path (any more)
};

Holders holdersOf(const fs::path& file, const fs::path& table, std::string& why) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        const int statError = errno;
        why = std::string("cannot stat it: ") + std::strerror(statError);
        return statError == ENOENT ? Holders::NotAFile : Holders::Unknown;
    }
    if (!S_ISREG(st.st_mode)) return Holders::NotAFile;
    const std::uint32_t deviceMajor = ::major(st.st_dev);
    const std::uint32_t deviceMinor = ::minor(st.st_dev);
    bool named = false;
    const bool read = scanTable(
        table,
        [&](std::string_view line) {
            const auto entry = HomeLock::parseTableLine(line);
            named = entry && entry->names(deviceMajor, deviceMinor, std::uint64_t(st.st_ino));
            return named;
        },
        why);
    if (!read) {
        why = "cannot read " + table.string() + ": " + why;
        return Holders::Unknown;
    }
    return named ? Holders::Some : Holders::None;
}

// Makes the held lock readable by anyone, whatever the umask or an older
// start made of it; only its owner (or root) can, and it is harmless not to.
void shareForReading(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 07777) != kLockMode) (void)::fchmod(fd, kLockMode);
}

}  // namespace

bool HomeLock::TableEntry::names(std::uint32_t deviceMajor, std::uint32_t deviceMinor, std::uint64_t fileInode) const {
    if (inode != fileInode) return false;
    if (major == deviceMajor && minor == deviceMinor) return true;
    return major == 0 && deviceMajor == 0;
}

std::optional<HomeLock::TableEntry> HomeLock::parseTableLine(std::string_view line) {
    if (line.size() > kMaxTableLine) return std::nullopt;
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < line.size();) {
        if (line[at] == ' ' || line[at] == '\t') {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    // "<n>:", any "->", then the kind, its words, the pid and the device:inode.
    std::uint64_t number = 0;
    if (words.empty() || words[0].size() < 2 || words[0].back() != ':' ||
        !parseNumber(words[0].substr(0, words[0].size() - 1), 10, number))
        return std::nullopt;
    TableEntry entry;
    std::size_t word = 1;
    for (; word < words.size() && words[word] == "->"; ++word) entry.waiting = true;
    std::optional<std::size_t> fileWord;
    for (std::size_t i = word; i < words.size(); ++i) {
        if (std::count(words[i].begin(), words[i].end(), ':') != 2) continue;
        if (fileWord) return std::nullopt;  // two files: no line of the table
        fileWord = i;
    }
    std::int64_t pid = 0;
    if (!fileWord || *fileWord < word + 2 || !parseNumber(words[*fileWord - 1], 10, pid)) return std::nullopt;
    const std::string_view file = words[*fileWord];
    const std::size_t first = file.find(':');
    const std::size_t second = file.find(':', first + 1);
    if (!parseNumber(file.substr(0, first), 16, entry.major) ||
        !parseNumber(file.substr(first + 1, second - first - 1), 16, entry.minor) ||
        !parseNumber(file.substr(second + 1), 10, entry.inode))
        return std::nullopt;
    return entry;
}

std::unique_ptr<HomeLock> HomeLock::acquire(const fs::path& home, std::string& error, Failure* failure,
                                            const fs::path& lockTable) {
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
        // of an older kest) keeps nobody out once it is moved aside. A kest
        // holding it keeps its lock when its mode is changed, so it goes
        // aside only when the table of held locks names nobody holding it.
        if (fd < 0 && (reason == EACCES || reason == EPERM) && guard.held()) {
            std::string why;
            const Holders holders = holdersOf(file, lockTable, why);
            if (holders == Holders::Some) return held();
            if (holders == Holders::NotAFile) continue;  // gone or replaced: looked at again
            if (holders == Holders::Unknown)
                return fail(Failure::Unusable, "cannot open the lock " + file.string() + ": " + std::strerror(reason) +
                                                   "; it stays, as whether a kest holds it cannot be told (" + why +
                                                   ")");
            if (Files::moveAside(file)) fd = openLock(file, reason);
        }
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
