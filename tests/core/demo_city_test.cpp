/*
 * Loads the demo city database built into the generated resources and checks its line and station
 * counts, line kinds, pinyin and names, walking links and coordinates. Before each test, SetUp
 * loads the city through the shared global data and keeps the current network. The tests read only
 * that network.
 */
#include "core/city_data.h"
#include "core/global_data.h"

#include "platform/foundation/paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace kest {
namespace {

// The demo city that kest-citygen builds into the generated resources.
std::string demoPath() { return std::string(KEST_BUILD_DIR) + "/generated/resources/yanshi.sqlite"; }

class DemoCityTest : public ::testing::Test {
protected:
    // Progress output is switched off only for the load and then switched back on, so later tests
    // see the default setting.
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(demoPath()));
        GlobalData::setProgressEnabled(false);
        GlobalData::sharedInstance()->baseDataSettingWithCityPinyin(demoPath());
        GlobalData::setProgressEnabled(true);
        net_ = GlobalData::current();
    }
    std::shared_ptr<const CityNetwork> net_;
};

TEST_F(DemoCityTest, SizeAndLines) {
    EXPECT_EQ(net_->stationsCount, 81);
    EXPECT_EQ(net_->linesCount, 16);
    int metro = 0, hidden = 0, third = 0;
    // Lines are numbered from 1, so a linesCount of 16 means 15 lines. Stations are numbered the
    // same way, so 81 means 80 stations.
    for (int l = 1; l < net_->linesCount; ++l) {
        metro += net_->isMetroLine(l);
        hidden += net_->isHiddenLine(l);
        bool usesThird = false;
        // A line counts once toward third if any of its records has a pm3 above zero.
        for (const auto& r : net_->linesAndStations.records(l)) usesThird = usesThird || r.pm3 > 0;
        third += usesThird;
        EXPECT_TRUE(net_->linesAndStations.has(l)) << l;
    }
    EXPECT_EQ(metro, 3);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(third, 1);
}

TEST_F(DemoCityTest, NamesPinyinWalksAndPositions) {
    std::set<std::string> names;
    for (int s = 1; s < net_->stationsCount; ++s) {
        const std::string& pinyin = *net_->cityStationsIdToPinyin.find(s);
        EXPECT_FALSE(pinyin.empty());
        for (char c : pinyin) EXPECT_TRUE(c >= 'A' && c <= 'Z') << pinyin;
        names.insert(net_->stationName(s));
    }
    // 80 distinct names for stations 1 to 80 means that no two stations share a name.
    EXPECT_EQ(names.size(), 80u);
    EXPECT_GT(net_->cityWalkStationsId.entryCount(), 4u);
    // Walking links go both ways.
    for (int s : net_->cityWalkStationsId.ids())
        for (int n : net_->cityWalkStationsId.values(s)) {
            auto back = net_->cityWalkStationsId.values(n);
            EXPECT_NE(std::find(back.begin(), back.end(), s), back.end()) << s << "->" << n;
        }
    ASSERT_TRUE(net_->cityStationsCoordinate);
    // Every station served by a line has a position.
    for (int s = 1; s < net_->stationsCount; ++s)
        EXPECT_EQ(net_->cityStationsCoordinate->contains(s), net_->stationsAndLines.has(s)) << s;
    EXPECT_GE(net_->cityStationsCoordinate->size(), 60u);
    ASSERT_TRUE(net_->cityMetroStationsCoordinate);
    EXPECT_GT(net_->cityMetroStationsCoordinate->size(), 10u);
    for (int id : net_->cityStationsCoordinate->ids()) {
        const coordinate* c = net_->cityStationsCoordinate->find(id);
        // All positions lie within 0.1 degree of latitude 30.5 and longitude 117.1.
        EXPECT_NEAR(c->latitude, 30.5, 0.1);
        EXPECT_NEAR(c->longitude, 117.1, 0.1);
    }
}

}  // namespace
}  // namespace kest
