#include "settings/feed_back_view_controller.h"

#include "platform/ui/font.h"

namespace kest {

void FeedBackViewController::setCorrectString(const std::string& text) {
    correctString_ = text;
    if (isViewLoaded()) viewDidLoad();
}

void FeedBackViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    setTitle(correctString_ ? kCorrectionTitle : kTitle);
    view()->setBackgroundColor(Color::rgb255(240, 240, 240));
    if (!correctString_) return;
    if (!contentLabel_) {
        contentLabel_ = std::make_shared<Label>(Rect{15, 15, view()->bounds().width() - 30, 60});
        contentLabel_->setFont(Font::systemFont(15));
        contentLabel_->setNumberOfLines(0);
        view()->addSubview(contentLabel_);
    }
    contentLabel_->setText(*correctString_);
}

}  // namespace kest
