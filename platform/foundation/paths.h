#pragma once
// The app's folders (home, Caches, Documents, Preferences), resource look-up
// and file helpers. Nothing here throws; failures are reported by the result.
//
// Store files. Every file that keeps something the user saved (settings,
// history, alarms, saved places, favourites copies) is written and read with
// the "keep the previous good copy" rule of Files::writeAtomicKeepingPrevious
// and Files::readChecked, so that no failure loses more than the last change:
//
//   - a write first keeps the current file, when it passes the store's check,
//     as "<name>.bak", then renames the new content over "<name>";
//   - a current file that fails the check (truncated, garbage, wrong content)
//     or is a symbolic link (dangling or not; a link is never followed) is
//     moved aside to "<name>.bad-<UTC time>" and logged before anything new
//     is written; it is never overwritten;
//   - a current file that cannot be read (no permission, a folder in its
//     place) is never replaced: the write fails and the caller keeps its
//     values in memory;
//   - something in the way of the copy "<name>.bak" that is no file (a
//     folder) is moved aside as "<name>.bak.bad-<UTC time>", so the copy and
//     the change are written;
//   - a read takes "<name>" when it passes the check, else "<name>.bak" when
//     that does. A missing "<name>" means no store, whatever ".bak" holds.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace kest {

class Paths {
public:
    // Sets the app home folder (default ~/.local/share/kest, or
    // /tmp/kest-home when HOME is unset). Thread-safe.
    static void setHome(const std::filesystem::path& home);
    // The app home folder, created on demand.
    static std::filesystem::path home();
    // The app home folder as set (or the default), without creating it.
    static std::filesystem::path configuredHome();
    // <home>/Caches, <home>/Documents, <home>/Preferences, created on demand.
    // Something that is not a folder in their place is moved aside
    // (Files::moveAside) first, so the app can run and nothing is lost.
    static std::filesystem::path caches();
    static std::filesystem::path documents();
    static std::filesystem::path preferences();

    // Resource folders in look-up order:
    //   1. every folder of the environment variable KEST_RESOURCES (colon separated),
    //   2. folders added with addResourceDir (in the order added),
    //   3. <folder of the running executable>/resources,
    //   4. installed (the executable is PREFIX/bin/kest): PREFIX/share/kest, and no more;
    //      otherwise <build folder>/generated/resources, then <source folder>/resources.
    // Folders that do not exist are left out.
    static std::vector<std::filesystem::path> resourceDirs();
    static void addResourceDir(const std::filesystem::path& dir);
    // Forgets the folders added with addResourceDir (tests).
    static void clearAddedResourceDirs();
    // The first existing file or folder `name` (may hold sub-folders, e.g.
    // "images/btn_menu.svg") in the resource folders. Absolute names and names
    // holding ".." find nothing.
    static std::optional<std::filesystem::path> resource(std::string_view name);
    // Folder of the running executable (empty when unknown).
    static std::filesystem::path executableDir();
};

// What Files::readChecked found.
struct CheckedRead {
    enum class State {
        Missing,     // no file: the store is empty
        Good,        // the file passed the check
        Damaged,     // the file was read but failed the check, or is a symbolic link
        Unreadable,  // something is there that cannot be read (permission, a folder)
    };
    State state = State::Missing;
    // The bytes that passed the check: the file's, or (Damaged, Unreadable)
    // its kept previous copy's. nullopt when neither passed.
    std::optional<std::string> data;
    // True when `data` came from the kept previous copy.
    bool fromPrevious = false;
};

class Files {
public:
    // Tells whether a store file's bytes are whole and of the expected kind.
    using Check = std::function<bool(std::string_view bytes)>;

    static bool exists(const std::filesystem::path& p);
    static bool isDirectory(const std::filesystem::path& p);
    // Creates one folder level: false when the parent is missing or the
    // folder cannot be made; true when it exists (already or now) as a folder.
    static bool createDirectory(const std::filesystem::path& p);
    // Creates the folder and its missing parents; true when it exists as a folder.
    static bool createDirectories(const std::filesystem::path& p);
    // Creates a new, uniquely named folder <parent>/<prefix>-XXXXXX (e.g. to
    // unpack an archive aside before moving it into place). nullopt on failure.
    static std::optional<std::filesystem::path> createTemporaryDirectory(const std::filesystem::path& parent,
                                                                         std::string_view prefix);
    // Removes a file or a whole folder tree. True when something was removed.
    static bool remove(const std::filesystem::path& p);
    // Copies a file or a folder tree. Fails when `to` already exists or `from` does not.
    static bool copy(const std::filesystem::path& from, const std::filesystem::path& to);
    // Moves (renames) a file or folder, copying across file systems. Fails when
    // `to` already exists or `from` does not.
    static bool move(const std::filesystem::path& from, const std::filesystem::path& to);
    // Writes the whole of `data` to a temporary file in the same folder, flushes
    // it to disk and renames it over `p`. Either `p` holds all of `data`
    // afterwards, or it keeps its earlier content (or stays absent) and no
    // temporary file is left behind. The folder must exist.
    static bool writeAtomic(const std::filesystem::path& p, std::string_view data);
    // The whole content of a regular file, or nullopt.
    static std::optional<std::string> read(const std::filesystem::path& p);

    // --- the store-file rule (see the top of this file) ---

    // "<p>.bak": where the previous good content of a store file is kept.
    static std::filesystem::path previousPath(const std::filesystem::path& p);
    // Renames whatever is at `p` (file or folder) to "<p>.bad-YYYYMMDDTHHMMSS"
    // (UTC; "-2", "-3", ... appended when taken) and logs both names. The new
    // path, or nullopt when nothing is there or the rename failed.
    static std::optional<std::filesystem::path> moveAside(const std::filesystem::path& p);
    // Reads a store file: the file when it passes `check`, else its previous
    // copy when that does. Logs a damaged or unreadable file.
    static CheckedRead readChecked(const std::filesystem::path& p, const Check& check);
    // Writes a store file atomically, keeping the previous good content as
    // "<p>.bak" and moving a damaged file aside first. False (and `p`
    // untouched) when `p` cannot be read or moved aside, or the write fails.
    // The folder must exist.
    static bool writeAtomicKeepingPrevious(const std::filesystem::path& p, std::string_view data, const Check& check);
    // Writes a store file whose every change matters (an alarm that rang
    // must not ring again): "<p>.bak" is written with the same content first,
    // so the copy readChecked falls back to is never older than the last
    // change. A damaged file or a link is moved aside as above; a file that
    // cannot be read is never replaced. False when the change was not
    // stored; the copy then holds what it held before.
    static bool writeAtomicMirrored(const std::filesystem::path& p, std::string_view data, const Check& check);
    // Removes a store file and its previous copy. True when `p` was removed;
    // `error` (optional) receives why `p` could not be removed.
    static bool removeWithPrevious(const std::filesystem::path& p, std::error_code* error = nullptr);
    // Every file and folder below `p`, as names relative to `p` with "/"
    // separators ("a", "a/b.txt"), sorted. Empty when `p` is not a folder.
    static std::vector<std::string> listRecursive(const std::filesystem::path& p);
    // Size in bytes of a regular file, or nullopt.
    static std::optional<std::uint64_t> size(const std::filesystem::path& p);
};

}  // namespace kest
