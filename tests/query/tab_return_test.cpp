// The return key of each query tab pushes its screen only after the tab has
// left its editing state, as a row tap does: the home page shows its bar
// again first, so the pushed screen is laid out exactly as when it is opened
// without editing (the search or query button).

#include "tests/query/station_tab_fixture.h"

#include "query/query_line_view_controller.h"

#include <functional>
#include <string>
#include <vector>

namespace kest::testing {
namespace tab_return_test {

class TabReturnTest : public StationTabTest {
protected:
    // The frames (window points) of every visible view of the navigation
    // controller once `open` pushed a screen and everything settled, the
    // pushed screen's first.
    std::vector<Rect> layoutAfter(const std::function<void()>& open, const std::string& shot) {
        const std::size_t depth = nav->viewControllers().size();
        open();
        settle(1);
        std::vector<Rect> frames;
        EXPECT_EQ(nav->viewControllers().size(), depth + 1) << shot << ": a screen was pushed";
        if (nav->viewControllers().size() != depth + 1) return frames;
        EXPECT_FALSE(nav->isNavigationBarHidden()) << shot;
        const View& screen = *nav->topViewController()->view();
        frames.push_back(screen.convertRectTo(screen.bounds(), nullptr));
        collectFrames(*nav->view(), frames);
        keepShot(shot);
        nav->popViewController(false);
        settle(1);
        return frames;
    }

    static void collectFrames(const View& v, std::vector<Rect>& out) {
        if (v.isHidden()) return;
        out.push_back(v.convertRectTo(v.bounds(), nullptr));
        for (const auto& sub : v.subviews()) collectFrames(*sub, out);
    }

    // The pushed screen lies between the bar and the bottom of the window,
    // and every view is where the screen opened without editing put it.
    void expectSameLayout(const std::vector<Rect>& byReturn, const std::vector<Rect>& byButton) {
        ASSERT_FALSE(byButton.empty());
        ASSERT_FALSE(byReturn.empty());
        const Rect screen = byReturn.front();
        EXPECT_LE(screen.maxY(), window().bounds().maxY()) << "the bottom of the screen is in the window";
        EXPECT_EQ(screen, byButton.front());
        EXPECT_EQ(byReturn, byButton);
    }
};

TEST_F(TabReturnTest, EachTabsReturnLeavesEditingBeforeItPushes) {
    launchStationTab(false);
    auto line = home->lineViewController();
    struct Case {
        const char* name;
        int tabTag;
        QueryTabBase* tab;
        // Fills the fields; returns the field Return is pressed in.
        std::function<CustomTextField*()> fill;
        // The button that opens the same screen without editing.
        Button* button;
    } cases[] = {
        {"station", CenterViewController::kStationTabTag, station.get(),
         [&] {
             station->textField()->setText("外滩");
             return station->textField().get();
         },
         station->rightButton().get()},
        {"line", CenterViewController::kLineTabTag, line.get(),
         [&] {
             line->textField()->setText("1路");
             return line->textField().get();
         },
         line->rightButton().get()},
        {"transfer", CenterViewController::kTransferTabTag, tab.get(),
         [&] {
             tab->startStationField()->setText("外滩");
             tab->endStationField()->setText("南京东路");
             return tab->endStationField().get();
         },
         tab->queryButton().get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        home->tabButtonPressed(c.tabTag);
        settle();
        CustomTextField* field = c.fill();
        const auto byButton = layoutAfter([&] { tapView(c.button); }, std::string("tab_return_") + c.name + "_button");
        const auto byReturn = layoutAfter(
            [&] {
                tapView(field);
                ASSERT_TRUE(c.tab->isTextFieldEditing());
                run("key return");
                EXPECT_FALSE(c.tab->isTextFieldEditing());
            },
            std::string("tab_return_") + c.name + "_return");
        expectSameLayout(byReturn, byButton);
    }
}

}  // namespace tab_return_test
}  // namespace kest::testing
