// Details of the controls: the progress overlay's modes, labels shrinking
// and sizing to fit, button edge insets, the activity indicator on the clock,
// left-aligned alert messages.
#include <gtest/gtest.h>

#include "model_fixture.h"
#include "platform/ui/activity_indicator_view.h"
#include "platform/ui/alert_view.h"
#include "platform/ui/button.h"
#include "platform/ui/headless_driver.h"
#include "platform/ui/label.h"
#include "platform/ui/picker_view.h"
#include "platform/ui/progress_hud.h"
#include "platform/ui/text_field.h"
#include "platform/ui/text_metrics.h"

namespace kest::test {

using ControlDetails = UiModelTest;

// showOn adds the overlay to the window. The custom view is set while the overlay is busy, so it
// stays hidden.
TEST_F(ControlDetails, ProgressOverlayModesShowTheirParts) {
    auto hud = ProgressHud::showOn(window.get(), false);
    hud->setLabelText("正在加载");
    hud->setDetailsLabelText("上海数据库");
    auto tick = makeView<View>(Rect{0, 0, 37, 37});
    hud->setCustomView(tick);
    window->layoutTree();
    // The indicator is expected to be the overlay's first subview.
    auto* indicator = dynamic_cast<ActivityIndicatorView*>(hud->subviews().front().get());
    ASSERT_NE(indicator, nullptr);

    // Busy: the spinning indicator above the texts, all inside the box.
    EXPECT_EQ(hud->mode(), ProgressHudMode::Indeterminate);
    EXPECT_TRUE(indicator->isAnimating());
    EXPECT_FALSE(indicator->isHidden());
    EXPECT_TRUE(tick->isHidden());
    // The parts stack downward: the indicator's bottom lies above the label's top, and the label
    // ends above the detail text.
    EXPECT_LT(indicator->frame().maxY(), hud->label()->frame().minY());
    EXPECT_LT(hud->label()->frame().maxY(), hud->detailsLabel()->frame().maxY());
    Rect box = hud->boxRect();
    // Both opposite corners of each part must lie inside the box.
    for (const View* v : {static_cast<const View*>(indicator), static_cast<const View*>(hud->label()),
                          static_cast<const View*>(hud->detailsLabel())}) {
        EXPECT_TRUE(box.contains(v->frame().origin));
        EXPECT_TRUE(box.contains(Point{v->frame().maxX(), v->frame().maxY()}));
    }
    // The detail text shows.
    EXPECT_NE(HeadlessDriver::findViewShowingText(*window, "上海数据库"), nullptr);

    // Custom view: the view takes the indicator's place.
    hud->setMode(ProgressHudMode::CustomView);
    window->layoutTree();
    EXPECT_FALSE(indicator->isAnimating());
    EXPECT_TRUE(indicator->isHidden());
    EXPECT_FALSE(tick->isHidden());
    EXPECT_NEAR(tick->frame().midX(), box.midX(), 0.01);
    EXPECT_LT(tick->frame().maxY(), hud->label()->frame().minY());

    // Text only: no indicator, no custom view, a box just around the texts.
    hud->setMode(ProgressHudMode::Text);
    window->layoutTree();
    EXPECT_TRUE(indicator->isHidden());
    EXPECT_TRUE(tick->isHidden());
    // In text mode the box height is the two labels plus a 4-point gap plus a margin above and
    // below. This must come out smaller than the busy box.
    double texts = hud->label()->frame().height() + hud->detailsLabel()->frame().height() + 4;
    EXPECT_NEAR(hud->boxRect().height(), texts + 2 * hud->margin(), 0.01);
    EXPECT_LT(hud->boxRect().height(), box.height());

    // Back to busy: the indicator turns again.
    hud->setMode(ProgressHudMode::Indeterminate);
    // Switching back starts the indicator again without another layout pass.
    EXPECT_TRUE(indicator->isAnimating());

    // Removed from its view when hidden, having been added by showOn.
    hud->hide(true, 1.5);
    // Hiding waits 1.5 s and then fades. Moving the clock just past the delay plus the fade
    // removes the overlay from the window, because showOn added it there.
    advance(1.5 + ProgressHud::kFadeDuration + 0.01);
    EXPECT_EQ(hud->superview(), nullptr);
}

TEST_F(ControlDetails, LabelsShrinkAndSizeToFit) {
    auto label = makeView<Label>(Rect{0, 0, 200, 30});
    label->setText("人民广场 People's Square 地铁站");
    label->setFont(Font::boldSystemFont(18));
    double full = TextMetrics::width(label->text(), label->font());
    // The text is wider than the 200-point label, so shrinking would be needed.
    ASSERT_GT(full, 200);
    EXPECT_EQ(label->displayFont().size, 18);  // no shrinking unless asked
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumFontSize(8);
    // With shrinking on, displayFont picks a smaller size no lower than the minimum whose text
    // width fits 200 points, and keeps the bold flag.
    Font shrunk = label->displayFont();
    EXPECT_LT(shrunk.size, 18);
    EXPECT_GE(shrunk.size, 8);
    EXPECT_TRUE(shrunk.bold);
    EXPECT_LE(TextMetrics::width(label->text(), shrunk), 200);
    // Half a point more would no longer fit, so the chosen size is as large as it can be to that
    // precision.
    EXPECT_GT(TextMetrics::width(label->text(), Font{shrunk.size + 0.5, true, {}}), 200);  // the largest that fits
    // Not below the minimum, even when the text does not fit then.
    label->setMinimumFontSize(14);
    // displayFont returns the minimum exactly even though the text is still wider than the label.
    EXPECT_EQ(label->displayFont().size, 14);

    // Size to fit: one line takes the text's size; several lines wrap in the width.
    auto one = makeView<Label>(Rect{5, 5, 10, 10});
    one->setFont(Font::systemFont(12));
    one->setText("末班 22:30");
    // sizeToFit keeps the origin and rounds the measured width and height up with ceil.
    one->sizeToFit();
    TextSize m = TextMetrics::measure(one->text(), one->font());
    EXPECT_EQ(one->frame().origin, (Point{5, 5}));
    EXPECT_EQ(one->frame().width(), std::ceil(m.width));
    EXPECT_EQ(one->frame().height(), std::ceil(m.height));
    auto many = makeView<Label>(Rect{0, 0, 100, 10});
    many->setNumberOfLines(0);
    many->setFont(Font::systemFont(14));
    many->setText("从人民广场乘坐地铁二号线到陆家嘴");
    many->sizeToFit();
    // The text is measured at width 100 with a line limit of 0, meaning no limit, and wraps to at
    // least two lines. The label's height is that height rounded up, and its width stays within
    // 100.
    TextSize mm = TextMetrics::measure(many->text(), many->font(), 100, 0);
    EXPECT_GE(mm.lines, 2);
    EXPECT_LE(many->frame().width(), 100);
    EXPECT_EQ(many->frame().height(), std::ceil(mm.height));
}

TEST_F(ControlDetails, ButtonEdgeInsetsMoveTheTitleWithoutCuttingIt) {
    auto b = Button::withType(ButtonType::Custom, Rect{0, 0, 200, 40});
    b->setTitle("查询");
    b->layoutIfNeeded();
    Rect plain = b->titleLabel()->frame();
    // The plain title is centred at 100 in the 200-point button.
    EXPECT_NEAR(plain.midX(), 100, 0.01);
    struct Case {
        ContentHorizontalAlignment align;
        EdgeInsets insets;
        double dx;
    } cases[] = {
        {ContentHorizontalAlignment::Center, EdgeInsets{0, 20, 0, 0}, 10},
        {ContentHorizontalAlignment::Center, EdgeInsets{0, 0, 0, 30}, -15},
        {ContentHorizontalAlignment::Left, EdgeInsets{0, 12, 0, 0}, 12},
        {ContentHorizontalAlignment::Right, EdgeInsets{0, 0, 0, 8}, -8},
    };
    for (const Case& c : cases) {
        // Each case starts from the centred layout with no insets, then changes the alignment and
        // measures `before`. This way `dx` holds only the insets' effect, not the alignment
        // change.
        b->setContentHorizontalAlignment(ContentHorizontalAlignment::Center);
        b->setTitleEdgeInsets({});
        b->layoutIfNeeded();
        b->setContentHorizontalAlignment(c.align);
        b->layoutIfNeeded();
        Rect before = b->titleLabel()->frame();
        b->setTitleEdgeInsets(c.insets);
        b->layoutIfNeeded();
        Rect after = b->titleLabel()->frame();
        EXPECT_NEAR(after.x() - before.x(), c.dx, 0.01) << int(c.align);
        // The title keeps its full width, so the insets move it without cutting it.
        EXPECT_EQ(after.width(), plain.width());  // the whole title still shows
    }
    // Only a button too narrow for the title and its insets shortens it.
    b->setContentHorizontalAlignment(ContentHorizontalAlignment::Center);
    // A left inset of 180 leaves 20 of the 200 points, less than the title needs, so the title is
    // shortened.
    b->setTitleEdgeInsets(EdgeInsets{0, 180, 0, 0});
    b->layoutIfNeeded();
    EXPECT_LT(b->titleLabel()->frame().width(), plain.width());
    // The shadow colour goes to the title.
    b->setTitleShadowColor(Color::black());
    EXPECT_EQ(b->titleLabel()->shadowColor(), Color::black());
}

TEST_F(ControlDetails, ActivityIndicatorTurnsOnTheClockAndHidesWhenStopped) {
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::Gray);
    window->addSubview(spinner);
    // The spinner is hidden before it is started.
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_FALSE(spinner->isHidden());
    int start = spinner->phase();
    advance(0.25);  // three steps of a twelfth of a second
    // At one step per twelfth of a second, 0.25 s is three steps, and the phase wraps modulo 12.
    EXPECT_EQ(spinner->phase(), (start + 3) % 12);
    spinner->stopAnimating();
    EXPECT_TRUE(spinner->isHidden());
    int stopped = spinner->phase();
    advance(1);
    // After stopping, the phase stays frozen while the clock moves on.
    EXPECT_EQ(spinner->phase(), stopped);
    spinner->setHidesWhenStopped(false);
    // Turning off hiding shows the stopped spinner at once.
    EXPECT_FALSE(spinner->isHidden());
}

TEST_F(ControlDetails, AlertMessageCanBeLeftAligned) {
    auto alert = AlertView::make("说明", "1. 选择城市\n2. 下载数据库", nullptr, "知道了");
    alert->setMessageAlignment(TextAlignment::Left);
    alert->show();
    advance(0.3);
    // The message label is found by part of its text. The message is aligned left while the title
    // stays centred. It has no line limit and is at least as tall as its text measured at its own
    // width, so both lines show.
    auto* message = dynamic_cast<Label*>(HeadlessDriver::findViewShowingText(*window, "选择城市"));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->textAlignment(), TextAlignment::Left);
    auto* title = dynamic_cast<Label*>(HeadlessDriver::findViewShowingText(*window, "说明"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->textAlignment(), TextAlignment::Center);
    EXPECT_EQ(message->numberOfLines(), 0);
    EXPECT_GE(message->frame().height(),
              TextMetrics::measure(message->text(), message->font(), message->frame().width(), 0).height);
    alert->dismissWithClickedButtonIndex(0, false);
    // Dismissing without animation hides the alert at once.
    EXPECT_FALSE(alert->isVisible());
}

TEST_F(ControlDetails, TextFieldReturnKeyAndReturnReachesTheDelegate) {
    struct Returns : TextFieldDelegate {
        int returns = 0;
        // The delegate counts returns and resigns the field, so after one return the field is no
        // longer first responder.
        bool textFieldShouldReturn(TextField& tf) override {
            ++returns;
            tf.resignFirstResponder();
            return true;
        }
    } delegate;
    auto field = makeView<TextField>(Rect{10, 100, 200, 30});
    field->setReturnKeyType(ReturnKeyType::Search);
    field->setDelegate(&delegate);
    window->addSubview(field);
    EXPECT_EQ(field->returnKeyType(), ReturnKeyType::Search);
    ASSERT_TRUE(field->becomeFirstResponder());
    // Typing and return report true because the field is first responder. The text view test shows
    // typeText returning false when editing is not allowed.
    EXPECT_TRUE(window->typeText("2路"));
    EXPECT_TRUE(window->pressReturn());
    EXPECT_EQ(delegate.returns, 1);
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_EQ(field->text(), "2路");
}

// `made` counts labels built new and `reused` counts labels handed back through `reusing`.
// Together they show how many row views the picker asks for.
TEST_F(ControlDetails, PickerRowViewsAreAskedForVisibleRowsAndReused) {
    struct Stations : PickerViewDataSource, PickerViewDelegate {
        int made = 0, reused = 0;
        int numberOfComponents(PickerView&) override { return 1; }
        int numberOfRows(PickerView&, int) override { return 40; }
        ViewPtr viewForRow(PickerView&, int row, int, ViewPtr reusing) override {
            auto label = std::dynamic_pointer_cast<Label>(reusing);
            if (label) {
                ++reused;
            } else {
                ++made;
                label = makeView<Label>();
            }
            label->setText("站" + std::to_string(row));
            return label;
        }
    } stations;
    auto picker = makeView<PickerView>(Rect{0, 300, 320, 216});
    picker->setDataSource(&stations);
    picker->setDelegate(&stations);
    window->addSubview(picker);
    window->layoutTree();
    int shown = stations.made;
    EXPECT_GT(shown, 3);
    // After one layout, only the rows in view of the 40 are built: more than 3 and fewer than 12.
    EXPECT_LT(shown, 12);  // only the rows in view
    ViewPtr v = picker->viewForRow(0, 0);
    ASSERT_TRUE(v);
    EXPECT_EQ(v->superview(), picker.get());
    EXPECT_EQ(v->visibleText(), "站0");
    // By this point at least one label has been handed back for reuse.
    EXPECT_GT(stations.reused, 0);
    // Selecting row 20 without animation and laying out puts row 20's view in the picker and takes
    // row 0's view out.
    picker->selectRow(20, 0, false);
    window->layoutTree();
    EXPECT_EQ(picker->viewForRow(20, 0)->superview(), picker.get());
    EXPECT_EQ(v->superview(), nullptr);  // row 0 scrolled out of view
    EXPECT_NE(HeadlessDriver::findViewShowingText(*window, "站20"), nullptr);
}

TEST_F(ControlDetails, ReloadingAPickerTakesAwayTheRowViewsOfTheOldRows) {
    struct Lines : PickerViewDataSource, PickerViewDelegate {
        std::string prefix = "站";
        int numberOfComponents(PickerView&) override { return 1; }
        int numberOfRows(PickerView&, int) override { return 10; }
        ViewPtr viewForRow(PickerView&, int row, int, ViewPtr reusing) override {
            auto label = std::dynamic_pointer_cast<Label>(reusing);
            if (!label) label = makeView<Label>();
            label->setText(prefix + std::to_string(row));
            return label;
        }
    } lines;
    auto picker = makeView<PickerView>(Rect{0, 300, 320, 216});
    picker->setDataSource(&lines);
    picker->setDelegate(&lines);
    window->addSubview(picker);
    window->layoutTree();
    // The number of row views after the first layout is kept to compare after the reload.
    std::size_t shown = picker->subviews().size();
    ASSERT_GT(shown, 0u);
    ASSERT_NE(HeadlessDriver::findViewShowingText(*window, "站0"), nullptr);

    lines.prefix = "线";
    // After reloading with a new prefix the picker holds the same number of row views. No old text
    // remains anywhere in the window, so the views of the old rows are replaced, not left behind.
    picker->reloadAllComponents();
    window->layoutTree();
    EXPECT_EQ(picker->subviews().size(), shown);
    EXPECT_EQ(HeadlessDriver::findViewShowingText(*window, "站0"), nullptr);
    EXPECT_NE(HeadlessDriver::findViewShowingText(*window, "线0"), nullptr);
}

TEST(AnimationCurves, EaseShapes) {
    for (AnimationCurve c :
         {AnimationCurve::Linear, AnimationCurve::EaseIn, AnimationCurve::EaseOut, AnimationCurve::EaseInOut}) {
        // Every curve starts at 0, ends at 1, and clamps inputs above 1 to 1.
        EXPECT_DOUBLE_EQ(Animation::ease(c, 0), 0);
        EXPECT_DOUBLE_EQ(Animation::ease(c, 1), 1);
        EXPECT_DOUBLE_EQ(Animation::ease(c, 1.5), 1);  // clamped
        double last = 0;
        // t is summed in steps of 0.1, so it goes 0.1, 0.2, … up to 0.9999999999999999 and the
        // loop runs ten times. Each value must not fall below the one before.
        for (double t = 0.1; t < 1; t += 0.1) {
            double v = Animation::ease(c, t);
            EXPECT_GE(v, last);
            last = v;
        }
    }
    EXPECT_DOUBLE_EQ(Animation::ease(AnimationCurve::Linear, 0.25), 0.25);
    // At 0.25, ease-in lies below the straight line and ease-out above it. Ease-in-out lies below
    // at 0.25, above at 0.75, and meets 0.5 at the middle.
    EXPECT_LT(Animation::ease(AnimationCurve::EaseIn, 0.25), 0.25);
    EXPECT_GT(Animation::ease(AnimationCurve::EaseOut, 0.25), 0.25);
    EXPECT_LT(Animation::ease(AnimationCurve::EaseInOut, 0.25), 0.25);
    EXPECT_GT(Animation::ease(AnimationCurve::EaseInOut, 0.75), 0.75);
    EXPECT_NEAR(Animation::ease(AnimationCurve::EaseInOut, 0.5), 0.5, 1e-9);
}

}  // namespace kest::test
