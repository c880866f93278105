#pragma once

#include <functional>
#include <memory>

#include "platform/ui/image_ref.h"
#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace kest {

class NavigationItem;
class Button;

enum class BarStyle { Default, Black, BlackTranslucent };

// The bar at the top of a navigation controller: a background (colour or
// image), the top screen's title (or title view), its left and right items,
// and a back button when there is a screen to go back to. Screens may add
// subviews of their own; those stay when the items change.
class NavigationBar : public View {
public:
    static constexpr double kHeight = 44;

    explicit NavigationBar(Rect frame = {});

    const ImageRef& backgroundImage() const { return background_; }
    void setBackgroundImage(ImageRef image);
    BarStyle barStyle() const { return style_; }
    void setBarStyle(BarStyle s);
    const Color& tintColor() const { return tint_; }
    void setTintColor(const Color& c);

    // Shows `top` (and a back button to `back` unless it is null or `top` hides it).
    void showItems(NavigationItem* top, NavigationItem* back);
    // Called when the back button is tapped.
    std::function<void()> onBack;

    Label* titleLabel() const { return title_.get(); }
    Button* backButton() const { return backButton_.get(); }
    View* leftItemView() const { return left_.get(); }
    View* rightItemView() const { return right_.get(); }

    void layoutSubviews() override;
    void draw(Graphics& g, Rect bounds) override;

private:
    void removeItemViews();

    ImageRef background_;
    BarStyle style_ = BarStyle::Default;
    Color tint_ = Color::rgb255(40, 110, 200);
    std::shared_ptr<Label> title_;
    ViewPtr titleView_;
    ViewPtr left_;
    ViewPtr right_;
    std::shared_ptr<Button> backButton_;
};

}  // namespace kest
