#pragma once
// The question-and-answer page ("广场"). For now it keeps the content it is
// given and shows it: a question to post, or none for the question list.

#include "platform/ui/label.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <string>

namespace kest {

class SquareViewController : public CustomViewController {
public:
    static constexpr const char* kTitle = "广场";

    void setContent(const std::string& content);
    const std::string& content() const { return content_; }
    const std::shared_ptr<Label>& contentLabel() const { return contentLabel_; }

    void viewDidLoad() override;

private:
    void showContent();

    std::string content_;
    std::shared_ptr<Label> contentLabel_;
};

}  // namespace kest
