#pragma once
// Stand-in of the line and station detail screen: shows which station or
// line was asked for (`queryString`) until the real detail screen comes.
// Created with the plain initialiser; the caller sets isStation and
// queryString before pushing it. Main thread only.

#include "platform/ui/label.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <string>

namespace kest {

class QueryDetailViewController : public CustomViewController {
public:
    bool isStation() const { return isStation_; }
    void setIsStation(bool s) { isStation_ = s; }
    const std::string& queryString() const { return queryString_; }
    void setQueryString(std::string q) { queryString_ = std::move(q); }
    const std::shared_ptr<Label>& queryLabel() const { return queryLabel_; }

    void viewDidLoad() override;

private:
    bool isStation_ = false;
    std::string queryString_;
    std::shared_ptr<Label> queryLabel_;
};

}  // namespace kest
