#pragma once
// What the three query tabs of the home page share: the handler (the home
// page, not owned), the editing flag, the list and its content, the set-up
// the home page calls once, and the list's default 32-point section header
// on "bg_list_cat.png".
//
// Set-up order: the view loads first (so viewDidLoad runs while `handler` is
// still null and lays out against the view's first size), then the grey
// background and the frame, and the handler last. Main thread.

#include "platform/foundation/value.h"
#include "platform/ui/table_view.h"
#include "shell/custom_view_controller.h"

#include <memory>

namespace kest {

class CenterViewController;

// The four properties and the set-up of a query tab; the transfer tab takes
// them without the list header (it derives from CustomViewController).
class QueryTabBase {
public:
    static constexpr double kSectionHeaderHeight = 32;
    static constexpr const char* kSectionHeaderImage = "bg_list_cat.png";

    virtual ~QueryTabBase() = default;

    CenterViewController* handler() const { return handler_; }
    bool isTextFieldEditing() const { return isTextFieldEditing_; }
    const std::shared_ptr<TableView>& listTableView() const { return listTableView_; }
    const Value& dataList() const { return dataList_; }

protected:
    // Loads the tab's view, colours it (grey level 0-255), frames it, then
    // sets the handler.
    void setUpTab(ViewController& tab, float grey, Rect frame, CenterViewController* handler);
    // Detaches the list from its data source and delegate before it goes.
    void releaseList();

    CenterViewController* handler_ = nullptr;
    bool isTextFieldEditing_ = false;
    std::shared_ptr<TableView> listTableView_;
    Value dataList_;  // null until the tab has loaded its content
};

class QueryCustomViewController : public CustomViewController, public QueryTabBase {
public:
    ~QueryCustomViewController() override;

    void setViewWithBackgroundColor(float grey, Rect frame, CenterViewController* handler) {
        setUpTab(*this, grey, frame, handler);
    }

    // The default header of a list section: width of the tab's view, 32 high,
    // on the pattern "bg_list_cat.png".
    ViewPtr defaultSectionHeader();
    static double sectionHeaderHeight() { return kSectionHeaderHeight; }
};

}  // namespace kest
