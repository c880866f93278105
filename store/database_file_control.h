#pragma once
// City database files: the city database folder Caches/<folder> (the folder
// name is the user default "DBFiles"), the installed-city list, one package
// download with installation, the import of user packages from Documents and
// the removal of a city's files.
//
// Class operations run synchronously on the caller's thread and keep no
// state. A download object (one per download) transfers on a worker, unpacks
// and checks the package on a worker and reports to its delegate on the main
// thread only. Letting the object go (destroying it) cancels a running
// transfer or installation: from then on nothing is reported and nothing is
// installed (a rename already done stays).
//
// A download streams the package into a temporary file whatever size the
// server announces (nothing of it is held in memory), and a transfer that
// stays below a minimum speed for a while (Info keys
// "PackageMinimumBytesPerSecond", default 512, and "PackageLowSpeedSeconds",
// default 30) ends as a failed transfer.
//
// Installation is all or nothing: a package is unpacked into a fresh
// temporary folder "_install-*" inside the city folder; an entry with an
// absolute path, "..", "\\", a folder part, a mode that says link, folder,
// device or pipe (a mode without type bits is a file), more than
// kMaxPackageEntries entries or more than 1 GiB unpacked refuses the whole
// package; the database (<pinyin>.sqlite, else <pinyin>) must be a city
// database (CityDatabaseRule, with its integrity check) before it is synced
// once and renamed over <pinyin>. The old database stays until that rename;
// a refused package leaves it as it was. The temporary folder is always
// removed, and one an interrupted process left behind goes at the next
// start (removeStaleInstallFolders). Nothing outside the city folder is
// written.
//
// Every database renamed over <pinyin> (by a download, an import of user
// packages or installPackage) is announced on the main thread: the default
// NotificationCenter posts kDatabaseInstalledNotification with the pinyin as
// its object, once per rename, whether or not the download object, its
// listener or the screen that started the import are still there. Whoever
// keeps data read from the city's file (the loaded network) follows it from
// there.
//
// A download that cannot be stored (the city folder read-only or full) is
// a storage failure, not a network one: it is logged with the path and the
// system's reason and reported as a package not installed
// (didFinishDownload false), never as a failed transfer (didFailDownload,
// which is kept for the connection and the server).

#include <any>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kest {

// The listener of a download object. Every operation is optional: the object
// calls the plain form when it is set, else the "WithObject" form (with the
// object's tag) when that is set, else nothing. All calls arrive on the main
// thread. Capture weak references: the object does not own the listener's
// screen.
struct DatabaseFileControlDelegate {
    // Percent 0-100 (0 while the size is unknown), after each piece, and 100
    // once before the installation starts.
    std::optional<std::function<void(float percent)>> didReceiveData;
    // The installation's result.
    std::optional<std::function<void(bool result)>> didFinishDownload;
    // The transfer failed (the error text); no finish report follows.
    std::optional<std::function<void(const std::string& error)>> didFailDownload;
    std::optional<std::function<void(const std::any& object, float percent)>> didReceiveDataWithObject;
    std::optional<std::function<void(const std::any& object, bool result)>> didFinishDownloadWithObject;
    std::optional<std::function<void(const std::any& object, const std::string& error)>> didFailDownloadWithObject;
};

// The parts a package address names (see DatabaseFileControl::packageName).
struct DatabasePackageName {
    std::string name;    // after the first "zip/" (else "db3/"); empty without either
    std::string pinyin;  // name up to the first "_"
    std::string base;    // name up to the first ".data"
};

class DatabaseFileControl {
public:
    // Posted on the main thread after a city database was installed; the
    // notification's object is the pinyin (a string).
    static constexpr const char* kDatabaseInstalledNotification = "CityDatabaseInstalled";

    DatabaseFileControl();
    // Cancels a running transfer or installation; nothing is reported after.
    ~DatabaseFileControl();
    DatabaseFileControl(const DatabaseFileControl&) = delete;
    DatabaseFileControl& operator=(const DatabaseFileControl&) = delete;

    // --- one download ---------------------------------------------------
    void setDelegate(DatabaseFileControlDelegate delegate);
    const DatabaseFileControlDelegate& delegate() const { return delegate_; }
    // The caller's tag, handed back by the "WithObject" reports.
    void setAObject(std::any object);
    const std::any& aObject() const { return aObject_; }
    int32_t fileSize() const { return fileSize_; }
    const std::string& downloadUrl() const { return downloadUrl_; }
    // Bytes received so far (updated on the main thread with each report).
    std::int64_t receivedBytes() const;
    // True from the start of the download until its one final report.
    bool connection() const;
    // Cancels the transfer or installation as letting the object go does:
    // nothing is reported or installed from now on. Main thread.
    void cancel();

    // Starts the download of the package at `url` (http or https only),
    // expected to be `fileSize` bytes (0 or less: unknown), installing it for
    // `cityPinyin` (which must equal the pinyin the address names, and match
    // ^[a-z0-9]+$; empty takes the address's pinyin, which must still match).
    // Returns at once; the outcome arrives through the delegate. One call per
    // object (later calls are ignored). Any thread.
    void downloadDBFileWithUrl(const std::string& url, int32_t fileSize, const std::string& cityPinyin = {});

    // --- the city database folder ----------------------------------------
    // The folder name under Caches: the user default "DBFiles" ("DBFiles"
    // while that holds nothing).
    static std::string dbFolder();
    // Creates Caches/<folder> when missing (one level), logging "aPath:<path>".
    static void checkDirectoryWithPath(const std::string& folder);
    // Caches/<folder>/<fileName>; the folder itself for an empty file name.
    // Tests and creates nothing.
    static std::string fullPathWithPath(const std::string& folder, const std::string& fileName);
    // Creates the folder when missing, then answers whether the file exists.
    static bool checkDBFileExistWithPath(const std::string& folder, const std::string& fileName);
    // Creates the folder when missing, then writes the bytes atomically
    // (temporary file renamed over the target). False when the write fails.
    // The file name must be one plain name (no "/" or ".."); else false.
    static bool createDBFileWithPath(const std::string& folder, const std::string& fileName, const std::string& data);
    // Removes that file or folder (with its contents); false (logged with
    // "Unable to delete file: ..." and "Unable to delete file reason: ...")
    // when it is missing or cannot be removed, or the name is not one plain name.
    static bool deleteDBFileWithPath(const std::string& folder, const std::string& fileName);
    // Removes <pinyin>_lines, <pinyin>_stations, <pinyin>_version in that
    // order; the result is that of the last removal.
    static bool deleteCachesFileWithPath(const std::string& folder, const std::string& cityPinyin);
    // Imports every "*.bus" package of the Documents folder (sub-folders
    // included): entries named like a pinyin are installed after the same
    // checks as a download; ".sqlite" entries are not installed. A package
    // leaves Documents once every database it holds was installed; it stays,
    // as it may be the person's only copy, when it cannot be opened, an
    // entry is refused, a database is refused (not SQLite, not a city) or
    // cannot be installed, or it holds none, or it cannot be removed (a
    // read-only Documents). A kept package is logged with the reason.
    //
    // A package never replaces an installed city of a newer version (the
    // `lastdate` of table `info`; a package without one replaces only a city
    // without one): it is kept, and the log names the package, the city and
    // both versions. A kept package is recorded in the city folder
    // ("_packages.json": its name below Documents, size, modification time
    // and MD5) and is neither unpacked nor installed from again while its
    // digest is recorded, whatever it is called and wherever below Documents
    // it is (renamed, moved into a folder, copied); a package whose bytes
    // changed is looked at again, even with the same size and modification
    // time. A package the disk failed to unpack or install is not recorded
    // and is looked at again. A damaged record only means that the packages
    // are looked at again. Reads every package whole (its digest) and unpacks
    // and checks whole databases: call it on a worker, never on the main
    // thread. Calls from several threads run one at a time. Answers the
    // pinyins of the databases installed, in the order installed (a pinyin
    // twice when two packages installed it).
    static std::vector<std::string> unZipUserDBFile();
    // The installed cities: "|" followed by each name and "|" ("|" alone for none).
    static std::string getDownloadedCites();
    // The installed cities, in the order of the walk.
    static std::vector<std::string> getDownloadedCitesArray();

    // Removes the temporary "_install-*" folders of the city folder, left by
    // an installation that a stopped process interrupted. At start-up, before
    // any installation runs.
    static void removeStaleInstallFolders();

    // --- helpers the download and the screens share ------------------------
    // Most entries a package may hold (a city package holds a handful).
    static constexpr std::uint64_t kMaxPackageEntries = 64;
    // Name, pinyin and base of a package address.
    static DatabasePackageName packageName(const std::string& url);
    // True for a pinyin usable as a file name: ^[a-z0-9]+$.
    static bool isSafePinyin(const std::string& pinyin);
    // Progress as reported: received ÷ size × 100 clamped to 0-100; 0 while
    // the size is 0 or less.
    static float progressPercent(std::int64_t received, std::int64_t size);
    // Installs the package at `zipFile` for `pinyin` into the city folder
    // (safe form, see the top of this file). Blocks the caller; any thread.
    static bool installPackage(const std::filesystem::path& zipFile, const std::string& pinyin,
                               const std::string& base = {});

private:
    struct Shared;
    // The worker of one download: the transfer into a temporary file and the
    // installation; the reports go through `shared`.
    static void transferAndInstall(const std::shared_ptr<Shared>& shared, const std::string& url, int32_t fileSize,
                                   const std::string& pinyin, const std::string& base);

    DatabaseFileControlDelegate delegate_;
    std::any aObject_;
    int32_t fileSize_ = 0;
    std::string downloadUrl_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace kest
