// The layer order: store/ sits on the platform's foundation only, core/ on
// store/ and the foundation. A file of either that includes a header of a
// higher layer fails here, with the file and the line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace kest {
namespace layering_test {

namespace fs = std::filesystem;

// One folder under the source root, paired with the path prefixes its quoted includes must not
// start with.
struct Layer {
    const char* folder;
    std::vector<std::string> forbidden;  // folders it must not include from
};

// Top-level folders of the layers above core/. Both lower layers forbid all of them, and store/
// adds more through with().
const std::vector<std::string> kAboveCore = {"shell",    "online",   "query",    "results", "detail",
                                             "location", "citydata", "settings", "app",     "tools"};

// Walks `folder` recursively and returns one "path relative to KEST_SOURCE_DIR:line: text" entry
// for each quoted include whose path starts with a forbidden folder and a slash. It returns an
// empty list when nothing matches.
std::vector<std::string> includeViolations(const fs::path& folder, const std::vector<std::string>& forbidden) {
    // Only quoted includes count, so `#include <vector>` never matches. Leading spaces and spaces
    // after the # are accepted, and group 1 is the path between the quotes.
    static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string ext = entry.path().extension().string();
        // Only .h, .cpp and .c regular files are read. Directories and other files are skipped.
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".c")) continue;
        std::ifstream in(entry.path());
        std::string line;
        // Counting starts at 1, so an entry names the line as an editor shows it.
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const std::string path = m[1];
            // The prefix test adds "/" and checks from position 0 only. So "app" matches "app/x.h"
            // but not "application/x.h", and "platform/ui" matches "platform/ui/window.h" but not
            // "platform/foundation/y.h".
            for (const std::string& f : forbidden)
                if (path.rfind(f + "/", 0) == 0)
                    found.push_back(entry.path().lexically_relative(KEST_SOURCE_DIR).string() + ":" +
                                    std::to_string(number) + ": " + line);
        }
    }
    return found;
}

// The list is taken by value, so the shared list passed in (such as kAboveCore) is left unchanged
// and the copy gains the extra folders.
std::vector<std::string> with(std::vector<std::string> list, std::initializer_list<const char*> more) {
    list.insert(list.end(), more.begin(), more.end());
    return list;
}

TEST(LayeringTest, LowerLayersIncludeNothingAbove) {
    // store/ also may not include core/ or the three listed platform folders, while core/ is
    // checked against the higher folders alone.
    const Layer layers[] = {
        {"store", with(kAboveCore, {"core", "platform/ui", "platform/map", "platform/services"})},
        {"core", kAboveCore},
    };
    for (const Layer& layer : layers) {
        const fs::path folder = fs::path(KEST_SOURCE_DIR) / layer.folder;
        // ASSERT ends the test here when a folder is missing, because recursive_directory_iterator
        // throws on a path that does not exist.
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        const std::vector<std::string> found = includeViolations(folder, layer.forbidden);
        // Every violation is printed at once, not only the first.
        EXPECT_TRUE(found.empty()) << layer.folder << " includes a higher layer:\n" << testing::PrintToString(found);
    }
}

// The scan itself: a planted include of each higher folder is found.
TEST(LayeringTest, ScanFindsAPlantedInclude) {
    // The process id in the name keeps test processes running at the same time from sharing the
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("kest-layering-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const std::string& f : kAboveCore) {
        std::ofstream(dir / "probe.cpp") << "#include <vector>\n  #include \"" << f << "/x.h\"\n";
        auto found = includeViolations(dir, kAboveCore);
        ASSERT_EQ(found.size(), 1u) << f;
        EXPECT_NE(found[0].find(":2:"), std::string::npos) << found[0];
    }
    // Includes of store/ and platform/foundation/ are allowed, so the scan against kAboveCore must
    // find nothing.
    std::ofstream(dir / "probe.cpp") << "#include \"store/x.h\"\n#include \"platform/foundation/y.h\"\n";
    EXPECT_TRUE(includeViolations(dir, kAboveCore).empty());
    fs::remove_all(dir);
}

}  // namespace layering_test
}  // namespace kest
