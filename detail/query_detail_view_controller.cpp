#include "detail/query_detail_view_controller.h"

namespace kest {

void QueryDetailViewController::viewDidLoad() {
    CustomViewController::viewDidLoad();
    setTitle(isStation_ ? "站点详情" : "线路详情");
    view()->setBackgroundColor(Color::white());
    queryLabel_ = std::make_shared<Label>(Rect{20, 80, view()->bounds().width() - 40, 40});
    queryLabel_->setText(queryString_);
    queryLabel_->setFont(Font::systemFont(18));
    queryLabel_->setTextAlignment(TextAlignment::Center);
    view()->addSubview(queryLabel_);
}

}  // namespace kest
