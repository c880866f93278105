#pragma once
// The app's folders (home, Caches, Documents, Preferences), resource look-up
// and file helpers. Nothing here throws; failures are reported by the result.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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
    static std::filesystem::path caches();
    static std::filesystem::path documents();
    static std::filesystem::path preferences();

    // Resource folders in look-up order:
    //   1. every folder of the environment variable KEST_RESOURCES (colon separated),
    //   2. folders added with addResourceDir (in the order added),
    //   3. <folder of the running executable>/resources,
    //   4. <build folder>/generated/resources,
    //   5. <source folder>/resources.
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

class Files {
public:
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
    // Every file and folder below `p`, as names relative to `p` with "/"
    // separators ("a", "a/b.txt"), sorted. Empty when `p` is not a folder.
    static std::vector<std::string> listRecursive(const std::filesystem::path& p);
    // Size in bytes of a regular file, or nullopt.
    static std::optional<std::uint64_t> size(const std::filesystem::path& p);
};

}  // namespace kest
