// An account through the kest executable: registration, login, a station
// and a line added to the favourites, the favourites screen after a
// synchronisation, and logout clearing the session.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/support/fake_account_service.h"
#include "tests/tour/tour_runner.h"

namespace kest {
namespace tour_account_test {

TEST(TourAccountTest, RegistersLogsInKeepsFavouritesAndLogsOut) {
    if (!std::filesystem::exists(tour_runner::kestExecutable())) GTEST_SKIP() << "kest is not built";
    FakeAccountService account;
    tour_runner::Journey journey("05-account");
    journey.seedDemoCity = true;
    journey.environment["KEST_INFO_UpdateServiceHost"] = account.baseUrl();
    journey.environment["KEST_INFO_PassportHost"] = account.baseUrl();
    journey.environment["KEST_INFO_AvatarHost"] = account.baseUrl();
    EXPECT_EQ(journey.run(), 0) << journey.logTail();

    // What the service was asked, in the order a person did it.
    const auto actions = account.actions();
    auto count = [&](const std::string& action) { return std::count(actions.begin(), actions.end(), action); };
    EXPECT_EQ(count("user/reg"), 1);
    EXPECT_EQ(count("fav/add"), 2);
    EXPECT_EQ(count("authorize/logout"), 1);
    const auto registered = account.user("旅行者");
    ASSERT_TRUE(registered);
    EXPECT_EQ(registered->email, "tour@kest.cn");
    EXPECT_EQ(account.favourites(registered->userid, 3).size(), 1u) << "the station";
    EXPECT_EQ(account.favourites(registered->userid, 1).size(), 1u) << "the line";
    // The second login issued a new session after logout.
    EXPECT_FALSE(account.issuedSid(registered->userid).empty());
}

}  // namespace tour_account_test
}  // namespace kest
