// The kest-route command: one answer line per input pair, nothing else on
// standard output; --timing prints statistics instead.

#include "tests/core/malformed_city_db.h"
#include "tests/support/city_db_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kest {
namespace {

// Binary mode keeps a "\r" or a missing final newline in the command's output visible to the
// comparison.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class RouteCommandTest : public ::testing::Test {
protected:
    // Stops before building anything when the command binary is absent, so every test fails with
    // that one clear message.
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::is_regular_file(tool)) << "build the kest-route command first: " << tool;
        CityDbBuilder b;
        for (int i = 1; i <= 30; ++i) b.station(i, "S" + std::to_string(i), "S");
        b.category(1, "公交线路");
        for (int l = 1; l <= 8; ++l) b.line(l, "L" + std::to_string(l));
        b.stop(12, 5, 3).stop(30, 5, 9).stop(12, 8, 0, 2).stop(30, 8, 0, 6).walk(1, 2);
        db = b.write(dir / "city");
    }
    // Runs the command with `input` on standard input; returns its exit status.
    int run(const std::string& options, const std::string& input, std::string& output) {
        return runOn(db, options, input, output);
    }
    int runOn(const std::filesystem::path& city, const std::string& options, const std::string& input,
              std::string& output) {
        // The input reaches the command by shell redirection from a file, byte for byte, so a "\r"
        // in it arrives unchanged.
        std::ofstream(dir / "in.txt", std::ios::binary) << input;
        // Paths are single-quoted to survive spaces, while options stay unquoted so several flags
        // split; standard error is dropped, leaving only standard output in out.txt.
        const std::string command = "'" + tool.string() + "' " + options + " '" + city.string() + "' < '" +
                                    (dir / "in.txt").string() + "' > '" + (dir / "out.txt").string() + "' 2> /dev/null";
        const int status = std::system(command.c_str());
        output = readFile(dir / "out.txt");
        return status;
    }

    const std::filesystem::path tool = std::filesystem::path(KEST_BUILD_DIR) / "tools/kest-route/kest-route";
    CityTestDir dir;
    std::filesystem::path db;
};

// A line with no tab gets no output line, an unknown name gets an empty answer, the "\r" is
// stripped before "S1\tS2" is echoed, and the reversed pair S30→S12 gets an empty result list.
TEST_F(RouteCommandTest, AnswersEachPairOnItsOwnLine) {
    std::string out;
    ASSERT_EQ(run("", "S12\tS30\nS12\tnowhere\nno tab here\nS1\tS2\r\nS30\tS12\n", out), 0);
    EXPECT_EQ(
        out,
        "S12\tS30\t"
        R"({"allCount":1,"times":0,"result":[{"allCount":6,"times":0,"station":["12","30"],"another":["0","0"],"line":["5,8","5,8"],"count":["6,4","0,0"],"direction":["1,2","0,0"]}]})"
        "\nS12\tnowhere\t\n"
        "S1\tS2\t"
        R"({"allCount":0,"times":0,"result":[{"allCount":1,"times":0,"station":["S1","S2"],"another":["0"],"line":["0"],"count":["0"],"direction":["0"]}]})"
        "\nS30\tS12\t"
        R"({"allCount":0,"times":0,"result":[]})"
        "\n");
}

TEST_F(RouteCommandTest, TimingPrintsStatisticsOnly) {
    std::string out;
    ASSERT_EQ(run("--timing", "S12\tS30\nS30\tS12\nS1\tS2\n", out), 0);
    std::istringstream lines(out);
    std::vector<std::string> keys;
    std::string line;
    while (std::getline(lines, line)) keys.push_back(line.substr(0, line.find(' ')));
    // Only the first word of each line is kept, so the order and number of statistics lines are
    // checked.
    EXPECT_EQ(keys, (std::vector<std::string>{"queries", "median_ms", "p99_ms", "max_ms", "routes_max", "kept_bytes",
                                              "share", "share", "share"}));
    // Of three queries one is the direct S12→S30 route and one the walk-only S1→S2, so each share
    // is 1/3, printed as 33.3%.
    EXPECT_NE(out.find("queries 3\n"), std::string::npos);
    EXPECT_NE(out.find("share direct 33.3%"), std::string::npos);
    EXPECT_NE(out.find("share walk only 33.3%"), std::string::npos);
}

TEST_F(RouteCommandTest, CompareFindsNoDisagreement) {
    std::string out;
    EXPECT_EQ(run("--compare", "S12\tS30\nS30\tS12\nS1\tS2\nS12\tnowhere\n", out), 0);
    EXPECT_EQ(out, "");
}

TEST_F(RouteCommandTest, AnswersOnACityWithTextIds) {
    // Ids stored as texts: in text order '190000000' comes between '1' and '2'.
    const auto city = writeSqlDatabase(
        dir / "textids", std::string(kUntypedCitySchema) +
                             "INSERT INTO station VALUES ('1', 'A', 'A'), ('190000000', 'B', 'B'), ('2', 'C', 'C');"
                             "INSERT INTO category VALUES ('1', '公交线路', '0');"
                             "INSERT INTO lines VALUES ('5', 'L5', '1', '0');"
                             "INSERT INTO stations VALUES ('1', '1', '5', '1', '0', '0'), "
                             "('2', '190000000', '5', '2', '0', '0'), ('3', '2', '5', '3', '0', '0');");
    std::string out;
    ASSERT_EQ(runOn(city, "", "A\tC\n", out), 0);
    // New ids follow the numbers: A 1, C 2, B 3.
    EXPECT_EQ(
        out,
        "A\tC\t"
        R"({"allCount":1,"times":0,"result":[{"allCount":2,"times":0,"station":["1","2"],"another":["0","0"],"line":["1","1"],"count":["2","0"],"direction":["1","0"]}]})"
        "\n");
}

TEST_F(RouteCommandTest, CityWithoutStationsAnswersEveryPairWithNothing) {
    const auto city = writeSqlDatabase(dir / "nostations", kUntypedCitySchema);
    std::string out;
    // Even a name paired with itself gets only its echo and an empty answer, and the status stays
    // 0.
    ASSERT_EQ(runOn(city, "", "A\tC\nB\tB\n", out), 0);
    EXPECT_EQ(out, "A\tC\t\nB\tB\t\n");
}

TEST_F(RouteCommandTest, RefusesAMissingCity) {
    std::string out;
    const std::string command =
        "'" + tool.string() + "' '" + (dir / "absent").string() + "' < /dev/null > /dev/null 2>&1";
    // Both a missing city file and a call with no arguments at all must end with a nonzero status.
    EXPECT_NE(std::system(command.c_str()), 0);
    EXPECT_NE(std::system(("'" + tool.string() + "' > /dev/null 2>&1").c_str()), 0);
}

}  // namespace
}  // namespace kest
