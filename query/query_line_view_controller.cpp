#include "query/query_line_view_controller.h"

#include "core/line_db_control.h"
#include "platform/foundation/run_loop.h"
#include "shell/app_delegate.h"
#include "shell/center_view_controller.h"


namespace kest {

void QueryLineViewController::setViewWithBackgroundColor(float grey, Rect frame, CenterViewController* handler) {
    CenterViewController::prepareTabView(*this, grey, frame);
    handler_ = handler;
    buildViews();
}

void QueryLineViewController::buildViews() {
    if (textField_) return;
    double w = view()->bounds().width();
    textField_ = CustomTextField::make(Rect{10, 10, w - 20, 40}, this);
    view()->addSubview(textField_);
    table_ = addTableView(*view(), Rect{0, 60, w, view()->bounds().height() - 60}, this, nullptr);
    table_->setBackgroundColor(Color::clear());
}

void QueryLineViewController::resetAllData() {
    if (textField_) textField_->setText("");
    searchText_.clear();
    searchResult_ = Value();
    historyList_ = Value();
    openSection_ = -1;
    dataList_ = Value();
    if (table_) table_->reloadData();
    reloadLineTypes();
}

void QueryLineViewController::reloadLineTypes() {
    ++loads_;
    auto self = std::static_pointer_cast<QueryLineViewController>(shared_from_this());
    runDetached<QueryLineViewController>(self, [](QueryLineViewController& tab) {
        Value list = Value::array();
        AppDelegate* app = AppDelegate::shared();
        if (app && app->localDB()) {
            if (auto rows = LineDBControl::getLineCategoriesList())
                for (const Value& row : *rows) list.push_back(row);
        } else if (app) {
            Value kinds = app->onlineLineKinds();
            if (kinds.is_array())
                for (const Value& kind : kinds) list.push_back(Value{{"name", kind}});
        }
        auto self = std::static_pointer_cast<QueryLineViewController>(tab.shared_from_this());
        MainQueue::async([self, list] {
            self->dataList_ = list;
            if (self->table_) self->table_->reloadData();
        });
    });
}

void QueryLineViewController::textFieldDidChange(CustomTextField& field) { searchText_ = field.text(); }

int QueryLineViewController::numberOfRows(TableView&, int) {
    return dataList_.is_array() ? int(dataList_.size()) : 0;
}

std::shared_ptr<TableViewCell> QueryLineViewController::cellForRow(TableView& tv, IndexPath ip) {
    auto cell = tv.dequeueReusableCell("LineKindCell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "LineKindCell");
    const Value& row = dataList_[std::size_t(ip.row)];
    cell->textLabel()->setText(row.is_object() && row.contains("name") ? stringValue(row["name"]) : "");
    return cell;
}

}  // namespace kest
