#include "platform/foundation/paths.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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
    if (h && *h) return fs::path(h) / ".local" / "share" / "kest";
    return fs::path("/tmp/kest-home");
}

fs::path ensured(const fs::path& p) {
    std::error_code ec;
    fs::create_directories(p, ec);
    return p;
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
    return homeSetting().empty() ? defaultHome() : homeSetting();
}

fs::path Paths::home() { return ensured(configuredHome()); }

fs::path Paths::caches() { return ensured(home() / "Caches"); }
fs::path Paths::documents() { return ensured(home() / "Documents"); }
fs::path Paths::preferences() { return ensured(home() / "Preferences"); }

fs::path Paths::executableDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return exe.parent_path();
}

std::vector<fs::path> Paths::resourceDirs() {
    std::vector<fs::path> candidates;
    if (const char* env = std::getenv("KEST_RESOURCES")) {
        std::string_view list(env);
        std::size_t start = 0;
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
#ifdef KEST_BUILD_DIR
    candidates.push_back(fs::path(KEST_BUILD_DIR) / "generated" / "resources");
#endif
#ifdef KEST_SOURCE_DIR
    candidates.push_back(fs::path(KEST_SOURCE_DIR) / "resources");
#endif
    std::vector<fs::path> dirs;
    for (auto& c : candidates) {
        if (!isDirNoThrow(c)) continue;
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
    if (name.empty()) return std::nullopt;
    fs::path rel{std::string(name)};
    if (rel.is_absolute()) return std::nullopt;
    for (const auto& part : rel) {
        if (part == "..") return std::nullopt;
    }
    for (const auto& dir : resourceDirs()) {
        fs::path candidate = dir / rel;
        std::error_code ec;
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
    return isDirNoThrow(p);
}

bool Files::createDirectories(const fs::path& p) {
    std::error_code ec;
    fs::create_directories(p, ec);
    return isDirNoThrow(p);
}

std::optional<fs::path> Files::createTemporaryDirectory(const fs::path& parent, std::string_view prefix) {
    std::string tmpl = (parent / (std::string(prefix) + "-XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) return std::nullopt;
    return fs::path(tmpl);
}

bool Files::remove(const fs::path& p) {
    std::error_code ec;
    auto n = fs::remove_all(p, ec);
    return !ec && n != static_cast<std::uintmax_t>(-1) && n > 0;
}

bool Files::copy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::exists(from, ec) || fs::exists(fs::symlink_status(to, ec))) return false;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        std::error_code ignored;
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
    if (ec != std::errc::cross_device_link) return false;
    if (!copy(from, to)) return false;
    fs::remove_all(from, ec);
    return true;
}

bool Files::writeAtomic(const fs::path& p, std::string_view data) {
    fs::path dir = p.parent_path();
    if (dir.empty()) dir = ".";
    if (!isDirNoThrow(dir) || p.filename().empty()) return false;
    std::string tmpl = (dir / ("." + p.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return false;
    bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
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

std::vector<std::string> Files::listRecursive(const fs::path& p) {
    std::vector<std::string> names;
    if (!isDirNoThrow(p)) return names;
    std::error_code ec;
    fs::recursive_directory_iterator it(p, fs::directory_options::skip_permission_denied, ec), end;
    while (!ec && it != end) {
        names.push_back(it->path().lexically_relative(p).generic_string());
        it.increment(ec);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::optional<std::uint64_t> Files::size(const fs::path& p) {
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) return std::nullopt;
    auto n = fs::file_size(p, ec);
    if (ec) return std::nullopt;
    return static_cast<std::uint64_t>(n);
}

}  // namespace kest
