#pragma once
// For the length of a scope, a D-Bus bus that is not there: the variable
// that names the bus's address (DBUS_SYSTEM_BUS_ADDRESS or
// DBUS_SESSION_BUS_ADDRESS) points at a socket that does not exist, so a
// client of the desktop's services fails at once, as on a machine without
// D-Bus. The variable gets its old value back at the end. Set it before the
// client's thread starts.
//
//   NoDBus none("DBUS_SYSTEM_BUS_ADDRESS");

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace kest {

class NoDBus {
public:
    explicit NoDBus(std::string variable) : variable_(std::move(variable)) {
        if (const char* value = std::getenv(variable_.c_str())) saved_ = value;
        const std::filesystem::path nowhere = std::filesystem::temp_directory_path() / ("kest-no-bus-" + variable_);
        std::filesystem::remove(nowhere);
        ::setenv(variable_.c_str(), ("unix:path=" + nowhere.string()).c_str(), 1);
    }
    ~NoDBus() {
        if (saved_)
            ::setenv(variable_.c_str(), saved_->c_str(), 1);
        else
            ::unsetenv(variable_.c_str());
    }
    NoDBus(const NoDBus&) = delete;
    NoDBus& operator=(const NoDBus&) = delete;

private:
    std::string variable_;
    std::optional<std::string> saved_;
};

}  // namespace kest
