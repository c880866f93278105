#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/label.h"
#include "platform/ui/view.h"

namespace kest {

class ActivityIndicatorView;

enum class ProgressHudMode { Indeterminate, Determinate, CustomView, Text };

// A progress overlay: a dark rounded box in the middle of its frame with a
// busy indicator (or a custom view, or nothing), a label and a detail label.
// While shown it takes every touch in its frame when user interaction is on
// (the screens below cannot be used); with interaction off touches pass
// through. Hidden until show(); hide() after a delay runs on the main loop's
// clock, and a show() in between cancels it.
class ProgressHud : public View {
public:
    static constexpr double kFadeDuration = 0.3;

    explicit ProgressHud(Rect frame = {});
    // An overlay covering `view` and added to it.
    static std::shared_ptr<ProgressHud> showOn(View* view, bool animated);

    ProgressHudMode mode() const { return mode_; }
    void setMode(ProgressHudMode m);
    const std::string& labelText() const { return label_->text(); }
    void setLabelText(std::string t);
    const std::string& detailsLabelText() const { return details_->text(); }
    void setDetailsLabelText(std::string t);
    const ViewPtr& customView() const { return custom_; }
    void setCustomView(ViewPtr v);
    double margin() const { return margin_; }
    void setMargin(double m);
    double progress() const { return progress_; }
    void setProgress(double p);
    bool removeFromSuperViewOnHide() const { return removeOnHide_; }
    void setRemoveFromSuperViewOnHide(bool r) { removeOnHide_ = r; }

    void show(bool animated);
    void hide(bool animated);
    void hide(bool animated, double afterDelay);
    bool isShowing() const { return showing_; }
    // The box in the middle, in own coordinates.
    Rect boxRect() const { return box_; }
    Label* label() const { return label_.get(); }
    Label* detailsLabel() const { return details_.get(); }

    void layoutSubviews() override;
    void draw(Graphics& g, Rect bounds) override;

private:
    void finishHide();

    ProgressHudMode mode_ = ProgressHudMode::Indeterminate;
    std::shared_ptr<Label> label_, details_;
    std::shared_ptr<ActivityIndicatorView> indicator_;
    ViewPtr custom_;
    double margin_ = 20;
    double progress_ = 0;
    bool removeOnHide_ = false;
    bool showing_ = false;
    std::uint64_t generation_ = 0;
    Rect box_;
};

}  // namespace kest
