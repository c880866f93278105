#pragma once

#include <memory>

#include "platform/ui/view.h"

namespace kest {

class Timer;

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

// A spinning busy indicator; spins on the main loop's clock while animating.
class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
    ~ActivityIndicatorView() override;

    ActivityIndicatorStyle style() const { return style_; }
    void setStyle(ActivityIndicatorStyle s);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool h);
    // The spoke drawn brightest now (0..11).
    int phase() const { return phase_; }

    void draw(Graphics& g, Rect bounds) override;

private:
    ActivityIndicatorStyle style_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
    int phase_ = 0;
    std::shared_ptr<Timer> timer_;
};

}  // namespace kest
