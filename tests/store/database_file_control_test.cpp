// City packages: address parsing, the installed-city list, the progress rule,
// the safe installation of downloaded packages (one table against the fake
// update server, with the invariant that a refused package changes nothing)
// and the import of user packages.

#include "store/database_file_control.h"
#include "store/update_control.h"

#include "platform/foundation/debug_log.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/http_client.h"
#include "platform/foundation/info.h"
#include "platform/foundation/log.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "tests/support/city_db_builder.h"
#include "tests/support/fake_update_server.h"
#include "tests/support/manual_main_loop.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace kest {
namespace database_file_control_test {

namespace fs = std::filesystem;
using Mode = FakeUpdateServer::PackageMode;

// Ascending version stamps: older, then the installed old one, then the server's new one, then
// newer. The checks on which copy replaces which rest on this order.
constexpr const char* kOlderVersion = "20220101";
constexpr const char* kOldVersion = "20230101";
constexpr const char* kNewVersion = "20240601";
constexpr const char* kNewerVersion = "20250101";
// What the import keeps beside the cities about the packages it kept.
constexpr const char* kPackageRecord = "_packages.json";

// Every file below `root` but those below `skip`, with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& root, const fs::path& skip) {
    std::map<std::string, std::string> files;
    for (const std::string& name : Files::listRecursive(root)) {
        const fs::path path = root / name;
        // The skipped folder itself and every name under it are left out, matched as its relative
        // path plus "/".
        if (path == skip || name.rfind(skip.lexically_relative(root).string() + "/", 0) == 0) continue;
        // Entries that read gives nothing for are stored as the marker "<folder>".
        files[name] = Files::read(path).value_or("<folder>");
    }
    return files;
}

// The whole city folder, relative names included, used to show that no temporary folder or zip is
// left after a download.
std::vector<std::string> cityFolder() { return Files::listRecursive(Paths::caches() / "DBFiles"); }

// Pads the shorter of two zip archives with an archive comment, so both have
// one size. An archive without a comment ends with its 22-byte end record,
// whose last two bytes are the comment's length.
void padToSameSize(std::string& a, std::string& b) {
    // Example: a is 1000 bytes and b 1010, so extra is 10; a's last two bytes become 0x0a 0x00,
    // and ten '#' make it 1010 bytes. The asserts return from this helper early; the caller then
    // checks the sizes itself.
    std::string& shorter = a.size() < b.size() ? a : b;
    const std::size_t extra = std::max(a.size(), b.size()) - shorter.size();
    ASSERT_GE(shorter.size(), 22u);
    ASSERT_LE(extra, 0xffffu);
    // The end record's signature must sit 22 bytes from the end, i.e. the archive has no comment
    // yet, else the length written below lands elsewhere.
    ASSERT_EQ(shorter.compare(shorter.size() - 22, 4, "PK\x05\x06"), 0);
    // The comment length is written as a little-endian 16-bit number, which is why extra must not
    // exceed 0xffff.
    shorter[shorter.size() - 2] = static_cast<char>(extra & 0xff);
    shorter[shorter.size() - 1] = static_cast<char>(extra >> 8);
    shorter.append(extra, '#');
}

// A folder whose entries cannot be removed or added while the object lives:
// the immutable attribute (which stops root too, where the file system and
// the process's capabilities allow setting it), else its permission bits.
// blocks() is false when neither stops this user.
class UnwritableFolder {
public:
    // Tries the immutable attribute first and falls back to read and search bits for the owner.
    // The probe file then shows whether either one actually stops this user; a probe that was made
    // is removed again.
    explicit UnwritableFolder(fs::path folder) : folder_(std::move(folder)) {
        immutable_ = setImmutable(true);
        if (!immutable_) fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
        const fs::path probe = folder_ / "probe";
        blocks_ = !std::ofstream(probe);
        if (!blocks_) fs::remove(probe);
    }
    // Undoes whichever of the two was applied; the permission fallback restores full owner bits,
    // not the bits the folder had before.
    ~UnwritableFolder() {
        if (immutable_)
            setImmutable(false);
        else
            fs::permissions(folder_, fs::perms::owner_all);
    }
    // Not copyable, so the folder is restored exactly once.
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;
    bool blocks() const { return blocks_; }

private:
    bool setImmutable(bool on) {
        // The folder is opened read-only as a directory only to reach its attribute flags.
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        // Reads the current flags, toggles only the immutable bit, and writes them back; a failure
        // at any step answers false, and the descriptor is closed on both paths.
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
    fs::path folder_;
    bool immutable_ = false;
    bool blocks_ = false;
};

// What a download reported, in order.
struct Reports {
    std::vector<float> progress;
    std::optional<bool> finished;
    std::optional<std::string> failed;
    // Progress alone does not end a download; only a finish or a failure report does.
    bool done() const { return finished.has_value() || failed.has_value(); }
};

// Only the plain callbacks are filled in. They capture reports by reference, so it must outlive
// the download's last callback.
DatabaseFileControlDelegate plainDelegate(Reports& reports) {
    DatabaseFileControlDelegate d;
    d.didReceiveData = [&reports](float p) { reports.progress.push_back(p); };
    d.didFinishDownload = [&reports](bool r) { reports.finished = r; };
    d.didFailDownload = [&reports](const std::string& e) { reports.failed = e; };
    return d;
}

class StoreTest : public ::testing::Test {
protected:
    // Installs a city of one line and one station at kOldVersion, the version every refusal must
    // leave in place.
    void installOldCity(const std::string& pinyin = "beijing") {
        CityDbBuilder city;
        city.category(1, "公交线路").line(1, "1路").station(1, "天安门", "TIANANMEN").lastdate(kOldVersion);
        home_->install(city, pinyin);
    }
    ManualMainLoop loop_;
    // Held by pointer so a table test can drop it and build a fresh home for each row.
    std::unique_ptr<CityTestHome> home_ = std::make_unique<CityTestHome>();
};

// --- address parsing, list, progress ------------------------------------------

TEST(PackageNameTest, AddressesNameThePackage) {
    // As the rows show: base drops only a ".data.zip" ending, so guangzhou_3.zip keeps its .zip;
    // pinyin is the text before the first underscore, empty for "_1.data.zip"; and an address with
    // neither a zip nor a db3 segment gives three empty parts.
    struct Case {
        const char* url;
        const char* name;
        const char* pinyin;
        const char* base;
    } cases[] = {
        {"http://u.example/zip/beijing_1306.data.zip", "beijing_1306.data.zip", "beijing", "beijing_1306"},
        {"http://u.example/db3/shanghai_2.data.zip", "shanghai_2.data.zip", "shanghai", "shanghai_2"},
        {"http://u.example/db3/x/zip/guangzhou_3.zip", "guangzhou_3.zip", "guangzhou", "guangzhou_3.zip"},
        {"http://u.example/zip/a_1/zip/b", "a_1/", "a", "a_1/"},
        {"http://u.example/files/beijing.zip", "", "", ""},
        {"http://u.example/zip/_1.data.zip", "_1.data.zip", "", "_1"},
        {"http://u.example/zip/tianjin", "tianjin", "tianjin", "tianjin"},
    };
    for (const Case& c : cases) {
        const DatabasePackageName parts = DatabaseFileControl::packageName(c.url);
        EXPECT_EQ(parts.name, c.name) << c.url;
        EXPECT_EQ(parts.pinyin, c.pinyin) << c.url;
        EXPECT_EQ(parts.base, c.base) << c.url;
    }
}

TEST(PackageNameTest, OnlyLowerCaseLettersAndDigitsArePinyins) {
    // Only non-empty names of lower-case ASCII letters and digits pass; the rejected ones cover
    // upper case, spaces, dots, both slashes, hyphens and non-ASCII text.
    for (const char* good : {"beijing", "a", "xian2"}) EXPECT_TRUE(DatabaseFileControl::isSafePinyin(good)) << good;
    for (const char* bad : {"", "Beijing", "bei jing", "..", "a/b", "a.zip", "bei-jing", "北京", "a\\b"})
        EXPECT_FALSE(DatabaseFileControl::isSafePinyin(bad)) << bad;
}

TEST(ProgressTest, PercentIsClampedAndZeroWithoutSize) {
    struct Case {
        std::int64_t received, size;
        float percent;
    } cases[] = {{0, 100, 0}, {50, 100, 50}, {100, 100, 100},        {150, 100, 100},
                 {10, 0, 0},  {10, -5, 0},   {2621440, 5242880, 50}, {40000, 80000, 50}};
    // Percent is received over size times 100, capped at 100, and 0 when size is 0 or below; e.g.
    // 2621440 of 5242880 gives 50, and 150 of 100 caps to 100.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(DatabaseFileControl::progressPercent(c.received, c.size), c.percent)
            << c.received << "/" << c.size;
}

TEST_F(StoreTest, InstalledCitiesAreNamesWithoutExtensionOrUnderscore) {
    struct Case {
        std::vector<std::string> files;
        const char* text;
    } cases[] = {
        {{}, "|"},
        {{"beijing.zip", "beijing_lines", "Snapshots"}, "|"},
        {{"beijing", "shanghai", "a.sqlite", "tmp_file"}, "|beijing|shanghai|"},
        {{"old/tianjin", "_install-x/wuhan"}, "|old|old/tianjin|"},
    };
    // Per the rows: beijing.zip, beijing_lines, a.sqlite, tmp_file and Snapshots are left out, so
    // is the content of the _install- folder, while old and old/tianjin both appear. No name gives
    // "|" alone.
    for (const Case& c : cases) {
        // A fresh home for each row, so files of earlier rows are not listed.
        CityTestHome home;
        const fs::path dir = Paths::caches() / "DBFiles";
        for (const std::string& f : c.files) {
            fs::create_directories((dir / f).parent_path());
            std::ofstream(dir / f) << "x";
        }
        EXPECT_EQ(DatabaseFileControl::getDownloadedCites(), c.text);
        std::string joined = "|";
        // The array form must list the same names, in the same order, as the text form.
        for (const std::string& city : DatabaseFileControl::getDownloadedCitesArray()) joined += city + "|";
        EXPECT_EQ(joined, c.text);
    }
}

TEST_F(StoreTest, DeletingLegacyFilesAnswersForTheLastOne) {
    const fs::path dir = Paths::caches() / "DBFiles";
    for (const char* f : {"beijing_lines", "beijing_stations"}) std::ofstream(dir / f) << "x";
    EXPECT_FALSE(DatabaseFileControl::deleteCachesFileWithPath("DBFiles", "beijing"));  // no _version
    // Both files are removed even though the call answers false, since it answers for _version
    // only.
    EXPECT_TRUE(cityFolder().empty());
    for (const char* f : {"beijing_lines", "beijing_stations", "beijing_version"}) std::ofstream(dir / f) << "x";
    EXPECT_TRUE(DatabaseFileControl::deleteCachesFileWithPath("DBFiles", "beijing"));
    // A name that climbs out of the folder is refused, and the folder beside it still exists
    // afterwards.
    EXPECT_FALSE(DatabaseFileControl::deleteDBFileWithPath("DBFiles", "../Preferences"));
    EXPECT_TRUE(Files::isDirectory(Paths::preferences()));
}

// --- downloads ---------------------------------------------------------------

struct PackageCase {
    const char* label;
    // How the fake server serves or damages the package for this row.
    Mode mode;
    bool result;                     // the finish report
    bool installs = false;           // the new version is installed
    const char* pinyin = "beijing";  // what the caller asks for
    const char* url = nullptr;       // instead of the fake's package address
};

class PackageTableTest : public StoreTest {};

// Each row starts from a fresh home with the old city and a user file in Preferences, and the fake
// serves the new version in the row's mode. Only "good" and "sent without Content-Length" install.
// Every refusal still ends in a finish with false, never a failure report, leaves the city usable,
// and changes nothing outside the city folder.
TEST_F(PackageTableTest, OnlyAWholeCheckedPackageReplacesTheDatabase) {
    const PackageCase cases[] = {
        {"good", Mode::Good, true, true},
        {"truncated", Mode::Truncated, false},
        {"wrong size", Mode::WrongSize, false},
        {"status 500", Mode::Status500, false},
        {"not a zip", Mode::NotZip, false},
        {"corrupt database", Mode::CorruptDatabase, false},
        {"missing database", Mode::MissingDatabase, false},
        {"old schema", Mode::NoWalkTable, false},
        {"only tables walk and info", Mode::WalkAndInfoOnly, false},
        {"no usable station or line id", Mode::NoUsableIds, false},
        {"sent without Content-Length", Mode::NoLength, true, true},
        {"absolute entry", Mode::AbsoluteEntry, false},
        {"parent entry", Mode::ParentEntry, false},
        {"backslash entry", Mode::BackslashEntry, false},
        {"folder entry", Mode::FolderEntry, false},
        {"link entry", Mode::LinkEntry, false},
        {"special entry", Mode::SpecialEntry, false},
        {"2 GiB entry", Mode::HugeEntry, false},
        {"entry longer than announced", Mode::LyingEntry, false},
        {"other pinyin asked", Mode::Good, false, false, "shanghai"},
        {"unsafe pinyin in address", Mode::Good, false, false, "", "/zip/Bei.Jing_1.data.zip"},
        {"no pinyin in address", Mode::Good, false, false, "", "/files/beijing.zip"},
    };
    for (const PackageCase& c : cases) {
        SCOPED_TRACE(c.label);
        home_.reset();
        home_ = std::make_unique<CityTestHome>();
        installOldCity();
        std::ofstream(Paths::preferences() / "keep.txt") << "user data";
        FakeUpdateServer server;
        server.addCity("beijing", kNewVersion);
        server.setPackageMode("beijing", c.mode);
        const auto before = snapshot(home_->home(), Paths::caches() / "DBFiles");

        Reports reports;
        {
            // The download lives in this block, so its destruction after the report is part of
            // each row.
            DatabaseFileControl download;
            download.setDelegate(plainDelegate(reports));
            const std::string url = c.url ? server.url(c.url) : server.packageUrl("beijing");
            download.downloadDBFileWithUrl(url, static_cast<int32_t>(server.announcedSize("beijing")), c.pinyin);
            // waitUntil keeps the main loop served while the background transfer runs, until a
            // finish or failure arrives.
            ASSERT_TRUE(waitUntil([&] { return reports.done(); }));
            // The connection is dropped once the report arrived.
            EXPECT_FALSE(download.connection());
        }
        EXPECT_FALSE(reports.failed) << *reports.failed;
        EXPECT_EQ(reports.finished, std::optional<bool>(c.result));
        // A refused address, or a pinyin other than the package's, is turned down before any
        // request reaches the server.
        if (c.url || std::string(c.pinyin) != "beijing") {
            EXPECT_TRUE(server.packageRequests().empty());
        }

        EXPECT_EQ(UpdateControl::getCityVersion("beijing"), std::string(c.installs ? kNewVersion : kOldVersion));
        EXPECT_TRUE(UpdateControl::checkNewVersionDatabase("beijing"));
        EXPECT_EQ(cityFolder(), std::vector<std::string>{"beijing"});  // no temporary folder, no zip
        EXPECT_EQ(snapshot(home_->home(), Paths::caches() / "DBFiles"), before);
        // No file named kest-evil may appear in any of these places, whatever entry names the
        // package held.
        EXPECT_FALSE(fs::exists("/tmp/kest-evil"));
        EXPECT_FALSE(fs::exists(home_->home() / "kest-evil"));
        EXPECT_FALSE(fs::exists(Paths::caches() / "kest-evil"));
    }
}

TEST_F(StoreTest, ProgressRisesToOneHundredOnceBeforeTheFinish) {
    FakeUpdateServer server;
    server.addCity("beijing", kNewVersion);
    const auto size = static_cast<int32_t>(server.announcedSize("beijing"));
    // A known size rises to 100; an unknown one (0) shows 0 until the 100 before installing.
    for (int32_t fileSize : {size, 0}) {
        SCOPED_TRACE(fileSize);
        Reports reports;
        DatabaseFileControl download;
        download.setDelegate(plainDelegate(reports));
        // Starts with a fresh DatabaseFileControl for each size, so no progress carries over.
        download.downloadDBFileWithUrl(server.packageUrl("beijing"), fileSize);
        ASSERT_TRUE(waitUntil([&] { return reports.done(); }));
        EXPECT_EQ(reports.finished, std::optional<bool>(true));
        ASSERT_FALSE(reports.progress.empty());
        // Exactly one 100, and it is the last value; the values never fall, and every earlier one
        // lies in [0, 100), all 0 when the size is unknown. The received count matches the fake's
        // announced size either way.
        EXPECT_EQ(std::count(reports.progress.begin(), reports.progress.end(), 100.0f), 1);
        EXPECT_EQ(reports.progress.back(), 100.0f);
        EXPECT_TRUE(std::is_sorted(reports.progress.begin(), reports.progress.end()));
        for (std::size_t i = 0; i + 1 < reports.progress.size(); ++i) {
            EXPECT_TRUE(reports.progress[i] >= 0 && reports.progress[i] < 100) << reports.progress[i];
            if (fileSize == 0) {
                EXPECT_EQ(reports.progress[i], 0.0f);
            }
        }
        EXPECT_EQ(download.receivedBytes(), size);
        EXPECT_EQ(UpdateControl::getCityVersion("beijing"), std::string(kNewVersion));
    }
}

TEST_F(StoreTest, ReportsGoToThePlainFormElseTheTaggedOne) {
    struct Case {
        bool plain, tagged;
    } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    FakeUpdateServer server;
    server.addCity("beijing", kNewVersion);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.plain) + std::to_string(c.tagged));
        int plainCalls = 0, taggedCalls = 0;
        std::vector<int> tags;
        DatabaseFileControlDelegate d;
        bool done = false;
        if (c.plain) {
            d.didReceiveData = [&](float) { ++plainCalls; };
            d.didFinishDownload = [&](bool) {
                ++plainCalls;
                done = true;
            };
        }
        if (c.tagged) {
            d.didReceiveDataWithObject = [&](const std::any& o, float) {
                ++taggedCalls;
                tags.push_back(std::any_cast<int>(o));
            };
            d.didFinishDownloadWithObject = [&](const std::any& o, bool) {
                ++taggedCalls;
                tags.push_back(std::any_cast<int>(o));
                done = true;
            };
        }
        DatabaseFileControl download;
        download.setDelegate(d);
        // The object handed back with every tagged report, read back as the int 7.
        download.setAObject(7);
        download.downloadDBFileWithUrl(server.packageUrl("beijing"),
                                       static_cast<int32_t>(server.announcedSize("beijing")));
        if (c.plain || c.tagged) {
            ASSERT_TRUE(waitUntil([&] { return done; }));
        } else {
            // With no callbacks set there is nothing to wait on, so the loop is only left to
            // settle.
            ASSERT_TRUE(waitSettled());
        }
        EXPECT_EQ(plainCalls > 0, c.plain);
        // The tagged callbacks are used only when no plain ones are set; when both are, the plain
        // ones win.
        EXPECT_EQ(taggedCalls > 0, c.tagged && !c.plain);
        for (int tag : tags) EXPECT_EQ(tag, 7);
    }
}

TEST_F(StoreTest, ATransferFailureIsReportedAsFailure) {
    installOldCity();
    // A loopback port with nothing listening, so the connection is refused at once.
    const int port = closedLoopbackPort();
    Reports reports;
    DatabaseFileControl download;
    download.setDelegate(plainDelegate(reports));
    // The refused connection reaches the failure callback, not the finish one, and leaves only the
    // old city in the folder.
    download.downloadDBFileWithUrl("http://127.0.0.1:" + std::to_string(port) + "/zip/beijing_1.data.zip", 100);
    ASSERT_TRUE(waitUntil([&] { return reports.done(); }));
    EXPECT_TRUE(reports.failed.has_value());
    EXPECT_FALSE(reports.finished.has_value());
    EXPECT_FALSE(download.connection());
    EXPECT_EQ(cityFolder(), std::vector<std::string>{"beijing"});

    Reports other;
    DatabaseFileControl local;
    local.setDelegate(plainDelegate(other));
    // A file address also ends in the failure callback.
    local.downloadDBFileWithUrl("file:///etc/zip/beijing_1.data.zip", 100);
    ASSERT_TRUE(waitUntil([&] { return other.done(); }));
    EXPECT_TRUE(other.failed.has_value());
}

// A city folder that cannot take the download is a storage failure: the
// log names the path and the system's reason, and the download ends as a
// package not installed, never as a failed transfer (which the screens
// treat as the network's fault).
TEST_F(StoreTest, ACityFolderThatCannotBeWrittenIsAStorageFailure) {
    struct Case {
        const char* label;
        // Each block either makes the city folder unwritable and answers true, or finds that
        // permission bits do not stop this user and answers false.
        std::function<bool(const fs::path& folder)> block;  // false: this user is not stopped
        std::string reason;
    } cases[] = {
        {"a file in place of the city folder",
         [](const fs::path& folder) {
             fs::remove_all(folder);
             std::ofstream(folder) << "not a folder";
             return true;
         },
         std::make_error_code(std::errc::not_a_directory).message()},
        {"a read-only city folder",
         [](const fs::path& folder) {
             fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
             std::ofstream probe(folder / "probe");
             return !probe;
         },
         std::make_error_code(std::errc::permission_denied).message()},
    };
    FakeUpdateServer server;
    server.addCity("beijing", kNewVersion);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        home_.reset();
        home_ = std::make_unique<CityTestHome>();
        const fs::path folder = Paths::caches() / "DBFiles";
        ASSERT_TRUE(Files::createDirectories(folder));
        // Bits restored before the row is skipped, so the home can be removed.
        if (!c.block(folder)) {
            fs::permissions(folder, fs::perms::owner_all);
            continue;  // permission bits do not stop this user (root)
        }
        std::vector<std::string> lines;
        Log::setSink([&lines](std::string_view line) { lines.emplace_back(line); });
        Reports reports;
        {
            DatabaseFileControl download;
            download.setDelegate(plainDelegate(reports));
            download.downloadDBFileWithUrl(server.packageUrl("beijing"),
                                           static_cast<int32_t>(server.announcedSize("beijing")));
            ASSERT_TRUE(waitUntil([&] { return reports.done(); }));
        }
        Log::setSink({});
        // Bits restored before the checks so the home can be removed later; only when a folder
        // remains, since the first row replaced it with a file.
        if (fs::is_directory(folder)) fs::permissions(folder, fs::perms::owner_all);
        EXPECT_FALSE(reports.failed) << "not a network failure: " << reports.failed.value_or("");
        EXPECT_EQ(reports.finished, std::optional<bool>(false));
        // Some log line must name both the folder's path and the system's message for the row's
        // reason.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(folder.string()) != std::string::npos && line.find(c.reason) != std::string::npos;
        })) << ::testing::PrintToString(lines);
        // No line may blame a lack of room for a storage failure of this kind.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.find("no room") != std::string::npos; }),
                  0);
    }
}

TEST_F(StoreTest, ASlowPackageLeavesTheMainLoopServingAndCancellingLeavesNothing) {
    installOldCity();
    FakeUpdateServer server;
    server.addCity("beijing", kNewVersion);
    server.setPackageMode("beijing", Mode::Slow);
    // The owner lets the object go, or cancels it and keeps it.
    for (const bool letGo : {true, false}) {
        SCOPED_TRACE(letGo ? "let go" : "cancelled");
        Reports reports;
        auto download = std::make_unique<DatabaseFileControl>();
        download->setDelegate(plainDelegate(reports));
        download->downloadDBFileWithUrl(server.packageUrl("beijing"),
                                        static_cast<int32_t>(server.announcedSize("beijing")));
        // Waits until the server holds the one request for the package.
        ASSERT_TRUE(server.waitForHeld(1));

        // The main loop goes on serving while the package is held.
        bool served = false;
        MainQueue::async([&] { served = true; });
        EXPECT_TRUE(waitSettled());  // held work is not waited for
        EXPECT_TRUE(served);
        // Sixty seconds of manual time pass while the package is held: the connection stays open
        // and nothing is reported.
        loop_.advance(60);
        EXPECT_TRUE(download->connection());
        EXPECT_FALSE(reports.done());

        // Nothing more is reported or installed.
        const std::size_t reported = reports.progress.size();
        // Letting go destroys the object mid-transfer; cancel keeps it but drops the connection at
        // once.
        if (letGo) {
            download.reset();
        } else {
            download->cancel();
            EXPECT_FALSE(download->connection());
        }
        // After the held package is released, no further progress, finish or install may follow
        // from the abandoned transfer.
        server.release();
        ASSERT_TRUE(waitSettled());
        EXPECT_EQ(reports.progress.size(), reported);
        EXPECT_FALSE(reports.done());
        EXPECT_EQ(UpdateControl::getCityVersion("beijing"), std::string(kOldVersion));
        EXPECT_EQ(cityFolder(), std::vector<std::string>{"beijing"});
    }
}

// --- user packages --------------------------------------------------------------

TEST_F(StoreTest, UserPackagesInstallCheckedPinyinEntriesOnly) {
    FakeUpdateServer fake;  // for its stamped databases
    const std::string good = fake.databaseBytes(kNewVersion);
    const std::string older = fake.databaseBytes(kOlderVersion);
    const std::string corrupt = fake.databaseBytes(kNewVersion, Mode::CorruptDatabase);
    const std::string notACity = fake.databaseBytes(kNewVersion, Mode::WalkAndInfoOnly);
    const std::string noUsableIds = fake.databaseBytes(kNewVersion, Mode::NoUsableIds);
    // One good beijing entry plus kMaxPackageEntries notes, one entry more than the limit allows.
    std::vector<ZipEntrySpec> crowded{{"beijing", good, {}, {}}};
    for (std::uint64_t i = 0; i < DatabaseFileControl::kMaxPackageEntries; ++i)
        crowded.push_back({"note" + std::to_string(i), "x", {}, {}});
    struct Case {
        const char* label;
        const char* file;  // under Documents
        std::vector<ZipEntrySpec> entries;
        // Used for the row that is plain text, written as it stands.
        bool raw = false;               // the file is the first entry's data, not a zip
        bool stays;                     // the package stays in Documents
        std::vector<std::string> city;  // the city folder afterwards
        const char* beijingVersion = kOldVersion;
        const char* why = nullptr;  // the reason the line naming the kept package gives
        // What happens before the next visit to a package that stayed.
        enum class Then {
            Deleted,                  // the person deletes what it installed: nothing comes back
            SameBytesCopied,          // the same bytes copied in again (a new modification time): left alone
            Renamed,                  // what it installed deleted, then the package renamed: nothing comes back
            MovedIntoFolder,          // what it installed deleted, then the package moved into a folder: the same
            Changed,                  // the package becomes `changedTo`: looked at again
            ReplacedSameSizeAndTime,  // as Changed, keeping its size and modification time
            RecordDamaged,            // the record is damaged and newer copies of what it installed arrived since
        } then = Then::Deleted;
        std::vector<ZipEntrySpec> changedTo = {};
        bool readOnlyDocuments = false;  // the package cannot be removed from Documents
    } cases[] = {
        {"pinyin entry", "beijing.bus", {{"beijing", good, {}, {}}}, false, false, {"beijing"}, kNewVersion},
        // A package whose database is not installed may be the person's only copy: it stays.
        {"sqlite entry only",
         "beijing.bus",
         {{"beijing.sqlite", good, {}, {}}},
         false,
         true,
         {"beijing"},
         kOldVersion,
         "no city database"},
        {"in a sub-folder",
         "sub/shanghai.data.bus",
         {{"shanghai", good, {}, {}}},
         false,
         false,
         {"beijing", "shanghai"}},
        {"hostile entry",
         "evil.bus",
         {{"beijing", good, {}, {}}, {"../kest-evil", "x", {}, {}}},
         false,
         true,
         {"beijing"}},
        {"link entry",
         "evil.bus",
         {{"beijing", good, {}, {}}, {"kestevil", "/etc", S_IFLNK | 0777, {}}},
         false,
         true,
         {"beijing"}},
        {"not a zip", "text.bus", {{"", "just text", {}, {}}}, true, true, {"beijing"}},
        {"corrupt database",
         "beijing.bus",
         {{"beijing", corrupt, {}, {}}},
         false,
         true,
         {"beijing"},
         kOldVersion,
         "city database beijing refused"},
        {"not SQLite",
         "beijing.bus",
         {{"beijing", std::string(4096, 'x'), {}, {}}},
         false,
         true,
         {"beijing"},
         kOldVersion,
         "city database beijing refused"},
        {"only tables walk and info",
         "beijing.bus",
         {{"beijing", notACity, {}, {}}},
         false,
         true,
         {"beijing"},
         kOldVersion,
         "city database beijing refused"},
        {"one database installed, one refused",
         "two.bus",
         {{"shanghai", good, {}, {}}, {"beijing", notACity, {}, {}}},
         false,
         true,
         {"beijing", "shanghai"},
         kOldVersion,
         "city database beijing refused"},
        {"kept, then the same bytes copied in again",
         "two.bus",
         {{"shanghai", good, {}, {}}, {"beijing", notACity, {}, {}}},
         false,
         true,
         {"beijing", "shanghai"},
         kOldVersion,
         "city database beijing refused",
         Case::Then::SameBytesCopied},
        {"kept, then what it installed deleted and it renamed",
         "two.bus",
         {{"shanghai", good, {}, {}}, {"beijing", notACity, {}, {}}},
         false,
         true,
         {"beijing", "shanghai"},
         kOldVersion,
         "city database beijing refused",
         Case::Then::Renamed},
        {"kept, then what it installed deleted and it moved into a folder",
         "two.bus",
         {{"shanghai", good, {}, {}}, {"beijing", notACity, {}, {}}},
         false,
         true,
         {"beijing", "shanghai"},
         kOldVersion,
         "city database beijing refused",
         Case::Then::MovedIntoFolder},
        {"every database installed but Documents read-only, then what it installed deleted",
         "shanghai.bus",
         {{"shanghai", good, {}, {}}},
         false,
         true,
         {"beijing", "shanghai"},
         kOldVersion,
         "it cannot be removed",
         Case::Then::Deleted,
         {},
         true},
        {"kept, then replaced by another of the same size and modification time",
         "two.bus",
         {{"shanghai", good, {}, {}}, {"beijing", older, {}, {}}},
         false,
         true,
         {"beijing", "shanghai"},
         kOldVersion,
         "holds city beijing of version 20220101",
         Case::Then::ReplacedSameSizeAndTime,
         {{"shanghai", good, {}, {}}, {"beijing", good, {}, {}}}},
        {"kept, then changed",
         "two.bus",
         {{"shanghai", good, {}, {}}, {"beijing", notACity, {}, {}}},
         false,
         true,
         {"beijing", "shanghai"},
         kOldVersion,
         "city database beijing refused",
         Case::Then::Changed,
         {{"shanghai", good, {}, {}}, {"beijing", good, {}, {}}}},
        {"kept, then its record damaged",
         "two.bus",
         {{"shanghai", good, {}, {}}, {"beijing", notACity, {}, {}}},
         false,
         true,
         {"beijing", "shanghai"},
         kOldVersion,
         "city database beijing refused",
         Case::Then::RecordDamaged},
        {"newer, but no station or line has a usable id",
         "beijing.bus",
         {{"beijing", noUsableIds, {}, {}}},
         false,
         true,
         {"beijing"},
         kOldVersion,
         "city database beijing refused: no row of `station` has a usable id"},
        {"older than the installed city",
         "beijing.bus",
         {{"beijing", older, {}, {}}},
         false,
         true,
         {"beijing"},
         kOldVersion,
         "holds city beijing of version 20220101; the installed city is of version 20230101"},
        {"mode without type bits",
         "beijing.bus",
         {{"beijing", good, 0600, {}}},
         false,
         false,
         {"beijing"},
         kNewVersion},
        {"regular file mode",
         "beijing.bus",
         {{"beijing", good, S_IFREG | 0644, {}}},
         false,
         false,
         {"beijing"},
         kNewVersion},
        {"folder entry by its mode",
         "evil.bus",
         {{"beijing", good, {}, {}}, {"kestdir", "", S_IFDIR | 0755, {}}},
         false,
         true,
         {"beijing"}},
        {"device entry",
         "evil.bus",
         {{"beijing", good, {}, {}}, {"kestdev", "", S_IFCHR | 0600, {}}},
         false,
         true,
         {"beijing"}},
        {"more entries than a city package holds", "many.bus", crowded, false, true, {"beijing"}},
        {"unsafe names",
         "names.bus",
         {{"Beijing", good, {}, {}}, {"readme.txt", "x", {}, {}}},
         false,
         true,
         {"beijing"},
         kOldVersion,
         "no city database"},
        {"not a package", "beijing.zip", {{"beijing", good, {}, {}}}, false, true, {"beijing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        home_.reset();
        home_ = std::make_unique<CityTestHome>();
        installOldCity();
        fs::path package = Paths::documents() / c.file;
        fs::create_directories(package.parent_path());
        // A raw row writes the first entry's data as the whole file.
        std::string bytes = c.raw ? c.entries.front().data : makeZipArchive(c.entries);
        std::string changedBytes = c.changedTo.empty() ? std::string() : makeZipArchive(c.changedTo);
        if (c.then == Case::Then::ReplacedSameSizeAndTime) {
            // The first package and its replacement are made the same size, and ASSERT_NE keeps
            // their contents different, so only the bytes tell them apart.
            padToSameSize(bytes, changedBytes);
            ASSERT_EQ(bytes.size(), changedBytes.size());
            ASSERT_NE(bytes, changedBytes);
        }
        std::ofstream(package, std::ios::binary) << bytes;
        const auto before = snapshot(home_->home(), Paths::caches() / "DBFiles");
        // Lives to the end of the iteration, so Documents is restored before the next row rebuilds
        // the home.
        std::optional<UnwritableFolder> readOnly;
        if (c.readOnlyDocuments) {
            readOnly.emplace(Paths::documents());
            // When nothing stops this user from removing the package, the row cannot be tested and
            // is skipped with a note.
            if (!readOnly->blocks()) {
                std::cout << "[ SKIPPED  ] " << c.label << ": nothing stops this user removing a file\n";
                continue;
            }
        }

        std::vector<std::string> lines;
        // The log is captured only around the import, so lines of setup are not checked.
        Log::setSink([&lines](std::string_view line) { lines.emplace_back(line); });
        const std::vector<std::string> imported = DatabaseFileControl::unZipUserDBFile();
        Log::setSink({});

        // It answers what it installed: the cities that came, and beijing
        // when its newer version replaced the old one.
        std::set<std::string> came;
        for (const std::string& name : c.city)
            if (name != "beijing" || std::string(c.beijingVersion) == kNewVersion) came.insert(name);
        // Compared as a set and by size, so a city reported twice fails the check.
        EXPECT_EQ(std::set<std::string>(imported.begin(), imported.end()), came);
        EXPECT_EQ(imported.size(), came.size());
        EXPECT_EQ(fs::exists(package), c.stays);
        if (c.why) {
            // One line names the kept file and why it is kept.
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                return line.find(package.string()) != std::string::npos && line.find(c.why) != std::string::npos;
            })) << ::testing::PrintToString(lines);
        }
        // A kept package is recorded beside the cities.
        const bool recorded = c.stays && fs::path(c.file).extension() == ".bus";
        std::vector<std::string> city = c.city;
        if (recorded) city.insert(city.begin(), kPackageRecord);
        EXPECT_EQ(cityFolder(), city);
        EXPECT_EQ(UpdateControl::getCityVersion("beijing"), std::string(c.beijingVersion));
        auto after = snapshot(home_->home(), Paths::caches() / "DBFiles");
        auto expected = before;
        // Removing the package from Documents is the only change outside the city folder that the
        // first visit may make.
        if (!c.stays) expected.erase("Documents/" + std::string(c.file));
        EXPECT_EQ(after, expected);
        // A package that left has no next visit.
        if (!c.stays) continue;

        // The next visit, after what the row says happened meanwhile.
        std::vector<std::string> installed;  // what the first visit installed but beijing
        for (const std::string& name : c.city)
            if (name != "beijing") installed.push_back(name);
        const fs::path folder = Paths::caches() / "DBFiles";
        switch (c.then) {
            case Case::Then::Deleted:
            case Case::Then::SameBytesCopied:
            case Case::Then::Renamed:
            case Case::Then::MovedIntoFolder:
                // The cities it installed are deleted, and the expected listing shrinks to match.
                for (const std::string& name : installed) fs::remove(folder / name);
                std::erase_if(city, [&](const std::string& name) {
                    return std::find(installed.begin(), installed.end(), name) != installed.end();
                });
                if (c.then == Case::Then::SameBytesCopied) {
                    // Identical bytes written again with a time 10 s later: the package must still
                    // be recognised and left alone.
                    const auto modified = fs::last_write_time(package);
                    std::ofstream(package, std::ios::binary | std::ios::trunc) << bytes;
                    fs::last_write_time(package, modified + std::chrono::seconds(10));
                }
                if (c.then == Case::Then::Renamed || c.then == Case::Then::MovedIntoFolder) {
                    const fs::path to = c.then == Case::Then::Renamed
                                            ? package.parent_path() / "renamed.bus"
                                            : Paths::documents() / "kept" / package.filename();
                    fs::create_directories(to.parent_path());
                    // The package's path is updated, so the later checks follow it to its new name
                    // or folder.
                    fs::rename(package, to);
                    package = to;
                }
                break;
            case Case::Then::Changed: std::ofstream(package, std::ios::binary | std::ios::trunc) << changedBytes; break;
            case Case::Then::ReplacedSameSizeAndTime: {
                const auto modified = fs::last_write_time(package);
                std::ofstream(package, std::ios::binary | std::ios::trunc) << changedBytes;
                // The old time is put back, and the asserts confirm that time and size both match,
                // so only the bytes differ.
                fs::last_write_time(package, modified);
                ASSERT_EQ(fs::last_write_time(package), modified);
                ASSERT_EQ(fs::file_size(package), bytes.size());
                break;
            }
            case Case::Then::RecordDamaged:
                // Truncated JSON; the cities it installed are then overwritten with kNewerVersion
                // copies.
                std::ofstream(folder / kPackageRecord, std::ios::trunc) << "{\"two.bus\": {\"size\": \"many\"";
                for (const std::string& name : installed)
                    ASSERT_TRUE(Files::writeAtomic(folder / name, fake.databaseBytes(kNewerVersion)));
                break;
        }
        // Versions of every city before the next visit, checked afterwards for each row but those
        // that install again.
        const std::map<std::string, std::string> versions = [&] {
            std::map<std::string, std::string> v;
            for (const std::string& name : cityFolder()) v[name] = UpdateControl::getCityVersion(name).value_or("");
            return v;
        }();
        lines.clear();
        Log::setSink([&lines](std::string_view line) { lines.emplace_back(line); });
        DatabaseFileControl::unZipUserDBFile();
        Log::setSink({});
        const std::string fileName = package.filename().string();
        auto named = [&](const std::string& line) { return line.find(fileName) != std::string::npos; };
        switch (c.then) {
            case Case::Then::Deleted:
            case Case::Then::SameBytesCopied:
            case Case::Then::Renamed:
            case Case::Then::MovedIntoFolder: {
                // Neither unpacked nor installed from again, and recorded as it is named now.
                EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), named)) << ::testing::PrintToString(lines);
                EXPECT_TRUE(fs::exists(package));
                EXPECT_EQ(cityFolder(), city);
                EXPECT_EQ(UpdateControl::getCityVersion("beijing"), std::string(c.beijingVersion));
                if (!recorded) break;
                const std::string record = Files::read(folder / kPackageRecord).value_or("");
                // The record keys a package by its path relative to Documents.
                const std::string name = package.lexically_relative(Paths::documents()).string();
                EXPECT_NE(record.find("\"" + name + "\""), std::string::npos) << record;
                break;
            }
            case Case::Then::Changed:
            case Case::Then::ReplacedSameSizeAndTime:
                // Looked at again: every database of it installs and it leaves.
                EXPECT_FALSE(fs::exists(package));
                // A package that installs completely leaves Documents, and its record goes with
                // it.
                EXPECT_EQ(cityFolder(), c.city) << "no record is left of a package that left";
                EXPECT_EQ(UpdateControl::getCityVersion("beijing"), std::string(kNewVersion));
                break;
            case Case::Then::RecordDamaged:
                // Looked at again, and still no older copy replaces a newer city.
                EXPECT_TRUE(fs::exists(package));
                // E.g. for shanghai the log must say "holds city shanghai of version 20240601; the
                // installed city is of version 20250101", on a line naming the package.
                for (const std::string& name : installed) {
                    EXPECT_EQ(UpdateControl::getCityVersion(name), std::string(kNewerVersion)) << name;
                    const std::string why = "holds city " + name + " of version " + kNewVersion +
                                            "; the installed city is of version " + kNewerVersion;
                    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                        return named(line) && line.find(why) != std::string::npos;
                    })) << ::testing::PrintToString(lines);
                }
                EXPECT_EQ(cityFolder(), city);
                break;
        }
        if (c.then != Case::Then::Changed && c.then != Case::Then::ReplacedSameSizeAndTime) {
            for (const auto& [name, version] : versions)
                EXPECT_EQ(UpdateControl::getCityVersion(name).value_or(""), version) << name;
        }
    }
}

// Every database renamed into place is announced on the main thread, once,
// by its pinyin, whoever installed it; a refused one is not.
TEST_F(StoreTest, EachInstalledDatabaseIsAnnouncedOnTheMainThread) {
    using Heard = std::vector<std::pair<std::string, bool>>;  // pinyin, on the main thread
    Heard heard;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The scoped observer removes itself when the test ends, so later tests are not heard.
    ScopedObserver observer(center, center.addObserver(DatabaseFileControl::kDatabaseInstalledNotification,
                                                       [&heard](const Notification& installed) {
                                                           // An object that is not a string is recorded as
                                                           // "(not a text)", so a wrong payload shows in the
                                                           // comparison.
                                                           heard.emplace_back(installed.object.is_string()
                                                                                  ? installed.object.get<std::string>()
                                                                                  : std::string("(not a text)"),
                                                                              RunLoop::isMainThread());
                                                       }));
    FakeUpdateServer server;
    server.addCity("nanjing", kNewVersion);

    // An import: 北京 is installed, the other database is no city.
    std::ofstream(Paths::documents() / "two.bus", std::ios::binary)
        << makeZipArchive({{"beijing", server.databaseBytes(kNewVersion), {}, {}},
                           {"shanghai", server.databaseBytes(kNewVersion, Mode::WalkAndInfoOnly), {}, {}}});
    EXPECT_EQ(DatabaseFileControl::unZipUserDBFile(), std::vector<std::string>{"beijing"});
    EXPECT_TRUE(heard.empty()) << "announced through the main loop";
    loop_.runPending();
    // Only beijing is heard, once and on the main thread; the refused shanghai is not.
    EXPECT_EQ(heard, (Heard{{"beijing", true}}));

    // A download: announced before its report.
    heard.clear();
    Reports reports;
    DatabaseFileControl download;
    DatabaseFileControlDelegate delegate = plainDelegate(reports);
    // Replaces the plain finish so it can check that nanjing was heard before the finish report.
    delegate.didFinishDownload = [&](bool result) {
        EXPECT_EQ(heard, (Heard{{"nanjing", true}}));
        reports.finished = result;
    };
    download.setDelegate(std::move(delegate));
    download.downloadDBFileWithUrl(server.packageUrl("nanjing"), static_cast<int32_t>(server.announcedSize("nanjing")));
    ASSERT_TRUE(waitUntil([&] { return reports.done(); }));
    EXPECT_EQ(reports.finished, std::optional<bool>(true));

    // A refused package: nothing.
    heard.clear();
    const fs::path notZip = Paths::documents() / "beijing.zip";
    std::ofstream(notZip, std::ios::binary) << "not a zip archive";
    // installPackage refuses a file that is not a zip; the loop then settles so a late
    // announcement would still show.
    EXPECT_FALSE(DatabaseFileControl::installPackage(notZip, "beijing"));
    ASSERT_TRUE(waitSettled());
    EXPECT_TRUE(heard.empty());
}

TEST_F(StoreTest, AnInstallationThatCannotReplaceTheCityLogsWhyAtDebugLevel) {
    FakeUpdateServer fake;  // for its stamped databases
    // Something that is no database sits where the city goes and cannot be replaced.
    const fs::path blocked = Paths::caches() / "DBFiles" / "beijing";
    fs::create_directories(blocked / "kept");
    std::ofstream(Paths::documents() / "beijing.bus", std::ios::binary)
        << makeZipArchive({{"beijing", fake.databaseBytes(kNewVersion), {}, {}}});
    std::vector<std::string> lines;
    Log::setSink([&](std::string_view line) {
        // Only lines that start with "DEBUG: error " are kept.
        if (line.rfind("DEBUG: error ", 0) == 0) lines.emplace_back(line);
    });
    // Debug logging is on only around the import.
    setDebugLogging(true);
    DatabaseFileControl::unZipUserDBFile();
    setDebugLogging(false);
    Log::setSink({});
    EXPECT_TRUE(fs::is_directory(blocked / "kept"));
    ASSERT_EQ(lines.size(), 2u);
    // The first line gives the system's message for renaming onto a folder, the second the reason
    // with the city's name.
    EXPECT_EQ(lines[0], "DEBUG: error desc:" + std::make_error_code(std::errc::is_a_directory).message());
    EXPECT_EQ(lines[1].rfind("DEBUG: error reason:the unpacked database could not replace beijing (", 0), 0u)
        << lines[1];
}

TEST_F(PackageTableTest, ADownloadedPackageWhoseEntryHasNoTypeBitsInstalls) {
    installOldCity();
    FakeUpdateServer server;
    server.addCity("beijing", kNewVersion);
    // Served as Python's zipfile.writestr writes it: made on Unix, mode 0600.
    const std::string package = makeZipArchive({{"beijing.sqlite", server.databaseBytes(kNewVersion), 0600, {}}});
    LoopbackServer host(false);
    host.server().Get("/zip/beijing_1.data.zip", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(package, "application/zip");
    });
    host.start();
    Reports reports;
    DatabaseFileControl download;
    download.setDelegate(plainDelegate(reports));
    // The announced size is the package's own length.
    download.downloadDBFileWithUrl(host.url("/zip/beijing_1.data.zip"), static_cast<int32_t>(package.size()));
    ASSERT_TRUE(waitUntil([&] { return reports.done(); }));
    EXPECT_EQ(reports.finished, std::optional<bool>(true));
    EXPECT_EQ(UpdateControl::getCityVersion("beijing"), std::string(kNewVersion));
    host.stop();
}

TEST_F(StoreTest, AnArchiveOfManyTinyEntriesIsRefusedBeforeAnythingIsUnpacked) {
    installOldCity();
    std::vector<ZipEntrySpec> entries;
    // 20000 empty entries, far more than a city package may hold.
    for (int i = 0; i < 20000; ++i) entries.push_back({"n" + std::to_string(i), "", {}, {}});
    const fs::path package = Paths::documents() / "many.bus";
    std::ofstream(package, std::ios::binary) << makeZipArchive(entries);
    // Refused directly, and again by the import, which keeps the package in Documents and writes
    // the record beside the city.
    EXPECT_FALSE(DatabaseFileControl::installPackage(package, "beijing"));
    DatabaseFileControl::unZipUserDBFile();
    EXPECT_TRUE(fs::exists(package)) << "a refused package stays where the person put it";
    EXPECT_EQ(cityFolder(), (std::vector<std::string>{kPackageRecord, "beijing"}));
    EXPECT_EQ(UpdateControl::getCityVersion("beijing"), std::string(kOldVersion));
}

TEST_F(StoreTest, StaleInstallFoldersGoAndCitiesStay) {
    installOldCity();
    const fs::path dir = Paths::caches() / "DBFiles";
    // Only folders whose names start with "_install-" go, with all their content; the file
    // _installnotes and the city stay.
    fs::create_directories(dir / "_install-abc123" / "unpacked");
    std::ofstream(dir / "_install-abc123" / "unpacked" / "beijing.sqlite") << "half a database";
    fs::create_directories(dir / "_install-zz");
    std::ofstream(dir / "_installnotes") << "a file, not a folder of an installation";
    DatabaseFileControl::removeStaleInstallFolders();
    EXPECT_EQ(cityFolder(), (std::vector<std::string>{"_installnotes", "beijing"}));
    EXPECT_EQ(UpdateControl::getCityVersion("beijing"), std::string(kOldVersion));
}

// A transfer that stays below the minimum speed ends as a failed transfer.
class SlowTransferTest : public StoreTest {
protected:
    // A limit of 1000 bytes a second held for 1 second, read through the environment once Info is
    // reloaded.
    void SetUp() override {
        ::setenv("KEST_INFO_PackageMinimumBytesPerSecond", "1000", 1);
        ::setenv("KEST_INFO_PackageLowSpeedSeconds", "1", 1);
        Info::reload();
    }
    // Unset and reloaded, so later tests see the default limits.
    void TearDown() override {
        ::unsetenv("KEST_INFO_PackageMinimumBytesPerSecond");
        ::unsetenv("KEST_INFO_PackageLowSpeedSeconds");
        Info::reload();
    }
};

TEST_F(SlowTransferTest, ADrippingServerEndsTheDownloadThroughTheFailureReport) {
    installOldCity();
    FakeUpdateServer server;
    server.addCity("beijing", kNewVersion);
    server.setPackageMode("beijing", Mode::Dripping);
    Reports reports;
    DatabaseFileControl download;
    download.setDelegate(plainDelegate(reports));
    download.downloadDBFileWithUrl(server.packageUrl("beijing"), static_cast<int32_t>(server.announcedSize("beijing")));
    // The server drips for 20 s; the limit ends the transfer long before.
    ASSERT_TRUE(waitUntil([&] { return reports.done(); }));
    // The speed limit ends the transfer in the failure callback, not the finish one, and the old
    // city is untouched.
    EXPECT_TRUE(reports.failed.has_value());
    EXPECT_FALSE(reports.finished.has_value());
    EXPECT_FALSE(download.connection());
    EXPECT_EQ(cityFolder(), std::vector<std::string>{"beijing"});
    EXPECT_EQ(UpdateControl::getCityVersion("beijing"), std::string(kOldVersion));
}

TEST_F(StoreTest, APackageOfUnknownSizeStreamsToTheFileNotToMemory) {
    FakeUpdateServer server;
    server.addCity("beijing", kNewVersion);
    server.setPackageMode("beijing", Mode::NoLength);
    const std::string expected = server.packageBytes("beijing");
    // What the download asks of the client: every piece handed over, none kept.
    std::string streamed;
    HttpTransferControl control;
    // The sink is handed each piece as it arrives; returning true lets the transfer go on.
    control.sink = [&](const char* data, std::size_t size) {
        streamed.append(data, size);
        return true;
    };
    HttpResponse response = HttpClient::transfer(HttpRequest::get(server.packageUrl("beijing")), control);
    EXPECT_TRUE(response.ok()) << response.error;
    EXPECT_FALSE(response.header("Content-Length"));
    // With a sink set, the response's body stays empty and every byte reaches the sink.
    EXPECT_TRUE(response.body.empty());
    EXPECT_EQ(streamed, expected);

    // The download itself, with no size announced anywhere.
    Reports reports;
    DatabaseFileControl download;
    download.setDelegate(plainDelegate(reports));
    // A size of 0 announces nothing, yet the whole package is received, counted and installed.
    download.downloadDBFileWithUrl(server.packageUrl("beijing"), 0);
    ASSERT_TRUE(waitUntil([&] { return reports.done(); }));
    EXPECT_EQ(reports.finished, std::optional<bool>(true));
    EXPECT_EQ(download.receivedBytes(), static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(UpdateControl::getCityVersion("beijing"), std::string(kNewVersion));
    EXPECT_EQ(cityFolder(), std::vector<std::string>{"beijing"});
}

}  // namespace database_file_control_test
}  // namespace kest
