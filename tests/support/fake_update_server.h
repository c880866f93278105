#pragma once
// A loopback fake of the maker's update server:
//
//   checkupdate4.php?appver=V          the application check (reply set by the test)
//   checkupdate4.php?city=P&dbver=V    the city check: an update when V differs
//                                      from the city's package version ("0" always)
//   zip/<pinyin>_<version>.data.zip    the city packages
//
// A package is zipped from a city database made by kest-citygen (the demo
// city unless the test gives another), stamped with the package's version
// in info.lastdate, as the entry <pinyin>.sqlite. Each package can be
// switched to a failure (PackageMode); a slow package sends half its bytes
// and then waits until the test releases it. A waiting package counts as
// BackgroundWork::Hold, so a driver letting background work settle does not
// wait for it.
//
//   FakeUpdateServer server;
//   server.addCity("beijing", "20240101");
//   ::setenv("KEST_INFO_UpdateServiceHost", server.baseUrl().c_str(), 1);
//   server.setPackageMode("beijing", FakeUpdateServer::PackageMode::Truncated);

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"
#include "tests/support/hang_gate.h"
#include "tests/support/loopback_server.h"

namespace kest {

// One entry of a test zip archive.
struct ZipEntrySpec {
    std::string name;
    std::string data;
    // Unix mode (type and permissions) recorded as made on Unix; none: a plain entry.
    std::optional<std::uint32_t> unixMode;
    // The uncompressed size the archive announces, when it should lie.
    std::optional<std::uint64_t> announcedSize;
};

// The bytes of a zip archive holding the entries in order.
std::string makeZipArchive(const std::vector<ZipEntrySpec>& entries);

class FakeUpdateServer : public LoopbackServer {
public:
    enum class PackageMode {
        Good,
        Truncated,        // announces the whole size, sends half, closes
        WrongSize,        // the check reply announces a size the package does not have
        Status500,        // the package address answers 500
        NotZip,           // a body that is no zip archive
        CorruptDatabase,  // the database's pages overwritten in the middle
        MissingDatabase,  // no <pinyin>.sqlite (nor <pinyin>) in the package
        NoWalkTable,      // a database of the old schema
        AbsoluteEntry,    // + an entry "/tmp/kest-evil"
        ParentEntry,      // + an entry "../kest-evil"
        BackslashEntry,   // + an entry "..\kest-evil"
        FolderEntry,      // + an entry "sub/kest-evil"
        LinkEntry,        // + a symbolic link entry
        SpecialEntry,     // + a FIFO entry
        HugeEntry,        // + an entry announcing 2 GiB
        LyingEntry,       // + an entry announcing fewer bytes than it holds
        Slow,             // sends half, waits for release(), then the rest
        WalkAndInfoOnly,  // a database holding only the tables walk and info
        Dripping,         // sends 2 bytes every 0.2 s (for 20 s at most, then closes)
        NoLength,         // sent in chunks, without Content-Length
        NoUsableIds,      // the tables all there, but every station and line id a text that is no number
    };
    enum class CheckMode { Normal, Fail, Garbage, Hang };

    // Packages are made from `sourceDatabase` (default: the demo city).
    explicit FakeUpdateServer(std::filesystem::path sourceDatabase = demoCityDatabase());
    ~FakeUpdateServer() override;

    // The demo city database kest-citygen made in the build tree.
    static std::filesystem::path demoCityDatabase();

    // Offers a package of `version` for the city (replacing an earlier one).
    void addCity(const std::string& pinyin, const std::string& version);
    void setPackageMode(const std::string& pinyin, PackageMode mode);
    // The package's address and the size the check reply announces.
    std::string packageUrl(const std::string& pinyin) const;
    std::int64_t announcedSize(const std::string& pinyin) const;
    // The bytes served for the package in its current mode.
    std::string packageBytes(const std::string& pinyin) const;

    // The reply of the application check (default {}: no update flag, no update).
    void setAppReply(Value reply);
    // The reply of every city check, in place of the one made from the
    // cities (nullopt: back to those).
    void setCityCheckReply(std::optional<Value> reply);
    void setCheckMode(CheckMode mode);

    // Held requests (slow packages, CheckMode::Hang).
    void release(int count = 1) { gate_.release(count); }
    void releaseAll() { gate_.releaseAll(); }
    bool waitForHeld(std::size_t count, double maxSeconds = kHangGuardSeconds) const {
        return gate_.waitForHeld(count, maxSeconds);
    }

    std::vector<RecordedRequest> checkRequests() const { return requestsTo("/checkupdate4.php"); }
    std::vector<RecordedRequest> packageRequests() const;

    // The source city database stamped with `version` in info.lastdate, as a
    // package of `mode` holds it (damaged for CorruptDatabase, without
    // table walk for NoWalkTable, only walk and info for WalkAndInfoOnly).
    std::string databaseBytes(const std::string& version, PackageMode mode = PackageMode::Good) const;

private:
    struct City {
        std::string version;
        std::string fileName;  // <pinyin>_<version>.data.zip
        PackageMode mode = PackageMode::Good;
    };
    Value checkReply(const RecordedRequest& request) const;

    std::filesystem::path source_;
    mutable std::mutex mutex_;
    std::map<std::string, City> cities_;
    Value appReply_ = Value::object();  // no update flag: no update
    std::optional<Value> cityCheckReply_;
    CheckMode checkMode_ = CheckMode::Normal;
    HangGate gate_;
};

}  // namespace kest
