/*
 * Turns a good store file into one of the FileDamage cases, in place, and gives tests the tables
 * and names to run each case as a parameter. damageFile reads the good bytes first and then
 * rewrites, replaces or re-permissions the path. It reports in DamagedFile what now lies there and
 * whether the damage took effect for this user. restorePermissions undoes the permission cases
 * afterwards, and movedAside lists the copies a store has set aside. damageKind maps each case to
 * the behaviour a store is expected to show, while withFields and otherSqliteDatabase build
 * wrong-type contents.
 */
#include "tests/support/damaged_files.h"

#include "platform/foundation/paths.h"
#include "platform/foundation/sqlite_statement.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kest {

// Every case not named here, that is the content damages and both links, counts as Damaged.
DamageKind damageKind(FileDamage damage) {
    switch (damage) {
        case FileDamage::Unreadable:
        case FileDamage::FolderInPlace: return DamageKind::Unreadable;
        case FileDamage::ReadOnlyFolder: return DamageKind::Blocked;
        default: return DamageKind::Damaged;
    }
}

// The switch names every enumerator; the trailing return only covers values outside the enum.
std::string damageName(FileDamage damage) {
    switch (damage) {
        case FileDamage::Truncated: return "Truncated";
        case FileDamage::Empty: return "Empty";
        case FileDamage::Binary: return "Binary";
        case FileDamage::WrongType: return "WrongType";
        case FileDamage::FlippedBit: return "FlippedBit";
        case FileDamage::Unreadable: return "Unreadable";
        case FileDamage::FolderInPlace: return "FolderInPlace";
        case FileDamage::ReadOnlyFolder: return "ReadOnlyFolder";
        case FileDamage::DanglingLink: return "DanglingLink";
        case FileDamage::LinkToGoodFile: return "LinkToGoodFile";
    }
    return "Unknown";
}

// The order here is the order of the generated test cases.
std::vector<FileDamage> allDamages() {
    return {FileDamage::Truncated,    FileDamage::Empty,         FileDamage::Binary,        FileDamage::WrongType,
            FileDamage::FlippedBit,   FileDamage::Unreadable,    FileDamage::FolderInPlace, FileDamage::ReadOnlyFolder,
            FileDamage::DanglingLink, FileDamage::LinkToGoodFile};
}

// std::erase removes every equal element. allDamages holds no duplicates, so exactly one case goes
// and the rest keep their order.
std::vector<FileDamage> damagesExcept(FileDamage left) {
    std::vector<FileDamage> damages = allDamages();
    std::erase(damages, left);
    return damages;
}

// WrongType is taken out of the plain rows and added back once per shape: with shapes {"A", "B"}
// the table has nine plain rows, then WrongType with "A" and WrongType with "B", eleven rows in
// all.
std::vector<ShapedDamage> damagesWithShapes(std::initializer_list<const char*> shapes) {
    std::vector<ShapedDamage> rows;
    for (FileDamage damage : damagesExcept(FileDamage::WrongType)) rows.push_back({damage});
    for (const char* shape : shapes) rows.push_back({FileDamage::WrongType, shape});
    return rows;
}

std::string shapedDamageName(const ShapedDamage& damage) { return damageName(damage.damage) + damage.shape; }

// Works on a copy of the entries and keeps their order. An existing key is overwritten in place, a
// new key is appended at the end, and a nil value deletes the first entry with that key (a nil for
// an absent key does nothing). The class name is carried over unchanged.
ArchiveValue withFields(const ArchiveValue& object, ArchiveValue::Entries changes) {
    ArchiveValue::Entries fields = object.entries();
    for (auto& [key, value] : changes) {
        auto at = std::find_if(fields.begin(), fields.end(), [&](const auto& field) { return field.first == key; });
        if (value.isNil()) {
            if (at != fields.end()) fields.erase(at);
        } else if (at != fields.end()) {
            at->second = std::move(value);
        } else {
            fields.emplace_back(key, std::move(value));
        }
    }
    return ArchiveValue::object(object.className(), std::move(fields));
}

namespace {

// Replaces the whole file through Files::writeAtomic and records the new bytes as what now lies at
// the path.
void replaceWith(const fs::path& file, const std::string& bytes, DamagedFile& out) {
    EXPECT_TRUE(Files::writeAtomic(file, bytes)) << file;
    out.bytes = bytes;
}

}  // namespace

DamagedFile damageFile(FileDamage damage, const fs::path& file, std::string_view wrongType) {
    DamagedFile out;
    // The good bytes are read before any change. A missing or empty file fails the test, but the
    // switch still runs.
    const std::string good = Files::read(file).value_or("");
    EXPECT_FALSE(good.empty()) << "nothing to damage at " << file;
    std::error_code ec;
    switch (damage) {
        // Truncated keeps the first half, rounded down: a 101-byte file keeps 50 bytes.
        case FileDamage::Truncated: replaceWith(file, good.substr(0, good.size() / 2), out); break;
        case FileDamage::Empty: replaceWith(file, "", out); break;
        case FileDamage::Binary: {
            // At least 64 bytes, or as long as the good file, filled by a fixed formula of the
            // index, so every run writes the same bytes.
            std::string junk(std::max<std::size_t>(good.size(), 64), '\0');
            for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<char>((i * 151 + 7) % 256);
            replaceWith(file, junk, out);
            break;
        }
        case FileDamage::WrongType: replaceWith(file, std::string(wrongType), out); break;
        case FileDamage::FlippedBit: {
            std::string flipped = good;
            // XOR with 0x10 changes exactly one bit of the middle byte; for a 10-byte file that is
            // byte 5.
            flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x10);
            replaceWith(file, flipped, out);
            break;
        }
        case FileDamage::Unreadable: {
            // Mode 000 is set and then checked by opening the file. If the open still succeeds, as
            // it does for root, the damage is reported as not effective so the test can skip it.
            // out.bytes stays unset.
            fs::permissions(file, fs::perms::none, ec);
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                out.effective = false;
                out.why = "permission bits do not stop this user from reading";
            }
            break;
        }
        case FileDamage::FolderInPlace:
            // The file becomes a folder holding one file, so the path exists but cannot be read as
            // a file by any user; out.bytes stays unset.
            fs::remove(file, ec);
            EXPECT_TRUE(Files::createDirectories(file));
            EXPECT_TRUE(Files::writeAtomic(file / "inside", "kept"));
            break;
        case FileDamage::DanglingLink:
            // The link points at a name in the same folder that is never created, so reading
            // through it fails and bytes stays nullopt.
            fs::remove(file, ec);
            fs::create_symlink(file.parent_path() / "nothing-here", file, ec);
            EXPECT_FALSE(ec) << ec.message();
            break;
        case FileDamage::LinkToGoodFile: {
            // Outside the store's folder, so that no store lists it as its own.
            const fs::path target = file.parent_path().parent_path() / (file.filename().string() + ".linked");
            EXPECT_TRUE(Files::writeAtomic(target, good)) << target;
            fs::remove(file, ec);
            fs::create_symlink(target, file, ec);
            EXPECT_FALSE(ec) << ec.message();
            // Reading through the link yields the good bytes, so those are what a store should
            // find kept aside.
            out.bytes = good;
            break;
        }
        case FileDamage::ReadOnlyFolder:
            // Read and search bits for everyone but no write bit: the file stays readable, while
            // nothing can be created, renamed or removed in its folder.
            fs::permissions(file.parent_path(),
                            fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                            ec);
            break;
    }
    return out;
}

void restorePermissions(const fs::path& file) {
    std::error_code ec;
    // The folder gets full owner access back first, since a locked folder would block the file's
    // own change. Only a regular file, including one reached through a link, then gets owner read
    // and write; a folder or dangling link left in place is not touched.
    fs::permissions(file.parent_path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, ec);
    if (fs::is_regular_file(file, ec)) fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ec);
}

std::string otherSqliteDatabase(const fs::path& scratch) {
    const fs::path other = scratch / "other-database.tmp";
    {
        // The block closes the connection before the file is read, so the bytes read are the
        // finished database. A failed open fails the test and creates no table.
        const SqliteConnection db = openSqlite(other.c_str(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        EXPECT_TRUE(db);
        if (db) {
            EXPECT_EQ(sqlite3_exec(db.get(), "create table other (x text); insert into other values ('x')", nullptr,
                                   nullptr, nullptr),
                      SQLITE_OK);
        }
    }
    // The temporary file is removed after its bytes are taken, so scratch keeps nothing of it.
    std::string bytes = Files::read(other).value_or("");
    std::error_code ec;
    fs::remove(other, ec);
    return bytes;
}

std::vector<fs::path> movedAside(const fs::path& file) {
    std::vector<fs::path> found;
    const std::string prefix = file.filename().string() + ".bad-";
    std::error_code ec;
    // Only names that start with "<name>.bad-" count. A missing folder or a read error ends the
    // listing with what was found so far, and sorting makes the order the same on every run.
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().rfind(prefix, 0) == 0) found.push_back(it->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace kest
