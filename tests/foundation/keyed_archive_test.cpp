#include "platform/foundation/keyed_archive.h"

#include "platform/foundation/paths.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

namespace fs = std::filesystem;

namespace kest {
namespace {

class KeyedArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto dir = Files::createTemporaryDirectory(fs::temp_directory_path(), "kest-archive");
        ASSERT_TRUE(dir.has_value());
        dir_ = *dir;
    }
    void TearDown() override { Files::remove(dir_); }
    fs::path dir_;
};

// One history-like entry as the stores keep them.
ArchiveValue entry(int type, std::optional<std::string> start, float x, float y) {
    return ArchiveValue::object("History", {
                                               {std::string("type"), ArchiveValue::integer(type)},
                                               {std::string("startName"), ArchiveValue::optionalText(start)},
                                               {std::string("endName"), ArchiveValue::text("")},
                                               {std::string("startPoint"), ArchiveValue::point(x, y)},
                                               {std::string("lastUpdate"), ArchiveValue::real64(1700000000.123456789)},
                                               {std::string("onLine"), ArchiveValue::boolean(true)},
                                           });
}

ArchiveValue sampleRoot() {
    ArchiveValue byType = ArchiveValue::dictionary();
    byType.set(0LL, ArchiveValue::list({entry(0, "北京站", 116.4273f, 39.9031f), entry(0, std::nullopt, 0.1f, -0.0f)}));
    byType.set(2LL, ArchiveValue::list());
    byType.set(std::string("note"), ArchiveValue::list({ArchiveValue::list({ArchiveValue::integer(-1)}),
                                                        ArchiveValue::dictionary({{1LL, ArchiveValue::text("x")}})}));
    return byType;
}

TEST_F(KeyedArchiveTest, RoundTripKeepsEveryKindExactly) {
    const float floats[] = {0.1f,
                            -0.0f,
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(),
                            116.40739f};
    ArchiveValue::List floatList;
    for (float f : floats) floatList.push_back(ArchiveValue::real32(f));
    ArchiveValue root = sampleRoot();
    root.set(std::string("floats"), ArchiveValue::list(floatList));
    root.set(std::string("ints"), ArchiveValue::list({ArchiveValue::integer(std::numeric_limits<long long>::min()),
                                                      ArchiveValue::integer(std::numeric_limits<long long>::max())}));
    root.set(std::string("double"), ArchiveValue::real64(0.1 + 0.2));

    fs::path file = dir_ / "archive";
    ASSERT_TRUE(archiveRootObject(root, file));
    auto back = unarchiveObjectWithFile(file);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(*back == root);

    // Floats come back bit for bit (NaN and -0 included).
    const auto& list = (*back)[std::string("floats")].items();
    ASSERT_EQ(list.size(), std::size(floats));
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].kind(), ArchiveValue::Kind::Float);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(list[i].floatValue()), std::bit_cast<std::uint32_t>(floats[i]));
    }
    EXPECT_EQ((*back)[std::string("double")].doubleValue(), 0.1 + 0.2);
    EXPECT_EQ((*back)[std::string("ints")].items()[0].intValue(), std::numeric_limits<long long>::min());

    // Absent texts stay absent, empty texts stay empty.
    const auto& entries = (*back)[0LL].items();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].className(), "History");
    EXPECT_EQ(entries[0][std::string("startName")].textValue(), "北京站");
    EXPECT_TRUE(entries[1][std::string("startName")].isNil());
    EXPECT_FALSE(entries[1][std::string("startName")].textValue().has_value());
    EXPECT_EQ(entries[1][std::string("endName")].textValue(), "");
    EXPECT_EQ(entries[0][std::string("startPoint")].pointValue(), (ArchivePoint{116.4273f, 39.9031f}));
    EXPECT_EQ(entries[0][std::string("type")].intValue(), 0);
    EXPECT_TRUE(entries[0][std::string("onLine")].boolValue());
    EXPECT_TRUE(entries[0][std::string("missingField")].isNil());

    // Number keys and text keys are distinct; empty lists survive.
    EXPECT_NE((*back).find(2LL), nullptr);
    EXPECT_TRUE((*back)[2LL].items().empty());
    EXPECT_EQ((*back).find(std::string("2")), nullptr);
    EXPECT_EQ((*back)[std::string("note")].items()[1][1LL].textValue(), "x");
}

TEST_F(KeyedArchiveTest, RootKeyMustMatch) {
    fs::path file = dir_ / "archive";
    ASSERT_TRUE(archiveRootObject(ArchiveValue::integer(5), file, "OtherKey"));
    EXPECT_FALSE(unarchiveObjectWithFile(file).has_value());
    auto v = unarchiveObjectWithFile(file, "OtherKey");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->intValue(), 5);
    // A nil root is stored and read back as nil (not as a missing archive).
    ASSERT_TRUE(archiveRootObject(ArchiveValue::nil(), file));
    auto nil = unarchiveObjectWithFile(file);
    ASSERT_TRUE(nil.has_value());
    EXPECT_TRUE(nil->isNil());
}

TEST_F(KeyedArchiveTest, MissingCorruptTruncatedAndGarbageFilesReadAsAbsent) {
    EXPECT_FALSE(unarchiveObjectWithFile(dir_ / "missing").has_value());
    EXPECT_FALSE(unarchiveObjectWithFile(dir_).has_value());  // a folder

    const std::string good = KeyedArchive::encode(sampleRoot());
    ASSERT_TRUE(KeyedArchive::decode(good).has_value());

    // Every truncation.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(KeyedArchive::decode(std::string_view(good).substr(0, n)).has_value()) << n;
    // Every single-byte change.
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::string bad = good;
        bad[i] = static_cast<char>(bad[i] ^ 0x5A);
        EXPECT_FALSE(KeyedArchive::decode(bad).has_value()) << i;
    }
    // Trailing bytes.
    EXPECT_FALSE(KeyedArchive::decode(good + "x").has_value());

    // Random garbage, with and without a valid magic.
    std::mt19937 rng(12345);
    for (int round = 0; round < 500; ++round) {
        std::string junk(rng() % 200, '\0');
        for (char& c : junk) c = static_cast<char>(rng());
        if (round % 2) junk = "KESTARC1" + junk;
        EXPECT_FALSE(KeyedArchive::decode(junk).has_value());
    }

    // On disk: a corrupt file reads as absent.
    fs::path file = dir_ / "archive";
    ASSERT_TRUE(Files::writeAtomic(file, good.substr(0, good.size() / 2)));
    EXPECT_FALSE(unarchiveObjectWithFile(file).has_value());
    ASSERT_TRUE(Files::writeAtomic(file, "{\"SomeKeyValue\": 1}"));
    EXPECT_FALSE(unarchiveObjectWithFile(file).has_value());
}

std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// Frames a hand-made payload with the magic, its length and a valid CRC-32
// (reflected, polynomial 0xEDB88320, computed here independently of zlib),
// so the decoder's structural checks are reached.
std::string withValidFrame(const std::string& payload) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : payload) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    c ^= 0xFFFFFFFFu;
    return "KESTARC1" + le32(static_cast<std::uint32_t>(payload.size())) + payload + le32(c);
}

TEST_F(KeyedArchiveTest, HostilePayloadsWithValidChecksumReadAsAbsent) {
    const std::string rootKey = "\x05" + le32(12) + "SomeKeyValue";
    // Sanity: the hand-made frame around a valid payload decodes.
    auto ok = KeyedArchive::decode(withValidFrame("\x08" + le32(1) + rootKey + std::string("\x04\x01", 2)));
    ASSERT_TRUE(ok.has_value());
    EXPECT_TRUE(ok->boolValue());

    const std::string hostile[] = {
        // A list claiming four billion items.
        "\x08" + le32(1) + rootKey + "\x07" + le32(0xFFFFFFFFu),
        // A text longer than the file.
        "\x08" + le32(1) + rootKey + "\x05" + le32(1000) + "abc",
        // Unknown tag.
        "\x08" + le32(1) + rootKey + "\x7f",
        // A bool that is neither 0 nor 1.
        "\x08" + le32(1) + rootKey + std::string("\x04\x02", 2),
        // Duplicate dictionary keys.
        "\x08" + le32(2) + rootKey + std::string("\x00", 1) + rootKey + std::string("\x00", 1),
        // Top level that is not a dictionary.
        std::string("\x01") + std::string(8, '\0'),
        // Nesting far deeper than allowed.
        "\x08" + le32(1) + rootKey +
            [&] {
                std::string deep;
                for (int i = 0; i < 100000; ++i) deep += "\x07" + le32(1);
                return deep + std::string("\x00", 1);
            }(),
    };
    for (const auto& payload : hostile) EXPECT_FALSE(KeyedArchive::decode(withValidFrame(payload)).has_value());
}

TEST_F(KeyedArchiveTest, FailedWriteKeepsPreviousArchive) {
    fs::path file = dir_ / "archive";
    ASSERT_TRUE(archiveRootObject(ArchiveValue::integer(1), file));
    EXPECT_FALSE(archiveRootObject(ArchiveValue::integer(2), dir_ / "no-folder" / "archive"));
    fs::create_directories(dir_ / "blocked" / "archive" / "x");
    EXPECT_FALSE(archiveRootObject(ArchiveValue::integer(3), dir_ / "blocked" / "archive"));
    auto back = unarchiveObjectWithFile(file);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->intValue(), 1);
}

TEST_F(KeyedArchiveTest, StoreArchiveFallsBackToThePreviousGoodArchive) {
    const fs::path file = dir_ / "store";
    const ArchiveRootCheck isInteger = [](const ArchiveValue& root) {
        return root.kind() == ArchiveValue::Kind::Integer;
    };
    bool fromPrevious = true;
    EXPECT_FALSE(unarchiveObjectWithFileOrPrevious(file, "SomeKeyValue", isInteger, &fromPrevious).has_value());
    EXPECT_FALSE(fromPrevious);
    ASSERT_TRUE(archiveRootObjectKeepingPrevious(ArchiveValue::integer(1), file, "SomeKeyValue", isInteger));
    ASSERT_TRUE(archiveRootObjectKeepingPrevious(ArchiveValue::integer(2), file, "SomeKeyValue", isInteger));
    EXPECT_EQ(unarchiveObjectWithFile(Files::previousPath(file))->intValue(), 1);

    // One flipped bit: the kept archive answers, and the next write keeps
    // the damaged file aside and the good copy as it was.
    std::string bytes = Files::read(file).value();
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    ASSERT_TRUE(Files::writeAtomic(file, bytes));
    auto read = unarchiveObjectWithFileOrPrevious(file, "SomeKeyValue", isInteger, &fromPrevious);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->intValue(), 1);
    EXPECT_TRUE(fromPrevious);
    ASSERT_TRUE(archiveRootObjectKeepingPrevious(ArchiveValue::integer(3), file, "SomeKeyValue", isInteger));
    EXPECT_EQ(unarchiveObjectWithFile(file)->intValue(), 3);
    EXPECT_EQ(unarchiveObjectWithFile(Files::previousPath(file))->intValue(), 1);

    // A whole archive of the wrong shape fails the store's check the same way.
    ASSERT_TRUE(archiveRootObject(ArchiveValue::text("not a number"), file));
    read = unarchiveObjectWithFileOrPrevious(file, "SomeKeyValue", isInteger, &fromPrevious);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->intValue(), 1);
    EXPECT_TRUE(fromPrevious);
    // Without the check it is a good archive.
    EXPECT_EQ(unarchiveObjectWithFileOrPrevious(file)->textValue(), "not a number");
}

TEST(ArchiveValueTest, EditingAndEquality) {
    ArchiveValue d;
    d.set(std::string("a"), ArchiveValue::integer(1));
    d.set(std::string("a"), ArchiveValue::integer(2));  // replaces
    d.set(3LL, ArchiveValue::text("t"));
    EXPECT_EQ(d.kind(), ArchiveValue::Kind::Dictionary);
    EXPECT_EQ(d.entries().size(), 2u);
    EXPECT_EQ(d[std::string("a")].intValue(), 2);
    EXPECT_TRUE(d.erase(3LL));
    EXPECT_FALSE(d.erase(3LL));

    ArchiveValue l;
    l.append(ArchiveValue::integer(1));
    EXPECT_EQ(l.kind(), ArchiveValue::Kind::List);
    EXPECT_EQ(l.items().size(), 1u);

    // Dictionaries compare without regard to order; kinds must match.
    ArchiveValue x = ArchiveValue::dictionary({{1LL, ArchiveValue::integer(1)}, {2LL, ArchiveValue::integer(2)}});
    ArchiveValue y = ArchiveValue::dictionary({{2LL, ArchiveValue::integer(2)}, {1LL, ArchiveValue::integer(1)}});
    EXPECT_TRUE(x == y);
    EXPECT_FALSE(ArchiveValue::integer(1) == ArchiveValue::boolean(true));
    EXPECT_FALSE(ArchiveValue::text("") == ArchiveValue::nil());
    EXPECT_FALSE(ArchiveValue::object("A") == ArchiveValue::object("B"));
    // Objects take text keys only.
    ArchiveValue o = ArchiveValue::object("C", {{1LL, ArchiveValue::integer(1)}});
    EXPECT_TRUE(o.entries().empty());

    // Loose reads.
    EXPECT_EQ(ArchiveValue::real32(2.9f).intValue(), 2);
    EXPECT_EQ(ArchiveValue::integer(3).floatValue(), 3.0f);
    EXPECT_FALSE(ArchiveValue::text("1").boolValue());
    EXPECT_EQ(ArchiveValue::integer(1).pointValue(), ArchivePoint{});
}

}  // namespace
}  // namespace kest
