#pragma once

#include "platform/ui/control.h"

namespace kest {

// An on/off switch (79 x 27); a tap flips it and reports ValueChanged.
class Switch : public Control {
public:
    explicit Switch(Rect frame = {});
    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    const Color& onTintColor() const { return onTint_; }
    void setOnTintColor(const Color& c);

    void touchesEnded(const Touch& t) override;
    void draw(Graphics& g, Rect bounds) override;
    std::string visibleText() const override { return on_ ? "ON" : "OFF"; }

private:
    bool on_ = false;
    Color onTint_ = Color::rgb255(0, 127, 234);
};

}  // namespace kest
