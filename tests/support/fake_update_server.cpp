/*
 * Implements the fake update server and the zip builder its tests share. The constructor registers
 * two handlers before starting: the check endpoint reads the check mode and answers through
 * checkReply, and the package endpoint rebuilds the package from the source database on every
 * request, then streams it as the city's PackageMode says. A package is built by copying the
 * database to a scratch file, stamping and altering it with sqlite, and zipping it with minizip.
 * Cities, replies and the check mode sit under mutex_, which is always let go before gate_.pass()
 * or building a package, so the test's setters keep working while a request waits.
 */
#include "tests/support/fake_update_server.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/foundation/paths.h"

namespace kest {

namespace fs = std::filesystem;

namespace {

// A temporary path unique per process and per call (pid plus an atomic counter), so parallel test
// processes and concurrent handler threads never write the same file.
fs::path scratchFile(const char* stem) {
    static std::atomic<int> counter{0};
    return fs::temp_directory_path() /
           (std::string(stem) + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Raw deflate of `data` (what a zip entry stores).
std::string deflateRaw(const std::string& data) {
    // Negative window bits give raw deflate with no zlib header; the buffer is sized from
    // deflateBound plus a margin so one Z_FINISH call completes, then cut to total_out.
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A failure is a non-fatal gtest expectation naming the statement and sqlite's message; the
// message is freed either way.
void runSql(sqlite3* db, const char* sql) {
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << (error ? error : "");
    sqlite3_free(error);
}

// packageBytes calls this only for the four path modes; the default covers the rest.
std::string hostileName(FakeUpdateServer::PackageMode mode) {
    using M = FakeUpdateServer::PackageMode;
    switch (mode) {
        case M::AbsoluteEntry: return "/tmp/kest-evil";
        case M::ParentEntry: return "../kest-evil";
        case M::BackslashEntry: return "..\\kest-evil";
        case M::FolderEntry: return "sub/kest-evil";
        default: return "kestevil";
    }
}

}  // namespace

// minizip writes to a file, so the archive goes to a scratch file that is read back and removed.
std::string makeZipArchive(const std::vector<ZipEntrySpec>& entries) {
    const fs::path file = scratchFile("kest-fake-update-zip");
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    EXPECT_NE(zip, nullptr);
    if (!zip) return {};
    for (const ZipEntrySpec& entry : entries) {
        zip_fileinfo info{};
        // Version 20 made on an unspecified host; with unixMode the high byte 3 marks Unix and the
        // mode goes in the top 16 bits of the external attributes, where unzippers look for file
        // type and permissions.
        uLong madeBy = 20;
        if (entry.unixMode) {
            info.external_fa = static_cast<uLong>(*entry.unixMode) << 16;
            madeBy = (3u << 8) | 20u;
        }
        // With announcedSize the entry is written raw: the data is deflated here and closed with
        // the given size but the CRC of the real data, so only the size lies (LyingEntry: 100000
        // bytes announced as 10).
        const bool raw = entry.announcedSize.has_value();
        EXPECT_EQ(zipOpenNewFileInZip4_64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                          Z_DEFAULT_COMPRESSION, raw ? 1 : 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                                          nullptr, 0, madeBy, 0, 1),
                  ZIP_OK)
            << entry.name;
        if (raw) {
            const std::string packed = deflateRaw(entry.data);
            zipWriteInFileInZip(zip, packed.data(), static_cast<unsigned>(packed.size()));
            const uLong crc =
                crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size()));
            zipCloseFileInZipRaw64(zip, *entry.announcedSize, crc);
        } else {
            // Otherwise minizip compresses and records the true sizes itself.
            zipWriteInFileInZip(zip, entry.data.data(), static_cast<unsigned>(entry.data.size()));
            zipCloseFileInZip(zip);
        }
    }
    zipClose(zip, nullptr);
    std::string bytes = readAll(file);
    fs::remove(file);
    return bytes;
}

fs::path FakeUpdateServer::demoCityDatabase() {
    return fs::path(KEST_BUILD_DIR) / "generated" / "resources" / "yanshi.sqlite";
}

FakeUpdateServer::FakeUpdateServer(fs::path sourceDatabase)
    : LoopbackServer(false), source_(std::move(sourceDatabase)) {
    EXPECT_TRUE(fs::exists(source_)) << source_;
    server().Get("/checkupdate4.php", [this](const httplib::Request& request, httplib::Response& response) {
        // The mode is copied under the lock and the lock dropped before waiting, so a held request
        // never blocks the setters; once released, a Hang request goes on as Normal.
        CheckMode mode;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            mode = checkMode_;
        }
        if (mode == CheckMode::Hang) gate_.pass();
        if (mode == CheckMode::Fail) {
            response.status = 500;
            response.set_content("<html><body>Internal Server Error</body></html>", "text/html");
            return;
        }
        if (mode == CheckMode::Garbage) {
            response.set_content("<html>not json {", "text/html");
            return;
        }
        // Only the query parameters are copied; checkReply reads nothing else.
        RecordedRequest asked;
        asked.params.insert(request.params.begin(), request.params.end());
        response.set_content(checkReply(asked).dump(), "application/json; charset=utf-8");
    });
    // The capture (lowercase letters and digits before the first underscore) is the city key; the
    // rest of the file name is not checked.
    server().Get(R"(/zip/([a-z0-9]+)_.*)", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string pinyin = request.matches[1];
        PackageMode mode;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = cities_.find(pinyin);
            if (it == cities_.end()) {
                response.status = 404;
                return;
            }
            mode = it->second.mode;
        }
        if (mode == PackageMode::Status500) {
            response.status = 500;
            response.set_content("<html><body>Internal Server Error</body></html>", "text/html");
            return;
        }
        // Shared so the provider lambdas, which httplib calls after the handler returns, keep the
        // bytes alive.
        auto bytes = std::make_shared<std::string>(packageBytes(pinyin));
        if (mode == PackageMode::NoLength) {
            // No Content-Length: the body goes in chunks of at most 4096 bytes until the offset
            // reaches the end.
            response.set_chunked_content_provider(
                "application/zip", [bytes](std::size_t offset, httplib::DataSink& sink) {
                    if (offset >= bytes->size()) {
                        sink.done();
                        return true;
                    }
                    return sink.write(bytes->data() + offset, std::min<std::size_t>(4096, bytes->size() - offset));
                });
            return;
        }
        if (mode == PackageMode::Dripping) {
            // Bounded: 100 drops, then the connection closes.
            response.set_content_provider(bytes->size(), "application/zip",
                                          [bytes](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              // Each call writes 2 bytes, so offset 200 is reached
                                              // after 100 drops, about 20 s; returning false then
                                              // closes the connection short of the announced size.
                                              if (offset >= 200) return false;
                                              std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                              return sink.write(bytes->data() + offset, 2);
                                          });
            return;
        }
        // Two writes: the first call sends the first half, the next starts at offset half with the
        // rest. For 1001 bytes: 500, then 501.
        const std::size_t half = bytes->size() / 2;
        response.set_content_provider(
            bytes->size(), "application/zip",
            [this, bytes, half, mode](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset < half) return sink.write(bytes->data(), half);
                if (mode == PackageMode::Truncated) return false;  // closes the connection early
                // The client already holds the first half while this request waits for release().
                if (mode == PackageMode::Slow) gate_.pass();
                return sink.write(bytes->data() + half, bytes->size() - half);
            });
    });
    start();
}

// Held handlers must be let go first, or stopping would wait on threads blocked in pass().
FakeUpdateServer::~FakeUpdateServer() {
    gate_.releaseAll();
    stop();
}

// Re-adding a city keeps its mode; only the version and file name are replaced.
void FakeUpdateServer::addCity(const std::string& pinyin, const std::string& version) {
    std::lock_guard<std::mutex> lock(mutex_);
    City& city = cities_[pinyin];
    city.version = version;
    city.fileName = pinyin + "_" + version + ".data.zip";
}

// An unknown city gets an entry with an empty version and file name.
void FakeUpdateServer::setPackageMode(const std::string& pinyin, PackageMode mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    cities_[pinyin].mode = mode;
}

void FakeUpdateServer::setAppReply(Value reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    appReply_ = std::move(reply);
}

void FakeUpdateServer::setCityCheckReply(std::optional<Value> reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    cityCheckReply_ = std::move(reply);
}

void FakeUpdateServer::setCheckMode(CheckMode mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    checkMode_ = mode;
}

// An empty string for an unknown city.
std::string FakeUpdateServer::packageUrl(const std::string& pinyin) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = cities_.find(pinyin);
    return it == cities_.end() ? std::string() : url("/zip/" + it->second.fileName);
}

std::vector<RecordedRequest> FakeUpdateServer::packageRequests() const {
    std::vector<RecordedRequest> found;
    for (const RecordedRequest& r : requests())
        if (r.path.rfind("/zip/", 0) == 0) found.push_back(r);
    return found;
}

// The source is copied so it stays untouched; the stream's scope ends, flushing the copy, before
// sqlite opens it.
std::string FakeUpdateServer::databaseBytes(const std::string& version, PackageMode mode) const {
    const fs::path file = scratchFile("kest-fake-update-db");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << readAll(source_);
    }
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Created if missing and emptied, so info ends with exactly one lastdate row: the version.
    runSql(db, "CREATE TABLE IF NOT EXISTS info (lastdate TEXT)");
    runSql(db, "DELETE FROM info");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO info (lastdate) VALUES (?)", -1, &stmt, nullptr);
    sqlite3_bind_text(stmt, 1, version.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
    sqlite3_finalize(stmt);
    if (mode == PackageMode::NoWalkTable) runSql(db, "DROP TABLE walk");
    if (mode == PackageMode::NoUsableIds) {
        // Prefixing text turns every id into a string that is no number.
        runSql(db, "UPDATE station SET id = 'station ' || id");
        runSql(db, "UPDATE lines SET id = 'line ' || id");
    }
    if (mode == PackageMode::WalkAndInfoOnly) {
        // Every table but walk and info goes: no network is left.
        std::vector<std::string> others;
        sqlite3_stmt* list = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN ('walk', 'info')",
                           -1, &list, nullptr);
        while (sqlite3_step(list) == SQLITE_ROW)
            others.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
        sqlite3_finalize(list);
        for (const std::string& table : others) runSql(db, ("DROP TABLE \"" + table + "\"").c_str());
        // VACUUM rebuilds the file so the dropped tables' pages leave it.
        runSql(db, "VACUUM");
    }
    sqlite3_close(db);
    std::string bytes = readAll(file);
    fs::remove(file);
    // For 40960 bytes: from = min(4096, 10240) = 4096, and bytes 4096 to 14335 are overwritten;
    // for 8000 bytes: from = 2000, bytes 2000 to 3999.
    if (mode == PackageMode::CorruptDatabase) {
        // Pages 2 onwards (a quarter of the file) overwritten: the header still
        // opens, the check finds the damage.
        const std::size_t from = std::min<std::size_t>(4096, bytes.size() / 4);
        for (std::size_t i = from; i < from + bytes.size() / 4 && i < bytes.size(); ++i) bytes[i] = '\xA5';
    }
    return bytes;
}

// The city is copied under the lock and the slow build runs outside it; an unknown city gives an
// empty body.
std::string FakeUpdateServer::packageBytes(const std::string& pinyin) const {
    City city;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = cities_.find(pinyin);
        if (it == cities_.end()) return {};
        city = it->second;
    }
    using M = PackageMode;
    if (city.mode == M::NotZip) return "this is not a zip archive, only some text sent as one";
    std::vector<ZipEntrySpec> entries;
    if (city.mode == M::MissingDatabase)
        entries.push_back({"readme.txt", "no database in here", std::nullopt, std::nullopt});
    else
        entries.push_back({pinyin + ".sqlite", databaseBytes(city.version, city.mode), std::nullopt, std::nullopt});
    // Every package also holds an entry named <pinyin>_<version>.
    const std::string base = pinyin + "_" + city.version;
    entries.push_back({base, "a leftover part of the package", std::nullopt, std::nullopt});
    switch (city.mode) {
        case M::AbsoluteEntry:
        case M::ParentEntry:
        case M::BackslashEntry:
        case M::FolderEntry: entries.push_back({hostileName(city.mode), "evil", std::nullopt, std::nullopt}); break;
        // A link entry's data is its target.
        case M::LinkEntry: entries.push_back({"kestevil", "/etc/passwd", S_IFLNK | 0777, std::nullopt}); break;
        case M::SpecialEntry: entries.push_back({"kestevil", "", S_IFIFO | 0644, std::nullopt}); break;
        // 2 << 30 is 2 GiB announced for a 5-byte entry.
        case M::HugeEntry: entries.push_back({"kestevil", "small", std::nullopt, std::uint64_t(2) << 30}); break;
        case M::LyingEntry: entries.push_back({pinyin, std::string(100000, 'x'), std::nullopt, 10}); break;
        default: break;
    }
    return makeZipArchive(entries);
}

// The size comes from building the package once more; WrongSize adds 1000 to it.
std::int64_t FakeUpdateServer::announcedSize(const std::string& pinyin) const {
    std::int64_t size = static_cast<std::int64_t>(packageBytes(pinyin).size());
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = cities_.find(pinyin);
    if (it != cities_.end() && it->second.mode == PackageMode::WrongSize) size += 1000;
    return size;
}

// An appver parameter selects the application reply; else a set city override; else a reply built
// from the cities, and an empty object for an unknown city.
Value FakeUpdateServer::checkReply(const RecordedRequest& request) const {
    if (auto appver = request.param("appver")) {
        std::lock_guard<std::mutex> lock(mutex_);
        return appReply_;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (cityCheckReply_) return *cityCheckReply_;
    }
    const std::string pinyin = request.param("city").value_or("");
    const std::string dbver = request.param("dbver").value_or("");
    std::string version;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = cities_.find(pinyin);
        if (it == cities_.end()) return Value::object();
        version = it->second.version;
    }
    // Up to date: the service leaves the update flag out.
    if (dbver == version) return Value{{"ver", version}};
    // packageUrl and announcedSize lock mutex_ themselves, so they run only after the lock above
    // is gone.
    return Value{{"update", 1},
                 {"ver", version},
                 {"url", packageUrl(pinyin)},
                 {"size", announcedSize(pinyin)},
                 {"changelog", Value::array({"新增线路", "更新站点"})}};
}

}  // namespace kest
