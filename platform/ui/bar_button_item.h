#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/image_ref.h"
#include "platform/ui/view.h"

namespace kest {

enum class BarButtonStyle { Plain, Bordered, Done };
enum class BarButtonKind { Normal, FlexibleSpace, FixedSpace };

// An item of a toolbar or navigation bar: a titled or image button, a custom
// view, or space. Its action is a function, or the name of an action sent
// up the responder chain from the item's view.
class BarButtonItem {
public:
    static std::shared_ptr<BarButtonItem> withTitle(std::string title, BarButtonStyle style,
                                                    std::function<void()> action = {});
    static std::shared_ptr<BarButtonItem> withImage(ImageRef image, BarButtonStyle style,
                                                    std::function<void()> action = {});
    static std::shared_ptr<BarButtonItem> withCustomView(ViewPtr view);
    static std::shared_ptr<BarButtonItem> flexibleSpace();
    static std::shared_ptr<BarButtonItem> fixedSpace(double width);

    BarButtonKind kind() const { return kind_; }
    const std::string& title() const { return title_; }
    void setTitle(std::string t);
    const ImageRef& image() const { return image_; }
    BarButtonStyle style() const { return style_; }
    void setStyle(BarButtonStyle s) { style_ = s; }
    double width() const { return width_; }  // 0: as wide as its content
    void setWidth(double w) { width_ = w; }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);

    void setAction(std::function<void()> action) { action_ = std::move(action); }
    // A named action sent up the responder chain when there is no function.
    void setActionName(std::string name) { actionName_ = std::move(name); }
    const std::string& actionName() const { return actionName_; }
    // Runs the action as a tap would.
    void trigger();

    // The view shown for the item (made on first use): the custom view, or a
    // button with the title or image; null for spaces.
    ViewPtr view();
    const ViewPtr& customView() const { return custom_; }

private:
    BarButtonKind kind_ = BarButtonKind::Normal;
    std::string title_;
    ImageRef image_;
    BarButtonStyle style_ = BarButtonStyle::Plain;
    double width_ = 0;
    int tag_ = 0;
    bool enabled_ = true;
    std::function<void()> action_;
    std::string actionName_;
    ViewPtr custom_;
    ViewPtr made_;
};

}  // namespace kest
