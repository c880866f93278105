// The home page drawn at the scales a resized or smaller window takes: the
// transfer tab's 到站提醒 and 一键回家 buttons and its two fields are one
// colour across their bodies (no seam where the parts of their stretchable
// images meet, no part rounded away), at rest and while a name is typed, and
// the first-run tip's dimming reaches every edge of the screen. Keeps the
// shots among the test artefacts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/renderer.h"
#include "query/center_view_controller.h"
#include "query/query_transfer_view_controller.h"
#include "shell/custom_text_field.h"
#include "tests/support/center_nav_fixture.h"
#include "tests/support/test_driver.h"

namespace kest::testing {
namespace {

// A view's rectangle in the window's points.
Rect onWindow(const View& v) { return v.convertRectTo(v.bounds(), nullptr); }

// The pixels of `body` (points) that differ from the body's first pixel,
// leaving out those within a pixel of `over` (what is drawn on the body: a
// title, a placeholder, a button lying over it).
int offColourPixels(const Renderer& r, const Rect& body, const std::vector<Rect>& over) {
    const double s = r.scale();
    auto covered = [&](int x, int y) {
        return std::any_of(over.begin(), over.end(), [&](const Rect& o) {
            return x >= std::floor(o.minX() * s) - 1 && x < std::ceil(o.maxX() * s) + 1 &&
                   y >= std::floor(o.minY() * s) - 1 && y < std::ceil(o.maxY() * s) + 1;
        });
    };
    bool first = true;
    unsigned colour = 0;
    int off = 0;
    for (int y = int(std::ceil(body.minY() * s)); y < int(std::floor(body.maxY() * s)); ++y)
        for (int x = int(std::ceil(body.minX() * s)); x < int(std::floor(body.maxX() * s)); ++x) {
            if (covered(x, y)) continue;
            const unsigned p = r.pixel(x, y);
            if (first) colour = p, first = false;
            off += p != colour;
        }
    EXPECT_FALSE(first) << "the body had no pixel to look at";
    return off;
}

std::string percent(double scale) { return std::to_string(int(std::lround(scale * 100))); }

class HomePageScalesTest : public HomeTest {
protected:
    // The window drawn at `scale`, kept as NAME_<scale in percent>.png.
    Renderer& render(double scale, const std::string& name) {
        window().layoutTree();
        renderer = std::make_unique<Renderer>(window().bounds().size, scale);
        renderer->render(window());
        EXPECT_TRUE(renderer->writePng(shotsDirectory() / (name + "_" + percent(scale) + ".png")));
        return *renderer;
    }

    // Each of the transfer tab's text buttons is one colour across its
    // body: its rectangle less the border and the round corners.
    void expectWholeButtons(const Renderer& r) {
        auto tab = home->transferViewController();
        for (const auto& button : {tab->btnStationAlarm(), tab->btnGoHome()}) {
            SCOPED_TRACE(button->titleLabel()->text());
            EXPECT_EQ(offColourPixels(r, onWindow(*button).insetBy(3, 3), {onWindow(*button->titleLabel())}), 0);
        }
    }

    // And so is each of its fields, around its text and what lies on it
    // (the clear button, the near-station button).
    void expectWholeFields(const Renderer& r) {
        auto tab = home->transferViewController();
        const std::pair<CustomTextField*, int> fields[] = {
            {tab->startStationField().get(), QueryTransferViewController::kStartNearButtonTag},
            {tab->endStationField().get(), QueryTransferViewController::kEndNearButtonTag}};
        for (const auto& [field, pinTag] : fields) {
            SCOPED_TRACE(field->placeholder());
            std::vector<Rect> over{field->convertRectTo(field->textRect(), nullptr)};
            if (!field->clearButton()->isHidden()) over.push_back(onWindow(*field->clearButton()));
            if (Button* pin = tab->nearButton(pinTag); !pin->isHidden()) over.push_back(onWindow(*pin));
            EXPECT_EQ(offColourPixels(r, onWindow(*field).insetBy(3, 3), over), 0);
        }
    }

    void run(const std::string& script) {
        window().layoutTree();
        TestDriver driver(Application::shared().window());
        ASSERT_EQ(driver.runScript(script), HeadlessDriver::kOk) << script << ": " << driver.lastError();
    }

    std::unique_ptr<Renderer> renderer;
};

TEST_F(HomePageScalesTest, ButtonsAndFieldsAreWholeAtFractionalScales) {
    launchDemo();
    for (double scale : {1.5, 1.76, 1.25, 0.88, 0.53}) {
        SCOPED_TRACE(scale);
        const Renderer& r = render(scale, "home_page_scale");
        expectWholeButtons(r);
        expectWholeFields(r);
    }
    // A name typed into the start field: the fields narrow beside the
    // cancel button and stretch their images anew (the suggestions cover
    // the buttons).
    tapView(home->transferViewController()->startStationField().get());
    run("type 红旗里\nwait 1");
    for (double scale : {1.5, 0.88}) {
        SCOPED_TRACE(scale);
        expectWholeFields(render(scale, "home_page_scale_typing"));
    }
}

// With 线路 selected, 换乘 and 站点 are both unselected and meet without a
// line between them, as at 2: the station tab lies over the transfer tab's
// last point. Every pixel across their meeting is the tabs' grey.
TEST_F(HomePageScalesTest, TheTabHeaderShowsNoLineBetweenTransferAndStation) {
    launchDemo();
    auto* strip = window().viewWithTag(CenterViewController::kTabStripTag);
    ASSERT_TRUE(strip);
    tapView(strip->viewWithTag(CenterViewController::kLineTabTag));
    auto* station = strip->viewWithTag(CenterViewController::kStationTabTag);
    const Rect meeting = onWindow(*station);
    for (double scale : {2.0, 1.5, 1.76, 2.5, 3.3}) {
        SCOPED_TRACE(scale);
        const Renderer& r = render(scale, "tab_header_line_selected");
        const unsigned grey =
            r.pixel(int(std::lround((meeting.minX() + 30) * scale)), int(std::lround((meeting.minY() + 40) * scale)));
        EXPECT_EQ(grey, 0xFFE9EDF2u);
        // Three points either side of the meeting, over the height where a
        // tab shows its separator.
        const int x0 = int(std::floor((meeting.minX() - 3) * scale)), x1 = int(std::ceil((meeting.minX() + 3) * scale));
        int off = 0;
        for (int y = int(std::ceil((meeting.minY() + 8) * scale)); y < int((meeting.minY() + 36) * scale); ++y)
            for (int x = x0; x < x1; ++x) off += r.pixel(x, y) != grey;
        EXPECT_EQ(off, 0);
    }
}

TEST_F(HomePageScalesTest, TheFirstRunTipDimsTheScreenToItsEdges) {
    Registry::markTipSeen(DefaultsKey::kIsDownloadTip);
    installDemoCity();
    saveDemoCity(false);
    launch();
    advance(3);
    ASSERT_TRUE(window().viewWithTag(kMoreFunctionTipTag)) << "the first tip is up";
    for (double scale : {1.76, 1.5, 1.25, 0.88}) {
        SCOPED_TRACE(scale);
        const Renderer& r = render(scale, "home_page_scale_tip");
        const int w = r.pixelWidth(), h = r.pixelHeight();
        // Rows and a column where the page beneath is plain at the edge.
        for (double y : {300.0, 540.0}) {
            const int row = int(y * scale);
            EXPECT_EQ(r.pixel(0, row), r.pixel(2, row)) << "left edge at " << y;
            EXPECT_EQ(r.pixel(w - 1, row), r.pixel(w - 3, row)) << "right edge at " << y;
        }
        const int column = int(200 * scale);
        EXPECT_EQ(r.pixel(column, h - 1), r.pixel(column, h - 3)) << "bottom edge";
    }
}

}  // namespace
}  // namespace kest::testing
