#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/view.h"

namespace kest {

// What alerts and action sheets share: a list of titled buttons addressed by
// index, showing over the application's window from any thread (the panel
// appears on the main thread), and closing after a button tap or
// programmatically. A tap tells the owner (notifyClicked, then onClick) the
// button's index, then the panel closes: notifyWillDismiss, the closing
// animation, removal from the window, notifyDidDismiss. While shown the panel
// keeps itself alive through the window.
class ModalButtonPanel : public View {
public:
    // Called with the clicked index after the delegate.
    std::function<void(int)> onClick;

    int addButtonWithTitle(std::string title);
    int numberOfButtons() const { return int(titles_.size()); }
    std::string buttonTitleAtIndex(int i) const;
    Button* button(int i) const;

    // Closes as if button `index` was tapped, without the clicked call.
    void dismissWithClickedButtonIndex(int index, bool animated);
    bool isVisible() const { return visible_; }

    void draw(Graphics& g, Rect bounds) override;

protected:
    explicit ModalButtonPanel(Rect frame = {}) : View(frame) {}

    // Shows the panel on the main thread (now when called there).
    void present();
    // Puts the panel on screen (main thread, not yet visible): adds it to the
    // window and starts its opening animation.
    virtual void presentNow() = 0;
    // The view the buttons go in, and the looks of button `index`.
    virtual View& buttonContainer() { return *this; }
    virtual void styleButton(Button& button, int index) = 0;
    // Changes the model values the closing animation moves to.
    virtual void animateOut() = 0;
    // After the panel left the window, before notifyDidDismiss.
    virtual void didClose() {}
    virtual void notifyClicked(int index) = 0;
    virtual void notifyWillDismiss(int index) = 0;
    virtual void notifyDidDismiss(int index) = 0;
    // Closing animation length.
    virtual double closeDuration() const = 0;

    // Makes the buttons anew for the titles (after the titles or looks changed).
    void rebuildButtons();
    // Ends editing in the window and marks the panel shown.
    void beginShowing();

    std::vector<std::string> titles_;
    std::vector<std::shared_ptr<Button>> buttons_;

private:
    void tapped(int index);

    bool visible_ = false;
    bool dismissing_ = false;
};

}  // namespace kest
