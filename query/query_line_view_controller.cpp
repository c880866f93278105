#include "query/query_line_view_controller.h"

#include "core/line_db_control.h"
#include "online/user_control.h"
#include "platform/foundation/log.h"
#include "platform/foundation/run_loop.h"
#include "shell/app_delegate.h"
#include "shell/center_view_controller.h"

#include <algorithm>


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
        AppDelegate* app = AppDelegate::shared();
        if (app && !app->localDB()) {
            tab.loadOnlineLineKinds();
            return;
        }
        Value list = Value::array();
        if (app) {
            if (auto rows = LineDBControl::getLineCategoriesList())
                for (const Value& row : *rows) list.push_back(row);
        }
        auto self = std::static_pointer_cast<QueryLineViewController>(tab.shared_from_this());
        MainQueue::async([self, list] { self->showLineTypes(list); });
    });
}

void QueryLineViewController::showLineTypes(const Value& list) {
    dataList_ = list;
    if (table_) table_->reloadData();
}

void QueryLineViewController::loadOnlineLineKinds() {
    AppDelegate* app = AppDelegate::shared();
    if (!app) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    UserControl::sharedInstance().getLineKindsWithCityPinyin(
        app->eCity().value_or(""),
        [weak](const Value& reply) {
            // Replies arrive on the main queue.
            AppDelegate* app = AppDelegate::shared();
            if (!app || !reply.is_object()) return;
            Value kinds = app->onlineLineKinds();
            Value data = app->onlineLineData();
            if (!kinds.is_array()) kinds = Value::array();
            if (!data.is_object()) data = Value::object();
            for (const auto& [kind, lines] : reply.items()) {
                // A kind already listed is not listed twice.
                if (std::find(kinds.begin(), kinds.end(), Value(kind)) == kinds.end()) kinds.push_back(kind);
                data[kind] = lines;
            }
            app->setOnlineLineKinds(kinds);
            app->setOnlineLineData(data);
            Value list = Value::array();
            for (const Value& kind : kinds) list.push_back(Value{{"name", kind}});
            if (auto self = std::static_pointer_cast<QueryLineViewController>(weak.lock())) self->showLineTypes(list);
        },
        [](std::optional<std::string>) { Log::info("getLineKindsWithCityPinyin err"); });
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
