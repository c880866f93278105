#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kest {

enum class ComposeResult { Cancelled, Saved, Sent, Failed };

// Mail and text-message composers. This desktop build has no mail account and
// no phone line, so canSend() answers false and send() reports Failed, unless
// a test made sending available (then a send is recorded and reports Sent).
class MessageComposer {
public:
    enum class Kind { Mail, Text };

    explicit MessageComposer(Kind kind) : kind_(kind) {}

    static bool canSendMail();
    static bool canSendText();
    // Test hook: makes both composers able to send (false restores).
    static void setSendingAvailable(bool available);

    Kind kind() const { return kind_; }
    void setSubject(std::string s) { subject_ = std::move(s); }
    void setBody(std::string body, bool isHtml = false) {
        body_ = std::move(body);
        html_ = isHtml;
    }
    void setRecipients(std::vector<std::string> r) { recipients_ = std::move(r); }
    const std::string& subject() const { return subject_; }
    const std::string& body() const { return body_; }
    bool isHtml() const { return html_; }
    const std::vector<std::string>& recipients() const { return recipients_; }

    // Sends (or fails to) and reports the result.
    void send(const std::function<void(ComposeResult)>& done);

    // Messages sent while sending was available (tests).
    struct Sent {
        Kind kind;
        std::string subject, body;
        std::vector<std::string> recipients;
    };
    static std::vector<Sent> sentMessages();
    static void clearSentMessages();

private:
    Kind kind_;
    std::string subject_;
    std::string body_;
    bool html_ = false;
    std::vector<std::string> recipients_;
};

}  // namespace kest
