/*
 * Simulates mail and text sending. A process-wide atomic flag decides whether send() succeeds, and
 * each successful send is appended to a mutex-guarded static list that tests read back or clear.
 * The done callback runs after the lock is released.
 */
#include "platform/services/message_composer.h"

#include <atomic>
#include <mutex>

#include "platform/foundation/log.h"

namespace kest {

namespace {
std::atomic<bool> g_available{false};
std::mutex g_mutex;
std::vector<MessageComposer::Sent>& sentList() {
    static auto* list = new std::vector<MessageComposer::Sent>;
    return *list;
}
}  // namespace

bool MessageComposer::canSendMail() { return g_available; }
bool MessageComposer::canSendText() { return g_available; }
void MessageComposer::setSendingAvailable(bool available) { g_available = available; }

void MessageComposer::send(const std::function<void(ComposeResult)>& done) {
    ComposeResult result = ComposeResult::Failed;
    if (g_available) {
        std::lock_guard lock(g_mutex);
        // Copies the composer's kind, subject, body and recipients; the html flag is not part of
        // Sent.
        sentList().push_back(Sent{kind_, subject_, body_, recipients_});
        result = ComposeResult::Sent;
    } else {
        Log::info("%s composer: cannot send on this system", kind_ == Kind::Mail ? "mail" : "text");
    }
    if (done) done(result);
}

std::vector<MessageComposer::Sent> MessageComposer::sentMessages() {
    std::lock_guard lock(g_mutex);
    return sentList();
}

void MessageComposer::clearSentMessages() {
    std::lock_guard lock(g_mutex);
    sentList().clear();
}

}  // namespace kest
