// Navigation controllers: their view inside another view, the bar's items
// (left, right, back, hidden back), custom subviews of the bar across pushes
// and pops, and the bar sliding away and back on the clock.
#include <gtest/gtest.h>

#include "model_fixture.h"
#include "platform/ui/button.h"
#include "platform/ui/navigation_controller.h"

namespace kest::test {

using NavigationModel = UiModelTest;

TEST_F(NavigationModel, ItsViewWorksAsASubviewOfAnotherView) {
    auto holder = makeView<View>(Rect{20, 100, 200, 300});
    window->addSubview(holder);
    auto a = std::make_shared<ViewController>();
    a->setTitle("换乘");
    auto nav = std::make_shared<NavigationController>(a);
    nav->view()->setFrame(holder->bounds());
    holder->addSubview(nav->view());
    window->layoutTree();
    EXPECT_EQ(nav->navigationBar()->frame(), (Rect{0, 0, 200, 44}));
    EXPECT_EQ(a->view()->frame(), (Rect{0, 44, 200, 256}));

    auto b = std::make_shared<ViewController>();
    b->setTitle("线路");
    nav->pushViewController(b, true);
    advance(NavigationController::kPushDuration + 0.05);
    EXPECT_EQ(nav->topViewController(), b.get());
    EXPECT_EQ(b->view()->frame(), (Rect{0, 44, 200, 256}));
    EXPECT_TRUE(b->view()->isDescendantOf(holder.get()));
    EXPECT_EQ(nav->navigationBar()->titleLabel()->text(), "线路");
    // The back button is found and tapped through the window at its place.
    Button* back = nav->navigationBar()->backButton();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->currentTitle(), "换乘");
    tapView(back);
    advance(NavigationController::kPushDuration + 0.05);
    EXPECT_EQ(nav->topViewController(), a.get());
    // The holder resizing resizes the bar and the screen.
    holder->setFrame(Rect{0, 100, 320, 400});
    nav->view()->setFrame(holder->bounds());
    EXPECT_EQ(nav->navigationBar()->frame().width(), 320);
    EXPECT_EQ(a->view()->frame(), (Rect{0, 44, 320, 356}));
}

TEST_F(NavigationModel, BarItemsBackButtonAndCustomSubviews) {
    auto a = std::make_shared<ViewController>();
    a->setTitle("首页");
    auto menu = BarButtonItem::withTitle("菜单", BarButtonStyle::Bordered);
    a->navigationItem().setLeftBarButtonItem(menu);
    auto nav = std::make_shared<NavigationController>(a);
    window->setRootViewController(nav);
    NavigationBar* bar = nav->navigationBar();
    // A view the screen puts on the bar itself.
    auto logo = makeView<View>(Rect{140, 4, 36, 36});
    bar->addSubview(logo);
    window->layoutTree();
    ASSERT_NE(bar->leftItemView(), nullptr);
    EXPECT_EQ(bar->leftItemView()->frame().x(), 5);
    EXPECT_EQ(bar->backButton() ? bar->backButton()->superview() : nullptr, nullptr);

    auto b = std::make_shared<ViewController>();
    b->setTitle("设置");
    auto save = BarButtonItem::withTitle("保存", BarButtonStyle::Done);
    b->navigationItem().setRightBarButtonItem(save);
    nav->pushViewController(b, false);
    window->layoutTree();
    EXPECT_EQ(logo->superview(), bar);  // custom subviews stay
    ASSERT_NE(bar->rightItemView(), nullptr);
    EXPECT_NEAR(bar->rightItemView()->frame().maxX(), 315, 0.01);
    ASSERT_NE(bar->backButton(), nullptr);
    EXPECT_EQ(bar->backButton()->superview(), bar);
    EXPECT_EQ(bar->backButton()->currentTitle(), "首页");
    EXPECT_EQ(bar->leftItemView(), nullptr);  // the first screen's menu went with it

    // A screen that hides the back button shows none.
    auto c = std::make_shared<ViewController>();
    c->navigationItem().setHidesBackButton(true);
    nav->pushViewController(c, false);
    window->layoutTree();
    EXPECT_TRUE(bar->backButton() == nullptr || bar->backButton()->superview() == nullptr);
    EXPECT_EQ(bar->rightItemView(), nullptr);
    // Changing an item of the top screen shows at once.
    c->navigationItem().setRightBarButtonItem(BarButtonItem::withTitle("完成", BarButtonStyle::Done));
    window->layoutTree();
    ASSERT_NE(bar->rightItemView(), nullptr);
    EXPECT_EQ(bar->rightItemView()->visibleText(), "完成");

    nav->popToRootViewController(false);
    window->layoutTree();
    EXPECT_EQ(logo->superview(), bar);
    EXPECT_EQ(bar->titleLabel()->text(), "首页");
    EXPECT_NE(bar->leftItemView(), nullptr);
}

TEST_F(NavigationModel, BarSlidesAwayAndBackOnTheClock) {
    auto a = std::make_shared<ViewController>();
    auto nav = std::make_shared<NavigationController>(a);
    window->setRootViewController(nav);
    NavigationBar* bar = nav->navigationBar();
    nav->setNavigationBarHidden(true, true);
    EXPECT_TRUE(nav->isNavigationBarHidden());
    advance(0.1);
    double y = bar->displayFrame().y();
    EXPECT_LT(y, 0);
    EXPECT_GT(y, -44);
    EXPECT_LT(a->view()->displayFrame().y(), 44);
    EXPECT_GT(a->view()->displayFrame().y(), 0);
    advance(0.3);
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(a->view()->frame(), nav->view()->bounds());

    nav->setNavigationBarHidden(false, true);
    EXPECT_FALSE(bar->isHidden());
    advance(0.1);
    EXPECT_LT(bar->displayFrame().y(), 0);
    advance(0.3);
    EXPECT_EQ(bar->displayFrame().y(), 0);
    EXPECT_EQ(a->view()->frame().y(), 44);
}

}  // namespace kest::test
