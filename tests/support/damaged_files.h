#pragma once
// Damages a store file in the ways a store must survive, for the table tests
// of the settings file, the city list and the history archive.
//
//   class MyStoreDamageTest : public ::testing::TestWithParam<FileDamage> {};
//   ...
//   const DamagedFile damaged = damageFile(GetParam(), file, wrongTypeBytes);
//   if (!damaged.effective) GTEST_SKIP() << damaged.why;
//   ... run the store ...
//   restorePermissions(file);
//   EXPECT_EQ(movedAside(file).size(), 1u);
//
// The tests run as root on CI, where permission bits stop nothing; the
// permission cases then report `effective` false and are skipped, while the
// folder-in-place case covers "cannot be read" for every user.

#include "platform/foundation/keyed_archive.h"

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kest {

enum class FileDamage {
    Truncated,       // the first half of the file
    Empty,           // zero bytes
    Binary,          // bytes that are no store at all
    WrongType,       // well-formed, but not what the store keeps (given by the test)
    FlippedBit,      // one bit flipped in the middle
    Unreadable,      // mode 000
    FolderInPlace,   // a folder (with a file inside) where the file was
    ReadOnlyFolder,  // the file's folder made read-only (the file itself is good)
    DanglingLink,    // a symbolic link to nothing where the file was
    LinkToGoodFile,  // a symbolic link to a copy of the good file (outside the folder)
};

// What the store should do with the damage.
enum class DamageKind {
    Damaged,     // readable but wrong, or a link: read from the kept copy, moved aside at the next write
    Unreadable,  // cannot be read: never replaced, left exactly as it is
    Blocked,     // the file is good but its folder refuses writes
};

DamageKind damageKind(FileDamage damage);
// "Truncated", "Empty", ... for test names.
std::string damageName(FileDamage damage);
// Every damage, for INSTANTIATE_TEST_SUITE_P.
std::vector<FileDamage> allDamages();
// Every damage but one (a file format that cannot detect it).
std::vector<FileDamage> damagesExcept(FileDamage left);

// A row of a damage table whose WrongType damage comes in several shapes:
// contents that decode, but hold what the store never writes.
struct ShapedDamage {
    FileDamage damage;
    const char* shape = "";  // which wrong content, for the WrongType rows
};
// Every damage but WrongType once, then WrongType once per shape.
std::vector<ShapedDamage> damagesWithShapes(std::initializer_list<const char*> shapes);
// "Truncated", ..., "WrongType<shape>" for test names.
std::string shapedDamageName(const ShapedDamage& damage);

struct DamagedFile {
    bool effective = true;  // false: this user is not stopped by permission bits
    std::string why;
    // The bytes now at the path (for Damaged kinds), to find them kept aside
    // (read through a link; nullopt for a dangling one).
    std::optional<std::string> bytes;
};

// Damages `file` (which must exist). `wrongType` is the well-formed content
// of the wrong kind used for FileDamage::WrongType.
DamagedFile damageFile(FileDamage damage, const std::filesystem::path& file, std::string_view wrongType);
// Gives `file` and its folder their usual permissions back (the test can then
// read what is there, and the temporary folder can be removed).
void restorePermissions(const std::filesystem::path& file);
// The bytes of a whole SQLite database that holds only a table "other" with
// one row: the wrong-type content for the small SQLite stores. Made in
// `scratch` (an existing folder), which keeps no file of it.
std::string otherSqliteDatabase(const std::filesystem::path& scratch);
// `object` (an archived object) with some fields replaced; a nil value
// removes the field.
ArchiveValue withFields(const ArchiveValue& object, ArchiveValue::Entries changes);
// The "<file>.bad-*" entries beside `file`, sorted.
std::vector<std::filesystem::path> movedAside(const std::filesystem::path& file);

}  // namespace kest
