// The kest-citystats command: the size figures of a city database and the
// shares of the kinds of answers over random pairs of its stations.

#include "tests/support/city_db_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace kest {
namespace {

// Runs the built kest-citystats binary through the shell on small city databases made with
// CityDbBuilder, and reads what it prints, one "key value" pair per line, into a map. A
// parameterised test compares each hand-built city with the figures it pins and checks two rules
// that tie the answer shares together. Two further tests check that one seed repeats its figures
// while other seeds change them, and that bad arguments exit with 2 and unreadable databases with
// 1. The binary must be built first.
const std::filesystem::path kTool = std::filesystem::path(KEST_BUILD_DIR) / "tools/kest-citystats/kest-citystats";

struct Outcome {
    int status = -1;
    std::map<std::string, std::string> figures;  // key -> value, one per output line
};

// Runs the command with `arguments` (already quoted) and reads its figures.
Outcome run(const CityTestDir& dir, const std::string& arguments) {
    const std::filesystem::path out = dir / "out.txt";
    // Standard output goes to out.txt in the test directory and errors are dropped. Arguments are
    // pasted in as they are, so callers wrap paths with quoted(). Each call overwrites the same
    // out.txt.
    const std::string command = "'" + kTool.string() + "' " + arguments + " > '" + out.string() + "' 2> /dev/null";
    Outcome result;
    const int raw = std::system(command.c_str());
    // A command killed by a signal gives -1, which never matches the exit codes 0, 1 or 2 that the
    // tests expect.
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // Each line is split at its first space: "served_pct 75.0" gives key served_pct and value
        // "75.0". A line with no space becomes a key with an empty value, and a repeated key keeps
        // its last value.
        const auto space = line.find(' ');
        result.figures[line.substr(0, space)] = space == std::string::npos ? "" : line.substr(space + 1);
    }
    return result;
}

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

struct StatsCase {
    const char* name;
    CityDbBuilder (*city)();
    std::map<std::string, std::string> expected;
};

// Lets gtest print a case by its name when a parameterised test fails.
void PrintTo(const StatsCase& c, std::ostream* out) { *out << c.name; }

// Three stations on the one line, so every pair is direct.
CityDbBuilder oneTwoWayLine() {
    CityDbBuilder b;
    b.category(1, "公交线路").line(1, "1路");
    for (int s = 1; s <= 3; ++s) b.station(s, "S" + std::to_string(s)).stop(s, 1, s, 4 - s);
    return b;
}
CityDbBuilder walkOnly() {
    CityDbBuilder b;
    b.category(1, "公交线路").station(1, "S1").station(2, "S2").walkBoth(1, 2);
    return b;
}
// Each line serves a single station and there is no walk, so no pair can be connected.
CityDbBuilder separateLines() {
    CityDbBuilder b;
    b.category(1, "公交线路").line(1, "1路").line(2, "2路");
    b.station(1, "S1").station(2, "S2").stop(1, 1, 1).stop(2, 2, 1);
    return b;
}
CityDbBuilder chainOfTwoLines() {
    CityDbBuilder b;
    b.category(1, "公交线路").category(2, "地铁线路", 1).line(1, "1路").line(2, "地铁1号线", 2);
    b.station(1, "S1").station(2, "S2").station(3, "S3").station(4, "S4");
    b.stop(1, 1, 1, 2).stop(2, 1, 2, 1).stop(2, 2, 1, 2).stop(3, 2, 2, 1).walkBoth(3, 4);
    return b;
}

// Each case pins only the figures that do not depend on which pairs are drawn. In ChainOfTwoLines
// no pair needs two transfers, so two_pct is 0.0 for any draw.
const StatsCase kCases[] = {
    {"EveryPairDirect",
     oneTwoWayLine,
     {{"stations", "3"},
      {"lines", "1"},
      {"metro_lines", "0"},
      {"stop_rows", "3"},
      {"walk_links", "0"},
      {"served_pct", "100.0"},
      {"lines_per_stop", "1.00"},
      {"direct_pct", "100.0"},
      {"none_pct", "0.0"},
      {"within_two_pct", "100.0"}}},
    {"EveryPairAWalk",
     walkOnly,
     {{"stations", "2"},
      {"lines", "0"},
      {"walk_links", "2"},
      {"served_pct", "0.0"},
      {"walk_pct", "100.0"},
      {"within_two_pct", "100.0"}}},
    {"NoPairConnected",
     separateLines,
     {{"stations", "2"},
      {"lines", "2"},
      {"stop_rows", "2"},
      {"lines_per_stop", "1.00"},
      {"direct_pct", "0.0"},
      {"none_pct", "100.0"},
      {"within_two_pct", "0.0"}}},
    {"ChainOfTwoLines",
     chainOfTwoLines,
     {{"stations", "4"},
      {"lines", "2"},
      {"metro_lines", "1"},
      {"stop_rows", "4"},
      {"walk_links", "2"},
      {"served_pct", "75.0"},
      {"lines_per_stop", "1.33"},
      {"two_pct", "0.0"}}},
};

class CityStatsCommandTest : public ::testing::TestWithParam<StatsCase> {
protected:
    // Failing here skips the test body, so a missing build shows as one clear message.
    void SetUp() override { ASSERT_TRUE(std::filesystem::is_regular_file(kTool)) << "build kest-citystats: " << kTool; }
    CityTestDir dir;
};

TEST_P(CityStatsCommandTest, PrintsTheFiguresOfTheCity) {
    const auto db = GetParam().city().write(dir / "city");
    const Outcome result = run(dir, "--pairs 400 " + quoted(db));
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.figures.at("pairs"), "400");
    for (const auto& [key, value] : GetParam().expected) {
        ASSERT_TRUE(result.figures.count(key)) << key;
        EXPECT_EQ(result.figures.at(key), value) << key;
    }
    // The shares of the kinds add up, and "within two" is all but "none".
    double sum = 0;
    for (const char* key : {"walk_pct", "direct_pct", "one_pct", "two_pct", "none_pct"})
        sum += std::stod(result.figures.at(key));
    // Each share is printed rounded to one decimal, so the five can miss 100 by a few tenths.
    EXPECT_NEAR(sum, 100.0, 0.3);
    EXPECT_NEAR(std::stod(result.figures.at("within_two_pct")), 100.0 - std::stod(result.figures.at("none_pct")), 0.05);
}

INSTANTIATE_TEST_SUITE_P(Cities, CityStatsCommandTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CityStatsCommand, SameSeedSameFiguresOtherSeedOtherPairs) {
    CityTestDir dir;
    const auto db = chainOfTwoLines().write(dir / "city");
    const Outcome first = run(dir, "--pairs 300 --seed 5 " + quoted(db));
    // The same options in another order must give the same figures.
    const Outcome again = run(dir, "--seed 5 --pairs 300 " + quoted(db));
    ASSERT_EQ(first.status, 0);
    EXPECT_EQ(first.figures, again.figures);
    // S1-S3 takes one transfer, S1-S2 is direct, S3-S4 a walk; over 300
    // pairs each kind occurs.
    for (const char* key : {"walk_pct", "direct_pct", "one_pct", "none_pct"})
        EXPECT_GT(std::stod(first.figures.at(key)), 0.0) << key;
    bool differs = false;
    // Tries seeds 6 to 9 and stops at the first that gives different figures, so one seed that
    // happens to repeat the shares does not fail the test.
    for (unsigned seed = 6; seed < 10 && !differs; ++seed)
        differs = run(dir, "--pairs 300 --seed " + std::to_string(seed) + " " + quoted(db)).figures != first.figures;
    EXPECT_TRUE(differs);
}

TEST(CityStatsCommand, BadArgumentsAndUnreadableCities) {
    CityTestDir dir;
    const auto db = oneTwoWayLine().write(dir / "city");
    const std::vector<std::string> bad = {"",
                                          "--pairs",
                                          "--pairs x " + quoted(db),
                                          "--pairs -3 " + quoted(db),
                                          "--bogus " + quoted(db),
                                          quoted(db) + " " + quoted(db)};
    // Exit 2 for usage errors: no operand, an option without a value, a non-numeric or negative
    // count, an unknown option, or two databases.
    for (const std::string& arguments : bad) EXPECT_EQ(run(dir, arguments).status, 2) << arguments;
    EXPECT_EQ(run(dir, quoted(dir / "missing")).status, 1);
    // A file that exists but is not a database must fail with 1, like a missing one.
    std::ofstream(dir / "garbage") << "not a database";
    EXPECT_EQ(run(dir, quoted(dir / "garbage")).status, 1);
}

}  // namespace
}  // namespace kest
