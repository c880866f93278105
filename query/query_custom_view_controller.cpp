/*
 * Sets up and tears down the shared part of a query tab. setUpTab lets CenterViewController
 * prepare the tab's view before the handler is stored. releaseList detaches the list, drops it and
 * empties its content, and the tab destructor runs releaseList.
 */
#include "query/query_custom_view_controller.h"

#include "query/center_view_controller.h"

namespace kest {

void QueryTabBase::setUpTab(ViewController& tab, float grey, Rect frame, CenterViewController* handler) {
    CenterViewController::prepareTabView(tab, grey, frame);
    handler_ = handler;
}

void QueryTabBase::releaseList() {
    if (listTableView_) {
        listTableView_->setDataSource(nullptr);
        listTableView_->setDelegate(nullptr);
    }
    listTableView_.reset();
    // dataList_ returns to null, the same state as before the tab loaded any content.
    dataList_ = Value();
}

QueryCustomViewController::~QueryCustomViewController() { releaseList(); }

ViewPtr QueryCustomViewController::defaultSectionHeader() {
    auto header = std::make_shared<View>(Rect{0, 0, view()->bounds().width(), kSectionHeaderHeight});
    header->setBackgroundColor(Color::pattern(kSectionHeaderImage));
    return header;
}

}  // namespace kest
