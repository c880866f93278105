// The choose-city tab as a new user meets it: its sections for the shipped
// city list and for short lists, the search by pinyin and by name, opening
// a province, choosing a hot city (online, overlay closed), a located city
// the city list does not know, a first start where nothing can locate, and
// a positioning service that finds no position for a long time.

#include "tests/citydata/city_screens_fixture.h"

#include "core/city_db_control.h"
#include "geo/map_control.h"
#include "platform/map/location_source.h"
#include "platform/ui/side_menu_container.h"
#include "shell/custom_navigation_controller.h"
#include "shell/custom_text_field.h"
#include "platform/ui/text_field.h"
#include "tests/support/fake_location_client.h"

#include <algorithm>
#include <set>

namespace city_chooser_test {

using namespace kest;
using namespace kest::testing;

class CityChooserTest : public CityScreensTest {};

std::vector<Value> groups(int count) {
    std::vector<Value> rows;
    for (int i = 0; i < count; ++i) rows.push_back(Value{{"kind", "组" + std::to_string(i)}});
    return rows;
}

TEST_F(CityChooserTest, SectionsForShortAndFullCityLists) {
    struct Case {
        int provinces;
        int sections;
        int provinceSections;
    };
    // The located city, the hot cities, the groups from the sixth on, the link.
    for (const Case& c : {Case{34, 32, 29}, Case{6, 4, 1}, Case{5, 3, 0}, Case{4, 3, 0}, Case{0, 3, 0}}) {
        auto list = std::make_shared<CityTableViewController>();
        list->setProvinceArray(groups(c.provinces));
        list->setCityArray(
            std::vector<std::vector<Value>>(std::size_t(c.provinces), {Value{{"city", "甲"}, {"ecity", "jia"}}}));
        list->view();
        list->tableView()->reloadData();
        EXPECT_EQ(list->provinceSectionCount(), c.provinceSections) << c.provinces;
        EXPECT_EQ(list->tableView()->numberOfSections(), c.sections) << c.provinces;
        ASSERT_EQ(list->switchArray().size(), std::size_t(c.sections));
        EXPECT_EQ(list->switchArray()[0], "1");
        EXPECT_EQ(list->switchArray()[1], "1");
        for (int s = 0; s < c.sections; ++s) EXPECT_GE(list->tableView()->numberOfRows(s), 0);
        EXPECT_EQ(list->tableView()->numberOfRows(c.sections - 1), 0) << "the link never opens";
        list->switchSection(c.sections - 1);
        EXPECT_EQ(list->tableView()->numberOfRows(c.sections - 1), 0);
    }
}

TEST_F(CityChooserTest, TheFirstFiveGroupsHoldExactlyTheHotCitiesAndEveryProvinceKeepsASection) {
    launchWithoutCity();
    openCityManagement();
    const auto& provinces = screen()->provinceArray();
    const auto& cities = screen()->cityArray();
    ASSERT_GT(provinces.size(), 5u);
    std::set<std::string> firstFive;
    for (std::size_t i = 0; i < 5; ++i)
        for (const Value& row : cities[i]) firstFive.insert(stringValue(member(row, "city")));
    const auto hot = CityDBControl::getHotCityNames();
    EXPECT_EQ(firstFive, std::set<std::string>(hot.begin(), hot.end()));
    // Each province of the list has a section with its header.
    std::set<std::string> sectionHeaders;
    for (int s = 2; s < 2 + chooser()->provinceSectionCount(); ++s)
        sectionHeaders.insert(stringValue(member(provinces[std::size_t(s + 3)], "kind")));
    for (const char* province : {"广东", "江苏", "湖北", "四川", "浙江", "演示"})
        EXPECT_TRUE(sectionHeaders.count(province)) << province;
    // Every hot city is found by the search too.
    for (const std::string& city : hot) {
        chooser()->searchTextDidChange(city);
        const auto& found = chooser()->searchCities();
        EXPECT_TRUE(std::find(found.begin(), found.end(), city) != found.end()) << city;
    }
}

TEST_F(CityChooserTest, SearchByPinyinPrefixAndByName) {
    launchWithoutCity();
    openCityManagement();
    CityTableViewController& list = *chooser();
    // Pinyin: lower-cased, every city whose pinyin starts with it, sorted.
    list.searchTextDidChange("bei");
    const auto lower = list.searchCities();
    EXPECT_TRUE(list.isSearching());
    EXPECT_TRUE(std::find(lower.begin(), lower.end(), "北京") != lower.end());
    EXPECT_TRUE(std::is_sorted(lower.begin(), lower.end()));
    list.searchTextDidChange("BEI");
    EXPECT_EQ(list.searchCities(), lower);
    EXPECT_EQ(list.tableView()->numberOfSections(), 1);
    EXPECT_EQ(list.tableView()->numberOfRows(0), int(lower.size()));

    // Name: every city containing the text, those starting with it first.
    list.searchTextDidChange("州");
    const auto names = list.searchCities();
    ASSERT_GT(names.size(), 5u);
    auto firstOther =
        std::find_if(names.begin(), names.end(), [](const std::string& n) { return n.rfind("州", 0) != 0; });
    EXPECT_TRUE(std::all_of(firstOther, names.end(), [](const std::string& n) { return n.rfind("州", 0) != 0; }));
    EXPECT_TRUE(std::is_sorted(firstOther, names.end()));
    EXPECT_TRUE(std::find(names.begin(), names.end(), "广州") != names.end());

    // A digit or a space runs the name search; nothing matches.
    for (const char* text : {"1", " "}) {
        list.searchTextDidChange(text);
        EXPECT_TRUE(list.searchCities().empty()) << text;
        EXPECT_EQ(list.tableView()->numberOfRows(0), 0);
    }

    // Clearing the text restores the full list with its open provinces.
    list.searchTextDidChange("");
    list.switchSection(2);
    list.searchTextDidChange("guang");
    list.searchTextDidChange("");
    EXPECT_FALSE(list.isSearching());
    EXPECT_EQ(list.switchArray()[2], "1");
    EXPECT_GT(list.tableView()->numberOfRows(2), 0);
}

TEST_F(CityChooserTest, TypingIntoTheSearchBarFiltersTheList) {
    launchWithoutCity();
    openCityManagement();
    tapView(chooser()->searchBar().get());
    run("type shen");
    EXPECT_TRUE(chooser()->isSearching());
    const auto& found = chooser()->searchCities();
    EXPECT_TRUE(std::find(found.begin(), found.end(), "深圳") != found.end());
    run("expect-text 深圳");
    // The typed text starts as far in from the field's edge as in the other search fields.
    TextField* field = chooser()->searchBar()->textField();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->textRect().minX(), CustomTextField::kLeftPadding);
    run("shot city_chooser_search_typed");
}

TEST_F(CityChooserTest, TheInitialsOfAPinyinFindTheCity) {
    launchWithoutCity();
    openCityManagement();
    tapView(chooser()->searchBar().get());
    run("type nj");
    // The cities whose syllables begin with n and j, in plain order.
    EXPECT_EQ(chooser()->searchCities(), (std::vector<std::string>{"内江", "南京", "怒江"}));
    run("expect-text 南京");
    run("shot city_chooser_search_initials");
    struct Case {
        const char* typed;
        const char* city;
    };
    // Initials, more letters of a syllable, a pinyin with two splits, capitals.
    for (const Case& c : {Case{"bj", "北京"}, Case{"shz", "深圳"}, Case{"xa", "西安"}, Case{"NB", "宁波"}}) {
        chooser()->searchTextDidChange(c.typed);
        const auto& found = chooser()->searchCities();
        EXPECT_TRUE(std::find(found.begin(), found.end(), c.city) != found.end()) << c.typed;
        EXPECT_TRUE(std::is_sorted(found.begin(), found.end())) << c.typed;
    }
}

TEST_F(CityChooserTest, ChoosingAHotCitySwitchesOnlineAndClosesTheOverlay) {
    launchWithoutCity();
    openCityManagement();
    ASSERT_TRUE(app->isPresented());
    EXPECT_EQ(chooser()->tableView()->numberOfRows(1), int(CityDBControl::getHotCityNames().size()));
    TableViewCell* row = chooserRow("北京");
    ASSERT_TRUE(row);
    tapView(row);
    run("wait 1");
    EXPECT_EQ(app->currentCity().value_or(""), "北京");
    EXPECT_EQ(app->eCity().value_or(""), "beijing");
    EXPECT_TRUE(Registry::isOnLine());
    EXPECT_FALSE(app->localDB());
    EXPECT_FALSE(app->isPresented());
    EXPECT_EQ(app->deckViewController()->centerController(), app->centerNavigationController());
}

TEST_F(CityChooserTest, AProvinceOpensWithItsCitiesAndTheLinkNamesTheMobileSite) {
    ASSERT_EQ(::setenv("KEST_INFO_MobileSiteHost", "https://m.chooser.invalid", 1), 0);
    struct Unset {
        ~Unset() { ::unsetenv("KEST_INFO_MobileSiteHost"); }
    } unset;
    launchWithoutCity();
    openCityManagement();
    CityTableViewController& list = *chooser();
    // The first province section, below the closed hot cities.
    const int section = 2;
    EXPECT_EQ(list.tableView()->numberOfRows(section), 0);
    list.switchSection(1);
    window().layoutTree();
    View* toggle =
        list.tableView()->headerView(section)->viewWithTag(CityTableViewController::kHeaderToggleTagBase + section);
    ASSERT_TRUE(toggle);
    tapView(toggle);
    EXPECT_EQ(list.switchArray()[std::size_t(section)], "1");
    const int rows = list.tableView()->numberOfRows(section);
    EXPECT_EQ(rows, int(screen()->cityArray()[std::size_t(section + 3)].size()));
    EXPECT_GT(rows, 0);
    auto* arrow = dynamic_cast<Button*>(
        list.tableView()->headerView(section)->viewWithTag(CityTableViewController::kHeaderArrowTagBase + section));
    ASSERT_TRUE(arrow);
    EXPECT_EQ(arrow->currentImage().name, "ic_list_cat_arrow_1.png");

    const int link = list.tableView()->numberOfSections() - 1;
    const Rect linkRect = list.tableView()->rectForHeader(link);
    list.tableView()->setContentOffset(
        Point{0, std::max(0.0, linkRect.maxY() - list.tableView()->bounds().size.height)});
    window().layoutTree();
    auto* linkButton = dynamic_cast<Button*>(list.tableView()->headerView(link));
    ASSERT_TRUE(linkButton);
    EXPECT_EQ(linkButton->currentTitle(), "也可访问m.chooser.invalid进行查询");
    list.mobileBus();
    ASSERT_FALSE(externallyOpened.empty());
    EXPECT_EQ(externallyOpened.back(), "https://m.chooser.invalid");
}

TEST_F(CityChooserTest, TheListFillsTheTabDownToTheBottomOfTheScreen) {
    launchWithoutCity();
    openCityManagement();
    window().layoutTree();
    CityTableViewController& list = *chooser();
    const Rect table = list.tableView()->frame();
    EXPECT_EQ(table.minY(), 44);
    EXPECT_EQ(table.maxY(), list.view()->bounds().maxY());
    // On the window too: no blank band below the last visible row.
    const Rect onWindow = list.tableView()->convertRectTo(list.tableView()->bounds(), nullptr);
    EXPECT_EQ(onWindow.maxY(), window().bounds().maxY());
    run("shot city_chooser_full_height");
}

TEST_F(CityChooserTest, ALocatedCityOutsideTheCityListIsNeitherChosenNorQueued) {
    launchWithoutCity();
    openCityManagement();
    struct Case {
        std::optional<std::string> gps;  // none: no reverse geocoding has answered yet
        std::string shown;
    };
    for (const Case& c : {Case{std::nullopt, CityTableViewController::kLocatingText},
                          Case{"", CityTableViewController::kNotLocatedText}, Case{"海外某市", "海外某市"}}) {
        app->setGpsCity(c.gps);
        Registry::post(NotificationName::kReloadGPSCity);
        TableViewCell* row = chooserRow(c.shown);
        ASSERT_TRUE(row) << c.shown;
        tapView(row);
        run("wait 1");
        EXPECT_FALSE(app->currentCity()) << c.shown;
        EXPECT_TRUE(app->isPresented());
        auto* download = row->viewWithTag(CityTableViewController::kDownloadButtonTag);
        ASSERT_TRUE(download);
        tapView(download);
        run("wait 1");
        EXPECT_TRUE(screen()->waitingArray().empty()) << c.shown;
    }
    // A located city the list knows is chosen.
    app->setGpsCity("天津");
    Registry::post(NotificationName::kReloadGPSCity);
    TableViewCell* row = chooserRow("天津");
    ASSERT_TRUE(row);
    tapView(row);
    run("wait 1");
    EXPECT_EQ(app->currentCity().value_or(""), "天津");
}

class CityChooserFirstStartTest : public CityChooserTest, public ::testing::WithParamInterface<int> {};

TEST_P(CityChooserFirstStartTest, WithoutAPositionTheRowSaysItCannotLocate) {
    // Nothing simulated and no desktop positioning service: every request fails.
    MapControl::sharedMap().reset();
    ASSERT_FALSE(LocationSource::shared().currentFix());
    launchWithoutCity();
    // The network monitor's first report: with the network the home page asks
    // for the position, which fails; without it nothing asks at all.
    Connection::sharedConnection().reachabilityStatusChanged(GetParam());
    openCityManagement();
    run("wait 5");
    EXPECT_TRUE(app->gpsCityAnswered());
    EXPECT_EQ(app->gpsCity(), "");
    EXPECT_TRUE(chooserRow(CityTableViewController::kNotLocatedText))
        << "still " << CityTableViewController::kLocatingText;
    EXPECT_FALSE(chooserRow(CityTableViewController::kLocatingText));
    run("expect-text 暂时无法定位...");
    run("shot city_chooser_cannot_locate_" + std::to_string(GetParam()));

    // The network lost later keeps a city found before.
    app->setGpsCity("演示市");
    Connection::sharedConnection().reachabilityStatusChanged(0);
    run("wait 0.5");
    EXPECT_EQ(app->gpsCity(), "演示市");

    // A failure that comes after the list was built reaches the row at once.
    app->setGpsCity(std::nullopt);
    chooser()->tableView()->reloadData();
    ASSERT_TRUE(chooserRow(CityTableViewController::kLocatingText));
    MapControl::sharedMap().WhereAmI(nullptr);
    run("wait 0.5");
    EXPECT_TRUE(chooserRow(CityTableViewController::kNotLocatedText));
}

TEST_F(CityChooserTest, ASilentPositioningServiceEndsInCannotLocateAndALateFixStillShowsThePlace) {
    // The desktop's service runs but has no source of position: it neither
    // finds one nor gives up, until the test reports a fix.
    MapControl::sharedMap().reset();
    auto service = std::make_shared<FakeLocationClient>();
    LocationSource::shared().setClient(service);
    MapControl::sharedMap().setGeocoder([](Coordinate) {
        return std::optional<MapControl::Placemark>(MapControl::Placemark{"解放北路", "天津市"});
    });
    launchWithoutCity();
    ASSERT_EQ(service->starts, 0);
    // The launch's probe of the update host, which no server answers here,
    // has reported no network by now, and the home page took that for a
    // failure to locate; this case starts from a network that answers.
    app->setGpsCity(std::nullopt);
    Connection::sharedConnection().reachabilityStatusChanged(2);  // the home page asks for the position
    ASSERT_EQ(service->starts, 1);
    openCityManagement();  // 1 s
    run("wait " + std::to_string(MapControl::kLocateTimeout - 2));
    EXPECT_TRUE(chooserRow(CityTableViewController::kLocatingText)) << "still waiting";
    EXPECT_FALSE(app->gpsCityAnswered());
    run("wait 1");
    EXPECT_TRUE(app->gpsCityAnswered());
    EXPECT_EQ(app->gpsCity(), "");
    EXPECT_TRUE(chooserRow(CityTableViewController::kNotLocatedText));
    EXPECT_FALSE(chooserRow(CityTableViewController::kLocatingText));
    EXPECT_EQ(Registry::string(DefaultsKey::kCacheLocation).value_or(""), "网络不可用，定位失败")
        << "the home page's location says it failed";
    run("expect-text 暂时无法定位...");
    run("shot city_chooser_silent_service_cannot_locate");

    // The service finds the position after all: the row and the home page show the place.
    service->report(Coordinate{39.1422, 117.1767});
    run("wait 1");
    EXPECT_EQ(app->gpsCity(), "天津");
    EXPECT_TRUE(chooserRow("天津"));
    EXPECT_EQ(Registry::string(DefaultsKey::kCacheLocation).value_or(""), "天津解放北路");
    run("shot city_chooser_silent_service_late_fix");
}

// 2: the network answers, the position does not; 0: no network.
INSTANTIATE_TEST_SUITE_P(NetworkReports, CityChooserFirstStartTest, ::testing::Values(2, 0));

}  // namespace city_chooser_test
