/*
 * Keeps the shared text in memory and mirrors it to an optional backend. Calls into the backend
 * run with the mutex released, using a copy of the function taken under the lock.
 */
#include "platform/services/pasteboard.h"

namespace kest {

Pasteboard& Pasteboard::general() {
    static Pasteboard* board = new Pasteboard;
    return *board;
}

void Pasteboard::setString(const std::string& text) {
    std::function<void(const std::string&)> set;
    {
        std::lock_guard lock(mutex_);
        text_ = text;
        set = backend_.set;
    }
    if (set) set(text);
}

std::string Pasteboard::string() const {
    std::function<std::optional<std::string>()> get;
    {
        std::lock_guard lock(mutex_);
        get = backend_.get;
        if (!get) return text_.value_or(std::string());
    }
    // A backend that returns nullopt falls back to the text last set through this object.
    if (auto text = get()) return *text;
    std::lock_guard lock(mutex_);
    return text_.value_or(std::string());
}

bool Pasteboard::hasString() const { return !string().empty(); }

void Pasteboard::setBackend(Backend backend) {
    std::lock_guard lock(mutex_);
    backend_ = std::move(backend);
}

}  // namespace kest
