#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace kest {

// The general pasteboard: one text shared by the whole app. By default it
// lives in memory; the window host connects it to the desktop clipboard.
// Thread-safe.
class Pasteboard {
public:
    struct Backend {
        std::function<void(const std::string&)> set;
        std::function<std::optional<std::string>()> get;
    };

    static Pasteboard& general();

    void setString(const std::string& text);
    // The current text; empty when none.
    std::string string() const;
    bool hasString() const;

    // Connects a system clipboard (empty functions go back to memory only).
    void setBackend(Backend backend);

private:
    mutable std::mutex mutex_;
    std::optional<std::string> text_;
    Backend backend_;
};

}  // namespace kest
