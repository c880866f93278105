#include "platform/foundation/notification_center.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace kest {
namespace {

TEST(NotificationCenterTest, DeliversToObserversOfTheNameWithObjectAndUserInfo) {
    NotificationCenter center;
    std::vector<Notification> got;
    center.addObserver("cityChanged", [&](const Notification& n) { got.push_back(n); });
    int others = 0;
    center.addObserver("somethingElse", [&](const Notification&) { ++others; });

    center.post("cityChanged", Value("beijing"), Value{{"id", 7}});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "cityChanged");
    EXPECT_EQ(got[0].object, Value("beijing"));
    EXPECT_EQ(got[0].userInfo["id"], 7);
    EXPECT_EQ(got[0].sender, nullptr);
    EXPECT_EQ(others, 0);

    center.post("cityChanged");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[1].object.is_null());
}

TEST(NotificationCenterTest, DeliversOnThePostingThreadInRegistrationOrder) {
    NotificationCenter center;
    std::vector<int> order;
    std::thread::id deliveredOn;
    center.addObserver("n", [&](const Notification&) { order.push_back(1); });
    center.addObserver("n", [&](const Notification&) {
        order.push_back(2);
        deliveredOn = std::this_thread::get_id();
    });
    std::thread poster([&] { center.post("n"); });
    const auto posterId = poster.get_id();
    poster.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(deliveredOn, posterId);
}

TEST(NotificationCenterTest, RemovedObserversAreNotCalled) {
    NotificationCenter center;
    int calls = 0;
    const ObserverToken token = center.addObserver("n", [&](const Notification&) { ++calls; });
    EXPECT_NE(token, 0u);
    center.post("n");
    center.removeObserver(token);
    center.removeObserver(token);  // twice is harmless
    center.post("n");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(center.observerCount("n"), 0u);
}

TEST(NotificationCenterTest, RemovingDuringDeliveryIsSafe) {
    NotificationCenter center;
    std::vector<std::string> calls;
    ObserverToken second = 0;
    ObserverToken first = 0;
    first = center.addObserver("n", [&](const Notification&) {
        calls.push_back("first");
        center.removeObserver(first);   // itself
        center.removeObserver(second);  // a later observer of the same post
    });
    second = center.addObserver("n", [&](const Notification&) { calls.push_back("second"); });
    center.addObserver("n", [&](const Notification&) {
        calls.push_back("third");
        center.addObserver("n", [&](const Notification&) { calls.push_back("added"); });
    });
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
    calls.clear();
    center.post("n");
    EXPECT_EQ(calls, (std::vector<std::string>{"third", "added"}));
}

TEST(NotificationCenterTest, SenderBoundObserversSeeOnlyTheirSender) {
    NotificationCenter center;
    int a = 0, b = 0;
    int anyCount = 0;
    std::vector<const void*> senders;
    center.addObserver("n", &a, [&](const Notification& n) { senders.push_back(n.sender); });
    center.addObserver("n", [&](const Notification&) { ++anyCount; });
    center.postFrom(&a, "n");
    center.postFrom(&b, "n");
    center.post("n");
    EXPECT_EQ(senders, (std::vector<const void*>{&a}));
    EXPECT_EQ(anyCount, 3);
}

TEST(NotificationCenterTest, ScopedObserverUnregistersWhenDestroyed) {
    NotificationCenter center;
    int calls = 0;
    {
        ScopedObserver scoped(center, center.addObserver("n", [&](const Notification&) { ++calls; }));
        ScopedObserver moved = std::move(scoped);
        center.post("n");
        EXPECT_EQ(center.observerCount("n"), 1u);
    }
    center.post("n");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(center.observerCount("n"), 0u);
}

TEST(NotificationCenterTest, DefaultCenterIsOneInstance) {
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    int calls = 0;
    ScopedObserver scoped(
        NotificationCenter::defaultCenter(),
        NotificationCenter::defaultCenter().addObserver("kest.test.default", [&](const Notification&) { ++calls; }));
    NotificationCenter::defaultCenter().post("kest.test.default");
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kest
