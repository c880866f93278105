#pragma once
// The feedback form. For now a screen with its title; given a correction
// text it becomes the route correction form ("方案纠错") showing that text.

#include "platform/ui/label.h"
#include "shell/custom_view_controller.h"

#include <memory>
#include <optional>
#include <string>

namespace kest {

class FeedBackViewController : public CustomViewController {
public:
    static constexpr const char* kTitle = "意见反馈";
    static constexpr const char* kCorrectionTitle = "方案纠错";

    // Turns the form into a route correction with the text filled in.
    void setCorrectString(const std::string& text);
    const std::optional<std::string>& correctString() const { return correctString_; }
    const std::shared_ptr<Label>& contentLabel() const { return contentLabel_; }

    void viewDidLoad() override;

private:
    std::optional<std::string> correctString_;
    std::shared_ptr<Label> contentLabel_;
};

}  // namespace kest
