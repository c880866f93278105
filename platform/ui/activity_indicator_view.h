#pragma once

#include <memory>

#include "platform/ui/view.h"

namespace kest {

class Timer;

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

// A spinning busy indicator; spins on the main loop's clock while animating.
// Main thread only.
//
// Twelve spokes around the centre of the bounds (12 o'clock first, going
// clockwise), each from 0.45 to 0.95 of the radius and 0.18 of it thick; the
// spoke at phase() is brightest and each one before it fades by 1/14. The
// spinner is drawn as one picture on the device pixel grid: where the
// transform keeps squares upright, it lies on a square of whole device pixels
// whose centre (a pixel corner or a pixel's centre, whichever lets a level
// spoke spread over fewer pixels) is the nearest to the bounds' centre, and
// every spoke is one antialiased shape moved by exact quarter turns and
// mirrors of that square, so opposite spokes cover the same pixels and a
// level spoke is no heavier than a slanted one, at any scale and wherever the
// spinner lies. Under any other transform the spokes are plain antialiased
// shapes.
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
    // The spokes' coverage on a square of device pixels (one picture per spoke).
    struct SpokeMasks;

    ActivityIndicatorStyle style_;
    bool animating_ = false;
    bool hidesWhenStopped_ = true;
    int phase_ = 0;
    std::shared_ptr<Timer> timer_;
    // The masks of the last square drawn on, kept while its side and the
    // radius in device pixels stay (a change of scale drops them).
    std::unique_ptr<SpokeMasks> masks_;
};

}  // namespace kest
