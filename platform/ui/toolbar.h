#pragma once

#include <memory>
#include <vector>

#include "platform/ui/bar_button_item.h"
#include "platform/ui/navigation_bar.h"
#include "platform/ui/view.h"

namespace kest {

// A bar of items laid out left to right: fixed spaces keep their width,
// flexible spaces share what is left, so "返回", flexible space, "确定"
// puts the buttons at the two ends.
class Toolbar : public View {
public:
    explicit Toolbar(Rect frame = {});
    const std::vector<std::shared_ptr<BarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<BarButtonItem>> items, bool animated = false);
    BarStyle barStyle() const { return style_; }
    void setBarStyle(BarStyle s);
    const Color& tintColor() const { return tint_; }
    void setTintColor(const Color& c);
    const ImageRef& backgroundImage() const { return background_; }
    void setBackgroundImage(ImageRef image);

    void layoutSubviews() override;
    void draw(Graphics& g, Rect bounds) override;

private:
    std::vector<std::shared_ptr<BarButtonItem>> items_;
    BarStyle style_ = BarStyle::Default;
    Color tint_ = Color::rgb255(40, 110, 200);
    ImageRef background_;
};

}  // namespace kest
