#include "query/query_transfer_view_controller.h"

#include "platform/services/analytics.h"
#include "shell/center_view_controller.h"
#include "shell/registry.h"

namespace kest {

void QueryTransferViewController::setViewWithBackgroundColor(float grey, Rect frame,
                                                             CenterViewController* handler) {
    CenterViewController::prepareTabView(*this, grey, frame);
    handler_ = handler;
    buildViews();
}

void QueryTransferViewController::buildViews() {
    if (startField_) return;
    double w = view()->bounds().width();
    startField_ = CustomTextField::make(Rect{10, 10, w - 20, 40}, this);
    endField_ = CustomTextField::make(Rect{10, 58, w - 20, 40}, this);
    view()->addSubview(startField_);
    view()->addSubview(endField_);
    positionRow_ = std::make_shared<Label>(Rect{10, 106, w - 20, kPositionRowHeight});
    positionRow_->setFont(Font::systemFont(14));
    positionRow_->setTextColor(Color::darkGray());
    positionRow_->setHidden(true);
    view()->addSubview(positionRow_);
}

void QueryTransferViewController::clearQuery() {
    startName_.clear();
    endName_.clear();
    startPlaceId_.clear();
    endPlaceId_.clear();
    startCoordinate_.reset();
    endCoordinate_.reset();
    startReady_ = false;
    endReady_ = false;
}

void QueryTransferViewController::viewNeedReset() { clearQuery(); }

void QueryTransferViewController::resetAllData() {
    clearQuery();
    searchText_.clear();
    searchResult_ = Value();
    historyList_ = Value();
    positionResult_ = Value();
}

void QueryTransferViewController::showCurrentLocation(bool show, const std::optional<std::string>& location) {
    setCurrentLocation(location);
    if (!positionRow_) return;
    if (show) {
        positionRow_->setHidden(false);
        if (View* parent = positionRow_->superview()) parent->bringSubviewToFront(positionRow_.get());
    } else {
        positionRow_->setHidden(true);
    }
}

void QueryTransferViewController::setCurrentLocation(const std::optional<std::string>& location) {
    Analytics::event("当前位置", "当前位置");
    if (!location || location->empty()) return;
    if (positionRow_) positionRow_->setText(*location);
    Registry::setString(DefaultsKey::kCacheLocation, *location);
}

void QueryTransferViewController::textFieldDidChange(CustomTextField& field) { searchText_ = field.text(); }

}  // namespace kest
