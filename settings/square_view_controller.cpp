#include "settings/square_view_controller.h"

#include "platform/ui/font.h"

namespace kest {

void SquareViewController::setContent(const std::string& content) {
    content_ = content;
    showContent();
}

void SquareViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    setTitle(kTitle);
    view()->setBackgroundColor(Color::rgb255(240, 240, 240));
    contentLabel_ = std::make_shared<Label>(Rect{15, 15, view()->bounds().width() - 30, 60});
    contentLabel_->setFont(Font::systemFont(15));
    contentLabel_->setNumberOfLines(0);
    view()->addSubview(contentLabel_);
    showContent();
}

void SquareViewController::showContent() {
    if (contentLabel_) contentLabel_->setText(content_);
}

}  // namespace kest
