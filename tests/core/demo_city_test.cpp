#include "core/city_data.h"
#include "core/global_data.h"

#include "platform/foundation/paths.h"
#include "platform/map/distance.h"
#include "tests/core/transfer_reference.h"
#include "tests/support/city_db_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace kest {
namespace {

// The demo city that kest-citygen builds into the generated resources.
std::string demoPath() { return std::string(KEST_BUILD_DIR) + "/generated/resources/yanshi.sqlite"; }

class DemoCityTest : public ::testing::Test {
protected:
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
    for (int l = 1; l < net_->linesCount; ++l) {
        metro += net_->isMetroLine(l);
        hidden += net_->isHiddenLine(l);
        bool usesThird = false;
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
        EXPECT_NEAR(c->latitude, 30.5, 0.1);
        EXPECT_NEAR(c->longitude, 117.1, 0.1);
    }
}

// The benchmark city: its size, its bus lines of 20 to 40 stops, its metro
// lines and its walking links (both ways, between stations within 200 m).
TEST(MetropolisCityTest, ShapeOfTheGeneratedCity) {
    CityTestDir scratch;
    const std::string path = TransferReference::presetCityPath("metropolis", scratch.path().string());
    ASSERT_FALSE(path.empty()) << "the metropolis database is missing and cannot be generated";
    auto net = TransferReference::loadCity(path);
    ASSERT_TRUE(net);
    EXPECT_EQ(net->stationsCount, 12001);
    EXPECT_EQ(net->linesCount, 1221);
    int metro = 0;
    for (int l = 1; l < net->linesCount; ++l) {
        const auto stops = net->linesAndStations.records(l);
        if (net->isMetroLine(l)) {
            ++metro;
            EXPECT_GE(stops.size(), 10u) << l;
            continue;
        }
        EXPECT_GE(stops.size(), 20u) << net->lineName(l);
        EXPECT_LE(stops.size(), 40u) << net->lineName(l);
        // Two directions: the first counts up, the second (where served) down.
        for (std::size_t k = 0; k < stops.size(); ++k) EXPECT_EQ(stops[k].pm1, static_cast<int>(k) + 1);
    }
    EXPECT_EQ(metro, 20);

    ASSERT_TRUE(net->cityStationsCoordinate);
    const CoordinateMap& at = *net->cityStationsCoordinate;
    auto metres = [&](int a, int b) {
        const coordinate* p = at.find(a);
        const coordinate* q = at.find(b);
        return measureDistance({p->latitude, p->longitude}, {q->latitude, q->longitude});
    };
    std::set<std::pair<int, int>> links;
    for (int s : net->cityWalkStationsId.ids())
        for (int n : net->cityWalkStationsId.values(s)) links.insert({s, n});
    EXPECT_GT(links.size(), 1000u);
    for (const auto& [a, b] : links) {
        EXPECT_TRUE(links.count({b, a})) << a << "->" << b;
        EXPECT_NE(a, b);
        // Stored positions are rounded to 1e-5 degree (about a metre).
        if (at.contains(a) && at.contains(b)) {
            EXPECT_LE(metres(a, b), 203.0) << a << "-" << b;
        }
    }
    // Every pair of positioned stations clearly within the distance is linked.
    std::vector<int> byLatitude = at.ids();
    std::sort(byLatitude.begin(), byLatitude.end(),
              [&](int a, int b) { return at.find(a)->latitude < at.find(b)->latitude; });
    int close = 0;
    for (std::size_t i = 0; i < byLatitude.size(); ++i)
        for (std::size_t j = i + 1; j < byLatitude.size(); ++j) {
            int a = byLatitude[i], b = byLatitude[j];
            if (at.find(b)->latitude - at.find(a)->latitude > 0.0025f) break;
            if (metres(a, b) < 197.0) {
                ++close;
                EXPECT_TRUE(links.count({a, b})) << a << "-" << b << " " << metres(a, b);
            }
        }
    EXPECT_GT(close, 500);
}

}  // namespace
}  // namespace kest
