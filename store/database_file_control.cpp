#include "store/database_file_control.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "platform/foundation/debug_log.h"
#include "platform/foundation/digest.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/info.h"
#include "platform/foundation/http_client.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/foundation/value.h"
#include "store/city_database_rule.h"
#include "store/update_control.h"

namespace kest {

namespace fs = std::filesystem;

namespace {

// One plain file name: no folder part, not "." or "..".
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// The system's text for an error number ("unknown" without one).
std::string systemReason(int error) { return error != 0 ? std::strerror(error) : std::string("unknown reason"); }

void logDeleteFailure(const fs::path& path, const std::string& reason) {
    Log::info("Unable to delete file: %s", path.string().c_str());
    Log::info("Unable to delete file reason: %s", reason.c_str());
}

// An installed city: a name without extension, without "_", not "Snapshots".
bool isInstalledCityName(const std::string& entry) {
    if (entry.empty() || entry == "Snapshots" || entry.find('_') != std::string::npos) return false;
    return !fs::path(entry).has_extension();
}

}  // namespace

std::string DatabaseFileControl::dbFolder() {
    return UserDefaults::standard().stringForKey("DBFiles").value_or("DBFiles");
}

void DatabaseFileControl::checkDirectoryWithPath(const std::string& folder) {
    const fs::path dir = Paths::caches() / folder;
    if (Files::isDirectory(dir)) return;
    Log::info("aPath:%s", dir.string().c_str());
    Files::createDirectory(dir);
}

std::string DatabaseFileControl::fullPathWithPath(const std::string& folder, const std::string& fileName) {
    const std::string dir = (Paths::caches() / folder).string();
    return fileName.empty() ? dir : dir + "/" + fileName;
}

bool DatabaseFileControl::checkDBFileExistWithPath(const std::string& folder, const std::string& fileName) {
    checkDirectoryWithPath(folder);
    return Files::exists(fullPathWithPath(folder, fileName));
}

bool DatabaseFileControl::createDBFileWithPath(const std::string& folder, const std::string& fileName,
                                               const std::string& data) {
    if (!isPlainName(fileName)) return false;
    checkDirectoryWithPath(folder);
    return Files::writeAtomic(fullPathWithPath(folder, fileName), data);
}

bool DatabaseFileControl::deleteDBFileWithPath(const std::string& folder, const std::string& fileName) {
    const fs::path path = fullPathWithPath(folder, fileName);
    if (!isPlainName(fileName)) {
        logDeleteFailure(path, "not a file name of the folder");
        return false;
    }
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) {
        logDeleteFailure(path, "no such file");
        return false;
    }
    fs::remove_all(path, ec);
    if (ec) {
        logDeleteFailure(path, ec.message());
        return false;
    }
    return true;
}

bool DatabaseFileControl::deleteCachesFileWithPath(const std::string& folder, const std::string& cityPinyin) {
    bool result = false;
    for (const char* suffix : {"_lines", "_stations", "_version"})
        result = deleteDBFileWithPath(folder, cityPinyin + suffix);
    return result;
}

std::vector<std::string> DatabaseFileControl::getDownloadedCitesArray() {
    const std::string folder = dbFolder();
    checkDirectoryWithPath(folder);
    std::vector<std::string> cities;
    for (const std::string& entry : Files::listRecursive(Paths::caches() / folder))
        if (isInstalledCityName(entry)) cities.push_back(entry);
    return cities;
}

std::string DatabaseFileControl::getDownloadedCites() {
    std::string text = "|";
    for (const std::string& city : getDownloadedCitesArray()) text += city + "|";
    return text;
}

DatabasePackageName DatabaseFileControl::packageName(const std::string& url) {
    DatabasePackageName parts;
    // The second piece of the address split at "zip/", else at "db3/".
    for (const std::string marker : {"zip/", "db3/"}) {
        const std::size_t at = url.find(marker);
        if (at == std::string::npos) continue;
        const std::size_t from = at + marker.size();
        const std::size_t next = url.find(marker, from);
        parts.name = url.substr(from, next == std::string::npos ? std::string::npos : next - from);
        break;
    }
    parts.pinyin = parts.name.substr(0, parts.name.find('_'));
    parts.base = parts.name.substr(0, parts.name.find(".data"));
    return parts;
}

bool DatabaseFileControl::isSafePinyin(const std::string& pinyin) {
    if (pinyin.empty()) return false;
    for (char c : pinyin)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

float DatabaseFileControl::progressPercent(std::int64_t received, std::int64_t size) {
    if (size <= 0 || received <= 0) return 0.0f;
    if (received >= size) return 100.0f;
    return static_cast<float>(static_cast<double>(received) / static_cast<double>(size) * 100.0);
}

// --- unpacking and installation ---------------------------------------------

namespace {

constexpr std::uint64_t kMaxUnpackedBytes = 1ull << 30;  // 1 GiB per package
// A city package holds a database and a few files beside it.
constexpr std::uint64_t kMaxEntries = DatabaseFileControl::kMaxPackageEntries;
constexpr const char* kTemporaryPrefix = "_install";  // "_": never an installed city

// Removes the temporary folder whatever happens in between.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const fs::path& parent) : parent_(parent) {
        errno = 0;
        if (auto dir = Files::createTemporaryDirectory(parent, kTemporaryPrefix))
            path_ = *dir;
        else
            error_ = errno;
    }
    ~TemporaryFolder() {
        if (!path_.empty()) Files::remove(path_);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    bool valid() const { return !path_.empty(); }
    const fs::path& path() const { return path_; }
    // Why the folder could not be made: the folder it goes in and the
    // system's reason.
    std::string failure() const { return parent_.string() + ": " + systemReason(error_); }

private:
    fs::path parent_;
    fs::path path_;
    int error_ = 0;
};

class ZipReader {
public:
    explicit ZipReader(const fs::path& file) : zip_(unzOpen64(file.c_str())) {}
    ~ZipReader() {
        if (zip_) unzClose(zip_);
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
    unzFile get() const { return zip_; }

private:
    unzFile zip_;
};

struct ZipEntryInfo {
    std::string name;
    std::uint64_t size = 0;
};

// Why an entry may not be unpacked; nullptr when it may.
const char* refusal(const unz_file_info64& info, const std::string& name) {
    if (name.empty()) return "empty name";
    if (name.find('\0') != std::string::npos) return "NUL in name";
    if (name.front() == '/') return "absolute path";
    if (name.find('\\') != std::string::npos) return "backslash in name";
    if (name == ".." || name.find("..") != std::string::npos) return "\"..\" in name";
    if (name.find('/') != std::string::npos) return "folder part";
    // Made on Unix: the mode is in the high half of the external attributes.
    const unsigned madeBy = static_cast<unsigned>(info.version >> 8);
    // Only the type bits say what an entry is: a mode without them (0600
    // from Python's zipfile.writestr and many Windows tools) is a file.
    const auto mode = static_cast<mode_t>(info.external_fa >> 16);
    if (madeBy == 3 && (mode & S_IFMT) != 0) {
        if (S_ISLNK(mode)) return "link";
        if (S_ISDIR(mode)) return "folder";
        if (!S_ISREG(mode)) return "special file";
    }
    if ((info.external_fa & 0x10) != 0) return "folder";  // the DOS folder bit
    return nullptr;
}

// Lists every entry of an opened archive, refusing the whole archive on a
// hostile entry, more than kMaxEntries entries or more than
// kMaxUnpackedBytes announced.
std::optional<std::vector<ZipEntryInfo>> checkedEntries(unzFile zip, const std::string& label) {
    // The count the archive announces refuses a crowded package at once; the
    // walk below counts again, for an archive that announces too few.
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK || global.number_entry > kMaxEntries) {
        Log::error("package %s refused: more than %llu entries", label.c_str(),
                   static_cast<unsigned long long>(kMaxEntries));
        return std::nullopt;
    }
    std::vector<ZipEntryInfo> entries;
    std::uint64_t total = 0;
    for (int status = unzGoToFirstFile(zip); status != UNZ_END_OF_LIST_OF_FILE; status = unzGoToNextFile(zip)) {
        if (status != UNZ_OK) {
            Log::error("package %s: unreadable entry list", label.c_str());
            return std::nullopt;
        }
        if (entries.size() >= kMaxEntries) {
            Log::error("package %s refused: more than %llu entries", label.c_str(),
                       static_cast<unsigned long long>(kMaxEntries));
            return std::nullopt;
        }
        unz_file_info64 info{};
        char name[1024] = {0};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof(name) - 1, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename >= sizeof(name)) {
            Log::error("package %s: unreadable entry", label.c_str());
            return std::nullopt;
        }
        const std::string entry(name, info.size_filename);
        if (const char* why = refusal(info, entry)) {
            Log::error("package %s refused: entry %s (%s)", label.c_str(), entry.c_str(), why);
            return std::nullopt;
        }
        total += info.uncompressed_size;
        if (info.uncompressed_size > kMaxUnpackedBytes || total > kMaxUnpackedBytes) {
            Log::error("package %s refused: more than 1 GiB unpacked", label.c_str());
            return std::nullopt;
        }
        entries.push_back({entry, info.uncompressed_size});
    }
    return entries;
}

// Writes the current entry to `target` (a new file), reading no more than
// its announced size; false when it holds more or less, or fails its check
// sum, or the disk refused it (then `diskFault` is set).
bool extractCurrent(unzFile zip, const ZipEntryInfo& entry, const fs::path& target, bool& diskFault) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        Log::error("cannot write %s: %s", target.c_str(), std::strerror(errno));
        diskFault = true;
    }
    bool ok = fd >= 0;
    std::uint64_t written = 0;
    std::vector<char> buffer(1 << 16);
    while (ok) {
        const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n < 0) ok = false;
        if (n <= 0) break;
        written += static_cast<std::uint64_t>(n);
        if (written > entry.size) {
            ok = false;  // more than announced: a lying header
            break;
        }
        for (std::size_t done = 0; ok && done < static_cast<std::size_t>(n);) {
            const ssize_t w = ::write(fd, buffer.data() + done, static_cast<std::size_t>(n) - done);
            if (w <= 0) {
                Log::error("cannot write %s: %s", target.c_str(), systemReason(w < 0 ? errno : ENOSPC).c_str());
                diskFault = true;
                ok = false;
            } else
                done += static_cast<std::size_t>(w);
        }
    }
    // Not synced here: only the database that is installed is synced, once.
    if (fd >= 0 && ::close(fd) != 0) {
        diskFault = true;
        ok = false;
    }
    // A bad check sum shows when the entry is closed after reading all of it.
    if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
    return ok && written == entry.size;
}

// Unpacks into `folder` (fresh) the entries `wanted` accepts; every entry of
// the archive is checked first, and one hostile entry refuses all. The
// names written, or nullopt when the archive cannot be read or is refused,
// or the disk refused an entry (then `diskFault`, when given, is set).
std::optional<std::vector<std::string>> unpackConfined(const fs::path& archive, const fs::path& folder,
                                                       const std::function<bool(const std::string&)>& wanted,
                                                       bool* diskFault = nullptr) {
    const std::string label = archive.filename().string();
    ZipReader reader(archive);
    if (!reader.get()) {
        Log::error("package %s: unable to unzip data file!!!", label.c_str());
        return std::nullopt;
    }
    auto entries = checkedEntries(reader.get(), label);
    if (!entries) return std::nullopt;
    std::vector<std::string> written;
    std::set<std::string> seen;
    int status = unzGoToFirstFile(reader.get());
    for (const ZipEntryInfo& entry : *entries) {
        if (status != UNZ_OK) return std::nullopt;
        if (wanted(entry.name) && seen.insert(entry.name).second) {
            bool disk = false;
            if (!extractCurrent(reader.get(), entry, folder / entry.name, disk)) {
                if (diskFault) *diskFault = disk;
                Log::error("package %s: entry %s could not be unpacked", label.c_str(), entry.name.c_str());
                return std::nullopt;
            }
            written.push_back(entry.name);
        }
        status = unzGoToNextFile(reader.get());
    }
    return written;
}

// Brings a file's bytes to the disk.
bool syncToDisk(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Brings a folder's entries (a rename into it) to the disk.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Why a database of a package was not installed.
struct Refusal {
    std::string reason;
    bool diskFault = false;  // the disk refused it: the package itself may be good
};

// Why a checked database must not replace the installed city; nullopt when it may.
using ReplaceCheck = std::function<std::optional<std::string>(const fs::path& database)>;

// Checks the unpacked database (then asks `mayReplace`, when given) and
// renames it over <pinyin> in the city folder (atomic: the old database
// stays until this rename). `why` (optional) receives the reason when it is
// not installed.
bool installDatabase(const fs::path& database, const std::string& pinyin, const std::function<bool()>& cancelled = {},
                     Refusal* why = nullptr, const ReplaceCheck& mayReplace = {}) {
    auto refuse = [why](std::string reason, bool diskFault = false) {
        if (why) *why = {std::move(reason), diskFault};
        return false;
    };
    // The one rule of what makes a city database; the installed one stays
    // until the new one has passed it.
    if (const std::optional<std::string> fault = CityDatabaseRule::fileFault(database, true)) {
        Log::error("city database %s refused: %s", pinyin.c_str(), fault->c_str());
        return refuse("city database " + pinyin + " refused: " + *fault);
    }
    if (cancelled && cancelled()) return refuse("cancelled");
    if (mayReplace)
        if (std::optional<std::string> kept = mayReplace(database)) return refuse(*kept);
    if (!syncToDisk(database)) {
        const std::string text = systemReason(errno);
        Log::error("city database %s: %s cannot be written to the disk: %s", pinyin.c_str(), database.c_str(),
                   text.c_str());
        return refuse("city database " + pinyin + " cannot be written to the disk: " + text, true);
    }
    const fs::path folder = Paths::caches() / DatabaseFileControl::dbFolder();
    std::error_code ec;
    fs::rename(database, folder / pinyin, ec);
    if (ec) {
        Log::error("city database %s: install failed: %s: %s", pinyin.c_str(), (folder / pinyin).c_str(),
                   ec.message().c_str());
        if (why)
            *why = {"city database " + pinyin + " cannot replace " + (folder / pinyin).string() + ": " + ec.message(),
                    true};
        debugLine("error desc:" + ec.message());
        debugLine("error reason:the unpacked database could not replace " + pinyin + " (" + ec.category().name() +
                  " error " + std::to_string(ec.value()) + ")");
        return false;
    }
    syncFolder(folder);
    // The file is replaced whoever waits for the result: the announcement
    // carries nothing but the pinyin, so it is safe whatever has gone by then.
    MainQueue::async([pinyin] {
        NotificationCenter::defaultCenter().post(DatabaseFileControl::kDatabaseInstalledNotification, Value(pinyin));
    });
    return true;
}

bool installFromArchive(const fs::path& archive, const fs::path& temporary, const std::string& pinyin,
                        const std::string& base, const std::function<bool()>& cancelled) {
    const fs::path unpacked = temporary / "unpacked";
    if (!Files::createDirectory(unpacked)) {
        Log::error("city package %s: cannot make %s: %s", pinyin.c_str(), unpacked.c_str(), std::strerror(errno));
        return false;
    }
    const std::string sqliteName = pinyin + ".sqlite";
    auto written = unpackConfined(archive, unpacked, [&](const std::string& name) {
        return name == sqliteName || name == pinyin || (!base.empty() && name == base);
    });
    if (!written) return false;
    if (cancelled && cancelled()) return false;
    const fs::path database = Files::exists(unpacked / sqliteName) ? unpacked / sqliteName : unpacked / pinyin;
    if (!Files::exists(database)) {
        Log::error("package for %s holds no database", pinyin.c_str());
        return false;
    }
    return installDatabase(database, pinyin, cancelled);
}

// A positive whole number from the Info setting `key`, else `fallback`.
long lowSpeedLimit(const char* key, long fallback) {
    const long long value = longLongValue(Info::value(key));
    return value > 0 ? static_cast<long>(value) : fallback;
}

bool isHttpAddress(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

}  // namespace

bool DatabaseFileControl::installPackage(const fs::path& zipFile, const std::string& pinyin, const std::string& base) {
    if (!isSafePinyin(pinyin)) return false;
    const std::string folder = dbFolder();
    checkDirectoryWithPath(folder);
    TemporaryFolder temporary(Paths::caches() / folder);
    if (!temporary.valid()) return false;
    return installFromArchive(zipFile, temporary.path(), pinyin, base, {});
}

void DatabaseFileControl::removeStaleInstallFolders() {
    const fs::path folder = Paths::caches() / dbFolder();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(std::string(kTemporaryPrefix) + "-", 0) != 0) continue;
        std::error_code kind;
        if (!fs::is_directory(fs::symlink_status(it->path(), kind))) continue;
        Log::info("removing an interrupted installation: %s", name.c_str());
        Files::remove(it->path());
    }
}

// --- user packages ------------------------------------------------------------

namespace {

// The packages of Documents that were looked at and kept there, by their
// name below Documents. A package whose digest is recorded is not looked at
// again, under any name: what it could install is installed, and what it
// holds was refused. Size and modification time are kept for the person
// reading the file; they decide nothing (a replaced package may keep both).
constexpr const char* kPackageRecordName = "_packages.json";  // "_": never an installed city

struct PackageIdentity {
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since the epoch
    std::string digest;         // MD5 of the bytes, 32 hexadecimal digits

    bool operator==(const PackageIdentity&) const = default;
};

using PackageRecord = std::map<std::string, PackageIdentity>;

bool isDigest(const Value& value) {
    if (!value.is_string()) return false;
    const std::string& text = value.get_ref<const std::string&>();
    return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The record as stored; an entry that is not of the shape written is left
// out (its package is looked at again), and so is a whole damaged record.
PackageRecord readPackageRecord(const fs::path& file) {
    PackageRecord record;
    const std::optional<std::string> bytes = Files::read(file);
    if (!bytes) return record;
    const std::optional<Value> value = parseJson(*bytes);
    if (!value || !value->is_object()) {
        Log::error("unZipUserDBFile: %s is damaged: the packages in Documents are looked at again", file.c_str());
        return record;
    }
    for (const auto& [name, entry] : value->items()) {
        const Value& size = member(entry, "size");
        const Value& modified = member(entry, "modified");
        const Value& digest = member(entry, "md5");
        if (!size.is_number_unsigned() || !modified.is_number_integer() || !isDigest(digest)) {
            Log::error("unZipUserDBFile: %s: the entry of %s is damaged: it is looked at again", file.c_str(),
                       name.c_str());
            continue;
        }
        record[name] = {size.get<std::uint64_t>(), modified.get<std::int64_t>(), digest.get<std::string>()};
    }
    return record;
}

void writePackageRecord(const fs::path& file, const PackageRecord& record) {
    if (record.empty()) {
        std::error_code ec;
        fs::remove(file, ec);
        return;
    }
    Value value = Value::object();
    for (const auto& [name, identity] : record)
        value[name] = {{"size", identity.size}, {"modified", identity.modified}, {"md5", identity.digest}};
    if (!Files::writeAtomic(file, dumpJson(value, 1)))
        Log::error("unZipUserDBFile: %s cannot be written: the kept packages are looked at again", file.c_str());
}

// Size and modification time of a package (no digest yet); nullopt when it
// cannot be read.
std::optional<PackageIdentity> fileIdentity(const fs::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) return std::nullopt;
    PackageIdentity identity;
    identity.size = static_cast<std::uint64_t>(info.st_size);
    identity.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return identity;
}

// True when version `older` comes before `newer`: as whole numbers when both
// are decimal digits (the dates the update server writes), else as texts.
bool isOlderVersion(const std::string& older, const std::string& newer) {
    auto digitsOnly = [](const std::string& t) {
        return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digitsOnly(older) || !digitsOnly(newer)) return older < newer;
    auto trimmed = [](const std::string& t) {
        const std::size_t first = t.find_first_not_of('0');
        return first == std::string::npos ? std::string() : t.substr(first);
    };
    const std::string a = trimmed(older);
    const std::string b = trimmed(newer);
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Why the database of `pinyin` that `package` holds must not replace the
// installed city (a newer one, or one of a known version when the
// package's is unknown); nullopt when it may.
std::optional<std::string> newerInstalled(const fs::path& package, const fs::path& database,
                                          const std::string& pinyin) {
    const fs::path installed = Paths::caches() / DatabaseFileControl::dbFolder() / pinyin;
    const std::optional<std::string> installedVersion = UpdateControl::getDatabaseVersion(installed);
    if (!installedVersion) return std::nullopt;
    const std::optional<std::string> packageVersion = UpdateControl::getDatabaseVersion(database);
    if (packageVersion && !isOlderVersion(*packageVersion, *installedVersion)) return std::nullopt;
    const std::string shown = packageVersion ? *packageVersion : std::string("unknown");
    Log::error("unZipUserDBFile: %s holds city %s of version %s; the installed city is of version %s and stays",
               package.c_str(), pinyin.c_str(), shown.c_str(), installedVersion->c_str());
    return "city database " + pinyin +
           (packageVersion ? " of version " + shown + " is older than" : " has no version, unlike") +
           " the installed version " + *installedVersion;
}

enum class PackageOutcome {
    Imported,  // every database installed: the package left Documents
    Kept,      // it stays in Documents for what it holds; looked at again only once it changed
    Retry,     // the disk failed: it stays and is looked at again
};

// Imports one package; the pinyins of the databases it installed are added to `installed`.
PackageOutcome importUserPackage(const fs::path& package, const std::string& folder,
                                 std::vector<std::string>& installed) {
    TemporaryFolder temporary(Paths::caches() / folder);
    if (!temporary.valid()) {
        Log::error("unZipUserDBFile: %s is kept: cannot unpack into %s", package.c_str(), temporary.failure().c_str());
        return PackageOutcome::Retry;
    }
    bool diskFault = false;
    auto written = unpackConfined(
        package, temporary.path(),
        [](const std::string& name) {
            return DatabaseFileControl::isSafePinyin(name);  // ".sqlite" entries and the rest are not written
        },
        &diskFault);
    if (!written) {
        Log::info("unZipUserDBFile: unable to unzip data file!!!");
        return diskFault ? PackageOutcome::Retry : PackageOutcome::Kept;  // the package stays in Documents
    }
    // The package may be the person's only copy: it leaves Documents
    // only when every database it holds was installed.
    Refusal why;
    if (written->empty()) why.reason = "it holds no city database named by its pinyin";
    for (const std::string& pinyin : *written) {
        Refusal refused;
        if (installDatabase(temporary.path() / pinyin, pinyin, {}, &refused,
                            [&](const fs::path& database) { return newerInstalled(package, database, pinyin); }))
            installed.push_back(pinyin);
        if (why.reason.empty()) why.reason = refused.reason;
        why.diskFault = why.diskFault || refused.diskFault;
    }
    if (!why.reason.empty()) {
        Log::error("unZipUserDBFile: %s is kept in Documents: %s", package.c_str(), why.reason.c_str());
        return why.diskFault ? PackageOutcome::Retry : PackageOutcome::Kept;
    }
    std::error_code ec;
    fs::remove(package, ec);
    if (ec) {
        // It stays (a read-only Documents): kept as looked at, so what it
        // installed is not installed again from it.
        logDeleteFailure(package, ec.message());
        Log::error("unZipUserDBFile: %s is kept in Documents: it cannot be removed: %s", package.c_str(),
                   ec.message().c_str());
        return PackageOutcome::Kept;
    }
    return PackageOutcome::Imported;
}

}  // namespace

std::vector<std::string> DatabaseFileControl::unZipUserDBFile() {
    // Two screens may import at once; one at a time reads and writes the record.
    static std::mutex importing;
    std::lock_guard<std::mutex> lock(importing);
    const std::string folder = dbFolder();
    checkDirectoryWithPath(folder);
    const fs::path recordFile = Paths::caches() / folder / kPackageRecordName;
    const PackageRecord record = readPackageRecord(recordFile);
    std::vector<std::string> installed;
    PackageRecord kept;  // the packages still in Documents, as looked at
    // The digest decides: a package of recorded bytes was looked at, whatever
    // it is called now and wherever below Documents it is.
    std::set<std::string> lookedAt;
    for (const auto& [name, identity] : record) lookedAt.insert(identity.digest);
    const fs::path documents = Paths::documents();
    for (const std::string& entry : Files::listRecursive(documents)) {
        const fs::path package = documents / entry;
        std::error_code ec;
        if (fs::path(entry).extension() != ".bus" || !fs::is_regular_file(fs::symlink_status(package, ec))) continue;
        std::optional<PackageIdentity> identity = fileIdentity(package);
        const std::optional<std::string> digest = md5HexOfFile(package);
        if (identity && digest) identity->digest = *digest;
        if (identity && digest && lookedAt.count(*digest)) {
            kept[entry] = *identity;  // the same bytes, touched, renamed, moved or copied again
            continue;
        }
        if (importUserPackage(package, folder, installed) == PackageOutcome::Kept && identity && digest) {
            kept[entry] = *identity;
            lookedAt.insert(*digest);
        }
    }
    if (kept != record) writePackageRecord(recordFile, kept);
    return installed;
}

// --- one download ---------------------------------------------------------

// What the transfer worker and the main-thread reports share with the object.
struct DatabaseFileControl::Shared {
    std::mutex mutex;
    DatabaseFileControlDelegate delegate;  // copies of the object's, under mutex
    std::any object;
    // Set when the owner lets the object go: no report, no installation after.
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
    std::atomic<std::int64_t> received{0};
    std::atomic<bool> running{false};
    bool started = false;

    // Posts one report to the main thread; it runs unless the owner has let
    // the object go by then.
    static void post(const std::shared_ptr<Shared>& shared, std::function<void(Shared&)> call) {
        MainQueue::async([shared, call = std::move(call)] {
            if (!shared->released->load()) call(*shared);
        });
    }
    // The listener and tag as they are now (the owner may change them).
    std::pair<DatabaseFileControlDelegate, std::any> listener() {
        std::lock_guard<std::mutex> lock(mutex);
        return {delegate, object};
    }
    void progress(float percent) {
        auto [d, tag] = listener();
        if (d.didReceiveData)
            (*d.didReceiveData)(percent);
        else if (d.didReceiveDataWithObject)
            (*d.didReceiveDataWithObject)(tag, percent);
    }
    void finish(bool result) {
        running = false;
        auto [d, tag] = listener();
        if (d.didFinishDownload)
            (*d.didFinishDownload)(result);
        else if (d.didFinishDownloadWithObject)
            (*d.didFinishDownloadWithObject)(tag, result);
    }
    void fail(const std::string& error) {
        running = false;
        auto [d, tag] = listener();
        if (d.didFailDownload)
            (*d.didFailDownload)(error);
        else if (d.didFailDownloadWithObject)
            (*d.didFailDownloadWithObject)(tag, error);
    }
};

DatabaseFileControl::DatabaseFileControl() : shared_(std::make_shared<Shared>()) {}

DatabaseFileControl::~DatabaseFileControl() { cancel(); }

void DatabaseFileControl::setDelegate(DatabaseFileControlDelegate delegate) {
    delegate_ = std::move(delegate);
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->delegate = delegate_;
}

void DatabaseFileControl::setAObject(std::any object) {
    aObject_ = std::move(object);
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->object = aObject_;
}

std::int64_t DatabaseFileControl::receivedBytes() const { return shared_->received.load(); }

bool DatabaseFileControl::connection() const { return shared_->running.load(); }

void DatabaseFileControl::cancel() {
    shared_->released->store(true);
    shared_->running = false;
}

void DatabaseFileControl::downloadDBFileWithUrl(const std::string& url, int32_t fileSize,
                                                const std::string& cityPinyin) {
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        if (shared_->started) return;
        shared_->started = true;
    }
    fileSize_ = fileSize;
    downloadUrl_ = url;
    shared_->running = true;
    const DatabasePackageName package = packageName(url);
    const std::string pinyin = cityPinyin.empty() ? package.pinyin : cityPinyin;
    std::shared_ptr<Shared> shared = shared_;
    if (!isHttpAddress(url)) {
        Log::error("city package: not an http(s) address");
        Shared::post(shared, [](Shared& s) { s.fail("not an http(s) address"); });
        return;
    }
    if (!isSafePinyin(package.pinyin) || package.pinyin != pinyin) {
        Log::error("city package: the address names no usable pinyin for %s", pinyin.c_str());
        Shared::post(shared, [](Shared& s) { s.finish(false); });
        return;
    }
    BackgroundWork::detach("city package download", [shared, url, fileSize, pinyin, base = package.base] {
        transferAndInstall(shared, url, fileSize, pinyin, base);
    });
}

void DatabaseFileControl::transferAndInstall(const std::shared_ptr<Shared>& shared, const std::string& url,
                                             int32_t fileSize, const std::string& pinyin, const std::string& base) {
    const std::string folder = dbFolder();
    checkDirectoryWithPath(folder);
    // Removed before the final report, so the report finds the folder clean.
    std::optional<TemporaryFolder> temporary(std::in_place, Paths::caches() / folder);
    const fs::path archive = temporary->path() / (pinyin + ".zip");
    const int fd =
        temporary->valid() ? ::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600) : -1;
    if (fd < 0) {
        // A storage failure, not a network one: reported as a package that
        // was not installed, never as a failed transfer.
        const std::string where =
            temporary->valid() ? archive.string() + ": " + systemReason(errno) : temporary->failure();
        Log::error("city package %s: the download cannot be stored in %s", pinyin.c_str(), where.c_str());
        temporary.reset();
        Shared::post(shared, [](Shared& s) { s.finish(false); });
        return;
    }
    HttpRequest request = HttpRequest::get(url);
    request.timeoutSeconds = 0;  // bounded by the low-speed limit instead
    request.maxBodyBytes = fileSize > 0 ? static_cast<std::size_t>(fileSize) : kMaxUnpackedBytes;
    HttpTransferControl control;
    control.cancel = shared->released;
    control.lowSpeedBytesPerSecond = lowSpeedLimit("PackageMinimumBytesPerSecond", 512);
    control.lowSpeedSeconds = lowSpeedLimit("PackageLowSpeedSeconds", 30);
    // Streamed to the file, whatever size the server announces.
    int writeError = 0;
    control.sink = [fd, &writeError](const char* data, std::size_t size) {
        for (std::size_t done = 0; done < size;) {
            const ssize_t w = ::write(fd, data + done, size - done);
            if (w <= 0) {
                writeError = w < 0 ? errno : ENOSPC;
                return false;
            }
            done += static_cast<std::size_t>(w);
        }
        return true;
    };
    float lastReported = -1;
    control.progress = [&](std::uint64_t received, std::uint64_t) {
        shared->received = static_cast<std::int64_t>(received);
        const float percent = progressPercent(static_cast<std::int64_t>(received), fileSize);
        // Reports at most every tenth of a point, so a large package does
        // not flood the main thread.
        if (percent < 100.0f && lastReported >= 0 && percent - lastReported < 0.1f) return;
        if (percent >= 100.0f) return;  // 100 is reported once, before installing
        lastReported = percent;
        Shared::post(shared, [percent](Shared& s) { s.progress(percent); });
    };
    HttpResponse response = HttpClient::transfer(request, control);
    struct stat written {};
    const bool stored = ::fstat(fd, &written) == 0 && ::close(fd) == 0;
    if (!stored && writeError == 0) writeError = errno;
    if (response.cancelled || shared->released->load()) return;
    if (writeError != 0) {
        // The disk refused the package (full, read-only): a storage failure.
        Log::error("city package %s: the download cannot be stored in %s: %s", pinyin.c_str(), archive.c_str(),
                   systemReason(writeError).c_str());
        temporary.reset();
        Shared::post(shared, [](Shared& s) { s.finish(false); });
        return;
    }
    // No answer, an answer that stopped or dripped below the minimum speed,
    // or a file that could not be written: the transfer failed.
    if (response.status == 0 || response.timedOut) {
        const std::string error = response.error.empty() ? "the transfer failed" : response.error;
        Log::error("city package %s: transfer failed: %s", pinyin.c_str(), error.c_str());
        temporary.reset();
        Shared::post(shared, [error](Shared& s) { s.fail(error); });
        return;
    }
    Shared::post(shared, [](Shared& s) { s.progress(100.0f); });
    auto cancelled = [&shared] { return shared->released->load(); };
    const auto size = static_cast<long long>(written.st_size);
    bool result = false;
    // Content-Length counts the bytes as sent; compare it only when they were not encoded.
    const auto announced = response.header("Content-Encoding") ? std::nullopt : response.header("Content-Length");
    if (!response.ok() || response.status != 200) {
        Log::error("city package %s: status %d %s", pinyin.c_str(), response.status, response.error.c_str());
    } else if ((announced && longLongValue(*announced) != size) || (fileSize > 0 && size != fileSize)) {
        Log::error("city package %s: %lld bytes, not the announced size", pinyin.c_str(), size);
    } else {
        result = installFromArchive(archive, temporary->path(), pinyin, base, cancelled);
    }
    temporary.reset();
    Shared::post(shared, [result](Shared& s) { s.finish(result); });
}

}  // namespace kest
