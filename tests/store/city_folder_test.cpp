/*
 * Checks how the store finds and judges city databases on disk. DatabaseFileControl joins and
 * prepares paths under the caches folder, UpdateControl::checkNewVersionDatabase answers whether
 * the file for a pinyin is a usable city database, and CityDatabaseRule::fileFault names what
 * makes a file no city database. Each test owns a CityTestHome. Files are built with
 * CityDbBuilder, and most are installed under a pinyin through that home. Some rows then alter the
 * installed file with raw SQL before it is judged.
 */
#include "store/city_database_rule.h"
#include "store/database_file_control.h"
#include "store/update_control.h"

#include "platform/foundation/paths.h"
#include "platform/foundation/user_defaults.h"
#include "tests/support/city_db_builder.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>

namespace kest {
namespace city_folder_test {

class CityFolderTest : public ::testing::Test {
protected:
    // Made afresh with each test object, so files installed by one test are not seen by the next.
    CityTestHome home_;
};

// fullPathWithPath only joins the caches path, the folder and the name; the folder it names is not
// created.
TEST_F(CityFolderTest, FullPathJoinsWithoutTesting) {
    EXPECT_EQ(DatabaseFileControl::fullPathWithPath("DBFiles", "beijing"),
              Paths::caches().string() + "/DBFiles/beijing");
    EXPECT_EQ(DatabaseFileControl::fullPathWithPath("Other", "x.zip"), Paths::caches().string() + "/Other/x.zip");
    EXPECT_FALSE(Files::exists(Paths::caches() / "Other"));
}

// A check on a missing file creates its folder and answers false, but it never creates the file;
// once a file is there, the same call answers true.
TEST_F(CityFolderTest, CheckFileCreatesTheFolderOnly) {
    EXPECT_FALSE(DatabaseFileControl::checkDBFileExistWithPath("NewFolder", "beijing"));
    EXPECT_TRUE(Files::isDirectory(Paths::caches() / "NewFolder"));
    EXPECT_FALSE(Files::exists(Paths::caches() / "NewFolder" / "beijing"));
    std::ofstream(Paths::caches() / "NewFolder" / "beijing") << "x";
    EXPECT_TRUE(DatabaseFileControl::checkDBFileExistWithPath("NewFolder", "beijing"));
}

TEST_F(CityFolderTest, UsableTestNeedsTheWalkTable) {
    CityDbBuilder city;
    city.category(1, "公交线路").line(1, "1路").station(1, "站", "ZHAN");
    home_.install(city, "current");  // empty walk table: usable
    CityDbBuilder old = city;
    old.withoutWalkTable();
    home_.install(old, "older");
    // A file of plain text sits where a database would go, so opening it as SQLite fails;
    // "missing" is never written, so that row tests a file that does not exist.
    std::ofstream(home_.cityDbPath("garbage")) << "not a database at all, just some text";
    struct Case {
        const char* pinyin;
        bool usable;
    } cases[] = {{"current", true}, {"older", false}, {"garbage", false}, {"missing", false}, {"", false}};
    // The pinyin is printed with a failing row, so the report names the row.
    for (const auto& c : cases) EXPECT_EQ(UpdateControl::checkNewVersionDatabase(c.pinyin), c.usable) << c.pinyin;
    EXPECT_FALSE(Files::exists(home_.cityDbPath("missing")));  // never created by the test
}

// The folder searched comes from the "DBFiles" user default: the same file is unusable until the
// default names "Elsewhere".
TEST_F(CityFolderTest, UsableTestFollowsTheFolderDefault) {
    CityDbBuilder city;
    city.category(1, "公交线路").line(1, "1路");
    city.write(Paths::caches() / "Elsewhere" / "moved");
    EXPECT_FALSE(UpdateControl::checkNewVersionDatabase("moved"));
    UserDefaults::standard().setString("DBFiles", "Elsewhere");
    EXPECT_TRUE(UpdateControl::checkNewVersionDatabase("moved"));
}

// The loader skips a station or line row without an id it can use; a file
// in which none has one would load as a city without stations or lines, so
// it is no city database.
TEST_F(CityFolderTest, ACityDatabaseHasAStationAndALineWithAUsableId) {
    struct Case {
        const char* label;
        const char* sql;  // run on a city of stations 1 and 2 on lines 1 and 2
        const char* fault;
    } cases[] = {
        {"integer ids", "", nullptr},
        {"ids written as numbers in texts", "UPDATE station SET id = ' ' || id || ' '; UPDATE lines SET id = id || ''",
         nullptr},
        {"ids stored as whole reals", "UPDATE station SET id = id + 0.0; UPDATE lines SET id = id * 1.0", nullptr},
        {"one station of two usable", "UPDATE station SET id = 'x' WHERE id = 2", nullptr},
        {"station ids that are no numbers", "UPDATE station SET id = 'station ' || id",
         "no row of `station` has a usable id"},
        {"station ids in hexadecimal", "UPDATE station SET id = '0x' || id", "no row of `station` has a usable id"},
        {"station ids not whole", "UPDATE station SET id = id + 0.5", "no row of `station` has a usable id"},
        {"no station", "DELETE FROM station", "no row of `station` has a usable id"},
        {"line ids zero or negative", "UPDATE lines SET id = 1 - id", "no row of `lines` has a usable id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CityDbBuilder city;
        city.category(1, "公交线路").line(1, "1路").line(2, "2路").station(1, "东站", "DONGZHAN");
        city.station(2, "西站", "XIZHAN").stop(1, 1, 1).stop(2, 2, 1);
        // Installed afresh each row, replacing the file the previous row altered.
        const auto file = home_.install(city, "beijing");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        // The connection is closed before fileFault opens the file itself.
        EXPECT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        EXPECT_EQ(CityDatabaseRule::fileFault(file, true),
                  c.fault ? std::optional<std::string>(c.fault) : std::nullopt);
    }
}

}  // namespace city_folder_test
}  // namespace kest
