// A first run driven as a person would: the city chooser with the download
// tip over it, then the home page with its tips one at a time, each tip
// dismissed by a tap or by Return (the driver's and the desktop window's).
// Keeps screenshots among the test artefacts.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "citydata/change_city_view_controller.h"
#include "platform/ui/button.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/window_host.h"
#include "tests/support/app_fixture.h"
#include "tests/support/test_driver.h"

namespace kest::testing {
namespace {

class AppFirstRunTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        driver.setShotsDirectory(shotsDirectory());
    }

    // Runs one driver command and expects it to succeed.
    void run(const std::string& line) {
        ASSERT_EQ(driver.run(line), HeadlessDriver::kOk) << line << ": " << driver.lastError();
    }

    // The first-run tips on the window, from the bottom to the top.
    std::vector<int> tipsOnWindow() {
        std::vector<int> tags;
        for (const ViewPtr& v : window().subviews()) {
            const int tag = v->tag();
            if (tag == kDownloadTipTag || tag == kMoreFunctionTipTag || tag == kOnOffLineTipTag) tags.push_back(tag);
        }
        return tags;
    }

    // Position of a view among the window's subviews (-1 when not there).
    int windowIndex(const View* view) {
        const auto& subviews = window().subviews();
        for (std::size_t i = 0; i < subviews.size(); ++i)
            if (subviews[i].get() == view) return int(i);
        return -1;
    }

    TestDriver driver;
};

TEST_F(AppFirstRunTest, TheDownloadTipLiesOverTheChooserAndTheHomePageShowsOneTipAtATime) {
    launch();
    run("wait 0.5");  // the chooser has slid up

    // Bottom to top: the home page's tip, the chooser, the download tip.
    ASSERT_TRUE(app->isPresented());
    const View* chooser = app->defaultViewController()->view().get();
    View* download = window().viewWithTag(kDownloadTipTag);
    View* more = window().viewWithTag(kMoreFunctionTipTag);
    ASSERT_NE(download, nullptr);
    ASSERT_NE(more, nullptr);
    EXPECT_LT(windowIndex(more), windowIndex(chooser));
    EXPECT_LT(windowIndex(chooser), windowIndex(download));
    EXPECT_EQ(window().subviews().back().get(), download) << "the download tip is the topmost view";
    run("expect-text 北京");
    window().layoutTree();
    const View* beijing = HeadlessDriver::findViewShowingText(window(), "北京");
    ASSERT_NE(beijing, nullptr);
    const Rect row = HeadlessDriver::visibleRectInWindow(*beijing);
    EXPECT_EQ(window().viewAt(Point{row.midX(), row.midY()}), download) << "the tip takes the touch first";
    run("shot first_run_chooser_with_download_tip");

    // The first tap on a city meets the tip: it goes, and no city is chosen.
    run("tap-text 北京");
    run("wait 0.5");
    EXPECT_EQ(window().viewWithTag(kDownloadTipTag), nullptr);
    EXPECT_EQ(Registry::string(DefaultsKey::kIsDownloadTip), "1");
    EXPECT_FALSE(app->currentCity());
    EXPECT_TRUE(app->isPresented());
    run("shot first_run_chooser_after_download_tip");

    // Now the city is chosen; the chooser goes and the home page shows one tip.
    run("tap-text 北京");
    run("wait 1");
    EXPECT_EQ(app->currentCity(), "北京");
    EXPECT_FALSE(app->isPresented());
    run("expect-text 北京 ▾");
    EXPECT_EQ(tipsOnWindow(), (std::vector<int>{kMoreFunctionTipTag}));
    window().layoutTree();
    EXPECT_EQ(window().viewAt(Point{160, 300}), window().viewWithTag(kMoreFunctionTipTag));
    run("shot home_after_choosing_city_first_tip");

    run("tap 160 300");
    run("wait 0.5");
    EXPECT_EQ(tipsOnWindow(), (std::vector<int>{kOnOffLineTipTag}));
    run("shot home_after_choosing_city_second_tip");

    run("tap 160 300");
    run("wait 0.5");
    EXPECT_TRUE(tipsOnWindow().empty());
    EXPECT_EQ(Registry::string(DefaultsKey::kIsHomePageTip), "1");
    run("expect-text 北京 ▾");
}

TEST_F(AppFirstRunTest, SeenTipsStayAwayAndTheChooserTakesTheFirstTap) {
    Registry::markTipSeen(DefaultsKey::kIsDownloadTip);
    Registry::markTipSeen(DefaultsKey::kIsHomePageTip);
    launch();
    run("wait 0.5");
    EXPECT_TRUE(tipsOnWindow().empty());
    // Above the chooser there may be only the status overlays (the location
    // failure settles within the wait), which let touches through.
    const int chooser = windowIndex(app->defaultViewController()->view().get());
    ASSERT_GE(chooser, 0);
    const auto& subviews = window().subviews();
    for (std::size_t i = std::size_t(chooser) + 1; i < subviews.size(); ++i)
        EXPECT_NE(dynamic_cast<ProgressHud*>(subviews[i].get()), nullptr)
            << "a view other than an overlay above the chooser";
    run("tap-text 北京");
    run("wait 1");
    EXPECT_EQ(app->currentCity(), "北京");
    EXPECT_FALSE(app->isPresented());
}

TEST_F(AppFirstRunTest, ADownloadTipAskedForTwiceIsShownOnce) {
    Registry::markTipSeen(DefaultsKey::kIsHomePageTip);
    launch();
    app->downloadTips();  // the chooser asked already when it built its lists
    EXPECT_EQ(tipsOnWindow(), (std::vector<int>{kDownloadTipTag}));
    app->homePageTips();
    app->homePageTips();
    EXPECT_EQ(tipsOnWindow(), (std::vector<int>{kDownloadTipTag}));  // seen: none
}

// The window outlives the application object: a tip left on it, fading or
// tapped, does nothing once the object is gone.
TEST_F(AppFirstRunTest, ATipLeftOnTheWindowOutlivesTheApplicationObjectHarmlessly) {
    Registry::markTipSeen(DefaultsKey::kIsDownloadTip);
    launch();
    app->homePageTips();
    const std::shared_ptr<Window> kept = app->window();
    ASSERT_EQ(tipsOnWindow(), (std::vector<int>{kMoreFunctionTipTag}));
    auto* more = dynamic_cast<Button*>(window().viewWithTag(kMoreFunctionTipTag));
    ASSERT_NE(more, nullptr);
    const ViewPtr fading = more->shared();
    more->sendActionsForControlEvents(ControlEvent::TouchUpInside);  // its fade begins
    app.reset();
    Animation::finishAll();  // the fade ends with no one to show the next tip
    EXPECT_EQ(fading->superview(), nullptr);
    for (const ViewPtr& v : kept->subviews()) EXPECT_NE(v->tag(), kOnOffLineTipTag);
}

TEST_F(AppFirstRunTest, ATipTappedAfterTheApplicationObjectIsGoneDoesNothing) {
    Registry::markTipSeen(DefaultsKey::kIsDownloadTip);
    launch();
    app->homePageTips();
    const std::shared_ptr<Window> kept = app->window();
    auto* more = dynamic_cast<Button*>(window().viewWithTag(kMoreFunctionTipTag));
    ASSERT_NE(more, nullptr);
    const ViewPtr left = more->shared();
    app.reset();
    more->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    Animation::finishAll();
    EXPECT_EQ(left->superview(), kept.get()) << "a tap with no one to answer it does nothing";
}

TEST_F(AppFirstRunTest, OpeningTheChooserLaterPutsTheDownloadTipOverIt) {
    Registry::markTipSeen(DefaultsKey::kIsHomePageTip);
    installDemoCity();
    saveDemoCity(true);
    launch();
    EXPECT_FALSE(app->isPresented());
    EXPECT_TRUE(tipsOnWindow().empty());
    run("wait 0.5");
    app->centerNavigationController()->changeCity();  // the city button of the home bar
    run("wait 0.5");
    ASSERT_TRUE(app->isPresented());
    EXPECT_EQ(window().subviews().back()->tag(), kDownloadTipTag);
    EXPECT_LT(windowIndex(app->defaultViewController()->view().get()), windowIndex(window().subviews().back().get()));
}

// Where Return comes from: the driver's `key return`, or the Return key of
// the desktop window (SDL's off-screen driver).
struct ReturnPath {
    const char* name;
    bool window;
};

class FirstRunReturnTest : public AppFirstRunTest, public ::testing::WithParamInterface<ReturnPath> {
protected:
    void TearDown() override {
        host.reset();
        AppFirstRunTest::TearDown();
    }
    // Opens the desktop window on the application's window, for that path.
    void openWindow() {
        if (!GetParam().window) return;
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        host = std::make_unique<WindowHost>(nullptr, 2);
        if (!host->open("Kest test")) {
            host.reset();
            GTEST_SKIP() << "SDL's off-screen driver is not available";
        }
        host->serveOnce();
    }
    void pressReturn() {
        if (!GetParam().window) {
            run("key return");
            return;
        }
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_RETURN;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        host->serveOnce();
    }
    std::string shotName(const std::string& what) { return "first_run_return_" + what + "_" + GetParam().name; }

    std::unique_ptr<WindowHost> host;
};

// Return on a tip does what a tap on its 我知道了 does: the download tip goes
// and the chooser below it stays, with no city chosen; the home page's two
// tips go one after the other and are remembered as seen.
TEST_P(FirstRunReturnTest, ReturnDismissesEachTipAsItsButtonDoes) {
    launch();
    openWindow();
    if (IsSkipped()) return;
    run("wait 0.5");
    ASSERT_EQ(window().subviews().back()->tag(), kDownloadTipTag);
    pressReturn();
    run("wait 0.5");
    EXPECT_EQ(window().viewWithTag(kDownloadTipTag), nullptr);
    EXPECT_EQ(Registry::string(DefaultsKey::kIsDownloadTip), "1");
    EXPECT_FALSE(app->currentCity());
    EXPECT_TRUE(app->isPresented()) << "the chooser stays";
    run("shot " + shotName("chooser"));

    run("tap-text 北京");
    run("wait 1");
    ASSERT_EQ(app->currentCity(), "北京");
    ASSERT_EQ(tipsOnWindow(), (std::vector<int>{kMoreFunctionTipTag}));
    pressReturn();
    run("wait 0.5");
    EXPECT_EQ(tipsOnWindow(), (std::vector<int>{kOnOffLineTipTag}));
    run("shot " + shotName("second_tip"));
    pressReturn();
    run("wait 0.5");
    EXPECT_TRUE(tipsOnWindow().empty());
    EXPECT_EQ(Registry::string(DefaultsKey::kIsHomePageTip), "1");
    run("expect-text 北京 ▾");
    run("shot " + shotName("home"));
}

const ReturnPath kReturnPaths[] = {{"driver", false}, {"window", true}};
INSTANTIATE_TEST_SUITE_P(Paths, FirstRunReturnTest, ::testing::ValuesIn(kReturnPaths),
                         [](const ::testing::TestParamInfo<ReturnPath>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kest::testing
