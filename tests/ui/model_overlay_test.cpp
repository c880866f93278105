/*
 * Tests the window's overlays: alerts, action sheets, a progress HUD, a side-menu container and
 * the desktop Escape and Return keys. Clicks records each delegate call as "alert|sheet tag
 * clicked|gone index", so comparing whole logs checks that a click is reported before its
 * dismissal and that a dismissal by code reports no click. Timed animations are driven by advance
 * from the fixture; placement is checked through the window's subview order, hit tests and
 * displayed frames. The key tests build tables of cases and run each one against a fresh panel or
 * tip, removing it afterwards so the next case starts from the same window.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "model_fixture.h"
#include "platform/ui/action_sheet.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/desktop_keys.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/side_menu_container.h"
#include "platform/ui/text_field.h"
#include "platform/ui/view_controller.h"

namespace kest::test {

namespace {
// One delegate serves both alerts and sheets; the tag goes into each entry so that several panels
// can share a single log.
struct Clicks : AlertViewDelegate, ActionSheetDelegate {
    std::vector<std::string> log;
    void alertViewClickedButtonAtIndex(AlertView& a, int i) override {
        log.push_back("alert " + std::to_string(a.tag()) + " clicked " + std::to_string(i));
    }
    void alertViewDidDismiss(AlertView& a, int i) override {
        log.push_back("alert " + std::to_string(a.tag()) + " gone " + std::to_string(i));
    }
    void actionSheetClickedButtonAtIndex(ActionSheet& s, int i) override {
        log.push_back("sheet " + std::to_string(s.tag()) + " clicked " + std::to_string(i));
    }
    void actionSheetDidDismiss(ActionSheet& s, int i) override {
        log.push_back("sheet " + std::to_string(s.tag()) + " gone " + std::to_string(i));
    }
};

// A field's delegate that counts the Returns the field got.
struct CountsReturns : TextFieldDelegate {
    // Counts textFieldShouldReturn calls, so a test can prove whether Return reached the field or
    // was kept by something above it.
    int returns = 0;
    bool textFieldShouldReturn(TextField&) override {
        ++returns;
        return true;
    }
};
}  // namespace

using Overlays = UiModelTest;

// Alerts stay above the window's other views, in their own order: a view
// added, inserted or brought forward while they show goes below them.
TEST_F(Overlays, AlertsStayAboveViewsAddedOrRaisedAfterThem) {
    // Shown in this order, second sits above first.
    auto first = AlertView::make("", "一", nullptr, "好的", {});
    auto second = AlertView::make("", "二", nullptr, "好的", {});
    first->show();
    second->show();
    advance(0.3);
    auto earlier = std::make_shared<View>(Rect{0, 0, 320, 568});
    auto later = std::make_shared<View>(Rect{0, 0, 320, 568});
    // earlier goes to the bottom and later is added, then earlier is raised; while alerts show,
    // all three moves land below them. Top down, the expected order is second, first, earlier,
    // later.
    window->insertSubview(earlier, 0);
    window->addSubview(later);
    window->bringSubviewToFront(earlier.get());
    const auto& views = window->subviews();
    ASSERT_GE(views.size(), 4u);
    EXPECT_EQ(views[views.size() - 2], first);
    EXPECT_EQ(views[views.size() - 1], second);
    EXPECT_EQ(views[views.size() - 3], earlier) << "raised, but below the alerts";
    EXPECT_EQ(views[views.size() - 4], later);
    // The top alert is closed first; each needs 0.3 seconds to leave before the next step.
    tapView(second->button(0));
    advance(0.3);
    tapView(first->button(0));
    advance(0.3);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    // Without alerts a view comes on top as asked.
    window->bringSubviewToFront(later.get());
    EXPECT_EQ(window->subviews().back(), later);
}

// The cancel button takes index 0 and the other buttons follow from 1.
TEST_F(Overlays, AlertReportsIndexAndTag) {
    Clicks d;
    auto alert = AlertView::make("", "是否切换到在线模式？", &d, "取消", {"确定"});
    alert->setTag(1002);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    EXPECT_EQ(alert->firstOtherButtonIndex(), 1);
    alert->show();
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(window->subviews().back(), alert);
    advance(0.3);
    // The click is reported at the tap, but "gone" only after the dismissal animation has run on
    // the clock.
    tapView(alert->button(1));
    EXPECT_EQ(d.log, (std::vector<std::string>{"alert 1002 clicked 1"}));
    advance(0.3);
    EXPECT_EQ(d.log.back(), "alert 1002 gone 1");
    EXPECT_FALSE(alert->isVisible());
    EXPECT_EQ(alert->superview(), nullptr);

    // Without a cancel button the first other button has index 0.
    auto single = AlertView::make("Error", "失败", nullptr, std::nullopt, {"好的"});
    // With no cancel button its index is -1 and the other buttons start at 0.
    EXPECT_EQ(single->cancelButtonIndex(), -1);
    EXPECT_EQ(single->buttonTitleAtIndex(0), "好的");
    int clicked = -1;
    // onClick is a callback apart from the delegate; this alert has none, and the tap still
    // reaches it.
    single->onClick = [&](int i) { clicked = i; };
    single->show();
    tapView(single->button(0));
    EXPECT_EQ(clicked, 0);
}

TEST_F(Overlays, AlertBlocksTouchesBelowAndCanBeShownFromAnotherThread) {
    auto button = Button::withType(ButtonType::Custom, Rect{0, 500, 100, 40});
    int taps = 0;
    button->addTarget([&] { ++taps; }, ControlEvent::TouchUpInside);
    window->addSubview(button);
    Clicks d;
    std::shared_ptr<AlertView> alert;
    std::thread worker([&] {
        alert = AlertView::make("", "已复制到手机剪贴板", &d, std::nullopt, {"确定"});
        alert->setTag(7);
        alert->show();
    });
    // show() called on another thread is deferred: the alert stays invisible until the main run
    // loop runs its pending work.
    worker.join();
    EXPECT_FALSE(alert->isVisible());  // waits for the main loop
    RunLoop::main().runPending();
    ASSERT_TRUE(alert->isVisible());
    // The tap falls on the button's place, but the alert above takes it, so the button counts
    // nothing.
    window->tap({50, 520});
    EXPECT_EQ(taps, 0);
    // Dismissing by code reports only "gone", with no "clicked"; after that the same tap reaches
    // the button.
    alert->dismissWithClickedButtonIndex(0, false);
    EXPECT_EQ(d.log, (std::vector<std::string>{"alert 7 gone 0"}));  // no clicked call
    window->tap({50, 520});
    EXPECT_EQ(taps, 1);
}

TEST_F(Overlays, SheetOrdersDestructiveOthersCancel) {
    Clicks d;
    auto sheet =
        ActionSheet::make("", &d, "取   消", std::nullopt,
                          {"复制到手机剪贴板", "通过短信发送", "邮件分享", "微信分享", "QQ好友分享", "社交网络分享"});
    sheet->setTag(3);
    sheet->setActionSheetStyle(ActionSheetStyle::BlackTranslucent);
    // Six other buttons take indexes 0 to 5 and the cancel button comes last at 6; with no
    // destructive button, its index is -1.
    EXPECT_EQ(sheet->cancelButtonIndex(), 6);
    EXPECT_EQ(sheet->destructiveButtonIndex(), -1);
    sheet->showInView(window.get());
    advance(ActionSheet::kSlideDuration + 0.01);
    // After the slide the sheet's bottom edge sits on the window's bottom edge.
    EXPECT_EQ(sheet->displayFrame().maxY(), window->bounds().maxY());
    tapView(sheet->button(3));
    advance(ActionSheet::kSlideDuration + 0.01);
    EXPECT_EQ(d.log, (std::vector<std::string>{"sheet 3 clicked 3", "sheet 3 gone 3"}));

    // With all three kinds the order is destructive 0, others from 1, and cancel last.
    auto del = ActionSheet::make("删除收藏？", &d, "取消", "删除", {"全部删除"});
    EXPECT_EQ(del->destructiveButtonIndex(), 0);
    EXPECT_EQ(del->firstOtherButtonIndex(), 1);
    EXPECT_EQ(del->cancelButtonIndex(), 2);
}

TEST_F(Overlays, SheetKeepsCustomSubviewsAndDismissesProgrammatically) {
    Clicks d;
    std::string title = "选择筛选条件";
    // Ten newlines give the title 11 lines, and the sheet must be at least 17 points per line
    // tall: 11 * 17 = 187.
    for (int i = 0; i < 10; ++i) title += "\n";
    auto sheet = ActionSheet::make(title, &d, std::nullopt, std::nullopt);
    auto bar = makeView<View>(Rect{0, 0, 320, 44});
    sheet->addSubview(bar);
    sheet->showInView(window.get());
    advance(0.31);
    EXPECT_GE(sheet->sheetHeight(), 11 * 17);
    // The custom bar sits at the sheet's origin, so its window y is the window height minus the
    // sheet height.
    EXPECT_EQ(bar->convertPointTo({0, 0}, nullptr).y, window->bounds().height() - sheet->sheetHeight());
    // The dimmed window behind takes the touches.
    EXPECT_NE(window->hitTest({100, 50}), window.get());
    sheet->dismissWithClickedButtonIndex(0, true);
    advance(0.31);
    // The sheet has no tag set and no buttons, so code dismissal with index 0 logs "sheet 0 gone
    // 0" and nothing else.
    EXPECT_EQ(d.log, (std::vector<std::string>{"sheet 0 gone 0"}));
    EXPECT_EQ(window->hitTest({100, 50}), window.get());
}

TEST_F(Overlays, ProgressHudBlocksTouchesOnlyWithInteraction) {
    auto button = Button::withType(ButtonType::Custom, Rect{0, 300, 100, 40});
    int taps = 0;
    button->addTarget([&] { ++taps; }, ControlEvent::TouchUpInside);
    window->addSubview(button);
    auto hud = std::make_shared<ProgressHud>(window->bounds());
    hud->setMode(ProgressHudMode::CustomView);
    hud->setUserInteractionEnabled(false);
    window->addSubview(hud);
    // A HUD added to the window starts hidden until show() is called.
    EXPECT_TRUE(hud->isHidden());

    // Busy overlay: interaction on, takes every touch.
    hud->setUserInteractionEnabled(true);
    hud->setMode(ProgressHudMode::Text);
    hud->setDetailsLabelText("正在加载数据库...");
    // With interaction on, the shown HUD takes the tap meant for the button beneath; once it has
    // faded out, the next tap reaches the button.
    hud->show(true);
    window->tap({50, 320});
    EXPECT_EQ(taps, 0);
    hud->hide(true);
    advance(ProgressHud::kFadeDuration + 0.01);
    EXPECT_TRUE(hud->isHidden());
    window->tap({50, 320});
    EXPECT_EQ(taps, 1);

    // Tip overlay: interaction off, touches pass through while it shows.
    hud->setUserInteractionEnabled(false);
    hud->setDetailsLabelText("OK");
    // With interaction off, the tap passes through the shown HUD and the count goes from 1 to 2.
    hud->show(true);
    window->tap({50, 320});
    EXPECT_EQ(taps, 2);
}

TEST_F(Overlays, ProgressHudDelayedHideRunsOnTheClockAndShowCancelsIt) {
    auto hud = std::make_shared<ProgressHud>(Rect{0, 100, 320, 200});
    window->addSubview(hud);
    hud->setLabelText("Loading...");
    hud->show(false);
    // The hide waits out the 1.0-second delay before its fade starts: at 0.9 the HUD still shows,
    // and it is hidden only after the last 0.1 plus the fade.
    hud->hide(true, 1.0);
    advance(0.9);
    EXPECT_TRUE(hud->isShowing());
    advance(0.1 + ProgressHud::kFadeDuration + 0.01);
    EXPECT_FALSE(hud->isShowing());
    EXPECT_TRUE(hud->isHidden());

    hud->show(false);
    hud->hide(true, 0.6);
    advance(0.5);
    // Showing again at 0.5, before the 0.6 delay ran out, cancels the pending hide, so two seconds
    // later the HUD still shows.
    hud->show(false);  // shown again before the delay ran out
    advance(2);
    EXPECT_TRUE(hud->isShowing());
    EXPECT_FALSE(hud->isHidden());
    EXPECT_TRUE(hud->boxRect().width() >= hud->boxRect().height());
}

// Each test gets a container with a 49-point ledge and 0.15-second slides both ways, set as the
// window's root.
class SideMenu : public UiModelTest {
protected:
    void SetUp() override {
        UiModelTest::SetUp();
        center = std::make_shared<ViewController>();
        left = std::make_shared<ViewController>();
        deck = std::make_shared<SideMenuContainer>(center, left);
        deck->setLeftLedge(49);
        deck->setOpenSlideDuration(0.15);
        deck->setCloseSlideDuration(0.15);
        window->setRootViewController(deck);
    }
    // Reads the displayed x of the centre view's superview, which is the container view that
    // slides.
    double centerX() { return center->view()->superview()->displayFrame().x(); }
    ViewControllerPtr center, left;
    std::shared_ptr<SideMenuContainer> deck;
};

TEST_F(SideMenu, OpenCloseToggleTakeThePointFifteenSlide) {
    EXPECT_TRUE(deck->isSideClosed());
    // Toggling from closed starts Opening at once and makes the left screen visible before the
    // slide ends.
    deck->toggleLeftView();
    EXPECT_EQ(deck->state(), SideMenuState::Opening);
    EXPECT_TRUE(left->isVisible());
    advance(0.1);
    EXPECT_GT(centerX(), 0);
    EXPECT_LT(centerX(), 271);
    EXPECT_FALSE(deck->isLeftOpen());
    advance(0.06);
    EXPECT_TRUE(deck->isLeftOpen());
    EXPECT_FALSE(deck->isSideClosed());
    // Fully open, the centre sits at 320 - 49 = 271, leaving the ledge showing.
    EXPECT_EQ(centerX(), 320 - 49);

    bool closed = false;
    deck->closeLeftView(true, [&] { closed = true; });
    // The close completion waits for the whole 0.15 slide: it has not run at 0.14, and it has run
    // at 0.16.
    advance(0.14);
    EXPECT_FALSE(closed);
    advance(0.02);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(deck->isSideClosed());
    EXPECT_EQ(centerX(), 0);
    EXPECT_EQ(left->appearance(), ViewController::Appearance::Disappeared);
}

TEST_F(SideMenu, TapOnTheVisibleCentreClosesWithoutReachingIt) {
    auto button = Button::withType(ButtonType::Custom, Rect{0, 0, 320, 400});
    int taps = 0;
    button->addTarget([&] { ++taps; }, ControlEvent::TouchUpInside);
    center->view()->addSubview(button);
    deck->openLeftView(false);
    ASSERT_TRUE(deck->isLeftOpen());
    // x 300 lies on the ledge past 271; the tap closes the menu instead of reaching the button
    // under it.
    window->tap({300, 200});  // on the 49-point ledge of the centre
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(deck->state(), SideMenuState::Closing);
    advance(0.16);
    EXPECT_TRUE(deck->isSideClosed());
    // Once closed, the centre is back at 0 and the same button gets the tap.
    window->tap({100, 200});
    EXPECT_EQ(taps, 1);
}

TEST_F(SideMenu, DragRightOpensAndReplacingTheCentreKeepsItClosed) {
    // A rightward drag from near the left edge opens the menu, and a leftward drag across the
    // centre closes it.
    window->drag({20, 300}, {200, 300});
    advance(0.2);
    EXPECT_TRUE(deck->isLeftOpen());
    window->drag({300, 300}, {100, 300});
    advance(0.2);
    EXPECT_TRUE(deck->isSideClosed());

    auto other = std::make_shared<ViewController>();
    // Swapping the centre shows the new screen in the window and hides the old one, while the menu
    // stays closed.
    deck->setCenterController(other);
    EXPECT_EQ(deck->centerController(), other);
    EXPECT_TRUE(other->isVisible());
    EXPECT_FALSE(center->isVisible());
    EXPECT_EQ(other->view()->window(), window.get());
}

// A sheet without a cancel button (a toolbar of its own) is closed by the
// control it marked inside it, and keeps Escape from the screen beneath
// while it has none; a mark with a condition counts only while it holds.
TEST_F(Overlays, EscapePressesTheWayBackOfASheetWithoutCancelAndConditionalMarks) {
    int screenBacks = 0;
    auto screenBack = Button::withType(ButtonType::Custom, Rect{0, 0, 48, 43});
    screenBack->addTarget([&] { ++screenBacks; }, ControlEvent::TouchUpInside);
    window->addSubview(screenBack);
    // The screen's own way back; Escape must not reach it while a sheet without a marked control
    // is up.
    DesktopKeys::markBackControl(screenBack);

    for (const bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "marked" : "not marked");
        // Eight newlines make the sheet tall enough for the custom back button; there is no
        // delegate, cancel button or destructive button.
        auto sheet = ActionSheet::make(std::string(8, '\n'), nullptr, std::nullopt, std::nullopt);
        int sheetBacks = 0;
        auto back = Button::withType(ButtonType::Custom, Rect{10, 6, 60, 30});
        back->setTitle("返回");
        back->addTarget(
            [&] {
                ++sheetBacks;
                sheet->dismissWithClickedButtonIndex(0, false);
            },
            ControlEvent::TouchUpInside);
        sheet->addSubview(back);
        if (marked) DesktopKeys::markBackControl(back);
        sheet->showInView(window.get());
        advance(ActionSheet::kSlideDuration + 0.01);
        // Escape is answered only when the sheet's button is marked; even unanswered, it does not
        // fall through to the screen's back button.
        EXPECT_EQ(DesktopKeys::escape(*window), marked);
        EXPECT_EQ(sheetBacks, marked ? 1 : 0);
        EXPECT_EQ(screenBacks, 0) << "the screen beneath the sheet keeps its place";
        // Unmarked, nothing closed the sheet, so it is dismissed here before the slide-out wait.
        if (!marked) sheet->dismissWithClickedButtonIndex(0, false);
        advance(ActionSheet::kSlideDuration + 0.01);
        EXPECT_EQ(sheet->superview(), nullptr);
    }

    // A search button that cancels only while selected.
    int cancels = 0;
    auto search = Button::withType(ButtonType::Custom, Rect{260, 80, 50, 44});
    search->addTarget([&] { ++cancels; }, ControlEvent::TouchUpInside);
    window->addSubview(search);
    // whileSelected makes the mark count only while the button is selected; until then Escape goes
    // to the screen's back button.
    DesktopKeys::markBackControl(search, DesktopKeys::whileSelected);
    EXPECT_TRUE(DesktopKeys::escape(*window));
    EXPECT_EQ(cancels, 0) << "not selected: the screen's way back";
    EXPECT_EQ(screenBacks, 1);
    search->setSelected(true);
    // Once selected, the search button wins because it was added later, above screenBack.
    EXPECT_TRUE(DesktopKeys::escape(*window));
    EXPECT_EQ(cancels, 1) << "selected, and drawn above the screen's way back";
    EXPECT_EQ(screenBacks, 1);
    // Both buttons are removed so that they do not stay in the window.
    search->removeFromSuperview();
    screenBack->removeFromSuperview();
}

// Return presses the default button of the alert or sheet up, as a click on
// it: its one button that is not its cancel button, or a one-button alert's
// only button. A panel with several choices, a destructive one only, or no
// button leaves Return unanswered. A field focused beneath never gets it;
// with no panel up, the field does.
TEST_F(Overlays, ReturnPressesThePanelsDefaultButtonAndNeverTheFieldBeneath) {
    CountsReturns fieldDelegate;
    auto field = std::make_shared<TextField>(Rect{10, 100, 300, 32});
    field->setDelegate(&fieldDelegate);
    window->addSubview(field);

    using Show = std::function<std::shared_ptr<ModalButtonPanel>(Clicks&)>;
    // Builds a closure that makes and shows an alert; titles are captured by value, so each case
    // keeps its own copy.
    auto alert = [](std::optional<std::string> cancel, std::vector<std::string> others) -> Show {
        return [=](Clicks& d) {
            auto a = AlertView::make("", "此功能需要联网使用，请先在系统设置打开网络", &d, cancel, others);
            a->show();
            return a;
        };
    };
    // Every sheet gets a cancel button; this is captured so the sheet can be shown in the
    // fixture's window.
    auto sheet = [&](std::optional<std::string> destructive, std::vector<std::string> others) -> Show {
        return [=, this](Clicks& d) {
            auto s = ActionSheet::make("", &d, std::string("取消"), destructive, others);
            s->showInView(window.get());
            return s;
        };
    };
    struct Case {
        const char* what;
        Show show;
        // Null means Return must go unanswered and leave the panel up.
        const char* pressed;  // the title Return presses; null: unanswered
    } cases[] = {
        {"an alert's 好的 beside its 取消", alert("取消", {"好的"}), "好的"},
        {"an alert with only a cancel button", alert("知道了", {}), "知道了"},
        {"an alert with one other button", alert(std::nullopt, {"确定"}), "确定"},
        {"an alert with a cancel and two others", alert("取消", {"拨打", "复制"}), nullptr},
        {"an alert with two others", alert(std::nullopt, {"拨打", "复制"}), nullptr},
        {"a sheet with one choice", sheet(std::nullopt, {"保存图片"}), "保存图片"},
        {"a sheet with a destructive choice only", sheet("删除", {}), nullptr},
        {"a sheet with two choices", sheet(std::nullopt, {"新浪微博", "微信"}), nullptr},
        {"a sheet with only its cancel button", sheet(std::nullopt, {}), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clicks d;
        std::vector<int> clicked;
        auto panel = c.show(d);
        panel->onClick = [&clicked](int index) { clicked.push_back(index); };
        // Half a second lets the show animation finish before the field is focused beneath the
        // panel.
        advance(0.5);
        ASSERT_TRUE(field->becomeFirstResponder()) << "a field focused beneath the panel";

        // pressReturn reports whether anything answered; the field must never count a Return while
        // a panel is up.
        EXPECT_EQ(DesktopKeys::pressReturn(*window), c.pressed != nullptr);
        EXPECT_EQ(fieldDelegate.returns, 0) << "the panel is modal";
        advance(0.5);
        // In an unanswered case nothing is clicked or logged and the panel stays in the window, so
        // it is dismissed by code before the next case.
        if (!c.pressed) {
            EXPECT_TRUE(clicked.empty());
            EXPECT_TRUE(d.log.empty());
            EXPECT_EQ(panel->superview(), window.get()) << "still up";
            panel->dismissWithClickedButtonIndex(0, false);
            continue;
        }
        // Answered Return acts as one click on the expected title, logged as click then gone with
        // the same index; tag 0 because no tag was set.
        ASSERT_EQ(clicked.size(), 1u);
        EXPECT_EQ(panel->buttonTitleAtIndex(clicked[0]), c.pressed);
        // The log prefix depends on the panel's kind, found by a dynamic cast.
        const std::string kind = dynamic_cast<AlertView*>(panel.get()) ? "alert " : "sheet ";
        const std::string index = std::to_string(clicked[0]);
        EXPECT_EQ(d.log, (std::vector<std::string>{kind + "0 clicked " + index, kind + "0 gone " + index}))
            << "told as a click";
        EXPECT_EQ(panel->superview(), nullptr);
    }

    // With every panel gone, Return goes to the focused field; after the field resigns, nothing
    // answers it.
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(DesktopKeys::pressReturn(*window));
    EXPECT_EQ(fieldDelegate.returns, 1) << "with no panel up the field takes Return";
    field->resignFirstResponder();
    EXPECT_FALSE(DesktopKeys::pressReturn(*window)) << "nothing to answer it";
}

// A view marked as a default for Return (a first-run tip over the whole
// window) takes Return as a tap would, before the field focused beneath it.
// An alert over it answers first; hidden, taking no touches (fading out
// after its tap) or covered, it leaves Return to the field.
TEST_F(Overlays, ReturnTapsAMarkedDefaultOverTheFocusedField) {
    CountsReturns fieldDelegate;
    auto field = std::make_shared<TextField>(Rect{10, 100, 300, 32});
    field->setDelegate(&fieldDelegate);
    window->addSubview(field);

    enum class Answer { Tip, Field, Alert };
    struct Case {
        const char* what;
        std::function<void(Button& tip, std::vector<ViewPtr>& above)> arrange;
        Answer answer;
    } cases[] = {
        {"a tip over the window", [](Button&, std::vector<ViewPtr>&) {}, Answer::Tip},
        {"a hidden tip", [](Button& tip, std::vector<ViewPtr>&) { tip.setHidden(true); }, Answer::Field},
        {"a tip fading out after its tap",
         [](Button& tip, std::vector<ViewPtr>&) { tip.setUserInteractionEnabled(false); }, Answer::Field},
        {"a tip under a view covering the window",
         [](Button&, std::vector<ViewPtr>& above) {
             above.push_back(makeView<View>(Rect{0, 0, 320, 568}));
         },
         Answer::Field},
        {"an alert over a tip",
         [](Button&, std::vector<ViewPtr>& above) {
             auto alert = AlertView::make("", "此功能需要联网使用，请先在系统设置打开网络", nullptr,
                                          std::string("取消"), {"好的"});
             alert->show();
             above.push_back(alert);
         },
         Answer::Alert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int tipTaps = 0;
        // The tip covers the window's bounds and is marked as the default for Return before it is
        // added.
        auto tip = Button::withType(ButtonType::Custom, window->bounds());
        tip->addTarget([&tipTaps] { ++tipTaps; }, ControlEvent::TouchUpInside);
        DesktopKeys::markDefaultControl(tip);
        window->addSubview(tip);
        std::vector<ViewPtr> above;
        // arrange may hide the tip, turn off its touches, or put a covering view or an alert into
        // above.
        c.arrange(*tip, above);
        // An alert is already in the window from show(); only views with no superview are added
        // here.
        for (const ViewPtr& v : above)
            if (!v->superview()) window->addSubview(v);
        std::vector<int> clicked;
        // Only a case whose first covering view is an alert gets an onClick hook.
        if (auto* alert = above.empty() ? nullptr : dynamic_cast<AlertView*>(above.front().get()))
            alert->onClick = [&clicked](int index) { clicked.push_back(index); };
        advance(0.5);
        // The field's delegate is shared by all cases, so its count starts again from zero each
        // time.
        fieldDelegate.returns = 0;
        ASSERT_TRUE(field->becomeFirstResponder());

        // Return is always answered here, by the tip, the field or the alert.
        EXPECT_TRUE(DesktopKeys::pressReturn(*window));
        EXPECT_EQ(tipTaps, c.answer == Answer::Tip ? 1 : 0);
        EXPECT_EQ(fieldDelegate.returns, c.answer == Answer::Field ? 1 : 0);
        // The alert answers with its button beside the cancel button, which has index 1.
        EXPECT_EQ(clicked, c.answer == Answer::Alert ? std::vector<int>{1} : std::vector<int>{});
        advance(0.5);
        // Everything the case added is removed so the next case starts from the same window.
        for (const ViewPtr& v : above) v->removeFromSuperview();
        tip->removeFromSuperview();
    }
    field->resignFirstResponder();
    EXPECT_FALSE(DesktopKeys::pressReturn(*window)) << "the tips are gone";
}

}  // namespace kest::test
