#include "results/transfer_result_view_controller.h"

#include "platform/ui/font.h"

namespace kest {

namespace {

std::shared_ptr<Label> nameLabel(View& parent, double y, const std::string& text) {
    auto label = std::make_shared<Label>(Rect{15, y, parent.bounds().size.width - 30, 30});
    label->setFont(Font::systemFont(16));
    label->setText(text);
    parent.addSubview(label);
    return label;
}

}  // namespace

void TransferResultViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    setTitle(kTitle);
    view()->setBackgroundColor(Color::rgb255(240, 240, 240));
    startLabel_ = nameLabel(*view(), 60, startStation_);
    endLabel_ = nameLabel(*view(), 100, endStation_);
}

}  // namespace kest
