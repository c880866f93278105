// The lines of the kernel's table of held locks, as the home lock reads
// them to tell whether anything holds a lock file it cannot open.

#include "platform/foundation/home_lock.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kest {
namespace {

// One case: a label used as the test name, the raw table line, and the entry the parser must
// return.
struct TableLineRow {
    const char* name;
    std::string line;
    std::optional<HomeLock::TableEntry> entry;  // nullopt: skipped
};

// Builds the expected entry for a lock that is held: device major and minor, inode, and waiting
// set to false, in that field order.
HomeLock::TableEntry held(std::uint32_t major, std::uint32_t minor, std::uint64_t inode) {
    return {major, minor, inode, false};
}

// The same for a line whose lock is marked with one or more arrows, a process waiting for the
// lock.
HomeLock::TableEntry waiting(std::uint32_t major, std::uint32_t minor, std::uint64_t inode) {
    return {major, minor, inode, true};
}

class HomeLockTableLineTest : public ::testing::TestWithParam<TableLineRow> {};

TEST_P(HomeLockTableLineTest, ReadsTheLockedFileOrSkipsTheLine) {
    // parseTableLine gives nullopt for a line it does not read fully. So the first assert compares
    // only presence, and the fields are read only when an entry is expected.
    const auto entry = HomeLock::parseTableLine(GetParam().line);
    const auto& expected = GetParam().entry;
    ASSERT_EQ(entry.has_value(), expected.has_value()) << GetParam().line;
    if (!expected) return;
    EXPECT_EQ(entry->major, expected->major);
    EXPECT_EQ(entry->minor, expected->minor);
    EXPECT_EQ(entry->inode, expected->inode);
    EXPECT_EQ(entry->waiting, expected->waiting);
}

// The file field is major:minor:inode, with major and minor in hex and the inode in decimal:
// fd:01:5678 gives major 0xfd, minor 1, inode 5678, and 103:05:7 gives major 0x103. Tabs, leading
// spaces, arrows and a pid of -1 are accepted. A line is skipped if its number or pid is missing
// or not a number, or if it has no file field, a malformed, empty, negative or overflowing part, a
// second file field, or trailing text past the expected length.
INSTANTIATE_TEST_SUITE_P(
    Lines, HomeLockTableLineTest,
    ::testing::Values(
        TableLineRow{"Flock", "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF", held(0xfd, 1, 5678)},
        TableLineRow{"Posix", "2: POSIX  ADVISORY  WRITE 7826 fe:00:10953134 0 EOF", held(0xfe, 0, 10953134)},
        TableLineRow{"OpenFileLockWithoutPid", "3: OFDLCK ADVISORY  READ  -1 08:02:131 0 EOF", held(8, 2, 131)},
        TableLineRow{"Lease", "4: LEASE  ACTIVE    READ 99 103:05:7 0 EOF", held(0x103, 5, 7)},
        TableLineRow{"WideMinor", "5: POSIX  ADVISORY  WRITE 1 fd:100001:9 100 200", held(0xfd, 0x100001, 9)},
        TableLineRow{"Waiter", "1: -> FLOCK  ADVISORY  WRITE 1235 fd:01:5678 0 EOF", waiting(0xfd, 1, 5678)},
        TableLineRow{"IndentedWaiterOfAWaiter", "  1: -> -> POSIX  ADVISORY  WRITE 1236 00:2c:42 0 EOF",
                     waiting(0, 0x2c, 42)},
        TableLineRow{"Tabs", "6:\tFLOCK\tADVISORY\tWRITE\t12\t00:1f:4\t0\tEOF", held(0, 0x1f, 4)},
        TableLineRow{"Empty", "", std::nullopt}, TableLineRow{"Words", "no lock here", std::nullopt},
        TableLineRow{"NoInode", "1: POSIX  *NOINODE* WRITE 1234 <none>:0 0 EOF", std::nullopt},
        TableLineRow{"NoNumber", "FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF", std::nullopt},
        TableLineRow{"NumberNotANumber", "x1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF", std::nullopt},
        TableLineRow{"NoPid", "1: FLOCK  ADVISORY  WRITE fd:01:5678 0 EOF", std::nullopt},
        TableLineRow{"PidNotANumber", "1: FLOCK  ADVISORY  WRITE abc fd:01:5678 0 EOF", std::nullopt},
        TableLineRow{"CutShort", "1: FLOCK  ADVISORY  WRITE 1234 fd:01", std::nullopt},
        TableLineRow{"OnlyTheFile", "1: fd:01:5678", std::nullopt},
        TableLineRow{"DeviceNotHex", "1: FLOCK  ADVISORY  WRITE 1234 fz:01:5678 0 EOF", std::nullopt},
        TableLineRow{"InodeNotDecimal", "1: FLOCK  ADVISORY  WRITE 1234 fd:01:56ab 0 EOF", std::nullopt},
        TableLineRow{"NegativeInode", "1: FLOCK  ADVISORY  WRITE 1234 fd:01:-5678 0 EOF", std::nullopt},
        TableLineRow{"EmptyMinor", "1: FLOCK  ADVISORY  WRITE 1234 fd::5678 0 EOF", std::nullopt},
        TableLineRow{"InodeTooLarge", "1: FLOCK  ADVISORY  WRITE 1234 fd:01:99999999999999999999999 0 EOF",
                     std::nullopt},
        TableLineRow{"TwoFiles", "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 fd:01:9 EOF", std::nullopt},
        TableLineRow{"TooLong", "1: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF" + std::string(300, ' ') + "x",
                     std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HomeLockTableTest, ALockNamesTheFileOfItsDeviceAndInode) {
    const HomeLock::TableEntry onDisk = held(0xfd, 1, 5678);
    // For a disk device, the major, the minor and the inode must all match.
    EXPECT_TRUE(onDisk.names(0xfd, 1, 5678));
    EXPECT_FALSE(onDisk.names(0xfd, 1, 5679)) << "another inode";
    EXPECT_FALSE(onDisk.names(0xfd, 2, 5678)) << "another device";
    EXPECT_FALSE(onDisk.names(0, 0x2c, 5678)) << "a file on an anonymous device is not on a disk's";
    // Files that stat with an anonymous device of their own (btrfs
    // subvolumes) are listed with the file system's.
    const HomeLock::TableEntry anonymous = held(0, 0x2c, 42);
    // Minor 0x2c in the table and 0x31 from stat still match, because with major 0 on both sides
    // only the inode is compared: 42 matches and 43 does not.
    EXPECT_TRUE(anonymous.names(0, 0x31, 42));
    EXPECT_FALSE(anonymous.names(0, 0x31, 43));
    EXPECT_FALSE(anonymous.names(0xfd, 1, 42)) << "a disk's file is never on an anonymous device";
}

}  // namespace
}  // namespace kest
