// The alarm monitor on the manual clock with positions from the simulated
// location: when an alarm rings, how (alert and sound, or a silent
// notification in the background), which alarms never do, and the timers,
// the map binding and the background task around it.

#include "tests/location/alarm_fixture.h"
#include "tests/support/failing_writes.h"
#include "tests/support/wait_until.h"

#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/services/audio_player.h"
#include "platform/services/background_tasks.h"
#include "platform/ui/alert_view.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <set>
#include <string>

namespace kest::testing {
namespace bus_ring_monitor_test {

// Adds the helpers the monitor tests need on top of the shared alarm fixture: the wall time as the
// ring alert prints it, and the alerts that belong to the monitor.
class MonitorTest : public AlarmTest {
protected:
    // Local "yyyy-MM-dd HH:mm:ss" of the clock's wall time.
    std::string now() {
        // The manual clock's wall time is converted to local time, so the result can be compared
        // with the time line the monitor appends to a foreground alert.
        const std::time_t t = std::time_t(loop.clock().wallTime());
        std::tm local{};
        localtime_r(&t, &local);
        // The format gives 19 characters, such as "2024-01-01 08:00:00" plus the terminator, well
        // inside 32.
        char buffer[32];
        std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
        return buffer;
    }
    // Filters by the ring tag so that any other alert on screen is not counted as a ring.
    std::vector<std::shared_ptr<AlertView>> ringAlerts() const {
        std::vector<std::shared_ptr<AlertView>> out;
        for (const auto& a : AlertView::visibleAlerts())
            if (a->tag() == BusRingViewController::kRingAlertTag) out.push_back(a);
        return out;
    }
};

// pointAt gives distances exact to the metre, so this test pins the boundary: a distance equal to
// the alarm's radius rings, and one metre more does not.
TEST_F(MonitorTest, AFiveHundredMetreAlarmRingsAtFiveHundredNotAtFiveHundredAndOne) {
    launchCity();
    store(alarmAt(0, 500));
    monitor->refreshBusRingList();
    ASSERT_TRUE(monitor->isMonitoring());
    EXPECT_EQ(MapControl::sharedMap().longTimeDelegate(), monitor.get());

    // One metre outside the radius: the tick after 15 s reports the position, and the alarm must
    // stay on in the archive.
    locate(pointAt(0, 501));
    advance(15);
    EXPECT_TRUE(ringAlerts().empty());
    EXPECT_EQ(storedNames(), std::vector<std::string>{stations[0].first});
    EXPECT_FALSE(MapControl::sharedMap().mapView()->showsUserLocation()) << "positioning stops after each report";

    locate(pointAt(0, 500));
    advance(15);
    const auto alerts = ringAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    // The ring alert has an empty title; station and distance are carried only in the message.
    EXPECT_EQ(alerts[0]->title(), "");
    // now() is read right after the tick, and the manual clock has not moved since, so it matches
    // the time the monitor stamped.
    EXPECT_EQ(alerts[0]->message(), "距离500米即将到达“" + stations[0].first + "”\n时间：" + now());
    EXPECT_EQ(storedNames(), std::vector<std::string>{stations[0].first + "-"}) << "stored switched off";
    // It was the last armed alarm: the monitor stops and lets the map go.
    EXPECT_FALSE(monitor->isMonitoring());
    EXPECT_EQ(MapControl::sharedMap().longTimeDelegate(), nullptr);
    // A minute of further ticks adds no alert, because the alarm that rang was stored as off and
    // no armed alarm is left.
    advance(60);
    EXPECT_EQ(ringAlerts().size(), 1u);
}

TEST_F(MonitorTest, WithoutAPositionNothingRings) {
    launchCity();
    store(alarmAt(0, 500));
    store(alarmAt(1, 2000000));  // 2000 km: anywhere in the country
    monitor->refreshBusRingList();
    // With no position known, each listed alarm gets -1 as its distance, one entry per stored
    // alarm.
    monitor->calcDistances();
    EXPECT_EQ(monitor->distanceData(), (std::vector<int>{-1, -1}));
    advance(45);  // every request fails: there is no position
    EXPECT_TRUE(ringAlerts().empty());
    EXPECT_EQ(storedNames().size(), 2u);
    // Checks that no alarm was switched off by the failed requests; only the trailing '-' from
    // storedNames marks an off alarm.
    for (const std::string& name : storedNames()) EXPECT_EQ(name.back() == '-', false) << name;
    EXPECT_TRUE(monitor->isMonitoring());
    // A position on the equator or the prime meridian counts as none.
    monitor->mapControlDidUpdateUserCoordinate(MapControl::sharedMap(), Coordinate{0, stations[1].second.y});
    EXPECT_TRUE(ringAlerts().empty());
}

// Ring type 4 maps to the sound file 山.wav; the test checks the sound plays with the alert and
// that the alert's button releases the player.
TEST_F(MonitorTest, TheAlertPlaysTheSoundAndItsButtonStopsIt) {
    launchCity();
    store(alarmAt(0, 800, 4));  // 山
    monitor->refreshBusRingList();
    locate(pointAt(0, 300));
    // One second is enough, because refreshBusRingList asks for a position at once instead of
    // waiting for the first 15 s tick.
    advance(1);
    ASSERT_EQ(ringAlerts().size(), 1u);
    AudioPlayer* player = monitor->audioPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->isPlaying());
    const auto file = BusRingViewController::soundFile(4);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->filename().string(), "山.wav");
    // The monitor's player has the same duration as a fresh player on the table's file for type 4,
    // which ties it to that sound.
    EXPECT_DOUBLE_EQ(player->duration(), AudioPlayer(*file).duration());
    run("expect-text 距离300米即将到达");
    keepShot("bus_ring_alert");
    run("tap-text 好的");
    EXPECT_EQ(monitor->audioPlayer(), nullptr);
    // Gives the dismissal time to finish before checking that the alert is gone.
    run("wait 0.5");
    EXPECT_TRUE(ringAlerts().empty());
    // Played once: it ends by itself.
    store(alarmAt(0, 800, 1));
    monitor->refreshBusRingList();
    advance(15);
    ASSERT_NE(monitor->audioPlayer(), nullptr);
    advance(5);
    EXPECT_FALSE(monitor->audioPlayer()->isPlaying());
}

// A ring type outside the sound table still shows the alert but creates no player; soundFile
// returns nothing for 9 and for 0.
TEST_F(MonitorTest, ARingTypeOutsideTheTablePlaysNothingButTheAlertShows) {
    launchCity();
    store(alarmAt(0, 500, 9));
    monitor->refreshBusRingList();
    locate(pointAt(0, 10));
    advance(1);
    EXPECT_EQ(ringAlerts().size(), 1u);
    EXPECT_EQ(monitor->audioPlayer(), nullptr);
    EXPECT_FALSE(BusRingViewController::soundFile(9));
    EXPECT_FALSE(BusRingViewController::soundFile(0));
}

TEST_F(MonitorTest, EveryRingOfTheTableHasAShortSoundOfItsOwn) {
    std::set<std::string> contents;
    for (const RingSound& sound : BusRing::getAllRingSound()) {
        SCOPED_TRACE(sound.ringName);
        const auto file = BusRingViewController::soundFile(sound.ringType);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->filename().string(), sound.ringName + ".wav");
        const AudioPlayer player(*file);
        ASSERT_TRUE(player.isValid()) << "a WAV the player reads";
        EXPECT_GT(player.duration(), 0.3);
        EXPECT_LT(player.duration(), 2.0);
        const std::optional<std::string> bytes = Files::read(*file);
        ASSERT_TRUE(bytes);
        contents.insert(*bytes);
    }
    // The set keeps only distinct file contents, so its size equals the table's size only if no
    // two rings share the same bytes.
    EXPECT_EQ(contents.size(), BusRing::getAllRingSound().size()) << "six different sounds";
}

TEST_F(MonitorTest, InTheBackgroundOneSilentNotification) {
    launchCity();
    store(alarmAt(0, 500));
    monitor->refreshBusRingList();
    // The task count is taken before entering the background, so the check is relative to tasks
    // that other code may hold.
    const std::size_t tasksBefore = BackgroundTasks::shared().activeCount();
    Application::shared().enterBackground();
    EXPECT_TRUE(monitor->backgroundMode());
    EXPECT_TRUE(monitor->isMonitoringInBackground());
    EXPECT_EQ(BackgroundTasks::shared().activeCount(), tasksBefore + 1);

    // Inside the 500 m radius. The extra 45 s of ticks after the ring show that only one
    // notification is delivered.
    locate(pointAt(0, 420));
    advance(15);
    advance(45);
    const auto& notes = LocalNotifications::shared().delivered();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].alertBody, "距离420米即将到达“" + stations[0].first + "”\n");
    EXPECT_EQ(notes[0].alertAction, "好的");
    // An empty sound name makes the background notification silent, and neither an alert nor a
    // player is created.
    EXPECT_EQ(notes[0].soundName, "");
    EXPECT_TRUE(ringAlerts().empty());
    EXPECT_EQ(monitor->audioPlayer(), nullptr);

    // Back in the foreground the worker's timer stops and the task ends.
    Application::shared().enterForeground();
    EXPECT_FALSE(monitor->backgroundMode());
    EXPECT_FALSE(monitor->isMonitoringInBackground());
    // The end of the background task is checked only after the loop has run its pending work.
    loop.runPending();
    EXPECT_EQ(monitor->backgroundTask(), BackgroundTasks::kInvalid);
    EXPECT_EQ(BackgroundTasks::shared().activeCount(), tasksBefore);
}

TEST_F(MonitorTest, TheWorkersTimerTicksOnTheMainLoopsClock) {
    launchCity();
    store(alarmAt(0, 500));
    int requests = 0;
    // Each position request is counted and none is answered, so nothing rings and the alarm stays
    // armed for the whole test.
    MapControl::sharedMap().setLocationSource([&requests] {
        ++requests;
        return std::optional<Coordinate>();
    });
    monitor->refreshBusRingList();  // the main timer starts, with a request at once
    loop.runPending();
    advance(5);
    Application::shared().enterBackground();  // the worker's timer falls due 15 s from now
    ASSERT_NE(monitor->backgroundRunLoop(), nullptr);
    // The count is taken after entering the background, so the ticks below are counted from that
    // point only.
    const int before = requests;
    advance(10);  // the main timer's tick only
    EXPECT_EQ(requests, before + 1);
    advance(5);  // the worker's timer is due; a worker waiting on a manual clock looks when woken
    monitor->backgroundRunLoop()->wake();
    // The worker's request arrives on its own run loop, not on this thread, so the check polls
    // until it is seen.
    EXPECT_TRUE(waitUntil([&] { return requests == before + 2; }));
    Application::shared().enterForeground();
    EXPECT_EQ(monitor->backgroundRunLoop(), nullptr);
}

// An alarm stored as off does not arm monitoring; entering the background then starts no task and
// no worker loop.
TEST_F(MonitorTest, WithoutAnArmedAlarmNoBackgroundTask) {
    launchCity();
    store(alarmAt(0, 500, 1, false));
    monitor->refreshBusRingList();
    EXPECT_FALSE(monitor->isMonitoring());
    const std::size_t tasksBefore = BackgroundTasks::shared().activeCount();
    Application::shared().enterBackground();
    EXPECT_FALSE(monitor->backgroundMode());
    EXPECT_EQ(BackgroundTasks::shared().activeCount(), tasksBefore);
    EXPECT_EQ(monitor->backgroundRunLoop(), nullptr);
    Application::shared().enterForeground();
}

// Both radii cover 450 m. The archive lists the alarm stored later first, so the wide alarm rings
// first. The near alarm's type-1 sound is the one left in the player.
TEST_F(MonitorTest, TwoAlarmsInRangeBothRingAndTheSecondSoundReplacesTheFirst) {
    launchCity();
    // Two stations of one place: both alarms point at station 0.
    BusRing near = alarmAt(0, 500, 1);
    BusRing wide = alarmAt(0, 1000, 3);
    wide.setStationName(stations[0].first + "北");
    store(near);
    store(wide);
    monitor->refreshBusRingList();
    locate(pointAt(0, 450));
    advance(1);
    const auto alerts = ringAlerts();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_NE(alerts[0]->message().find(stations[0].first + "北"), std::string::npos) << "in stored order";
    ASSERT_NE(monitor->audioPlayer(), nullptr);
    EXPECT_DOUBLE_EQ(monitor->audioPlayer()->duration(), AudioPlayer(*BusRingViewController::soundFile(1)).duration());
    EXPECT_EQ(storedNames(), (std::vector<std::string>{stations[0].first + "北-", stations[0].first + "-"}));
}

// An alarm of another city is neither listed nor watched, even when a local alarm turns monitoring
// on and the user stands 5 m from its station.
TEST_F(MonitorTest, AnotherCitysAlarmNeverRings) {
    launchCity();
    BusRing elsewhere = alarmAt(0, 1000);
    elsewhere.setCityPinyin("guangzhou");
    store(elsewhere);
    monitor->refreshBusRingList();
    EXPECT_TRUE(monitor->listData().empty());
    EXPECT_FALSE(monitor->isMonitoring());
    store(alarmAt(1, 500));
    monitor->refreshBusRingList();
    ASSERT_TRUE(monitor->isMonitoring());
    locate(pointAt(0, 5));
    advance(60);
    EXPECT_TRUE(ringAlerts().empty());
    // back() is the alarm stored first, the one of the other city, and it is still on.
    EXPECT_TRUE(BusRing::readCacheBusRing().back().isOn());
}

// A second list screen shows the alarms but does not monitor them: requests stay at one per 15 s,
// and the monitor keeps the map binding after the screen is popped.
TEST_F(MonitorTest, ASecondListScreenLeavesOneTimer) {
    launchCity();
    store(alarmAt(0, 500));
    int requests = 0;
    MapControl::sharedMap().setLocationSource([&requests] {
        ++requests;
        return std::optional<Coordinate>();
    });
    monitor->refreshBusRingList();
    auto second = std::make_shared<BusRingViewController>();
    nav->pushViewController(second, false);
    advance(1);
    EXPECT_EQ(second->listData().size(), 1u) << "it lists";
    EXPECT_FALSE(second->isMonitor());
    EXPECT_FALSE(second->isMonitoring());
    EXPECT_TRUE(monitor->isMonitoring());
    EXPECT_EQ(MapControl::sharedMap().longTimeDelegate(), monitor.get());
    second->refreshBusRingList();
    const int before = requests;
    advance(45);
    // Three requests in 45 s means one timer; a second timer would have doubled the count.
    EXPECT_EQ(requests, before + 3) << "one request every 15 s";
    nav->popViewController(false);
    second.reset();
    advance(15);
    EXPECT_EQ(requests, before + 4);
    EXPECT_EQ(MapControl::sharedMap().longTimeDelegate(), monitor.get());
}

TEST_F(MonitorTest, AtLaunchAnArmedAlarmIsWatchedAndAskedForAtOnce) {
    {
        // The archive of an earlier run.
        CityData data;
        // The archive stores alarms against the shared city data, so the demo city is set before
        // storing, and the alarm belongs to the city the app launches on.
        CityData::setShared(&data);
        data.setECity(std::string(DemoCity::kPinyin));
        ASSERT_TRUE(BusRing::addRezEziRingWithBusRing(BusRing("人民广场", 121.47f, 31.23f, true, 1, 500)));
    }
    int requests = 0;
    MapControl::sharedMap().setLocationSource([&requests] {
        ++requests;
        return std::optional<Coordinate>();
    });
    // With an armed alarm already in the archive, launching alone starts monitoring and asks for a
    // position, with no call to refreshBusRingList.
    launchCity();
    EXPECT_TRUE(monitor->isMonitoring());
    EXPECT_GE(requests, 1);
    EXPECT_EQ(MapControl::sharedMap().longTimeDelegate(), monitor.get());
}

TEST_F(MonitorTest, AFiredAlarmLeftArmedByAFailedWriteDoesNotRingAgain) {
    launchCity();
    store(alarmAt(0, 500));
    monitor->refreshBusRingList();
    locate(pointAt(0, 100));
    {
        FailingWrites failing(16);  // no archive fits: the switch-off is not stored
        advance(1);
        ASSERT_EQ(ringAlerts().size(), 1u);
        EXPECT_EQ(storedNames(), std::vector<std::string>{stations[0].first}) << "the switch-off was not stored";
        // While writes still fail, the archive keeps the alarm on, yet 45 s of further ticks give
        // no second ring.
        advance(45);
    }
    EXPECT_EQ(ringAlerts().size(), 1u) << "no second ring";
    run("tap-text 好的");
    // Switched off and on by the user, it may ring again.
    monitor->BusRingSwitch(0, false);
    monitor->BusRingSwitch(0, true);
    advance(1);
    EXPECT_EQ(ringAlerts().size(), 1u);
    EXPECT_EQ(storedNames(), std::vector<std::string>{stations[0].first + "-"});
}

}  // namespace bus_ring_monitor_test
}  // namespace kest::testing
