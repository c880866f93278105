/*
 * Resolves the app's folders and resource look-up from process-wide settings guarded by one mutex,
 * and builds the file helpers on the error_code forms of std::filesystem plus POSIX calls where
 * file descriptors matter. Store files share a core: readRaw tells what is at a path without
 * following links, writeAtomic replaces a file through a flushed temporary and a rename, and
 * moveAside renames bad content to a timestamped name. readChecked falls back to the ".bak" copy.
 * Both writers first call makeWay and makeWayForCopy, then update ".bak" and the file, each in its
 * own order.
 */
#include "platform/foundation/paths.h"

#include "platform/foundation/log.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kest {

namespace {

// Process-wide state is never destroyed: detached worker threads may still
// ask for paths while the process exits.
std::mutex& pathsMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

fs::path& homeSetting() {
    static fs::path* home = new fs::path;
    return *home;
}

std::vector<fs::path>& addedResourceDirs() {
    static std::vector<fs::path>* dirs = new std::vector<fs::path>;
    return *dirs;
}

fs::path defaultHome() {
    const char* h = std::getenv("HOME");
    // An empty HOME is treated like an unset one.
    if (h && *h) return fs::path(h) / ".local" / "share" / "kest";
    return fs::path("/tmp/kest-home");
}

fs::path ensured(const fs::path& p) {
    std::error_code ec;
    // Errors are ignored and the path is returned anyway; a folder that could not be made shows up
    // when it is used.
    fs::create_directories(p, ec);
    return p;
}

// As ensured(), but something other than a folder at `p` is moved aside
// first (once; several threads may arrive together).
fs::path ensuredFolder(const fs::path& p) {
    std::error_code ec;
    // symlink_status sees a link itself, while is_directory follows it. A link to a folder is
    // therefore kept, but a dangling link or a link to a file is moved aside.
    fs::file_status st = fs::symlink_status(p, ec);
    if (st.type() != fs::file_type::not_found && !fs::is_directory(p, ec)) {
        static std::mutex* repair = new std::mutex;
        std::lock_guard lock(*repair);
        // Checked again under the lock: a thread that waited while another moved the thing aside
        // finds the path free and does not move anything.
        if (fs::exists(fs::symlink_status(p, ec)) && !fs::is_directory(p, ec)) Files::moveAside(p);
    }
    return ensured(p);
}

// Missing: nothing there; Read: bytes in `out`; Unreadable: present but not readable as a regular
// file; Link: a symbolic link.
enum class RawRead { Missing, Read, Unreadable, Link };

// Reads a whole regular file, telling a missing file from one that is there
// but cannot be read (permission, a folder or other non-file in its place).
// A symbolic link, dangling or not, is never followed: a store file is never
// one.
RawRead readRaw(const fs::path& p, std::string& out) {
    std::error_code ec;
    fs::file_status st = fs::symlink_status(p, ec);
    if (st.type() == fs::file_type::not_found) return RawRead::Missing;
    if (st.type() == fs::file_type::symlink) return RawRead::Link;
    if (ec || st.type() != fs::file_type::regular) return RawRead::Unreadable;
    // O_NOFOLLOW makes the open fail if a link took the file's place after the status check. That
    // failure is not ENOENT, so it counts as Unreadable.
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // A file removed between the check and the open reports Missing.
    if (fd < 0) return errno == ENOENT ? RawRead::Missing : RawRead::Unreadable;
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // A read interrupted by a signal is retried rather than taken as a failure.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return RawRead::Unreadable;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return RawRead::Read;
}

std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::gmtime_r(&now, &tm);
    char buf[32];
    // Fifteen characters (year, month, day, "T", hours, minutes, seconds), so the 32-byte buffer
    // always holds them.
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%S", &tm);
    return buf;
}

bool isDirNoThrow(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// Writes all bytes to a file descriptor; false on any failure.
bool writeAll(int fd, std::string_view data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write that makes no progress is taken as a failure, so the loop cannot spin forever.
        if (n == 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void Paths::setHome(const fs::path& home) {
    std::lock_guard lock(pathsMutex());
    homeSetting() = home;
}

fs::path Paths::configuredHome() {
    std::lock_guard lock(pathsMutex());
    // An empty setting means the default, so setHome with an empty path restores it.
    return homeSetting().empty() ? defaultHome() : homeSetting();
}

// Calling this also creates the folder, every time.
fs::path Paths::home() { return ensured(configuredHome()); }

fs::path Paths::caches() { return ensuredFolder(home() / "Caches"); }
fs::path Paths::documents() { return ensuredFolder(home() / "Documents"); }
fs::path Paths::preferences() { return ensuredFolder(home() / "Preferences"); }

fs::path Paths::executableDir() {
    std::error_code ec;
    // Linux-specific: the link to the running binary. If it cannot be read, the result is empty,
    // and resourceDirs then skips the executable-based entries.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
}

std::vector<fs::path> Paths::resourceDirs() {
    std::vector<fs::path> candidates;
    if (const char* env = std::getenv("KEST_RESOURCES")) {
        std::string_view list(env);
        std::size_t start = 0;
        // Empty entries are skipped. For "a::b", start 0 finds a colon at 1 and takes "a". Start 2
        // finds a colon at 2 and adds nothing. Start 3 finds none and takes "b" up to size 4.
        // Start then becomes 5 and the loop ends.
        while (start <= list.size()) {
            std::size_t colon = list.find(':', start);
            if (colon == std::string_view::npos) colon = list.size();
            if (colon > start) candidates.emplace_back(std::string(list.substr(start, colon - start)));
            start = colon + 1;
        }
    }
    {
        std::lock_guard lock(pathsMutex());
        for (const auto& d : addedResourceDirs()) candidates.push_back(d);
    }
    fs::path exeDir = executableDir();
    if (!exeDir.empty()) candidates.push_back(exeDir / "resources");
    // An installed kest (PREFIX/bin/kest) reads PREFIX/share/kest and nothing
    // of the tree it was built from; one run from the build tree reads the
    // generated resources and the source tree's.
    const fs::path installed = exeDir.empty() ? fs::path() : exeDir.parent_path() / "share" / "kest";
    // The installed folder counts only when it exists. Otherwise the build and source folders
    // compiled into the binary are used.
    if (!installed.empty() && isDirNoThrow(installed)) {
        candidates.push_back(installed);
    } else {
#ifdef KEST_BUILD_DIR
        candidates.push_back(fs::path(KEST_BUILD_DIR) / "generated" / "resources");
#endif
#ifdef KEST_SOURCE_DIR
        candidates.push_back(fs::path(KEST_SOURCE_DIR) / "resources");
#endif
    }
    std::vector<fs::path> dirs;
    for (auto& c : candidates) {
        if (!isDirNoThrow(c)) continue;
        // Missing folders are dropped and repeats keep their first position, so look-up order
        // follows the candidate order.
        if (std::find(dirs.begin(), dirs.end(), c) == dirs.end()) dirs.push_back(c);
    }
    return dirs;
}

void Paths::addResourceDir(const fs::path& dir) {
    std::lock_guard lock(pathsMutex());
    addedResourceDirs().push_back(dir);
}

void Paths::clearAddedResourceDirs() {
    std::lock_guard lock(pathsMutex());
    addedResourceDirs().clear();
}

std::optional<fs::path> Paths::resource(std::string_view name) {
    // An empty name would name each resource folder itself.
    if (name.empty()) return std::nullopt;
    fs::path rel{std::string(name)};
    if (rel.is_absolute()) return std::nullopt;
    for (const auto& part : rel) {
        // Any ".." part, even in "a/../b", is refused, so a name cannot reach outside a resource
        // folder.
        if (part == "..") return std::nullopt;
    }
    for (const auto& dir : resourceDirs()) {
        fs::path candidate = dir / rel;
        std::error_code ec;
        // The first folder holding the name wins. exists follows links.
        if (fs::exists(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

bool Files::exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

bool Files::isDirectory(const fs::path& p) { return isDirNoThrow(p); }

bool Files::createDirectory(const fs::path& p) {
    std::error_code ec;
    fs::create_directory(p, ec);
    // The result comes from checking afterwards: an existing folder gives true, and a file in the
    // way gives false.
    return isDirNoThrow(p);
}

bool Files::createDirectories(const fs::path& p) {
    std::error_code ec;
    fs::create_directories(p, ec);
    return isDirNoThrow(p);
}

std::optional<fs::path> Files::createTemporaryDirectory(const fs::path& parent, std::string_view prefix) {
    std::string tmpl = (parent / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp replaces the XXXXXX in place, so tmpl ends up holding the created name.
    if (!::mkdtemp(tmpl.data())) return std::nullopt;
    return fs::path(tmpl);
}

bool Files::remove(const fs::path& p) {
    std::error_code ec;
    auto n = fs::remove_all(p, ec);
    // remove_all returns the number of entries removed, so a missing path gives 0 and thus false.
    return !ec && n != static_cast<std::uintmax_t>(-1) && n > 0;
}

bool Files::copy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // `to` is checked with symlink_status, so even a dangling link there counts as taken.
    if (!fs::exists(from, ec) || fs::exists(fs::symlink_status(to, ec))) return false;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        std::error_code ignored;
        // `to` did not exist before, so whatever a failed copy left there is removed.
        fs::remove_all(to, ignored);
        return false;
    }
    return true;
}

bool Files::move(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(from, ec)) || fs::exists(fs::symlink_status(to, ec))) return false;
    fs::rename(from, to, ec);
    if (!ec) return true;
    // Only a cross-device rename falls back to copying and then removing the source.
    if (ec != std::errc::cross_device_link) return false;
    if (!copy(from, to)) return false;
    fs::remove_all(from, ec);
    return true;
}

bool Files::writeAtomic(const fs::path& p, std::string_view data) {
    fs::path dir = p.parent_path();
    if (dir.empty()) dir = ".";
    if (!isDirNoThrow(dir) || p.filename().empty()) return false;
    // The temporary file sits in the same folder because rename replaces a file in one step only
    // within one file system. For "dir/a.json" it is "dir/.a.json.tmp-" plus six mkstemp
    // characters.
    std::string tmpl = (dir / ("." + p.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return false;
    // The data reaches the disk before the rename points the name at it. A crash then leaves
    // either the old file or the whole new one.
    bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    // A failed close also fails the write, since delayed write errors can surface there.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmpl.c_str(), p.c_str()) == 0;
    if (!ok) {
        ::unlink(tmpl.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

std::optional<std::string> Files::read(const fs::path& p) {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

// "settings.json" becomes "settings.json.bak".
fs::path Files::previousPath(const fs::path& p) { return fs::path(p.string() + ".bak"); }

std::optional<fs::path> Files::moveAside(const fs::path& p) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(p, ec))) return std::nullopt;
    const std::string base = p.string() + ".bad-" + utcStamp();
    // First tries "<p>.bad-<stamp>", then "-2" up to "-99". If all are taken, nothing is moved and
    // no log line is written.
    for (int n = 1; n < 100; ++n) {
        fs::path target(n == 1 ? base : base + "-" + std::to_string(n));
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        if (::rename(p.c_str(), target.c_str()) != 0) {
            Log::error("Files: could not move %s aside: %s", p.c_str(), std::strerror(errno));
            return std::nullopt;
        }
        Log::error("Files: moved %s aside to %s", p.c_str(), target.c_str());
        return target;
    }
    return std::nullopt;
}

CheckedRead Files::readChecked(const fs::path& p, const Check& check) {
    CheckedRead result;
    std::string bytes;
    switch (readRaw(p, bytes)) {
        // A missing store file ends here, without looking at ".bak".
        case RawRead::Missing: return result;
        case RawRead::Read:
            if (check(bytes)) {
                result.state = CheckedRead::State::Good;
                result.data = std::move(bytes);
                return result;
            }
            result.state = CheckedRead::State::Damaged;
            Log::error("Files: %s is damaged; it is moved aside at the next write", p.c_str());
            break;
        case RawRead::Link:
            result.state = CheckedRead::State::Damaged;
            Log::error("Files: %s is a symbolic link; it is moved aside at the next write", p.c_str());
            break;
        case RawRead::Unreadable:
            result.state = CheckedRead::State::Unreadable;
            Log::error("Files: %s cannot be read; it is left as it is", p.c_str());
            break;
    }
    const fs::path previous = previousPath(p);
    // The kept copy is also read without following links. `state` still reports the main file,
    // while data and fromPrevious tell what was recovered.
    if (readRaw(previous, bytes) == RawRead::Read && check(bytes)) {
        Log::error("Files: reading the previous copy %s", previous.c_str());
        result.data = std::move(bytes);
        result.fromPrevious = true;
    }
    return result;
}

namespace {

// Makes way for new content of the store file `p`: a damaged file or a link
// is moved aside. False when `p` cannot be read or moved aside. `good`
// receives the current content when it passes the check.
bool makeWay(const fs::path& p, const Files::Check& check, std::optional<std::string>& good) {
    std::string current;
    switch (readRaw(p, current)) {
        // Nothing to keep and nothing in the way.
        case RawRead::Missing: return true;
        case RawRead::Unreadable: Log::error("Files: %s cannot be read; not replacing it", p.c_str()); return false;
        case RawRead::Link: return Files::moveAside(p).has_value();
        case RawRead::Read:
            // Failed content is renamed aside, never overwritten. If the rename fails, the write
            // does not go ahead.
            if (!check(current)) return Files::moveAside(p).has_value();
            good = std::move(current);
            return true;
    }
    // Reached only for a value outside the enum; it refuses the write.
    return false;
}

// Makes way for the kept copy "<p>.bak": something there that is no file
// (a folder, a device) would refuse every write of the copy, so it is moved
// aside like a damaged store. A file or a link is simply replaced by the
// rename. False when it is in the way and cannot be moved aside.
bool makeWayForCopy(const fs::path& previous) {
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(previous, ec).type();
    // Missing, a file or a link is no obstacle, since the rename replaces it. A status error is
    // also let through, and writeAtomic then reports any failure.
    if (ec || type == fs::file_type::not_found || type == fs::file_type::regular || type == fs::file_type::symlink)
        return true;
    Log::error("Files: %s is no file; it is moved aside so the copy can be written", previous.c_str());
    return Files::moveAside(previous).has_value();
}

}  // namespace

bool Files::writeAtomicKeepingPrevious(const fs::path& p, std::string_view data, const Check& check) {
    std::optional<std::string> current;
    // `current` is set only when the file passed the check, so ".bak" only ever receives checked
    // content. For example, with a good "A" stored, writing "B" leaves ".bak" holding "A" and the
    // file holding "B".
    if (!makeWay(p, check, current)) return false;
    // Keeping the previous copy is best effort: a folder that refuses it
    // will refuse the new file as well.
    if (current && !(makeWayForCopy(previousPath(p)) && writeAtomic(previousPath(p), *current)))
        Log::error("Files: could not keep the previous copy of %s", p.c_str());
    return writeAtomic(p, data);
}

bool Files::writeAtomicMirrored(const fs::path& p, std::string_view data, const Check& check) {
    std::optional<std::string> current;
    if (!makeWay(p, check, current)) return false;
    const fs::path previous = previousPath(p);
    if (!makeWayForCopy(previous)) return false;
    std::string kept;
    const bool hadCopy = readRaw(previous, kept) == RawRead::Read;
    // The copy is written first, so a crash between the two writes leaves ".bak" at the new state
    // and the fallback is never older than the change.
    if (!writeAtomic(previous, data)) {
        Log::error("Files: could not write the copy %s", previous.c_str());
        return false;
    }
    if (writeAtomic(p, data)) return true;
    // The change did not happen: the copy goes back to what it was, so that
    // it never answers with a state the store did not keep.
    if (hadCopy ? !writeAtomic(previous, kept) : ::unlink(previous.c_str()) != 0)
        Log::error("Files: could not put the copy %s back", previous.c_str());
    return false;
}

bool Files::removeWithPrevious(const fs::path& p, std::error_code* error) {
    std::error_code ec;
    // The copy goes first. Its error is overwritten by the next call, so `error` reports only on
    // `p`.
    fs::remove(previousPath(p), ec);
    const bool removed = fs::remove(p, ec);
    if (error) *error = ec;
    // A missing `p` gives false without an error code, since fs::remove then returns false.
    return removed && !ec;
}

std::vector<std::string> Files::listRecursive(const fs::path& p) {
    std::vector<std::string> names;
    if (!isDirNoThrow(p)) return names;
    std::error_code ec;
    fs::recursive_directory_iterator it(p, fs::directory_options::skip_permission_denied, ec), end;
    // Iteration stops at the first error. Folders that deny permission are skipped instead of
    // ending it.
    while (!ec && it != end) {
        names.push_back(it->path().lexically_relative(p).generic_string());
        it.increment(ec);
    }
    // Sorted so that the order does not depend on the directory order the file system reports.
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::uint64_t> Files::size(const fs::path& p) {
    std::error_code ec;
    // Only regular files have a size here; is_regular_file follows links.
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    auto n = fs::file_size(p, ec);
    if (ec) return std::nullopt;
    return static_cast<std::uint64_t>(n);
}

}  // namespace kest
