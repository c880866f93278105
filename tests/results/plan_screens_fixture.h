#pragma once
// The plan list and the plan detail driven on the home page's navigation of
// a launched application: the tab city (TransferTabTest) or the demo city,
// offline or online against the fake bus service, a question's plan list
// pushed and settled.

#include "tests/support/transfer_tab_fixture.h"
#include "tests/support/wait_until.h"
#include "tests/support/network_status.h"

#include "shell/demo_city.h"

#include <memory>
#include <string>

namespace kest::testing {

class PlanScreensTest : public TransferTabTest {
protected:
    static TransferQuery question(const std::string& start, const std::string& end, bool online = false) {
        TransferQuery q;
        q.startStation = start;
        q.endStation = end;
        q.isOnlineData = online;
        return q;
    }

    // Lets the screens' background runs (queries, page builds, detail loads)
    // end and what they hand to the main thread run, then the animations,
    // the busy overlay's fade and delayed reloads.
    void settle() {
        advance(0.9);
        window().layoutTree();
    }

    // Pushes the plan list of a question and lets its query finish.
    std::shared_ptr<TransferResultViewController> openList(const TransferQuery& q) {
        auto screen = std::make_shared<TransferResultViewController>();
        screen->setTransferQuery(q);
        nav->pushViewController(screen, false);
        settle();
        return screen;
    }

    // Launches on the demo city, offline from its database or online from
    // the fake service answering from the same database.
    void launchDemoCity(bool online) {
        installDemoCity();
        if (online) {
            bus = std::make_unique<FakeBusService>(AppTest::home.cityDbPath(DemoCity::kPinyin), DemoCity::kPinyin);
            ::setenv("KEST_INFO_BusServiceHost", bus->baseUrl().c_str(), 1);
        }
        Registry::markTipSeen(DefaultsKey::kIsHomePageTip);
        Registry::markTipSeen(DefaultsKey::kIsDownloadTip);
        saveDemoCity(online);
        launch();
        reportReachability(2);
        advance(3);
        nav = app->centerNavigationController();
        home = app->centerViewController();
        ASSERT_TRUE(home);
        tab = home->transferViewController();
        ASSERT_TRUE(tab);
        ASSERT_EQ(app->localDB(), !online);
    }
};

}  // namespace kest::testing
