// The transfer tab's two fields on the demo city, driven as a person would:
// Tab into a filled field replaces its text, and a long station name ends
// before the near-station button lying over the field's right end.

#include "tests/support/center_nav_fixture.h"
#include "tests/support/test_driver.h"

#include "platform/ui/renderer.h"
#include "query/query_transfer_view_controller.h"

#include <memory>
#include <string>

namespace kest::testing {
namespace {

class TransferFieldsTest : public HomeTest {
protected:
    void SetUp() override {
        HomeTest::SetUp();
        launchDemo();
        tab = home->transferViewController();
        ASSERT_TRUE(tab);
    }

    void run(const std::string& script) {
        window().layoutTree();
        TestDriver driver(Application::shared().window());
        ASSERT_EQ(driver.runScript(script), HeadlessDriver::kOk) << script << ": " << driver.lastError();
        window().layoutTree();
    }

    std::shared_ptr<QueryTransferViewController> tab;
};

TEST_F(TransferFieldsTest, TabIntoTheFilledStartFieldReplacesItsText) {
    tapView(tab->startStationField().get());
    ASSERT_TRUE(tab->startStationField()->isEditing());
    run("type 红旗里\nkey tab\ntype 西山湾南\nkey tab");
    EXPECT_TRUE(tab->startStationField()->isEditing()) << "Tab went round to the start field";
    EXPECT_TRUE(tab->startStationField()->hasSelectedText());
    keepShot("transfer_fields_tab_selects");
    run("type 幸福园南");
    EXPECT_EQ(tab->startStationField()->text(), "幸福园南");
    EXPECT_EQ(tab->endStationField()->text(), "西山湾南");
    keepShot("transfer_fields_tab_replaced");
}

// The button's image lets the field show through around the pin: a name in
// the field leaves the button's square as the empty field shows it.
TEST_F(TransferFieldsTest, ALongNameInTheEndFieldEndsBeforeTheNearButton) {
    Button* pin = tab->nearButton(QueryTransferViewController::kEndNearButtonTag);
    ASSERT_TRUE(pin);
    const Rect square = pin->convertRectTo(pin->bounds(), nullptr);
    auto pixelsOfPin = [&] {
        window().layoutTree();
        Renderer renderer(window().bounds().size, 2);
        renderer.render(window());
        std::vector<unsigned> pixels;
        for (int y = int(square.minY() * 2); y < int(square.maxY() * 2); ++y)
            for (int x = int(square.minX() * 2); x < int(square.maxX() * 2); ++x)
                pixels.push_back(renderer.pixel(x, y));
        return pixels;
    };
    const auto empty = pixelsOfPin();
    tab->endStationField()->setText("中山大道南口与新华大道北口交叉口");
    keepShot("transfer_fields_long_end_name");
    EXPECT_TRUE(pixelsOfPin() == empty) << "no text under the near button";
    const CustomTextField& field = *tab->endStationField();
    EXPECT_LE(field.convertRectTo(field.textRect(), nullptr).maxX(), square.minX());
}

}  // namespace
}  // namespace kest::testing
